/*
 * Builds a test company as SQL text and tells the tests which orders to expect in it. all_orders
 * derives each order from the spec and its position alone, so the same spec gives the same orders
 * on each call; fixture_sql and global_members both read that list. plain_orders, global_orders
 * and is_faulty work out the numbering by their own arithmetic, so a change to the numbers or the
 * fault rule in all_orders has to be made there too.
 */
#include "company_script.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/money.h"

namespace kpl52::concurrency {

// Gives -1 when money_cents has no value for the amount, so callers get a plain number to compare.
long long cents(double v) { return money_cents(v).value_or(Cents::from_count(-1)).count(); }

namespace {

constexpr int kSuppliers = 20;

// Writes an SQL string literal; an inner quote is doubled, so O'Neil becomes 'O''Neil'.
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

// What each payment order pays: its detail rows and the account it draws on.
struct Order {
  std::string number;
  std::string global;  // blank for a plain order
  // An index into kAccounts, not the account's number.
  int account = 0;
  std::vector<double> values;
  bool faulty = false;
};

std::vector<Order> all_orders(const FixtureSpec& company) {
  std::vector<Order> out;
  const int members = company.globals * 2;
  // Plain orders come first and members follow: with first 10001, 10 orders and 15 globals, the
  // members are 10011 to 10040.
  for (int i = 0; i < company.orders + members; ++i) {
    Order o;
    const int n = company.first + i;
    o.number = std::to_string(n);
    if (i >= company.orders) {
      // Integer division pairs neighbours: the first two members get 900001, the next two 900002.
      o.global = std::to_string(900001 + (i - company.orders) / 2);
      o.account = 0;
    } else {
      o.account = i % 2;
      o.faulty = company.faulty_every > 0 && (i + 1) % company.faulty_every == 0;
    }
    // Order 10001 gets 1137.00, then 1148.25. Quarters are exact in binary, so adding them up
    // brings no rounding error.
    for (int r = 0; r < company.rows; ++r)
      o.values.push_back(1000 + (n * 37 + r * 11) % 900 + 0.25 * r);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

std::vector<std::string> plain_orders(const FixtureSpec& company) {
  std::vector<std::string> out;
  for (int i = 0; i < company.orders; ++i) out.push_back(std::to_string(company.first + i));
  return out;
}

std::vector<std::string> global_orders(const FixtureSpec& company) {
  std::vector<std::string> out;
  for (int g = 0; g < company.globals; ++g) out.push_back(std::to_string(900001 + g));
  return out;
}

std::map<std::string, std::vector<std::string>> global_members(const FixtureSpec& company) {
  std::map<std::string, std::vector<std::string>> out;
  for (const Order& o : all_orders(company))
    if (!o.global.empty()) out[o.global].push_back(o.number);
  return out;
}

bool is_faulty(const FixtureSpec& company, const std::string& order) {
  // With first 10001 and faulty_every 7, order 10007 has i = 6 and is faulty. Members of global
  // orders lie past the plain range, so they never are. std::stoi throws on text that does not
  // start with a number.
  const int i = std::stoi(order) - company.first;
  return i >= 0 && i < company.orders && company.faulty_every > 0 &&
         (i + 1) % company.faulty_every == 0;
}

std::string faulty_reason(const std::string& order) {
  return "ERROR FORMA DE PAGO X" + order + " NO ENCONTRADA";
}

std::string fixture_sql(const FixtureSpec& company) {
  std::ostringstream s;
  const std::string co = q(company.company);
  s << "BEGIN;\n";
  s << "INSERT INTO BCO (BANCO, NOMBRE) VALUES ('001', 'BANCO DE PRUEBAS');\n";
  s << "INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('001', '0001', 'OFICINA PRINCIPAL');\n";
  s << "INSERT INTO FPF (FORMAPAGO, TIPO, NOMBRE) VALUES ('CH', 'C', 'CHEQUE');\n";
  s << "INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGRESOS', " << q(kVoucherPrefix)
    << ", 1);\n";
  for (const BankAccount& a : kAccounts) {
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
  s << "INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES (" << q(company.user)
    << ", 'CXP', 'KPL52');\n";

  std::map<std::string, double> global_totals;
  for (const Order& o : all_orders(company)) {
    const BankAccount& a = kAccounts[o.account];
    const int n = std::stoi(o.number);
    // Members take the supplier from their global number, as the CIGT row does, so all of them
    // name the same one: 900001 % 20 is 1, giving 800001.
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
      // Only the first row of a faulty order carries the missing form; its spelling must stay in
      // step with faulty_reason.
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
  // Written after the loop, since a global total is complete only once both members have been
  // added.
  for (const auto& [g, total] : global_totals) {
    s << "INSERT INTO CIGT (CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES ("
      << q(g) << ", '', " << q(std::to_string(800000 + std::stoi(g) % kSuppliers))
      << ", '2026-12-01', " << money(total) << ", " << co << ");\n";
  }
  s << "COMMIT;\n";
  return s.str();
}

}  // namespace kpl52::concurrency
