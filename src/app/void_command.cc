/*
 * Defines the void subcommand and the cheque reference parser that the spoil command also uses.
 * add_void() binds the options to a shared VoidLine; at run time read_void_line() picks the
 * cheque, order or global order and checks the reason. with_right() is called only for a sound
 * line, and its callback runs void_command() with the connection and user name. void_command()
 * leaves the work to services::void_cheque() and reports the result.
 */
#include "app/void_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/selection.h"
#include "host/messages.h"

namespace kpl52::app {

// Cuts at the first, second and last "/", so any further ones fall to the account:
// "07/001/12/34-5/88" gives bank 07, branch 001, account 12/34-5 and number 88. The parts are not
// checked for digits here. On false `ref` may be partly filled.
bool parse_cheque_ref(const std::string& text, db::ChequeRef& ref) {
  const std::size_t first = text.find('/');
  if (first == std::string::npos) return false;
  const std::size_t second = text.find('/', first + 1);
  const std::size_t last = text.rfind('/');
  // With just two slashes the last one is the second, which leaves no separate account and number.
  if (second == std::string::npos || last <= second) return false;
  ref.bank = text.substr(0, first);
  ref.branch = text.substr(first + 1, second - first - 1);
  ref.account = text.substr(second + 1, last - second - 1);
  ref.number = text.substr(last + 1);
  return !ref.bank.empty() && !ref.branch.empty() && !ref.account.empty() && !ref.number.empty();
}

namespace {

// What the command line gives: the cheque by one of three names, and the reason.
struct VoidLine {
  // An empty string stands for an option that was not given, which is how read_void_line() tells
  // the three apart.
  std::string cheque, order, global;
  services::VoidRequest request;
};

// The request the command line makes, or kExitUsage after the one line saying what is wrong.
int read_void_line(VoidLine& line) {
  using By = services::VoidRequest::By;
  services::VoidRequest& r = line.request;
  if (!line.cheque.empty()) {
    r.by = By::kCheque;
    if (!parse_cheque_ref(line.cheque, r.cheque)) {
      fail(
          say(_("--cheque: expected BANK/BRANCH/ACCOUNT/NUMBER, got \"%s\""), line.cheque.c_str()));
      return kExitUsage;
    }
  } else if (!line.order.empty()) {
    r.by = By::kOrder;
    r.order = line.order;
  } else if (!line.global.empty()) {
    r.by = By::kGlobal;
    // An order and a global order share the field `order`; `by` alone tells which of the two the
    // number names.
    r.order = line.global;
  } else {
    fail(_("void: give --cheque BANK/BRANCH/ACCOUNT/NUMBER, --order N or --global N"));
    return kExitUsage;
  }
  // CLI11 makes --reason mandatory, but its value can still be empty or blank. A reason made of
  // tabs alone ends here and not at the control character check.
  if (r.reason.find_first_not_of(" \t") == std::string::npos) {
    fail(_("--reason: say why the cheque is void"));
    return kExitUsage;
  }
  // control_character() gives -1 when there is none, so zero counts as a find: it is the NUL
  // character.
  if (control_character(r.reason) >= 0) {
    fail(
        _("--reason: holds a control character (a line break, a tab, an escape); the reason "
          "is one line of text"));
    return kExitUsage;
  }
  if (r.reason.size() > 500) {
    fail(_("--reason: at most 500 characters"));
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

// Takes the request by value and completes it with the user and the configured wait. Any status
// but kVoided prints the service's message and returns kExitDataError; success prints the voucher
// that reverses the posting.
int void_command(db::Connection& c, const std::string& user, const Config& config,
                 services::VoidRequest request) {
  request.user = user;
  request.wait = std::chrono::seconds(config.wait_seconds);
  const services::VoidOutcome out = services::void_cheque(c, request);
  if (out.status != services::VoidOutcome::Status::kVoided) {
    fail(out.message);
    return kExitDataError;
  }
  std::printf(
      _("kpl52: cheque %s of %s %s (voucher %s) is void; reversing voucher %s; the order can be "
        "posted again\n"),
      out.cheque.cheque.text().c_str(), out.cheque.global ? _("global order") : _("order"),
      out.cheque.order.c_str(), out.cheque.voucher.c_str(), out.reversal_voucher.c_str());
  return kExitOk;
}

void add_void(CLI::App& app, CommandContext& context) {
  // Shared with the callback, which runs after this function has returned; a local object would be
  // gone by then.
  auto line = std::make_shared<VoidLine>();
  auto* voidc = app.add_subcommand(
      "void", _("void a cheque: reverse its posting and make its order payable again"));
  add_database_options(*voidc, context);
  auto* by_cheque =
      voidc->add_option("--cheque", line->cheque, _("the cheque, as BANK/BRANCH/ACCOUNT/NUMBER"));
  auto* by_order = voidc->add_option("--order", line->order, _("the cheque of this payment order"));
  auto* by_global =
      voidc->add_option("--global", line->global, _("the cheque of this global order"));
  // CLI11 refuses any two of the three together, so the order of the tests in read_void_line()
  // never has to settle a conflict.
  by_cheque->excludes(by_order)->excludes(by_global);
  by_order->excludes(by_global);
  voidc->add_option("--reason", line->request.reason, _("why the cheque is void"))->required();
  run_on_database(*voidc, context, [line](const Database& d, const Config& config) {
    // A malformed line ends here with kExitUsage, before with_right() is called.
    if (const int status = read_void_line(*line); status != kExitOk) return status;
    return with_right(d, config, Needed::kRunOrAdmin, "void",
                      [&line, &config](db::Connection& c, const std::string& user) {
                        return void_command(c, user, config, line->request);
                      });
  });
}

}  // namespace kpl52::app
