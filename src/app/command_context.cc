#include "app/command_context.h"

#include <utility>

#include "host/messages.h"

namespace kpl52::app {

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

}  // namespace kpl52::app
