/*
 * Finds the bank accounts a selection's cheques draw on and compares them with the forms in the
 * printer and in the chequebooks. drawn_accounts reads the detail rows in batches and merges them
 * into one entry per account; check_first_cheques and low_forms_lines each call it afresh and then
 * ask the chequebook functions about those accounts.
 */
#include "app/printer_forms.h"

#include <algorithm>

#include "app/exit_codes.h"
#include "app/void_command.h"
#include "host/messages.h"
#include "host/records.h"
#include "platform/db/row_text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::app {

namespace {

// Fifteen digits at most keep std::stoll from overflowing: 999999999999999 is far below the limit
// of long long. An empty string is refused because std::stoll would throw on it.
bool digits(const std::string& s) {
  return !s.empty() && s.size() <= 15 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<DrawnAccount> drawn_accounts(db::Connection& c, const SelectionQueue& selection) {
  // The detail rows of the orders, a batch of statements at a time (one wait on a server).
  constexpr std::size_t kBatch = 64;
  std::vector<DrawnAccount> out;
  std::vector<db::Statement> batch;
  // Runs the waiting statements, merges their rows into `out` and empties the batch for the next
  // round.
  const auto send = [&] {
    std::vector<db::Outcome> done = c.run_batch(batch);
    for (db::Outcome& o : done) {
      if (o.error) throw *o.error;
      while (o.rows->next()) {
        const db::BankAccount a{db::clipped_text(*o.rows, 0), db::clipped_text(*o.rows, 1),
                                db::clipped_text(*o.rows, 2)};
        if (a.bank.empty() && a.account.empty()) continue;
        const auto it = std::find_if(out.begin(), out.end(),
                                     [&a](const DrawnAccount& d) { return d.account == a; });
        // Searching a vector keeps the accounts in the order they were first met, which a sorted
        // map would lose.
        if (it == out.end()) {
          out.push_back({a, db::clipped_text(*o.rows, 3)});
        } else if (it->first_cheque.empty()) {
          // The first non-empty number wins: rows with the cheques "", "120" and "121" on one
          // account leave 120.
          it->first_cheque = db::clipped_text(*o.rows, 3);
        }
      }
    }
    batch.clear();
  };
  for (const SelectionEntry& e : selection.entries()) {
    std::string order(e.CNSCIG.clipped());
    // Cut while still in Windows-1252, where a character is one byte; after the conversion to
    // UTF-8 a cut could split one.
    if (order.size() > 40) order.resize(40);
    // A global order gathers the rows that carry its number in CNSCIGT, whatever their CNSCIG, so
    // CNSCIG leads its sort.
    const bool global = !is_payment_order(e);
    batch.push_back(
        {std::string("SELECT BANCO, SUCURSAL, CTA_BCO, N_CHEQUE FROM CIGD WHERE ") +
             (global ? "CNSCIGT = $1 ORDER BY CNSCIG, CNSFCT" : "CNSCIG = $1 ORDER BY CNSFCT"),
         {encoding::utf8_from_cp1252(order)}});
    // With 130 entries this sends 64 and 64, and the call after the loop sends the last 2.
    if (batch.size() == kBatch) send();
  }
  if (!batch.empty()) send();
  return out;
}

int check_first_cheques(db::Connection& c, const SelectionQueue& selection,
                        const std::vector<std::string>& firsts, bool posting,
                        std::string& problem) {
  if (firsts.empty()) return kExitOk;
  const std::vector<DrawnAccount> drawn = drawn_accounts(c, selection);
  std::vector<db::BankAccount> checked;
  for (const std::string& given : firsts) {
    db::BankAccount account;
    std::string number = given;
    if (given.find('/') != std::string::npos) {
      db::ChequeRef ref;
      if (!parse_cheque_ref(given, ref) || !digits(ref.number)) {
        problem = say(_("--first-cheque: expected N or BANK/BRANCH/ACCOUNT/N, got \"%s\""),
                      given.c_str());
        return kExitUsage;
      }
      account = {ref.bank, ref.branch, ref.account};
      number = ref.number;
    } else if (!digits(given)) {
      problem =
          say(_("--first-cheque: expected N or BANK/BRANCH/ACCOUNT/N, got \"%s\""), given.c_str());
      return kExitUsage;
    } else if (drawn.size() != 1) {
      // A bare number names no account, so it is accepted only when the selection draws on exactly
      // one; otherwise the message lists the accounts, if there are some.
      std::string list;
      for (const DrawnAccount& d : drawn) list += (list.empty() ? "" : ", ") + d.account.text();
      problem =
          drawn.empty()
              ? say(_("--first-cheque %s: the selection draws on no bank account"), given.c_str())
              : say(_("--first-cheque %s: the selection draws on the accounts %s; give "
                      "BANK/BRANCH/ACCOUNT/N for each"),
                    given.c_str(), list.c_str());
      return kExitUsage;
    } else {
      account = drawn.front().account;
    }
    const auto it = std::find_if(drawn.begin(), drawn.end(), [&account](const DrawnAccount& d) {
      return d.account == account;
    });
    if (it == drawn.end()) {
      problem = say(_("--first-cheque %s: the selection draws on no cheque of account %s"),
                    given.c_str(), account.text().c_str());
      return kExitUsage;
    }
    // Accounts are compared, not the texts given, so N and BANK/BRANCH/ACCOUNT/N for the same
    // account count as a repeat.
    if (std::find(checked.begin(), checked.end(), account) != checked.end()) {
      problem = say(_("--first-cheque: account %s is given twice"), account.text().c_str());
      return kExitUsage;
    }
    checked.push_back(account);
    // The number has passed `digits` on either path, so this cannot throw; comparing values makes
    // 000123 equal to 123.
    const long long form = std::stoll(number);
    if (!posting) {
      // A run without posting prints the cheques the orders carry.
      if (!digits(it->first_cheque) || std::stoll(it->first_cheque) != form) {
        // A stored number that is empty or not all digits ends here too.
        problem = say(_("--first-cheque %s: the form at the top of the printer is %lld, but the "
                        "first cheque this run prints on account %s is %s"),
                      given.c_str(), form, account.text().c_str(),
                      it->first_cheque.empty() ? "-" : it->first_cheque.c_str());
        return kExitDataError;
      }
      continue;
    }
    // When posting, the form must equal the account's next number exactly: a lower one is refused
    // as well as a higher one.
    const db::NextCheque next = db::next_cheque(c, account);
    if (!next.number) {
      problem = say(_("--first-cheque %s: the form at the top of the printer is %lld, but "
                      "account %s hands out no cheque: its counter %lld lies outside its "
                      "chequebooks"),
                    given.c_str(), form, account.text().c_str(),
                    static_cast<long long>(next.counter.value_or(0)));
      return kExitDataError;
    }
    if (*next.number != form) {
      problem = say(_("--first-cheque %s: the form at the top of the printer is %lld, but the "
                      "next cheque of account %s is %lld; load form %lld or spoil the forms "
                      "before it"),
                    given.c_str(), form, account.text().c_str(),
                    static_cast<long long>(*next.number), static_cast<long long>(*next.number));
      return kExitDataError;
    }
  }
  return kExitOk;
}

std::vector<std::string> low_forms_lines(db::Connection& c, const SelectionQueue& selection,
                                         int low_forms) {
  std::vector<std::string> out;
  // With no chequebook on record at all, the detail rows need not be read.
  if (!c.query("SELECT 1 FROM CHQB")->next()) return out;
  for (const DrawnAccount& d : drawn_accounts(c, selection)) {
    if (!db::has_chequebooks(c, d.account)) continue;
    const std::int64_t left = db::forms_left(c, d.account);
    // With low_forms at 20, an account with 20 forms left is passed over and one with 19 gets a
    // line.
    if (left >= low_forms) continue;
    out.push_back(say(_("account %s has %lld cheque form(s) left in its chequebooks, fewer than "
                        "%d ([printer] low_forms); record the next chequebook with kpl52 "
                        "chequebook add"),
                      d.account.text().c_str(), static_cast<long long>(left), low_forms));
  }
  return out;
}

}  // namespace kpl52::app
