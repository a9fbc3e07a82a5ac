/*
 * Builds the command line parser, reads argv with it and runs the one command chosen. The commands
 * first put their options and their work into a shared CommandContext; parsing then fills in the
 * option values there, and run_chosen loads the configuration and looks up the work of the
 * subcommand that was read. The language has to be settled before the parser is built, because its
 * texts are translated as they are handed over.
 */
#include "app/command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/align_command.h"
#include "app/approve_command.h"
#include "app/chequebook_command.h"
#include "app/command_context.h"
#include "app/command_line_language.h"
#include "app/config.h"
#include "app/config_command.h"
#include "app/database.h"
#include "app/demo_command.h"
#include "app/desk_command.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/init_command.h"
#include "app/language.h"
#include "app/log_command.h"
#include "app/outbox_command.h"
#include "app/param_command.h"
#include "app/pending_command.h"
#include "app/positive_pay_command.h"
#include "app/register_command.h"
#include "app/rights_command.h"
#include "app/run_command.h"
#include "app/spoil_command.h"
#include "app/void_command.h"
#include "host/messages.h"

namespace kpl52::app {

namespace {

// Every command, in the order the help lists them.
void add_commands(CLI::App& app, CommandContext& context) {
  add_init(app, context);
  add_demo(app, context);
  add_run(app, context);
  add_align(app, context);
  add_outbox(app, context);
  add_config(app, context);
  add_log(app, context);
  add_grant(app, context);
  add_revoke(app, context);
  add_approve(app, context);
  add_approvals(app, context);
  add_param(app, context);
  add_pending(app, context);
  add_register(app, context);
  add_void(app, context);
  add_positive_pay(app, context);
  add_chequebook(app, context);
  add_spoil(app, context);
  add_desk(app, context);
}

// Runs the command the parser chose, with the configuration loaded and, when it needs one, the
// database of the command line or the configuration.
int run_chosen(const CommandContext& context) {
  Config config;
  // Loaded before any work is looked up, so a bad configuration ends the run here with
  // kExitConfig.
  try {
    config = load_config(context.config_file);
  } catch (const ConfigError& e) {
    fail(say(_("configuration: %s"), e.what()));
    return kExitConfig;
  }
  for (const CommandWork& work : context.works) {
    // A subcommand converts to true once the parser has read it; the entries of the others are
    // passed over.
    if (!*work.command) continue;
    // Tested before database_of, so a command without a database never fails for want of one.
    if (work.alone) return work.alone(config);
    const std::optional<Database> d = database_of(context.given, config);
    if (!d) {
      fail(_("no database: give --db FILE or --pg CONNINFO, or [database] in the configuration"));
      return kExitUsage;
    }
    return work.on_database(*d, config);
  }
  return kExitSoftware;  // the parser requires one command, and each has its work
}

}  // namespace

int run_command_line(int argc, char** argv) {
  choose_language(configured_language(argc, argv));
  CLI::App app{_("kpl52: cheque and disbursement-voucher run")};
  // Before add_commands: a subcommand copies the formatter and the option defaults of its parent
  // when it is created.
  speak_clerks_language(app);
  app.require_subcommand(1);
  app.set_version_flag("--version", "kpl52 " KPL52_VERSION, _("print the version and exit"));
  app.set_help_all_flag("--help-all", _("all options of every command"));

  CommandContext context;
  add_commands(app, context);
  name_command_groups(app);
  // Help and version requests are thrown too, as kinds of ParseError, so their handlers stand
  // before the general one.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fputs(usage_lines(e, read_command_line(app, argc, argv)).c_str(), stderr);
    return kExitUsage;
  }
  return run_chosen(context);
}

}  // namespace kpl52::app
