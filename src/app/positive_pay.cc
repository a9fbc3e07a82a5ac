/*
 * Reads the cheques that the filter selects, builds the whole CSV text in memory and hands it to
 * one write call. The text depends on the cheque list alone, so it can be produced without a
 * database or a file.
 */
#include "app/positive_pay.h"

#include <cstdio>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "host/money.h"
#include "platform/files/output_file.h"

namespace kpl52::app {

namespace {

std::string field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // The extra quote goes in ahead of the original one: a"b becomes "a""b" once the outer quotes
    // are added.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string positive_pay_csv(const std::vector<db::RegisteredCheque>& cheques) {
  std::string csv = "account,cheque,date,amount,payee,state\r\n";
  for (const db::RegisteredCheque& c : cheques) {
    csv += field(c.cheque.account) + "," + field(c.cheque.number) + "," + field(c.date) + "," +
           cents_text(c.cents) + "," + field(c.payee) + "," + field(c.state) + "\r\n";
  }
  return csv;
}

int positive_pay_command(db::Connection& c, const PositivePayOptions& o) {
  const std::vector<db::RegisteredCheque> cheques = db::read_register(c, o.filter);
  std::string error;
  // The count is reported after the write has succeeded; a failed write ends here with its own
  // exit status.
  if (!files::write_file(o.out, positive_pay_csv(cheques), error, files::Durability::kOnDisk)) {
    fail(error);
    return kExitCantCreate;
  }
  std::printf(_("kpl52: %zu cheque(s) of %s/%s written to %s\n"), cheques.size(),
              o.filter.bank.c_str(), o.filter.account.c_str(), o.out.c_str());
  return kExitOk;
}

}  // namespace kpl52::app
