#include "app/positive_pay_command.h"

#include <cstdio>
#include <memory>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/printable.h"
#include "host/messages.h"
#include "host/money.h"
#include "platform/files/output_file.h"

namespace kpl52::app {

namespace {

std::string field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string positive_pay_csv(const std::vector<db::RegisteredCheque>& cheques,
                             const std::vector<db::SpoiledForm>& forms) {
  std::string csv = "account,cheque,date,amount,payee,state\r\n";
  for (const db::RegisteredCheque& c : cheques) {
    // A spoiled form is refused by the bank as a void one is; its payment is on another cheque.
    const std::string state =
        c.state == db::kChequeSpoiled ? std::string(db::kChequeVoid) : c.state;
    csv += field(c.cheque.account) + "," + field(c.cheque.number) + "," + field(c.date) + "," +
           cents_text(c.cents) + "," + field(c.payee) + "," + field(state) + "\r\n";
  }
  // Blank forms lost before printing: the day they were spoiled, no amount, no payee.
  for (const db::SpoiledForm& f : forms) {
    csv += field(f.account.account) + "," + std::to_string(f.number) + "," +
           field(f.at.substr(0, 10)) + "," + cents_text(Cents()) + ",," +
           std::string(db::kChequeVoid) + "\r\n";
  }
  return csv;
}

int positive_pay_command(db::Connection& c, const PositivePayOptions& o) {
  // An account the books do not know is a mistyped one: a file of no cheques would tell the
  // bank to refuse every cheque of the real account.
  const std::vector<db::Value> account = {o.filter.bank, o.filter.account};
  if (!c.query("SELECT 1 FROM BCT WHERE BANCO = $1 AND CTA_BCO = $2", account)->next()) {
    fail(say(_("bank %s has no account %s in the books"), o.filter.bank.c_str(),
             o.filter.account.c_str()));
    return kExitDataError;
  }
  // The bank honours what the file lists: a cheque goes into it only as the books hold it, and
  // a period where the register and the books disagree gives no file at all.
  const std::vector<db::Disagreement> disagreements = db::compare_with_books(c, o.filter);
  if (!disagreements.empty()) {
    for (const db::Disagreement& d : disagreements) fail(printable(d.what));
    fail(say(_("%s: %zu disagreement(s) between the cheque register and the books; nothing "
               "written (kpl52 register --check lists them)"),
             o.out.c_str(), disagreements.size()));
    return kExitDataError;
  }
  const std::vector<db::RegisteredCheque> cheques = db::read_register(c, o.filter);
  const std::vector<db::SpoiledForm> forms =
      db::spoiled_forms(c, {o.filter.bank, "", o.filter.account}, o.filter.from, o.filter.to);
  const std::string csv = positive_pay_csv(cheques, forms);
  if (o.out == "-") {
    // Standard output: the file for a program that sends it on.
    if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0) {
      fail(_("standard output cannot be written"));
      return kExitCantCreate;
    }
    return kExitOk;
  }
  std::string error;
  if (!files::write_file(o.out, csv, error, files::Durability::kOnDisk,
                         files::Privacy::kOwnerOnly)) {
    fail(error);
    return kExitCantCreate;
  }
  const std::size_t lines = cheques.size() + forms.size();
  std::printf(n_("kpl52: %zu cheque of %s/%s written to %s\n",
                 "kpl52: %zu cheques of %s/%s written to %s\n", lines),
              lines, o.filter.bank.c_str(), o.filter.account.c_str(), o.out.c_str());
  return kExitOk;
}

void add_positive_pay(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<PositivePayOptions>();
  auto* pp = app.add_subcommand("positive-pay", _("write the positive-pay file of a bank account"));
  add_database_options(*pp, context);
  pp->add_option("--bank", options->filter.bank, _("the bank"))->required();
  pp->add_option("--account", options->filter.account, _("the bank account"))->required();
  pp->add_option("--from", options->filter.from, _("cheques of this day (YYYY-MM-DD) or later"));
  pp->add_option("--to", options->filter.to, _("cheques up to this day (YYYY-MM-DD)"));
  pp->add_option("--out", options->out, _("the CSV file written; - for standard output"))
      ->required();
  run_on_database(*pp, context, [options](const Database& d, const Config& config) {
    if (const int status = check_date_options(options->filter.from, options->filter.to);
        status != kExitOk)
      return status;
    return with_right(d, config, Needed::kRunOrAdmin, "positive-pay",
                      [&options](db::Connection& c, const std::string&) {
                        return positive_pay_command(c, *options);
                      });
  });
}

}  // namespace kpl52::app
