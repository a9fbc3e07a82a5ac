/*
 * Checks the ledger tables against what the company's script expects. read_ledger loads them into
 * maps keyed by order number, then goes through global orders, payment orders, stray movements and
 * finally the numbering. check_movement tests one posting and records its voucher and cheque in
 * the Ledger; the payment order pass reads those entries back for members of a global order, so
 * global orders have to come first. Mismatches are collected as texts, not thrown, so one call can
 * report many.
 */
#include "ledger_check.h"

#include <cmath>
#include <set>

namespace kpl52::concurrency {

namespace {

// Filled by position in read_ledger: changing the order of the four texts still compiles but puts
// voucher, cheque or account in the wrong member.
struct Line {
  std::string type, voucher, cheque, account;
  double value = 0;
};

// Checks one posted movement (an order alone, or a global order) against the rows it pays.
void check_movement(Ledger& l, const std::string& who, const std::string& voucher,
                    double movement_value, double order_amount, std::size_t rows,
                    const std::vector<Line>& lines) {
  auto problem = [&](const std::string& what) { l.problems.push_back(who + ": " + what); };
  if (voucher.empty()) problem("movement without a voucher number");
  // One line more than the detail rows paid: two rows need three lines, for instance debits of
  // 6000 and 4000 cents against one credit of 10000.
  if (lines.size() != rows + 1)
    problem(std::to_string(lines.size()) + " accounting lines for " + std::to_string(rows) +
            " detail rows");
  long long debit = 0, credit = 0;
  std::string cheque;
  for (const Line& line : lines) {
    if (line.type == "D")
      debit += cents(line.value);
    else if (line.type == "C")
      credit += cents(line.value);
    else
      problem("line of type '" + line.type + "'");
    if (line.voucher != voucher) problem("line with voucher " + line.voucher + " not " + voucher);
    // The cheque is taken from the credit line, which may come last, so the other lines are
    // compared with it in a second loop.
    if (line.type == "C") cheque = line.cheque;
  }
  for (const Line& line : lines)
    if (line.cheque != cheque) problem("lines with cheques " + line.cheque + " and " + cheque);
  if (cheque.empty()) problem("no cheque number on its lines");
  if (debit != credit)
    problem("debits " + std::to_string(debit) + " != credits " + std::to_string(credit) +
            " (cents)");
  // Lines can balance at a wrong amount, so the debits and the movement's own value are both held
  // to the order.
  if (debit != cents(order_amount) || cents(movement_value) != cents(order_amount))
    problem("paid " + std::to_string(debit) + " / movement " +
            std::to_string(cents(movement_value)) + " for an order of " +
            std::to_string(cents(order_amount)) + " (cents)");
  // Recorded even when problems were found: an entry means that a movement exists, not that it is
  // correct.
  l.voucher[who] = voucher;
  l.cheque[who] = cheque;
}

}  // namespace

Ledger read_ledger(e2e::Db& db, const FixtureSpec& company) {
  Ledger l;
  auto problem = [&](const std::string& what) { l.problems.push_back(what); };

  struct Movement {
    std::string voucher;
    double value = 0;
  };
  // One entry per order, a second row replacing the first once reported. The numbering checks
  // below take the size of this map as the number of postings.
  std::map<std::string, Movement> movements;
  for (const auto& r : db.rows("SELECT MCPCNS, COMPROBANTE, VALOR FROM MCP")) {
    if (movements.count(r[0])) problem("two movements under " + r[0]);
    movements[r[0]] = {r[1], r[2].empty() ? 0 : std::stod(r[2])};
  }
  std::map<std::string, std::vector<Line>> lines;
  for (const auto& r :
       db.rows("SELECT MCPCNS, TIPO, VALOR, COMPROBANTE, N_CHEQUE, CTA_BCO_G FROM MCH")) {
    lines[r[0]].push_back({r[1], r[3], r[4], r[5], r[2].empty() ? 0 : std::stod(r[2])});
  }
  std::map<std::string, std::pair<std::string, double>> cig, cigt;  // N_CBTE, VR_NETO
  for (const auto& r : db.rows("SELECT CNSCIG, N_CBTE, VR_NETO FROM CIG"))
    cig[r[0]] = {r[1], std::stod(r[2])};
  for (const auto& r : db.rows("SELECT CNSCIGT, N_CBTE, VR_NETO FROM CIGT"))
    cigt[r[0]] = {r[1], std::stod(r[2])};
  struct Detail {
    std::string global, cheque, account;
  };
  std::map<std::string, std::vector<Detail>> details;  // by payment order
  for (const auto& r : db.rows("SELECT CNSCIG, CNSCIGT, N_CHEQUE, CTA_BCO FROM CIGD"))
    details[r[0]].push_back({r[1], r[2], r[3]});

  // The order checks look at lines only where a movement exists, so lines without one have to be
  // caught here.
  for (const auto& [number, lines_of] : lines)
    if (!movements.count(number)) problem(number + ": accounting lines without a movement");

  const auto members = global_members(company);
  std::map<std::string, std::string> global_of;
  for (const auto& [g, ms] : members)
    for (const auto& m : ms) global_of[m] = g;
  std::set<std::string> known;

  // Global orders.
  for (const std::string& g : global_orders(company)) {
    known.insert(g);
    const auto& [n_cbte, amount] = cigt[g];
    std::size_t rows = 0;
    // One movement pays the detail rows of all members: members with one and two rows give 3, so
    // check_movement expects 4 lines.
    for (const auto& m : members.at(g)) rows += details[m].size();
    if (movements.count(g)) {
      check_movement(l, g, movements[g].voucher, movements[g].value, amount, rows, lines[g]);
      if (n_cbte != movements[g].voucher)
        problem(g + ": global order shows voucher '" + n_cbte + "', its movement " +
                movements[g].voucher);
    } else if (!n_cbte.empty()) {
      problem(g + ": not posted, yet shows voucher " + n_cbte);
    }
  }

  // Payment orders, alone or inside their global order.
  for (const std::string& o : [&] {
         std::vector<std::string> all = plain_orders(company);
         for (const auto& [g, ms] : members) all.insert(all.end(), ms.begin(), ms.end());
         return all;
       }()) {
    known.insert(o);
    const auto& [n_cbte, amount] = cig[o];
    const bool alone = movements.count(o) > 0;
    const std::string g = global_of.count(o) ? global_of[o] : std::string();
    const bool in_global = !g.empty() && movements.count(g) > 0;
    if (alone && in_global) problem(o + ": paid twice, alone and in global order " + g);
    if (alone && is_faulty(company, o)) problem(o + ": a faulty order was posted");
    // Both stay empty for an order that was not posted, so the comparisons below then demand an
    // empty N_CBTE and no cheque in its detail rows.
    std::string voucher, cheque;
    if (alone) {
      check_movement(l, o, movements[o].voucher, movements[o].value, amount, details[o].size(),
                     lines[o]);
      voucher = l.voucher[o];
      cheque = l.cheque[o];
    } else if (in_global) {
      voucher = l.voucher[g];
      cheque = l.cheque[g];
    }
    if (n_cbte != voucher)
      problem(o + ": shows voucher '" + n_cbte + "' where its posting says '" + voucher + "'");
    for (const Detail& d : details[o])
      if (d.cheque != cheque)
        problem(o + ": a detail row shows cheque '" + d.cheque + "' where its posting says '" +
                cheque + "'");
  }
  for (const auto& [number, m] : movements)
    if (!known.count(number)) problem(number + ": a movement of no order of the company");

  // Numbers: each voucher and each cheque of an account once, without gaps, counters past them.
  std::set<std::string> vouchers;
  for (const auto& [number, m] : movements) {
    if (!vouchers.insert(m.voucher).second) problem("voucher " + m.voucher + " handed out twice");
  }
  // With duplicates ruled out above, finding 1 to the count leaves no place for a number outside
  // that range: three movements must hold 1, 2 and 3, and SIGUIENTE must be 4.
  for (std::size_t k = 1; k <= movements.size(); ++k)
    if (!vouchers.count(kVoucherPrefix + std::to_string(k)))
      problem("voucher " + std::string(kVoucherPrefix) + std::to_string(k) + " missing");
  const std::string next_voucher =
      db.value("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'EGRESOS'");
  if (next_voucher != std::to_string(movements.size() + 1))
    problem("the numbering table is at " + next_voucher + " after " +
            std::to_string(movements.size()) + " postings");
  for (const BankAccount& a : kAccounts) {
    std::set<long> cheques;
    std::size_t postings = 0;
    for (const auto& [number, ls] : lines) {
      for (const Line& line : ls) {
        // Debit lines repeat the cheque of their posting and would look like duplicates, so only
        // credit lines count.
        if (line.type != "C" || line.account != a.number) continue;
        ++postings;
        // The leading 0 makes an empty cheque parse as 0, where std::stol would throw.
        if (!cheques.insert(std::stol("0" + line.cheque)).second)
          problem("cheque " + line.cheque + " of account " + a.number + " handed out twice");
      }
    }
    for (long c = a.first_cheque; c < a.first_cheque + static_cast<long>(postings); ++c)
      if (!cheques.count(c))
        problem("cheque " + std::to_string(c) + " of " + a.number + " missing");
    const std::string next =
        db.value(std::string("SELECT SIG_CHEQUE FROM BCT WHERE CTA_BCO = '") + a.number + "'");
    // With a first cheque of 500 and three credit lines, 500 to 502 must be present and the
    // counter at 503. Texts are compared, so SIG_CHEQUE has to read back as a plain integer.
    if (next != std::to_string(a.first_cheque + static_cast<long>(postings)))
      problem(std::string("account ") + a.number + " is at cheque " + next + " after " +
              std::to_string(postings) + " cheques");
  }
  return l;
}

}  // namespace kpl52::concurrency
