/*
 * Defines the spoil subcommand, from its options to the lines it prints. add_spoil() binds the
 * options to a shared SpoilLine. When the command runs, read_spoil_line() turns the one reference
 * given into an account with a first and last number and checks the reason, and only then is
 * with_right() called. That function receives a callback which passes its connection and user name
 * to spoil_command(). The spoiling itself is done by services::spoil_cheques(), and
 * spoil_command() turns its outcome into output and an exit code.
 */
#include "app/spoil_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/admin_access.h"
#include "app/chequebook_command.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/void_command.h"
#include "host/messages.h"

namespace kpl52::app {

namespace {

// Accepts decimal digits alone, so a sign, a blank or a second dash is refused. The limit of 15
// digits keeps std::stoll() within 64 bits, so it cannot throw. On false, `out` keeps its old
// value.
bool parse_number(const std::string& text, std::int64_t& out) {
  if (text.empty() || text.size() > 15) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  out = std::stoll(text);
  return true;
}

// What the command line gives: the form by one of three names, and the reason.
struct SpoilLine {
  // These three stay as typed until read_spoil_line() parses the one that was given; the reason is
  // bound straight into `request`.
  std::string cheque, range, form;
  services::SpoilRequest request;
};

// The request the command line makes, or kExitUsage after the one line saying what is wrong.
int read_spoil_line(SpoilLine& line) {
  using By = services::SpoilRequest::By;
  services::SpoilRequest& r = line.request;
  // The branches below record which text to parse and which option name to show, so all three
  // forms share one parse and one error message.
  const std::string* form_ref = nullptr;
  const char* option = "";
  if (!line.cheque.empty()) {
    r.by = By::kCheque;
    form_ref = &line.cheque;
    option = "--cheque";
  } else if (!line.range.empty()) {
    r.by = By::kRange;
    form_ref = &line.range;
    option = "--range";
  } else if (!line.form.empty()) {
    r.by = By::kForm;
    form_ref = &line.form;
    option = "--form";
  } else {
    // Reached when no reference was given, and also when the one given is an empty string.
    fail(
        _("spoil: give --cheque BANK/BRANCH/ACCOUNT/N, --range BANK/BRANCH/ACCOUNT/N-M or "
          "--form BANK/BRANCH/ACCOUNT/N"));
    return kExitUsage;
  }
  // Only --range passes true here, so "N-M" after --cheque or --form is refused as malformed.
  if (!parse_form_ref(*form_ref, r.by == By::kRange, r)) {
    fail(say(r.by == By::kRange ? _("%s: expected BANK/BRANCH/ACCOUNT/N-M, got \"%s\"")
                                : _("%s: expected BANK/BRANCH/ACCOUNT/N, got \"%s\""),
             option, form_ref->c_str()));
    return kExitUsage;
  }
  if (const std::string problem = kept_text_problem("--reason", r.reason, 500, true);
      !problem.empty()) {
    fail(problem);
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

// Reuses the cheque reference parser, then reads the text after the last "/" as numbers. With
// `range`, "07/001/1234/15-18" gives first 15 and last 18; "15" alone gives 15 for both. On false
// the request may already hold the account or the first number, so it must not be used.
bool parse_form_ref(const std::string& text, bool range, services::SpoilRequest& r) {
  db::ChequeRef ref;
  if (!parse_cheque_ref(text, ref)) return false;
  r.account = {ref.bank, ref.branch, ref.account};
  // The dash is looked for in the number part alone, so one inside the account does no harm.
  // Without `range` the dash stays in the text and parse_number() refuses it.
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
  // `request` is this function's own copy, so setting the user and the wait leaves the caller's
  // command line data as it was.
  request.user = user;
  request.wait = std::chrono::seconds(config.wait_seconds);
  const services::SpoilOutcome out = services::spoil_cheques(c, request);
  if (out.status != services::SpoilOutcome::Status::kSpoiled) {
    fail(out.message);
    return kExitDataError;
  }
  // A blank form has no payment to move, so its message comes from the request; the other two
  // kinds report from the cheques in the outcome.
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

void add_spoil(CLI::App& app, CommandContext& context) {
  // The options write into this object during parsing and the callback reads it later, after
  // add_spoil() has returned. The callback's captured shared_ptr keeps it alive until then.
  auto line = std::make_shared<SpoilLine>();
  auto* spoil = app.add_subcommand(
      "spoil", _("spoil a cheque's form: the payment moves to the next form, or a blank form "
                 "is withdrawn"));
  add_database_options(*spoil, context);
  auto* by_cheque = spoil->add_option("--cheque", line->cheque,
                                      _("the issued cheque, as BANK/BRANCH/ACCOUNT/NUMBER"));
  auto* by_range = spoil->add_option("--range", line->range,
                                     _("the issued cheques BANK/BRANCH/ACCOUNT/N-M, after a jam"));
  auto* by_form = spoil->add_option("--form", line->form,
                                    _("a blank form lost before printing, BANK/BRANCH/ACCOUNT/N"));
  // Two calls on the first option and one on the second cover all three pairs, so CLI11 rejects
  // any two references given together.
  by_cheque->excludes(by_range)->excludes(by_form);
  by_range->excludes(by_form);
  spoil->add_option("--reason", line->request.reason, _("why the form is spoiled"))->required();
  run_on_database(*spoil, context, [line](const Database& d, const Config& config) {
    if (const int status = read_spoil_line(*line); status != kExitOk) return status;
    return with_right(d, config, Needed::kRunOrAdmin, "spoil",
                      [&line, &config](db::Connection& c, const std::string& user) {
                        return spoil_command(c, user, config, line->request);
                      });
  });
}

}  // namespace kpl52::app
