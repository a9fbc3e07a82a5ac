/*
 * Fills a test database with small accounting books, one INSERT at a time, through the Db the
 * caller hands in. The bank, its account, the numbering and the ledger accounts go in first, and
 * suppliers and orders then refer to them by the same literal codes, so a code changed in one
 * place must change in the others. Strings from callers are quoted and amounts formatted by two
 * helpers as the SQL is put together.
 */
#include "books.h"

#include <cstdio>

namespace kpl52::e2e {

// Makes an SQL string literal by doubling each apostrophe: O'Neil becomes 'O''Neil', and empty
// text becomes ''.
std::string q(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

namespace {
// Two decimals, unquoted: 250.5 becomes 250.50. The decimal mark follows the C locale, and a comma
// would split the value in two inside a VALUES list.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
}  // namespace

void open_books(Db& db, const std::string& user) {
  db.exec("INSERT INTO BCO (BANCO, NOMBRE) VALUES ('001', 'Banco de Prueba')");
  db.exec("INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('001', '0001', 'Centro')");
  db.exec("INSERT INTO FPF (FORMAPAGO, TIPO, NOMBRE) VALUES ('CH', 'C', 'Cheque')");
  db.exec("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGRESOS', 'CE', 1001)");
  // add_order writes this bank, branch and account on its payment lines.
  db.exec(
      "INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES ('001', "
      "'0001', '123-456', '11100501', 5001)");
  db.exec(
      "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '11100501', 'Banco de "
      "Prueba cuenta corriente')");
  db.exec(
      "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '22050501', 'Proveedores "
      "nacionales')");
  db.exec("INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES (" + q(user) +
          ", 'CXP', 'KPL52')");
}

void add_supplier(Db& db, const Supplier& s) {
  db.exec(
      "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) "
      "VALUES (" +
      q(s.id) + ", " + q(s.name) + ", " + q(s.id + "-1") + ", '000-111', " + q(s.email) +
      ", '001', 'D')");
}

// Writes an invoice and a payment line for each entry, then the order with the sum of what is paid
// now. Invoice keys are order number and position, such as 3-1, so two orders may carry the same
// invoice number.
void add_order(Db& db, const Order& o) {
  double amount = 0;
  int n = 0;
  for (const Invoice& i : o.invoices) {
    amount += i.paid_now;
    const std::string cns = o.number + "-" + std::to_string(++n);
    db.exec(
        "INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI, "
        "CUENTA, COMPANIA) VALUES (" +
        q(cns) + ", " + q(i.number) + ", " + num(i.total) + ", " + num(i.paid_before) +
        ", '', '', '22050501', '01')");
    db.exec(
        "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
        "N_CHEQUE, TABLACNS, CNSCIGT, VALOR) VALUES (" +
        q(o.number) + ", " + q(cns) + ", " + q(i.number) +
        ", 'CH', '001', '0001', '123-456', '', 'EGRESOS', " + q(o.global) + ", " + num(i.paid_now) +
        ")");
  }
  db.exec(
      "INSERT INTO CIG (CNSCIG, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, "
      "BENEFICIARIO, OBSERVACIONES, COMPANIA) VALUES (" +
      q(o.number) + ", '', " + q(o.supplier) + ", " + q(o.date) + ", " + num(amount) +
      ", '0', '', " + q(o.observations) + ", '01')");
}

// The amount is stored as given; the caller must make it the sum of the orders grouped under it.
void add_global_order(Db& db, const std::string& number, const std::string& supplier,
                      double amount) {
  db.exec("INSERT INTO CIGT (CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES (" +
          q(number) + ", '', " + q(supplier) + ", '2026-12-15', " + num(amount) + ", '01')");
}

// The first supplier must have the id 800100, which order 1 names.
void add_two_suppliers(Db& db, const Supplier& first) {
  add_supplier(db, first);
  add_supplier(db, {"900200", "Ferretería Oriente", ""});
  add_order(db, {"1", "800100", "2026-12-15", {{"FE-1", 1000, 0, 1000}}, "", ""});
  // A part payment: 250.50 of an invoice of 900.
  add_order(db, {"2", "900200", "2026-12-16", {{"FE-2", 900, 0, 250.5}}, "", ""});
  // Orders 3 and 4 both belong to global order 9, whose amount is 300 + 200.25 = 500.25.
  add_order(db, {"3", "900200", "2026-12-17", {{"FE-3", 300, 0, 300}}, "", "9"});
  add_order(db, {"4", "900200", "2026-12-17", {{"FE-4", 200.25, 0, 200.25}}, "", "9"});
  add_global_order(db, "9", "900200", 500.25);
}

}  // namespace kpl52::e2e
