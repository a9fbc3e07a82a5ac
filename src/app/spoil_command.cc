#include "app/spoil_command.h"

#include <cstdio>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/void_command.h"
#include "host/messages.h"

namespace kpl52::app {

namespace {

bool parse_number(const std::string& text, std::int64_t& out) {
  if (text.empty() || text.size() > 15) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  out = std::stoll(text);
  return true;
}

}  // namespace

bool parse_form_ref(const std::string& text, bool range, services::SpoilRequest& r) {
  db::ChequeRef ref;
  if (!parse_cheque_ref(text, ref)) return false;
  r.account = {ref.bank, ref.branch, ref.account};
  const std::size_t dash = range ? ref.number.find('-') : std::string::npos;
  if (dash == std::string::npos) {
    if (!parse_number(ref.number, r.first)) return false;
    r.last = r.first;
    return true;
  }
  return parse_number(ref.number.substr(0, dash), r.first) &&
         parse_number(ref.number.substr(dash + 1), r.last);
}

int spoil_command(db::Connection& c, const std::string& user, const Config& config,
                  services::SpoilRequest request) {
  request.user = user;
  request.wait = std::chrono::seconds(config.wait_seconds);
  const services::SpoilOutcome out = services::spoil_cheques(c, request);
  if (out.status != services::SpoilOutcome::Status::kSpoiled) {
    fail(out.message);
    return kExitDataError;
  }
  if (request.by == services::SpoilRequest::By::kForm) {
    std::printf(_("kpl52: blank form %lld of account %s is spoiled\n"),
                static_cast<long long>(request.first), request.account.text().c_str());
    return kExitOk;
  }
  for (const services::SpoiledCheque& s : out.cheques) {
    std::printf(_("kpl52: cheque %s of %s %s (voucher %s) is spoiled; the payment is now cheque "
                  "%s, to print with kpl52 run --no-post\n"),
                s.spoiled.cheque.text().c_str(), s.spoiled.global ? _("global order") : _("order"),
                s.spoiled.order.c_str(), s.spoiled.voucher.c_str(), s.replacement.c_str());
  }
  return kExitOk;
}

}  // namespace kpl52::app
