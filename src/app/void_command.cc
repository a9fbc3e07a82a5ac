/*
 * Reads a cheque reference from text and runs the voiding of a cheque for the command line. The
 * command completes the request with the user and the configured wait, hands it to the service,
 * and turns the outcome into a message and an exit code.
 */
#include "app/void_command.h"

#include <cstdio>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"

namespace kpl52::app {

// The first two slashes and the last one are the separators, so "01/002/12/34/567" gives account
// "12/34" and number "567". With an empty part the result is false although `ref` has been filled.
bool parse_cheque_ref(const std::string& text, db::ChequeRef& ref) {
  const std::size_t first = text.find('/');
  if (first == std::string::npos) return false;
  const std::size_t second = text.find('/', first + 1);
  const std::size_t last = text.rfind('/');
  if (second == std::string::npos || last <= second) return false;
  ref.bank = text.substr(0, first);
  ref.branch = text.substr(first + 1, second - first - 1);
  ref.account = text.substr(second + 1, last - second - 1);
  ref.number = text.substr(last + 1);
  return !ref.bank.empty() && !ref.branch.empty() && !ref.account.empty() && !ref.number.empty();
}

int void_command(db::Connection& c, const std::string& user, const Config& config,
                 services::VoidRequest request) {
  // These two replace whatever the caller's request held.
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

}  // namespace kpl52::app
