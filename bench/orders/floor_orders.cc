// The floor of the order benchmark: the database work of a posting cheque run and nothing else
// (no record buffers, no text conversion, no report), sent straight through SQLite's C API.
// It runs the statements the run sends, in the run's order, with the same texts and writing the
// same columns, as cheaply as SQLite allows: every statement prepared once and bound, reset as
// soon as its rows are read, so that no statement stays open across a commit and the
// write-ahead log starts over; the run's durability: synchronous=NORMAL, the log written
// through to disk once, at the end. Per selected order, in one transaction:
//   the order (CIG or CIGT), the supplier (PRO), the supplier's bank (BCO), the detail rows
//   (CIGD), per row the payment form, and for a cheque the bank, branch and invoice (FPF, BCO,
//   BCU, FCT); the posting in a savepoint: order lock, order, detail rows, movement checks, per
//   row the invoice's account, the bank account's and the numbering's counters (UPDATE ...
//   RETURNING), whether the two numbers are used, one MCP row, the MCH lines, the voucher and
//   cheque numbers stored back; the drawn bank (BCO); the credit line's account name (CUE), or the
//   order's MCH lines when the posting refused it; commit, or rollback and one error-log row (RRU)
//   in a transaction of its own.
// The cheque register: each cheque handed out (CHQ) with its posting; after the last order, one
// transaction that records every printed cheque's printing (CHQI).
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

// A statement prepared once; bound for each use, and reset once its rows are read.
class Stmt {
 public:
  explicit Stmt(const std::string& sql) {
    if (sqlite3_prepare_v3(g_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) !=
        SQLITE_OK)
      die(sql);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& bind(std::initializer_list<std::string> values) {
    sqlite3_reset(st_);
    int i = 0;
    for (const std::string& v : values) text_at(++i, v);
    return *this;
  }
  void text_at(int i, const std::string& v) {
    sqlite3_bind_text(st_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void text_at(int i, const char* v) { sqlite3_bind_text(st_, i, v, -1, SQLITE_STATIC); }
  void real_at(int i, double v) { sqlite3_bind_double(st_, i, v); }
  void integer_at(int i, long long v) { sqlite3_bind_int64(st_, i, v); }
  void null_at(int i) { sqlite3_bind_null(st_, i); }
  bool row() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) die("step");
    sqlite3_reset(st_);
    return false;
  }
  // Runs the statement to its end.
  void run() {
    while (row()) {
    }
  }
  // The statement's first row, if any; the statement is done with afterwards, but its
  // columns stay readable until the next use.
  bool first() { return row(); }
  void done() { sqlite3_reset(st_); }
  std::string text(int i) {
    const unsigned char* t = sqlite3_column_text(st_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  double real(int i) { return sqlite3_column_double(st_, i); }
  long long integer(int i) { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// The MCH columns as the schema declares them, and how the run writes each: the values it sets,
// and for the others an empty text, a zero or (dates and time stamps) NULL.
enum class Role {
  kOther,
  kCompany,
  kYear,
  kMonth,
  kDay,
  kNumber,
  kVoucher,
  kDate,
  kAccount,
  kSupplier,
  kDetail,
  kValue,
  kType,
  kReference,
  kBank,
  kBranch,
  kBankAccount,
  kCheque,
  kUser,
  kStamp,
  kProgram,
  kTable
};

struct MchColumn {
  std::string name;
  enum class Kind { kText, kReal, kInteger, kDate } kind;
  Role role;
};

Role role_of(const std::string& n) {
  static const std::pair<const char*, Role> kRoles[] = {{"COMPANIA", Role::kCompany},
                                                        {"ANO", Role::kYear},
                                                        {"MES", Role::kMonth},
                                                        {"DIA", Role::kDay},
                                                        {"MCPCNS", Role::kNumber},
                                                        {"DOCUMENTO", Role::kNumber},
                                                        {"CNSTABLA", Role::kNumber},
                                                        {"COMPROBANTE", Role::kVoucher},
                                                        {"FECHACTABLE", Role::kDate},
                                                        {"CUENTA", Role::kAccount},
                                                        {"IDTERCERO", Role::kSupplier},
                                                        {"DETALLE", Role::kDetail},
                                                        {"VALOR", Role::kValue},
                                                        {"TIPO", Role::kType},
                                                        {"REFERENCIA2", Role::kReference},
                                                        {"BANCO_G", Role::kBank},
                                                        {"SUCURSAL_G", Role::kBranch},
                                                        {"CTA_BCO_G", Role::kBankAccount},
                                                        {"N_CHEQUE", Role::kCheque},
                                                        {"USUARIO", Role::kUser},
                                                        {"FECHA_MDF", Role::kStamp},
                                                        {"PROGRAMA", Role::kProgram},
                                                        {"TABLA", Role::kTable}};
  for (const auto& [name, role] : kRoles)
    if (n == name) return role;
  return Role::kOther;
}

std::vector<MchColumn> mch_columns() {
  std::vector<MchColumn> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(g_db, "PRAGMA table_info(MCH)", -1, &st, nullptr) != SQLITE_OK)
    die("table_info");
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    MchColumn::Kind kind = MchColumn::Kind::kText;
    if (type.find("REAL") != std::string::npos || type.find("DOUBLE") != std::string::npos)
      kind = MchColumn::Kind::kReal;
    else if (type.find("INT") != std::string::npos)
      kind = MchColumn::Kind::kInteger;
    else if (type.find("DATE") != std::string::npos || type.find("TIME") != std::string::npos)
      kind = MchColumn::Kind::kDate;
    out.push_back({name, kind, role_of(name)});
  }
  sqlite3_finalize(st);
  return out;
}

std::string mch_insert(const std::vector<MchColumn>& columns) {
  std::string cols, marks;
  for (const MchColumn& c : columns) {
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    cols += c.name;
    marks += '$';
    marks += std::to_string(&c - columns.data() + 1);
  }
  return "INSERT INTO MCH (" + cols + ") VALUES (" + marks + ")";
}

struct Statements {
  explicit Statements(const std::vector<MchColumn>& columns)
      : mch(columns), add_mch(mch_insert(columns)) {}
  const std::vector<MchColumn>& mch;
  Stmt begin{"BEGIN IMMEDIATE"};
  Stmt commit{"COMMIT"};
  Stmt rollback{"ROLLBACK"};
  Stmt savepoint{"SAVEPOINT cont_cig"};
  Stmt release{"RELEASE SAVEPOINT cont_cig"};
  Stmt rollback_to{"ROLLBACK TO SAVEPOINT cont_cig"};
  // The order loop's and the detail check's keyed reads.
  Stmt cig{"SELECT * FROM CIG WHERE CNSCIG = $1"};
  Stmt cigt{"SELECT * FROM CIGT WHERE CNSCIGT = $1"};
  Stmt pro{"SELECT * FROM PRO WHERE IDTERCERO = $1"};
  Stmt bco{"SELECT * FROM BCO WHERE BANCO = $1"};
  Stmt bcu{"SELECT * FROM BCU WHERE BANCO = $1 AND SUCURSAL = $2"};
  Stmt fpf{"SELECT * FROM FPF WHERE FORMAPAGO = $1"};
  Stmt fct{"SELECT * FROM FCT WHERE CNSFCT = $1"};
  Stmt cue{"SELECT * FROM CUE WHERE COMPANIA = $1 AND CUENTA = $2"};
  Stmt details_of_order{
      "SELECT * FROM CIGD WHERE CIGD.CNSCIG = $1 ORDER BY CIGD.CNSCIG,CIGD.CNSFCT"};
  Stmt details_of_global{
      "SELECT * FROM CIGD WHERE CIGD.CNSCIGT = $1 ORDER BY CIGD.CNSCIG,CIGD.CNSFCT"};
  Stmt lines_of_order{"SELECT * FROM MCH WHERE MCH.MCPCNS = $1"};
  // The posting's.
  Stmt lock_order{"UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = $1"};
  Stmt member_company{"SELECT COMPANIA FROM CIG WHERE CNSCIG = $1"};
  Stmt lock_global{"UPDATE CIGT SET N_CBTE = N_CBTE WHERE CNSCIGT = $1"};
  Stmt posted_order{"SELECT IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA FROM CIG WHERE CNSCIG = $1"};
  Stmt posted_global{
      "SELECT IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA FROM CIGT WHERE CNSCIGT = $1"};
  Stmt rows_of_order{
      "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD WHERE CNSCIG = $1 ORDER BY CNSCIG, "
      "CNSFCT"};
  Stmt rows_of_global{
      "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD WHERE CNSCIGT = $1 ORDER BY CNSCIG, "
      "CNSFCT"};
  Stmt movement{"SELECT 1 FROM MCP WHERE MCPCNS = $1"};
  Stmt in_posted_global{
      "SELECT DISTINCT D.CNSCIGT FROM CIGD D JOIN MCP M ON M.MCPCNS = D.CNSCIGT WHERE D.CNSCIG = "
      "$1 ORDER BY D.CNSCIGT"};
  Stmt invoice_account{"SELECT CUENTA, COMPANIA, VR_TOTAL FROM FCT WHERE CNSFCT = $1"};
  Stmt invoice_paid{
      "SELECT D.CNSCIG, D.VALOR FROM CIGD D WHERE D.CNSFCT = $1 AND EXISTS (SELECT 1 FROM MCP M "
      "WHERE M.MCPCNS IN (D.CNSCIG, D.CNSCIGT))"};
  Stmt cheque_taken{
      "SELECT MCPCNS FROM MCP WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 AND N_CHEQUE = "
      "$4 AND N_CHEQUE <> ''"};
  Stmt voucher_taken{"SELECT MCPCNS FROM MCP WHERE COMPROBANTE = $1 AND COMPROBANTE <> ''"};
  Stmt savepoint_mcp{"SAVEPOINT cont_cig_mcp"};
  Stmt release_mcp{"RELEASE SAVEPOINT cont_cig_mcp"};
  Stmt next_cheque{
      "UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1 WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = "
      "$3 RETURNING CUENTA, SIG_CHEQUE"};
  Stmt next_voucher{
      "UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = $1 RETURNING PREFIJO, "
      "SIGUIENTE"};
  Stmt add_mcp{
      "INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, FECHA, VALOR, BANCO, SUCURSAL, "
      "CTA_BCO, N_CHEQUE) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"};
  Stmt add_mch;
  Stmt voucher_of_order{"UPDATE CIG SET N_CBTE = $1 WHERE CNSCIG = $2"};
  Stmt voucher_of_global{"UPDATE CIGT SET N_CBTE = $1 WHERE CNSCIGT = $2"};
  Stmt cheque_of_order{"UPDATE CIGD SET N_CHEQUE = $1 WHERE CNSCIG = $2"};
  Stmt cheque_of_global{"UPDATE CIGD SET N_CHEQUE = $1 WHERE CNSCIGT = $2"};
  Stmt add_rru{"INSERT INTO RRU (MENSAJE, FECHA, USUARIO, PROCESO) VALUES ($1, $2, $3, $4)"};
  // The cheque register: each cheque handed out, and after the run each printing of it.
  Stmt add_chq{
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, BENEFICIARIO, FECHA_PAGO, USUARIO, FECHA, ESTADO) VALUES ($1, $2, $3, $4, "
      "$5, $6, "
      "$7, $8, $9, $10, $11, $12, $13)"};
  Stmt add_chqi{
      "INSERT INTO CHQI (CHQ_ID, CLASE, CORRIDA, USUARIO, FECHA, DESTINO, PAGINA, BLOQUE) SELECT "
      "ID, $1, $2, $3, $4, $5, $6, $7 FROM CHQ WHERE N_CBTE = $8 AND N_CHEQUE = $9"};
  struct Printed {
    std::string voucher, cheque;
  };
  std::vector<Printed> printed;
};

struct Row {
  std::string cnscig, cnsfct, n_factura, form, bank, branch, account, table;
  double valor;
};

const char* const kUser = "bench";
const char* const kStamp = "2024-03-05 10:00:00";

// One MCH line with every column the run writes.
void add_line(Statements& s, const std::string& number, bool global, const std::string& voucher,
              const std::string& cheque, const std::string& supplier, const Row& drawn,
              const std::string& account, double value, const std::string& detail,
              const std::string& type, const std::string& reference) {
  Stmt& st = s.add_mch;
  st.bind({});
  for (std::size_t i = 0; i < s.mch.size(); ++i) {
    const MchColumn& c = s.mch[i];
    const int at = static_cast<int>(i) + 1;
    const std::string* text = nullptr;
    const char* fixed = nullptr;
    switch (c.role) {
      case Role::kCompany:
        fixed = "01";
        break;
      case Role::kYear:
        fixed = "2024";
        break;
      case Role::kMonth:
        fixed = "03";
        break;
      case Role::kDay:
        fixed = "05";
        break;
      case Role::kNumber:
        text = &number;
        break;
      case Role::kVoucher:
        text = &voucher;
        break;
      case Role::kDate:
        fixed = "2024-03-05";
        break;
      case Role::kAccount:
        text = &account;
        break;
      case Role::kSupplier:
        text = &supplier;
        break;
      case Role::kDetail:
        text = &detail;
        break;
      case Role::kType:
        text = &type;
        break;
      case Role::kReference:
        text = &reference;
        break;
      case Role::kBank:
        text = &drawn.bank;
        break;
      case Role::kBranch:
        text = &drawn.branch;
        break;
      case Role::kBankAccount:
        text = &drawn.account;
        break;
      case Role::kCheque:
        text = &cheque;
        break;
      case Role::kUser:
        fixed = kUser;
        break;
      case Role::kStamp:
        fixed = kStamp;
        break;
      case Role::kProgram:
        fixed = "KPL52";
        break;
      case Role::kTable:
        fixed = global ? "CIGT" : "CIG";
        break;
      case Role::kValue:
      case Role::kOther:
        break;
    }
    if (c.role == Role::kValue) {
      st.real_at(at, value);
    } else if (fixed) {
      st.text_at(at, fixed);
    } else if (text) {
      st.text_at(at, *text);
    } else if (c.kind == MchColumn::Kind::kText) {
      st.text_at(at, std::string());
    } else if (c.kind == MchColumn::Kind::kReal) {
      st.real_at(at, 0.0);
    } else if (c.kind == MchColumn::Kind::kInteger) {
      st.integer_at(at, 0);
    } else {
      st.null_at(at);
    }
  }
  st.run();
}

// One order; false when it fails (the reason is what the run would log).
bool process(Statements& s, bool global, const std::string& number, std::string& reason) {
  Stmt& order = global ? s.cigt : s.cig;
  if (!order.bind({number}).first()) {
    reason = "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO " + number;
    return false;
  }
  const std::string supplier = order.text(2);
  order.done();
  if (!s.pro.bind({supplier}).first()) {
    reason = "TERCERO " + supplier + " NO ENCONTRADO";
    return false;
  }
  const std::string supplier_bank = s.pro.text(5);
  const std::string supplier_name = s.pro.text(1);
  s.pro.done();
  // Banks, branches and payment forms are read once per order, as the run reads them.
  std::map<std::string, bool> read;
  std::map<std::string, std::string> form_types;
  const auto once = [&read](Stmt& st, const std::string& tag,
                            std::initializer_list<std::string> key) {
    std::string id = tag;
    for (const std::string& k : key) id += "|" + k;
    const auto it = read.find(id);
    if (it != read.end()) return it->second;
    const bool found = st.bind(key).first();
    st.done();
    read.emplace(id, found);
    return found;
  };
  once(s.bco, "BCO", {supplier_bank});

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
    if (!form_types.count(r.form)) {
      const bool found = s.fpf.bind({r.form}).first();
      form_types[r.form] = found ? s.fpf.text(1) : std::string();
      s.fpf.done();
    }
    const bool cheque = form_types[r.form] == "C";
    if (!cheque) {
      reason = "ERROR FORMA DE PAGO " + r.form + " NO ES CHEQUE";
      sound = false;
      continue;
    }
    bool found = once(s.bco, "BCO", {r.bank});
    found = found && once(s.bcu, "BCU", {r.bank, r.branch});
    found = found && s.fct.bind({r.cnsfct}).first();
    s.fct.done();
    if (!found) {
      reason = "ERROR BANCO";
      sound = false;
    }
  }
  if (!sound || rows.empty()) return false;

  // The posting.
  s.savepoint.run();
  (global ? s.lock_global : s.lock_order).bind({number}).run();
  Stmt& posted_order = global ? s.posted_global : s.posted_order;
  posted_order.bind({number}).first();
  const double amount = posted_order.real(2);
  posted_order.done();
  (global ? s.rows_of_global : s.rows_of_order).bind({number}).run();
  std::set<std::string> members;
  for (const Row& r : rows) members.insert(r.cnscig);
  if (global)
    for (const std::string& m : members) {
      s.lock_order.bind({m}).run();
      s.member_company.bind({m}).run();
    }
  bool posted = s.movement.bind({number}).first();
  s.movement.done();
  if (global) {
    for (const std::string& m : members) {
      posted = s.movement.bind({m}).first() || posted;
      s.movement.done();
    }
  } else {
    posted = s.in_posted_global.bind({number}).first() || posted;
    s.in_posted_global.done();
  }
  double total = 0;
  for (const Row& r : rows) total += r.valor;
  const Row& drawn = rows.back();
  if (posted ||
      static_cast<long long>(total * 100 + 0.5) != static_cast<long long>(amount * 100 + 0.5)) {
    s.rollback_to.run();
    s.release.run();
    reason = "ERROR CONTABILIZACION ORDEN " + number;
    once(s.bco, "BCO", {drawn.bank});
    s.lines_of_order.bind({number}).run();
    return false;
  }
  std::vector<std::string> accounts;
  for (const Row& r : rows) {
    s.invoice_account.bind({r.cnsfct}).first();
    accounts.push_back(s.invoice_account.text(0));
    s.invoice_account.done();
  }
  for (const Row& r : rows) s.invoice_paid.bind({r.cnsfct}).run();
  const Row& first = rows.front();
  s.next_cheque.bind({first.bank, first.branch, first.account}).first();
  const std::string ledger = s.next_cheque.text(0);
  const std::string cheque = std::to_string(s.next_cheque.integer(1) - 1);
  s.next_cheque.done();
  s.next_voucher.bind({first.table}).first();
  const std::string voucher =
      s.next_voucher.text(0) + std::to_string(s.next_voucher.integer(1) - 1);
  s.next_voucher.done();
  s.cheque_taken.bind({first.bank, first.branch, first.account, cheque}).run();
  s.voucher_taken.bind({voucher}).run();
  s.savepoint_mcp.run();
  s.add_mcp.bind({number, "01", voucher, number, "2024-03-05"});
  s.add_mcp.real_at(6, total);
  s.add_mcp.text_at(7, first.bank);
  s.add_mcp.text_at(8, first.branch);
  s.add_mcp.text_at(9, first.account);
  s.add_mcp.text_at(10, cheque);
  s.add_mcp.run();
  s.release_mcp.run();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    add_line(s, number, global, voucher, cheque, supplier, first, accounts[i], rows[i].valor,
             "PAGO FACTURA " + rows[i].n_factura, "D", rows[i].n_factura);
  }
  add_line(s, number, global, voucher, cheque, supplier, first, ledger, total,
           "EGRESO " + voucher + " CHEQUE " + cheque, "C", "");
  (global ? s.voucher_of_global : s.voucher_of_order).bind({voucher, number}).run();
  if (global)
    for (const std::string& m : members) s.voucher_of_order.bind({voucher, m}).run();
  (global ? s.cheque_of_global : s.cheque_of_order).bind({cheque, number}).run();
  s.add_chq.bind(
      {global ? "G" : "N", number, voucher, first.bank, first.branch, first.account, cheque});
  s.add_chq.integer_at(8, static_cast<long long>(total * 100 + 0.5));
  s.add_chq.text_at(9, supplier_name);
  s.add_chq.text_at(10, "2024-03-05");
  s.add_chq.text_at(11, kUser);
  s.add_chq.text_at(12, kStamp);
  s.add_chq.text_at(13, "issued");
  s.add_chq.run();
  s.printed.push_back({voucher, cheque});
  // The posting's savepoint ends with the order's transaction.

  // The drawn bank and the credit line's account name.
  once(s.bco, "BCO", {drawn.bank});
  s.cue.bind({"01", ledger}).run();
  return true;
}

// Writes the write-ahead log through to the disk, as the run does once after its last order.
void sync_log() {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(g_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK)
    die("journal pointer");
  if (log && log->pMethods && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
    die("sync");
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
  exec("PRAGMA synchronous=NORMAL");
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
  const std::vector<MchColumn> columns = mch_columns();
  auto s = std::make_unique<Statements>(columns);
  long printed = 0, failed = 0;
  for (const auto& [global, number] : selection) {
    s->begin.run();
    std::string reason;
    if (process(*s, global, number, reason)) {
      s->commit.run();
      ++printed;
    } else {
      s->rollback.run();
      s->begin.run();
      s->add_rru.bind({reason, kStamp, kUser, "KPL52"}).run();
      s->commit.run();
      ++failed;
    }
  }
  // The printings of the cheques, in one transaction after the last order.
  if (!s->printed.empty()) {
    s->begin.run();
    long block = 0;
    for (const auto& p : s->printed) {
      ++block;
      s->add_chqi.bind({"original", "bench-run", kUser, kStamp, "MetaFile"});
      s->add_chqi.integer_at(6, (block - 1) / 3 + 1);
      s->add_chqi.integer_at(7, block);
      s->add_chqi.text_at(8, p.voucher);
      s->add_chqi.text_at(9, p.cheque);
      s->add_chqi.run();
    }
    s->commit.run();
  }
  sync_log();
  s.reset();
  sqlite3_close(g_db);
  std::printf("%ld printed, %ld failed\n", printed, failed);
  return 0;
}
