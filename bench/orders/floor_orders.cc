// The floor of the order benchmark: the database reads and writes of a posting cheque run, sent
// straight through SQLite's C API with prepared statements, and nothing else (no record
// buffers, no text conversion, no report). Per selected order, in one transaction:
//   the order (CIG or CIGT), the supplier (PRO), the supplier's bank (BCO), the detail rows
//   (CIGD), per row the payment form, bank, branch and invoice (FPF, BCO, BCU, FCT); the
//   posting: order lock, order, detail rows, movement checks, per row the invoice's account,
//   bank account and numbering counters (UPDATE then SELECT), one MCP row, the MCH lines, the
//   voucher and cheque numbers stored back; the drawn bank (BCO); one account name (CUE);
//   commit, or rollback and one error-log row (RRU).
//
//   orders_floor DB SELECTION
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

sqlite3* g_db = nullptr;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "orders_floor: %s: %s\n", what.c_str(), sqlite3_errmsg(g_db));
  std::exit(1);
}

void exec(const char* sql) {
  if (sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sql);
}

// A prepared statement, reset and bound for each use.
class Stmt {
 public:
  explicit Stmt(const std::string& sql) {
    if (sqlite3_prepare_v2(g_db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) die(sql);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt& bind(std::initializer_list<std::string> values) {
    sqlite3_reset(st_);
    int i = 0;
    for (const std::string& v : values)
      sqlite3_bind_text(st_, ++i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind_at(int i, double v) {
    sqlite3_bind_double(st_, i, v);
    return *this;
  }
  bool row() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) die("step");
    return false;
  }
  void run() {
    while (row()) {
    }
  }
  std::string text(int i) {
    const unsigned char* t = sqlite3_column_text(st_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  double real(int i) { return sqlite3_column_double(st_, i); }
  long long integer(int i) { return sqlite3_column_int64(st_, i); }
  int changes() { return sqlite3_changes(g_db); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

std::string mch_insert() {
  static const char* columns[] = {
      "COMPANIA",  "ANO",         "MES",          "UBICACION",   "MCPCNS",      "COMPROBANTE",
      "DOCUMENTO", "NROASIENTO",  "FECHACTABLE",  "CUENTA",      "IDTERCERO",   "DETALLE",
      "VALOR",     "CANTIDAD",    "TIPO",         "MONEDA",      "TASA",        "VALOROTRO",
      "VALORBASE", "PORCENTAJE",  "CPTORETEN",    "REFERENCIA2", "REFERENCIA1", "CCOSTO",
      "AREA",      "DPTO",        "GRUPO",        "SUBGRUPO",    "PRODUCTO",    "SECCION",
      "SUCURSAL",  "BANCO_G",     "SUCURSAL_G",   "CTA_BCO_G",   "N_CHEQUE",    "USUARIO",
      "FECHA_MDF", "PROGRAMA",    "AUXILIAR",     "TABLA",       "CNSTABLA",    "PROYECTO",
      "NIVEL",     "IDSEDE",      "CNSPUC",       "DIA",         "DIVISION",    "SUBDIVISION",
      "N_CUOTA",   "IDMANUAL",    "MNJ_CONVENIO", "CONVENIO",    "CPTCONVENIO", "LOTE_SUMINISTRO",
      "FCH_PRG",   "REMISION",    "N_PRESTAMO",   "CNSEMPZ",     "INDCPTORET",  "ANO_CAUS",
      "MES_CAUS",  "DOCUMENTOEQ", "LIBRO",        "IMPUTACION"};
  std::string cols, marks;
  for (const char* c : columns) {
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    cols += c;
    marks += '?';
  }
  return "INSERT INTO MCH (" + cols + ") VALUES (" + marks + ")";
}

struct Statements {
  Stmt cig{"SELECT * FROM CIG WHERE CNSCIG = ?"};
  Stmt cigt{"SELECT * FROM CIGT WHERE CNSCIGT = ?"};
  Stmt pro{"SELECT * FROM PRO WHERE IDTERCERO = ?"};
  Stmt bco{"SELECT * FROM BCO WHERE BANCO = ?"};
  Stmt bcu{"SELECT * FROM BCU WHERE BANCO = ? AND SUCURSAL = ?"};
  Stmt fpf{"SELECT * FROM FPF WHERE FORMAPAGO = ?"};
  Stmt fct{"SELECT * FROM FCT WHERE CNSFCT = ?"};
  Stmt cue{"SELECT * FROM CUE WHERE COMPANIA = ? AND CUENTA = ?"};
  Stmt details_of_order{
      "SELECT * FROM CIGD WHERE CIGD.CNSCIG = ? ORDER BY CIGD.CNSCIG,CIGD.CNSFCT"};
  Stmt details_of_global{
      "SELECT * FROM CIGD WHERE CIGD.CNSCIGT = ? ORDER BY CIGD.CNSCIG,CIGD.CNSFCT"};
  Stmt lock_order{"UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = ?"};
  Stmt lock_global{"UPDATE CIGT SET N_CBTE = N_CBTE WHERE CNSCIGT = ?"};
  Stmt movement{"SELECT 1 FROM MCP WHERE MCPCNS = ?"};
  Stmt in_posted_global{
      "SELECT DISTINCT D.CNSCIGT FROM CIGD D JOIN MCP M ON M.MCPCNS = D.CNSCIGT WHERE D.CNSCIG = "
      "? ORDER BY D.CNSCIGT"};
  Stmt invoice_account{"SELECT CUENTA, COMPANIA FROM FCT WHERE CNSFCT = ?"};
  Stmt next_cheque{
      "UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1 WHERE BANCO = ? AND SUCURSAL = ? AND CTA_BCO = "
      "?"};
  Stmt read_cheque{
      "SELECT CUENTA, SIG_CHEQUE FROM BCT WHERE BANCO = ? AND SUCURSAL = ? AND CTA_BCO = ?"};
  Stmt next_voucher{"UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = ?"};
  Stmt read_voucher{"SELECT PREFIJO, SIGUIENTE FROM CBTN WHERE TABLACNS = ?"};
  Stmt add_mcp{
      "INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, FECHA, VALOR) VALUES "
      "(?, ?, ?, ?, ?, ?)"};
  Stmt add_mch{mch_insert()};
  Stmt voucher_of_order{"UPDATE CIG SET N_CBTE = ? WHERE CNSCIG = ?"};
  Stmt voucher_of_global{"UPDATE CIGT SET N_CBTE = ? WHERE CNSCIGT = ?"};
  Stmt cheque_of_order{"UPDATE CIGD SET N_CHEQUE = ? WHERE CNSCIG = ?"};
  Stmt cheque_of_global{"UPDATE CIGD SET N_CHEQUE = ? WHERE CNSCIGT = ?"};
  Stmt add_rru{"INSERT INTO RRU (MENSAJE, FECHA, USUARIO, PROCESO) VALUES (?, ?, ?, ?)"};
};

struct Row {
  std::string cnscig, cnsfct, n_factura, form, bank, branch, account, table;
  double valor;
};

// One order; false when it fails (the reason is what the run would log).
bool process(Statements& s, bool global, const std::string& number, std::string& reason) {
  Stmt& order = global ? s.cigt : s.cig;
  if (!order.bind({number}).row()) {
    reason = "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO " + number;
    return false;
  }
  const std::string supplier = order.text(2);
  const double amount = order.real(4);
  if (!s.pro.bind({supplier}).row()) {
    reason = "TERCERO " + supplier + " NO ENCONTRADO";
    return false;
  }
  s.bco.bind({s.pro.text(5)}).run();

  Stmt& details = global ? s.details_of_global : s.details_of_order;
  details.bind({number});
  std::vector<Row> rows;
  while (details.row()) {
    rows.push_back({details.text(0), details.text(1), details.text(2), details.text(3),
                    details.text(4), details.text(5), details.text(6), details.text(8),
                    details.real(10)});
  }
  bool sound = true;
  for (const Row& r : rows) {
    if (!s.fpf.bind({r.form}).row() || s.fpf.text(1) != "C") {
      reason = "ERROR FORMA DE PAGO " + r.form + " NO ES CHEQUE";
      sound = false;
      continue;
    }
    if (!s.bco.bind({r.bank}).row() || !s.bcu.bind({r.bank, r.branch}).row() ||
        !s.fct.bind({r.cnsfct}).row()) {
      reason = "ERROR BANCO";
      sound = false;
    }
  }
  if (!sound) return false;

  // The posting.
  exec("SAVEPOINT cont_cig");
  (global ? s.lock_global : s.lock_order).bind({number}).run();
  order.bind({number}).run();
  details.bind({number}).run();
  std::set<std::string> members;
  for (const Row& r : rows) members.insert(r.cnscig);
  if (global)
    for (const std::string& m : members) s.lock_order.bind({m}).run();
  bool posted = s.movement.bind({number}).row();
  if (global) {
    for (const std::string& m : members) posted = posted || s.movement.bind({m}).row();
  } else {
    posted = posted || s.in_posted_global.bind({number}).row();
  }
  double total = 0;
  for (const Row& r : rows) total += r.valor;
  if (posted ||
      static_cast<long long>(total * 100 + 0.5) != static_cast<long long>(amount * 100 + 0.5)) {
    exec("ROLLBACK TO SAVEPOINT cont_cig; RELEASE SAVEPOINT cont_cig");
    reason = "ERROR CONTABILIZACION ORDEN " + number;
    return false;
  }
  std::vector<std::string> accounts;
  for (const Row& r : rows) {
    s.invoice_account.bind({r.cnsfct}).row();
    accounts.push_back(s.invoice_account.text(0));
  }
  const Row& first = rows.front();
  s.next_cheque.bind({first.bank, first.branch, first.account}).run();
  s.read_cheque.bind({first.bank, first.branch, first.account}).row();
  const std::string ledger = s.read_cheque.text(0);
  const std::string cheque = std::to_string(s.read_cheque.integer(1) - 1);
  s.next_voucher.bind({first.table}).run();
  s.read_voucher.bind({first.table}).row();
  const std::string voucher =
      s.read_voucher.text(0) + std::to_string(s.read_voucher.integer(1) - 1);
  s.add_mcp.bind({number, "01", voucher, number, "2024-03-05"}).bind_at(6, total).run();
  auto line = [&](const std::string& account, double value, const std::string& ref) {
    s.add_mch.bind({"01", "2024", "03", "", number, voucher, number, "", "2024-03-05", account,
                    supplier, "PAGO FACTURA " + ref});
    s.add_mch.bind_at(13, value).run();
  };
  for (std::size_t i = 0; i < rows.size(); ++i) line(accounts[i], rows[i].valor, rows[i].n_factura);
  line(ledger, total, "");
  (global ? s.voucher_of_global : s.voucher_of_order).bind({voucher, number}).run();
  if (global)
    for (const std::string& m : members) s.voucher_of_order.bind({voucher, m}).run();
  (global ? s.cheque_of_global : s.cheque_of_order).bind({cheque, number}).run();
  exec("RELEASE SAVEPOINT cont_cig");

  // The drawn bank and the credit line's account name.
  s.bco.bind({rows.back().bank}).run();
  s.cue.bind({"01", ledger}).run();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orders_floor DB SELECTION\n");
    return 2;
  }
  if (sqlite3_open_v2(argv[1], &g_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die(argv[1]);
  sqlite3_busy_timeout(g_db, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  std::vector<std::pair<bool, std::string>> selection;
  {
    std::ifstream in(argv[2]);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const bool global = line.rfind("G:", 0) == 0;
      selection.emplace_back(global, global ? line.substr(2) : line);
    }
  }
  auto s = std::make_unique<Statements>();
  long printed = 0, failed = 0;
  for (const auto& [global, number] : selection) {
    exec("BEGIN IMMEDIATE");
    std::string reason;
    if (process(*s, global, number, reason)) {
      exec("COMMIT");
      ++printed;
    } else {
      exec("ROLLBACK");
      exec("BEGIN IMMEDIATE");
      s->add_rru.bind({reason, "2024-03-05 10:00:00", "bench", "KPL52"}).run();
      exec("COMMIT");
      ++failed;
    }
  }
  s.reset();
  sqlite3_close(g_db);
  std::printf("%ld printed, %ld failed\n", printed, failed);
  return 0;
}
