/*
 * Writes the SQL script that fills a payables company and, after the payment runs, reads its
 * tables back to judge what they left. Both halves work from a FixtureSpec: all_orders lays out
 * the orders for the script, while the number lists, is_faulty and read_ledger derive the same
 * numbers again, so read_ledger must get the spec that made the script. It loads the tables into
 * maps, then checks global orders, payment orders and counters, in that order. What it finds wrong
 * is collected in Ledger::problems, so that one fault does not hide the next.
 */
#include "payables_fixture.h"

#include <cmath>
#include <sstream>

namespace kpl52::concurrency {

namespace {

// first_cheque seeds SIG_CHEQUE and is also where read_ledger begins to look for gaps in the
// cheque numbers.
struct Account {
  const char* number;
  const char* ledger;
  long first_cheque;
};
// Order::account is an index into this table, and members of global orders use index 0, so the
// order of the entries matters.
constexpr Account kAccounts[] = {{"100-1", "11100501", 5001}, {"100-2", "11100502", 7001}};
constexpr int kSuppliers = 20;
constexpr const char* kPrefix = "CE";

// Makes an SQL string literal by doubling inner quotes: O'Neil becomes 'O''Neil'.
std::string q(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string money(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Amounts are compared as whole cents because doubles miss by tiny amounts: 0.29 * 100 is just
// under 29, and llround makes it 29 where a cast would give 28.
long long cents(double v) { return std::llround(v * 100.0); }

// What each payment order pays: its detail rows and the account it draws on.
struct Order {
  std::string number;
  std::string global;  // blank for a plain order
  int account = 0;
  std::vector<double> values;
  bool faulty = false;
};

// Numbers run on without a gap from the plain orders into the members of the global orders. With
// first 10001, orders 100 and globals 2, the plain ones are 10001 to 10100, the members 10101 and
// 10102 belong to 900001, and 10103 and 10104 to 900002.
std::vector<Order> all_orders(const FixtureSpec& spec) {
  std::vector<Order> out;
  const int members = spec.globals * 2;
  for (int i = 0; i < spec.orders + members; ++i) {
    Order o;
    const int n = spec.first + i;
    o.number = std::to_string(n);
    if (i >= spec.orders) {
      o.global = std::to_string(900001 + (i - spec.orders) / 2);
      o.account = 0;
    } else {
      o.account = i % 2;
      // The count is from one: with faulty_every 10 the first faulty order is i = 9, number first
      // + 9. is_faulty repeats this test and must stay the same. Zero turns faults off and is kept
      // away from the modulo.
      o.faulty = spec.faulty_every > 0 && (i + 1) % spec.faulty_every == 0;
    }
    // Amounts follow from the order number, so a spec gives the same script each time. Order 10001
    // has 370037 % 900 = 137, hence 1137.00 for row 0; row 1 has 148 and a quarter more, 1148.25.
    for (int r = 0; r < spec.rows; ++r)
      o.values.push_back(1000 + (n * 37 + r * 11) % 900 + 0.25 * r);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

std::vector<std::string> plain_orders(const FixtureSpec& spec) {
  std::vector<std::string> out;
  for (int i = 0; i < spec.orders; ++i) out.push_back(std::to_string(spec.first + i));
  return out;
}

std::vector<std::string> global_orders(const FixtureSpec& spec) {
  std::vector<std::string> out;
  for (int g = 0; g < spec.globals; ++g) out.push_back(std::to_string(900001 + g));
  return out;
}

std::map<std::string, std::vector<std::string>> global_members(const FixtureSpec& spec) {
  std::map<std::string, std::vector<std::string>> out;
  for (const Order& o : all_orders(spec))
    if (!o.global.empty()) out[o.global].push_back(o.number);
  return out;
}

// Turns the number back into its index i in all_orders. A member of a global order has i >= orders
// and so is not faulty; text that does not start with a number makes std::stoi throw.
bool is_faulty(const FixtureSpec& spec, const std::string& order) {
  const int i = std::stoi(order) - spec.first;
  return i >= 0 && i < spec.orders && spec.faulty_every > 0 && (i + 1) % spec.faulty_every == 0;
}

std::string faulty_reason(const std::string& order) {
  return "ERROR FORMA DE PAGO X" + order + " NO ENCONTRADA";
}

// N_CBTE and N_CHEQUE are written blank, which is the untouched state read_ledger expects of an
// order that was not paid.
std::string fixture_sql(const FixtureSpec& spec) {
  std::ostringstream s;
  const std::string co = q(spec.company);
  s << "BEGIN;\n";
  s << "INSERT INTO BCO (BANCO, NOMBRE) VALUES ('001', 'BANCO DE PRUEBAS');\n";
  s << "INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('001', '0001', 'OFICINA PRINCIPAL');\n";
  s << "INSERT INTO FPF (FORMAPAGO, TIPO, NOMBRE) VALUES ('CH', 'C', 'CHEQUE');\n";
  s << "INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGRESOS', " << q(kPrefix)
    << ", 1);\n";
  for (const Account& a : kAccounts) {
    s << "INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES ('001', '0001', "
      << q(a.number) << ", " << q(a.ledger) << ", " << a.first_cheque << ");\n";
    s << "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES (" << co << ", " << q(a.ledger)
      << ", 'BANCO DE PRUEBAS " << a.number << "');\n";
  }
  s << "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES (" << co
    << ", '22050501', 'PROVEEDORES NACIONALES');\n";
  for (int k = 0; k < kSuppliers; ++k) {
    s << "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) VALUES ("
      << q(std::to_string(800000 + k)) << ", " << q("PROVEEDOR DE PRUEBA " + std::to_string(k))
      << ", " << q("800.000." + std::to_string(k)) << ", '0001-" << k << "', '', '001', 'D');\n";
  }
  s << "INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES (" << q(spec.user)
    << ", 'CXP', 'KPL52');\n";

  std::map<std::string, double> global_totals;
  for (const Order& o : all_orders(spec)) {
    const Account& a = kAccounts[o.account];
    const int n = std::stoi(o.number);
    // The remainder picks one of the twenty suppliers. Members use their global number, not their
    // own, so both share the supplier the CIGT row gets below: 900001 % 20 = 1 gives 800001.
    const std::string supplier =
        std::to_string(800000 + (o.global.empty() ? n : std::stoi(o.global)) % kSuppliers);
    double total = 0;
    for (double v : o.values) total += v;
    total = static_cast<double>(cents(total)) / 100.0;
    if (!o.global.empty()) global_totals[o.global] += total;
    s << "INSERT INTO CIG (CNSCIG, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, "
         "BENEFICIARIO, OBSERVACIONES, COMPANIA) VALUES ("
      << q(o.number) << ", '', " << q(supplier) << ", '2026-12-01', " << money(total)
      << ", '0', '', " << q("PAGO DE PRUEBA " + o.number) << ", " << co << ");\n";
    for (std::size_t r = 0; r < o.values.size(); ++r) {
      const std::string fct = "F" + o.number + "-" + std::to_string(r);
      const std::string invoice = "FE-" + o.number + "-" + std::to_string(r);
      // Just the first row of a faulty order names the missing form; its other rows are payable,
      // so a run that posted row by row could leave a partial posting for read_ledger to find.
      const std::string form = o.faulty && r == 0 ? "X" + o.number : "CH";
      s << "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
           "N_CHEQUE, TABLACNS, CNSCIGT, VALOR) VALUES ("
        << q(o.number) << ", " << q(fct) << ", " << q(invoice) << ", " << q(form)
        << ", '001', '0001', " << q(a.number) << ", '', 'EGRESOS', " << q(o.global) << ", "
        << money(o.values[r]) << ");\n";
      s << "INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI, "
           "CUENTA, COMPANIA) VALUES ("
        << q(fct) << ", " << q(invoice) << ", " << money(o.values[r]) << ", " << money(o.values[r])
        << ", '', " << q("CXP-" + o.number) << ", '22050501', " << co << ");\n";
    }
  }
  // Written last because a global total is known once both members have been added up.
  for (const auto& [g, total] : global_totals) {
    s << "INSERT INTO CIGT (CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES ("
      << q(g) << ", '', " << q(std::to_string(800000 + std::stoi(g) % kSuppliers))
      << ", '2026-12-01', " << money(total) << ", " << co << ");\n";
  }
  s << "COMMIT;\n";
  return s.str();
}

namespace {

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
  // The count expected is one debit line a detail row plus one credit line: 3 lines for an order
  // of 2 rows, 5 for a global order with two such members.
  if (lines.size() != rows + 1)
    problem(std::to_string(lines.size()) + " accounting lines for " + std::to_string(rows) +
            " detail rows");
  long long debit = 0, credit = 0;
  std::string cheque;
  // The cheque is taken from the credit line, which may stand anywhere among the lines; that is
  // why comparing the cheques waits for a second pass.
  for (const Line& line : lines) {
    if (line.type == "D")
      debit += cents(line.value);
    else if (line.type == "C")
      credit += cents(line.value);
    else
      problem("line of type '" + line.type + "'");
    if (line.voucher != voucher) problem("line with voucher " + line.voucher + " not " + voucher);
    if (line.type == "C") cheque = line.cheque;
  }
  for (const Line& line : lines)
    if (line.cheque != cheque) problem("lines with cheques " + line.cheque + " and " + cheque);
  if (cheque.empty()) problem("no cheque number on its lines");
  if (debit != credit)
    problem("debits " + std::to_string(debit) + " != credits " + std::to_string(credit) +
            " (cents)");
  // Together with the balance test above, this ties debits, credits, the movement and VR_NETO to
  // one amount, so a posting balanced on the wrong amount is still caught.
  if (debit != cents(order_amount) || cents(movement_value) != cents(order_amount))
    problem("paid " + std::to_string(debit) + " / movement " +
            std::to_string(cents(movement_value)) + " for an order of " +
            std::to_string(cents(order_amount)) + " (cents)");
  l.voucher[who] = voucher;
  l.cheque[who] = cheque;
}

}  // namespace

Ledger read_ledger(e2e::Db& db, const FixtureSpec& spec) {
  Ledger l;
  auto problem = [&](const std::string& what) { l.problems.push_back(what); };

  struct Movement {
    std::string voucher;
    double value = 0;
  };
  std::map<std::string, Movement> movements;
  for (const auto& r : db.rows("SELECT MCPCNS, COMPROBANTE, VALOR FROM MCP")) {
    if (movements.count(r[0])) problem("two movements under " + r[0]);
    movements[r[0]] = {r[1], r[2].empty() ? 0 : std::stod(r[2])};
  }
  std::map<std::string, std::vector<Line>> lines;
  for (const auto& r :
       db.rows("SELECT MCPCNS, TIPO, VALOR, COMPROBANTE, N_CHEQUE, CTA_BCO_G FROM MCH")) {
    // The column order of the query differs from the field order of Line, hence the shuffled
    // indexes; a blank VALOR counts as 0.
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

  for (const auto& [number, lines_of] : lines)
    if (!movements.count(number)) problem(number + ": accounting lines without a movement");

  const auto members = global_members(spec);
  std::map<std::string, std::string> global_of;
  for (const auto& [g, ms] : members)
    for (const auto& m : ms) global_of[m] = g;
  std::set<std::string> known;

  // Global orders.
  for (const std::string& g : global_orders(spec)) {
    known.insert(g);
    const auto& [n_cbte, amount] = cigt[g];
    std::size_t rows = 0;
    for (const auto& m : members.at(g)) rows += details[m].size();
    // count comes before operator[] on movements, here and below: indexing an absent key would add
    // an empty movement, and movements.size() is later the number of postings that the vouchers
    // are checked against.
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
         std::vector<std::string> all = plain_orders(spec);
         for (const auto& [g, ms] : members) all.insert(all.end(), ms.begin(), ms.end());
         return all;
       }()) {
    known.insert(o);
    const auto& [n_cbte, amount] = cig[o];
    const bool alone = movements.count(o) > 0;
    const std::string g = global_of.count(o) ? global_of[o] : std::string();
    const bool in_global = !g.empty() && movements.count(g) > 0;
    if (alone && in_global) problem(o + ": paid twice, alone and in global order " + g);
    if (alone && is_faulty(spec, o)) problem(o + ": a faulty order was posted");
    // Both stay blank for an order that was not paid, so the comparisons below then demand a blank
    // N_CBTE and a blank cheque in its detail rows.
    std::string voucher, cheque;
    if (alone) {
      check_movement(l, o, movements[o].voucher, movements[o].value, amount, details[o].size(),
                     lines[o]);
      voucher = l.voucher[o];
      cheque = l.cheque[o];
    } else if (in_global) {
      // Filled by check_movement in the global loop above, so that loop has to run first.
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
  // Distinct vouchers with CE1 to CEn all present, for n movements, leave no room for any other
  // number: 3 movements must hold CE1, CE2 and CE3, and SIGUIENTE must be 4.
  for (std::size_t k = 1; k <= movements.size(); ++k)
    if (!vouchers.count(kPrefix + std::to_string(k)))
      problem("voucher " + std::string(kPrefix) + std::to_string(k) + " missing");
  const std::string next_voucher =
      db.value("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'EGRESOS'");
  if (next_voucher != std::to_string(movements.size() + 1))
    problem("the numbering table is at " + next_voucher + " after " +
            std::to_string(movements.size()) + " postings");
  for (const Account& a : kAccounts) {
    std::set<long> cheques;
    std::size_t postings = 0;
    for (const auto& [number, ls] : lines) {
      for (const Line& line : ls) {
        // Only credit lines count as cheques drawn, since the debit lines of a posting carry the
        // same cheque number and would count it again.
        if (line.type != "C" || line.account != a.number) continue;
        ++postings;
        // The leading 0 turns a blank cheque into 0 instead of making std::stol throw; 05001 is
        // still read as decimal 5001.
        if (!cheques.insert(std::stol("0" + line.cheque)).second)
          problem("cheque " + line.cheque + " of account " + a.number + " handed out twice");
      }
    }
    // With 50 postings on 100-1 the cheques 5001 to 5050 must all be there and SIG_CHEQUE must be
    // 5051.
    for (long c = a.first_cheque; c < a.first_cheque + static_cast<long>(postings); ++c)
      if (!cheques.count(c))
        problem("cheque " + std::to_string(c) + " of " + a.number + " missing");
    const std::string next =
        db.value(std::string("SELECT SIG_CHEQUE FROM BCT WHERE CTA_BCO = '") + a.number + "'");
    if (next != std::to_string(a.first_cheque + static_cast<long>(postings)))
      problem(std::string("account ") + a.number + " is at cheque " + next + " after " +
              std::to_string(postings) + " cheques");
  }
  return l;
}

}  // namespace kpl52::concurrency
