#include "app/command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/admin_access.h"
#include "app/align_command.h"
#include "app/approve_command.h"
#include "app/chequebook_command.h"
#include "app/command_context.h"
#include "app/command_line_language.h"
#include "app/config.h"
#include "app/config_command.h"
#include "app/database.h"
#include "app/demo_command.h"
#include "app/demo_data.h"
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
#include "app/selection.h"
#include "app/spoil_command.h"
#include "app/void_command.h"
#include "desk/desk_server.h"
#include "host/messages.h"
#include "host/report.h"
#include "platform/db/approval_book.h"
#include "platform/db/cheque_register.h"
#include "platform/db/chequebook.h"
#include "platform/db/connection.h"
#include "platform/db/privileges.h"
#include "platform/db/schema.h"
#include "platform/services/cheque_spoil.h"
#include "platform/services/cheque_void.h"
#include "platform/services/device_choice.h"

namespace kpl52::app {

int run_command_line(int argc, char** argv) {
  choose_language(configured_language(argc, argv));
  CLI::App app{_("kpl52: cheque and disbursement-voucher run")};
  speak_clerks_language(app);
  app.require_subcommand(1);
  app.set_version_flag("--version", "kpl52 " KPL52_VERSION, _("print the version and exit"));
  app.set_help_all_flag("--help-all", _("all options of every command"));

  CommandContext context;
  const auto add_db = [&context](CLI::App* cmd, bool) { add_database_options(*cmd, context); };

  add_init(app, context);
  add_demo(app, context);

  RunOptions ro;
  std::string select, font, dest;
  bool post = false, no_post = false, print = false, no_print = false;
  auto* run = app.add_subcommand("run", _("run the cheques of the selected orders"));
  add_db(run, true);
  run->add_option("--select", select, _("comma list of entries, or @FILE (one entry a line)"))
      ->required();
  run->add_option("--dest", dest, _("Disco | Archivo | MetaFile | Email | a printer"));
  run->add_option("--tmpfile", ro.device.tmpfile,
                  _("base name of every output file (QVT:TMPFILE)"));
  run->add_option("--copies", ro.copies, _("number of copies (1 to 999)"))
      ->check(CLI::Range(1, kMaxCopies));
  run->add_option("--printer", ro.printer, _("printer switched to (QVT:GENPRINT)"));
  run->add_flag("--landscape", ro.device.landscape, _("print in landscape"));
  run->add_option("--font", font, _("FACE,SIZE,COLOR,STYLE for every control"));
  auto* post_flag = run->add_flag("--post", post, _("post each order before printing"));
  run->add_flag("--no-post", no_post, _("print without posting"))->excludes(post_flag);
  auto* print_flag = run->add_flag("--print", print, _("answer yes to the preview"));
  run->add_flag("--no-print", no_print, _("answer no to the preview"))->excludes(print_flag);
  run->add_flag("--png", ro.png, _("also write the preview as PNG pages"));
  run->add_option("--summary-json", ro.summary_json, _("write what the run did as JSON"));
  run->add_option("--first-cheque", ro.first_cheques,
                  _("the number on the form at the top of the printer: N, or "
                    "BANK/BRANCH/ACCOUNT/N for each account (repeatable)"));
  run->add_option("--events", ro.events_fd,
                  _("write progress, message boxes and the preview as JSON lines to descriptor "
                    "FD; the preview's answer is read from standard input"));
  run->add_flag("--resend-notices", ro.resend_notices,
                _("without posting: mail the notices again, even of cheques told before"));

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

  name_command_groups(app);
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

  Config config;
  try {
    config = load_config(context.config_file);
  } catch (const ConfigError& e) {
    fail(say(_("configuration: %s"), e.what()));
    return kExitConfig;
  }
  // The commands that declare their own work.
  for (const CommandWork& work : context.works) {
    if (!*work.command) continue;
    if (work.alone) return work.alone(config);
    const std::optional<Database> d = database_of(context.given, config);
    if (!d) {
      fail(_("no database: give --db FILE or --pg CONNINFO, or [database] in the configuration"));
      return kExitUsage;
    }
    return work.on_database(*d, config);
  }
  const std::optional<Database> d = database_of(context.given, config);
  if (!d) {
    fail(_("no database: give --db FILE or --pg CONNINFO, or [database] in the configuration"));
    return kExitUsage;
  }

  if (!dest.empty()) ro.device.destination = dest;
  if (!font.empty()) {
    ro.device.font = services::parse_font(font);
    if (!ro.device.font) {
      fail(say(_("--font: expected FACE,SIZE,COLOR,STYLE, got \"%s\""), font.c_str()));
      return kExitUsage;
    }
  }
  if (post) ro.posting = "0";
  if (no_post) ro.posting = "1";
  if (print) ro.print_answer = true;
  if (no_print) ro.print_answer = false;
  ro.sqlite = d->sqlite;
  ro.postgres = d->postgres;
  ro.select = select;
  return run_command(ro, config);
}

}  // namespace kpl52::app
