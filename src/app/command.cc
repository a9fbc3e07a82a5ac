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

  RegisterOptions reg_o;
  std::string reg_from, reg_to;
  auto* reg = app.add_subcommand("register", _("list the cheques of the cheque register"));
  add_db(reg, true);
  reg->add_option("--from", reg_from, _("cheques of this day (YYYY-MM-DD) or later"));
  reg->add_option("--to", reg_to, _("cheques up to this day (YYYY-MM-DD)"));
  reg->add_option("--bank", reg_o.filter.bank, _("cheques drawn on this bank"));
  reg->add_option("--state", reg_o.filter.state, _("issued | void | spoiled"))
      ->check(CLI::IsMember({"issued", "void", "spoiled"}));
  auto* reg_json = reg->add_flag("--json", reg_o.json, _("one JSON object per cheque"));
  reg->add_flag("--check", reg_o.check,
                _("compare the cheques with the books; exit 65 naming each disagreement"))
      ->excludes(reg_json);

  services::VoidRequest void_r;
  std::string void_cheque, void_order, void_global;
  auto* voidc = app.add_subcommand(
      "void", _("void a cheque: reverse its posting and make its order payable again"));
  add_db(voidc, true);
  auto* by_cheque =
      voidc->add_option("--cheque", void_cheque, _("the cheque, as BANK/BRANCH/ACCOUNT/NUMBER"));
  auto* by_order = voidc->add_option("--order", void_order, _("the cheque of this payment order"));
  auto* by_global =
      voidc->add_option("--global", void_global, _("the cheque of this global order"));
  by_cheque->excludes(by_order)->excludes(by_global);
  by_order->excludes(by_global);
  voidc->add_option("--reason", void_r.reason, _("why the cheque is void"))->required();

  PositivePayOptions pp_o;
  std::string pp_from, pp_to;
  auto* pp = app.add_subcommand("positive-pay", _("write the positive-pay file of a bank account"));
  add_db(pp, true);
  pp->add_option("--bank", pp_o.filter.bank, _("the bank"))->required();
  pp->add_option("--account", pp_o.filter.account, _("the bank account"))->required();
  pp->add_option("--from", pp_from, _("cheques of this day (YYYY-MM-DD) or later"));
  pp->add_option("--to", pp_to, _("cheques up to this day (YYYY-MM-DD)"));
  pp->add_option("--out", pp_o.out, _("the CSV file written; - for standard output"))->required();

  db::Chequebook book;
  db::BankAccount book_filter;
  bool book_json = false;
  auto* chequebook = app.add_subcommand("chequebook", _("the chequebooks of the bank accounts"));
  chequebook->require_subcommand(1);
  auto* book_add =
      chequebook->add_subcommand("add", _("record a chequebook's forms (administrators)"));
  add_db(book_add, true);
  book_add->add_option("--bank", book.account.bank, _("the bank"))->required();
  book_add->add_option("--branch", book.account.branch, _("the branch"))->required();
  book_add->add_option("--account", book.account.account, _("the bank account"))->required();
  book_add->add_option("--first", book.first, _("the number on its first form"))->required();
  book_add->add_option("--last", book.last, _("the number on its last form"))->required();
  book_add->add_option("--note", book.note, _("a note kept with it"));
  auto* book_list = chequebook->add_subcommand(
      "list", _("each chequebook with its forms used, spoiled and left"));
  add_db(book_list, true);
  book_list->add_option("--bank", book_filter.bank, _("only this bank"));
  book_list->add_option("--branch", book_filter.branch, _("only this branch"));
  book_list->add_option("--account", book_filter.account, _("only this bank account"));
  book_list->add_flag("--json", book_json, _("as JSON"));

  services::SpoilRequest spoil_r;
  std::string spoil_cheque, spoil_range, spoil_form;
  auto* spoil = app.add_subcommand(
      "spoil", _("spoil a cheque's form: the payment moves to the next form, or a blank form "
                 "is withdrawn"));
  add_db(spoil, true);
  auto* spoil_by_cheque = spoil->add_option("--cheque", spoil_cheque,
                                            _("the issued cheque, as BANK/BRANCH/ACCOUNT/NUMBER"));
  auto* spoil_by_range = spoil->add_option(
      "--range", spoil_range, _("the issued cheques BANK/BRANCH/ACCOUNT/N-M, after a jam"));
  auto* spoil_by_form = spoil->add_option(
      "--form", spoil_form, _("a blank form lost before printing, BANK/BRANCH/ACCOUNT/N"));
  spoil_by_cheque->excludes(spoil_by_range)->excludes(spoil_by_form);
  spoil_by_range->excludes(spoil_by_form);
  spoil->add_option("--reason", spoil_r.reason, _("why the form is spoiled"))->required();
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

  for (const auto& [given_date, name] :
       {std::pair{&reg_from, "--from"}, std::pair{&reg_to, "--to"}, std::pair{&pp_from, "--from"},
        std::pair{&pp_to, "--to"}}) {
    if (!given_date->empty() && !is_iso_date(*given_date)) {
      fail(say(_("%s: expected a date YYYY-MM-DD, got \"%s\""), name, given_date->c_str()));
      return kExitUsage;
    }
  }
  if (*reg) {
    reg_o.filter.from = reg_from;
    reg_o.filter.to = reg_to;
    return with_right(
        *d, config, Needed::kRunOrAdmin, "register",
        [&](db::Connection& c, const std::string&) { return register_command(c, reg_o); });
  }
  if (*pp) {
    pp_o.filter.from = pp_from;
    pp_o.filter.to = pp_to;
    return with_right(
        *d, config, Needed::kRunOrAdmin, "positive-pay",
        [&](db::Connection& c, const std::string&) { return positive_pay_command(c, pp_o); });
  }
  if (*voidc) {
    using By = services::VoidRequest::By;
    if (!void_cheque.empty()) {
      void_r.by = By::kCheque;
      if (!parse_cheque_ref(void_cheque, void_r.cheque)) {
        fail(say(_("--cheque: expected BANK/BRANCH/ACCOUNT/NUMBER, got \"%s\""),
                 void_cheque.c_str()));
        return kExitUsage;
      }
    } else if (!void_order.empty()) {
      void_r.by = By::kOrder;
      void_r.order = void_order;
    } else if (!void_global.empty()) {
      void_r.by = By::kGlobal;
      void_r.order = void_global;
    } else {
      fail(_("void: give --cheque BANK/BRANCH/ACCOUNT/NUMBER, --order N or --global N"));
      return kExitUsage;
    }
    if (void_r.reason.find_first_not_of(" \t") == std::string::npos) {
      fail(_("--reason: say why the cheque is void"));
      return kExitUsage;
    }
    if (control_character(void_r.reason) >= 0) {
      fail(
          _("--reason: holds a control character (a line break, a tab, an escape); the reason "
            "is one line of text"));
      return kExitUsage;
    }
    if (void_r.reason.size() > 500) {
      fail(_("--reason: at most 500 characters"));
      return kExitUsage;
    }
    return with_right(*d, config, Needed::kRunOrAdmin, "void",
                      [&](db::Connection& c, const std::string& user) {
                        return void_command(c, user, config, void_r);
                      });
  }

  if (*book_add) {
    if (const std::string problem = kept_text_problem("--note", book.note, 200, false);
        !problem.empty()) {
      fail(problem);
      return kExitUsage;
    }
    return with_right(*d, config, Needed::kAdmin, "chequebook add",
                      [&](db::Connection& c, const std::string& user) {
                        book.user = user;
                        return chequebook_add_command(c, config, book);
                      });
  }
  if (*book_list) {
    return with_right(*d, config, Needed::kRunOrAdmin, "chequebook list",
                      [&](db::Connection& c, const std::string&) {
                        return chequebook_list_command(c, book_filter, book_json);
                      });
  }
  if (*spoil) {
    using By = services::SpoilRequest::By;
    const std::string* form_ref = nullptr;
    const char* option = "";
    if (!spoil_cheque.empty()) {
      spoil_r.by = By::kCheque;
      form_ref = &spoil_cheque;
      option = "--cheque";
    } else if (!spoil_range.empty()) {
      spoil_r.by = By::kRange;
      form_ref = &spoil_range;
      option = "--range";
    } else if (!spoil_form.empty()) {
      spoil_r.by = By::kForm;
      form_ref = &spoil_form;
      option = "--form";
    } else {
      fail(
          _("spoil: give --cheque BANK/BRANCH/ACCOUNT/N, --range BANK/BRANCH/ACCOUNT/N-M or "
            "--form BANK/BRANCH/ACCOUNT/N"));
      return kExitUsage;
    }
    if (!parse_form_ref(*form_ref, spoil_r.by == By::kRange, spoil_r)) {
      fail(say(spoil_r.by == By::kRange ? _("%s: expected BANK/BRANCH/ACCOUNT/N-M, got \"%s\"")
                                        : _("%s: expected BANK/BRANCH/ACCOUNT/N, got \"%s\""),
               option, form_ref->c_str()));
      return kExitUsage;
    }
    if (const std::string problem = kept_text_problem("--reason", spoil_r.reason, 500, true);
        !problem.empty()) {
      fail(problem);
      return kExitUsage;
    }
    return with_right(*d, config, Needed::kRunOrAdmin, "spoil",
                      [&](db::Connection& c, const std::string& user) {
                        return spoil_command(c, user, config, spoil_r);
                      });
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
