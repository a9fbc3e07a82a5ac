/*
 * Declares the options that commands have in common and records what each command will do, without
 * doing it: run_alone and run_on_database only append to context.works, and the dispatcher runs
 * the matching entry after parsing. The parser writes option values into the context by reference,
 * so the context has to outlive the parsing.
 */
#include "app/command_context.h"

#include <utility>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/date.h"
#include "host/messages.h"

namespace kpl52::app {

namespace {

// A calendar date written YYYY-MM-DD.
bool is_iso_date(const std::string& text) {
  // Writing the date back must give the same ten characters, so a text that date_from_iso reads
  // more loosely is still refused.
  const Date d = date_from_iso(text);
  return text.size() == 10 && d != 0 && iso_of(d) == text;
}

}  // namespace

void add_database_options(CLI::App& command, CommandContext& context) {
  auto* sqlite = command.add_option("--db", context.given.sqlite, _("SQLite database file"));
  auto* postgres =
      command.add_option("--pg", context.given.postgres, _("PostgreSQL connection string"));
  sqlite->excludes(postgres);
  add_config_option(command, context);
}

void add_config_option(CLI::App& command, CommandContext& context) {
  command.add_option("--config", context.config_file, _("configuration file (TOML)"));
}

void run_alone(const CLI::App& command, CommandContext& context, Work work) {
  context.works.push_back(CommandWork{&command, std::move(work), {}});
}

void run_on_database(const CLI::App& command, CommandContext& context, DatabaseWork work) {
  context.works.push_back(CommandWork{&command, {}, std::move(work)});
}

int check_date_options(const std::string& from, const std::string& to) {
  for (const auto& [given, name] : {std::pair{&from, "--from"}, std::pair{&to, "--to"}}) {
    // An empty text counts as an option not given.
    if (!given->empty() && !is_iso_date(*given)) {
      fail(say(_("%s: expected a date YYYY-MM-DD, got \"%s\""), name, given->c_str()));
      return kExitUsage;
    }
  }
  return kExitOk;
}

}  // namespace kpl52::app
