/*
 * Generates books of any size for the order run, with a selection file naming the entries and a
 * count of those made faulty on purpose. The path overload prepares a new SQLite file and hands
 * over to the connection overload, which creates the schema and loads the rows in one transaction.
 * Rows pass through Insert, which binds values to one statement, into Writer, which sends them in
 * batches. Codes and faults follow from the entry and order numbers, so the same count gives the
 * same orders.
 */
#include "order_books.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/schema.h"

namespace kpl52::support {

namespace {

constexpr int kSuppliers = 500;
constexpr int kBanks = 5;

// A user without a password entry is named by the numeric id.
std::string login() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

std::string numbered(char prefix, long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%07ld", prefix, n);
  return buf;
}

// Numbers wrap round: 0 gives P0001, 499 gives P0500 and 500 gives P0001 again, so the 500
// suppliers loaded cover every entry.
std::string supplier(long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "P%04ld", n % kSuppliers + 1);
  return buf;
}

std::string bank(long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld", n % kBanks + 1);
  return buf;
}

// The rows go to the database in batches of statements: on a server, one wait for each.
class Writer {
 public:
  explicit Writer(db::Connection& conn) : conn_(conn) {}
  // Sends the last, partial batch. That can throw, and a destructor that is noexcept, as by
  // default, would end the program instead of passing the error on.
  ~Writer() noexcept(false) { flush(); }
  void exec(std::string sql) { add(std::move(sql), {}); }
  void add(std::string sql, std::vector<db::Value> values) {
    batch_.push_back({std::move(sql), std::move(values)});
    if (batch_.size() >= 1000) flush();
  }
  void flush() {
    if (batch_.empty()) return;
    std::vector<db::Outcome> out = conn_.run_batch(batch_);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The first failed statement stops the load, with its SQL in the message.
      if (out[i].error)
        throw std::runtime_error(std::string(out[i].error->what()) + ": " + batch_[i].sql);
    }
    batch_.clear();
  }

 private:
  db::Connection& conn_;
  std::vector<db::Statement> batch_;
};

// One INSERT, its values by position.
class Insert {
 public:
  Insert(Writer& writer, const char* sql) : writer_(writer), sql_(sql) {}
  template <typename... A>
  void operator()(const A&... values) {
    // The arguments must come in the order of the placeholders: the first binds to $1.
    writer_.add(sql_, {value(values)...});
  }

 private:
  static db::Value value(const std::string& v) { return v; }
  static db::Value value(const char* v) { return std::string(v); }
  static db::Value value(double v) { return v; }
  static db::Value value(long v) { return static_cast<std::int64_t>(v); }
  // Without this overload an int would be ambiguous between long and double.
  static db::Value value(int v) { return static_cast<std::int64_t>(v); }
  Writer& writer_;
  std::string sql_;
};

OrderBooks write_books(Writer& db, const std::string& user, const std::string& selection_path,
                       long orders) {
  db.exec("INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('" + user + "', 'CXP', 'KPL52')");
  db.exec(
      "INSERT INTO FPF (FORMAPAGO, TIPO, NOMBRE) VALUES ('CH', 'C', 'Cheque'), "
      "('EF', 'E', 'Efectivo')");
  db.exec("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGR', 'EG', 1)");
  db.exec(
      "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '220505', "
      "'Proveedores nacionales')");
  for (int b = 0; b < kBanks; ++b) {
    const std::string code = bank(b);
    db.exec("INSERT INTO BCO (BANCO, NOMBRE) VALUES ('" + code + "', 'Banco " + code + "')");
    db.exec("INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('" + code +
            "', 'CENTRO', 'Centro')");
    // The detail rows rebuild this account name from the bank code, so both must keep the "CTA-"
    // form. Bank 01 gets CTA-01 on ledger account 111001, which the next statement adds to CUE.
    db.exec("INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES ('" + code +
            "', 'CENTRO', 'CTA-" + code + "', '1110" + code + "', 1)");
    db.exec("INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '1110" + code + "', 'Banco " +
            code + " cuenta corriente')");
  }
  {
    Insert pro(db,
               "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) "
               "VALUES ($1, $2, $3, $4, $5, $6, $7)");
    for (long s = 0; s < kSuppliers; ++s) {
      const std::string id = supplier(s);
      pro(id, "Proveedor " + id + " S.A.S.", std::to_string(900000000 + s),
          "ACC-" + std::to_string(s), id + "@example.com", bank(s), s % 2 ? "D" : "S");
    }
  }

  Insert cig(db,
             "INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, OBSERVACIONES, "
             "COMPANIA) VALUES ($1, $2, '2024-03-05', $3, '0', $4, '01')");
  Insert cigt(db,
              "INSERT INTO CIGT (CNSCIGT, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) "
              "VALUES ($1, $2, '2024-03-05', $3, '01')");
  Insert cigd(
      db,
      "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
      "N_CHEQUE, TABLACNS, CNSCIGT, VALOR) VALUES ($1, $2, $3, $4, $5, 'CENTRO', $6, '', 'EGR', "
      "$7, $8)");
  Insert fct(db,
             "INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI, "
             "CUENTA, COMPANIA) VALUES ($1, $2, $3, $4, '', '', '220505', '01')");

  // Runs ahead of the entry number, since a global entry takes two orders: entry 25 uses orders 25
  // and 26, and entry 26 uses order 27.
  long next_order = 0;
  // One payment order with its three invoices; returns its number.
  auto payment_order = [&](long entry, const std::string& global, bool bad_form, bool bad_supplier,
                           bool bad_amount) {
    const long n = ++next_order;
    const std::string number = numbered('O', n);
    const std::string drawn = bank(n);
    // The three details add up to 100 + 200 + 300 = 600, so 601 makes an order its details do not
    // cover. PX is never loaded into PRO.
    cig(number, bad_supplier ? std::string("PX") : supplier(entry), bad_amount ? 601.0 : 600.0,
        "Pago de facturas " + number + "\r\nSegunda linea");
    for (int k = 1; k <= 3; ++k) {
      const std::string cnsfct = "F" + number + "-" + std::to_string(k);
      const std::string invoice = "FAC" + std::to_string(n) + "-" + std::to_string(k);
      const double paid = 100.0 * k;
      // The second invoice totals 400 with 200 paid, so it stays partly open; the other two are
      // paid off.
      fct(cnsfct, invoice, k == 2 ? paid * 2 : paid, paid);
      // Only the second row gets the wrong form, so the fault sits behind a sound first row.
      cigd(number, cnsfct, invoice, bad_form && k == 2 ? "EF" : "CH", drawn, "CTA-" + drawn, global,
           paid);
    }
    return number;
  };

  OrderBooks books;
  std::ofstream selection(selection_path);
  for (long e = 1; e <= orders; ++e) {
    // Every 25th entry is a global order over two sound orders of 600 each, hence its 1200. Its
    // selection line carries a "G:" prefix; a payment order's line is the bare number.
    if (e % 25 == 0) {
      const std::string g = numbered('G', e);
      payment_order(e, g, false, false, false);
      payment_order(e, g, false, false, false);
      cigt(g, supplier(e), 1200.0);
      selection << "G:" << g << "\n";
    } else {
      const bool bad_form = e % 50 == 7, bad_supplier = e % 97 == 3, bad_amount = e % 89 == 5;
      // An entry with two faults counts once, as 3107 does (7 modulo 50 and 3 modulo 97). Among
      // entries 1 to 100 the faulty ones are 3, 5, 7, 57 and 94; 100 also leaves 3 modulo 97 but
      // is a global order.
      if (bad_form || bad_supplier || bad_amount) ++books.expected_faults;
      selection << payment_order(e, "", bad_form, bad_supplier, bad_amount) << "\n";
    }
    // Counts selection entries, not payment orders: 25 entries make 26 orders.
    ++books.orders;
  }
  return books;
}

}  // namespace

OrderBooks generate_order_books(db::Connection& conn, const std::string& user,
                                const std::string& selection_path, long orders) {
  db::create_schema(conn);
  conn.begin(std::chrono::seconds(30));
  OrderBooks books;
  {
    // The inner block ends the writer before the commit, because its destructor sends the rows
    // still waiting.
    Writer db(conn);
    books = write_books(db, user, selection_path, orders);
  }
  conn.commit();
  // Run after the load, so the planner's statistics describe the full tables.
  conn.exec_script("ANALYZE");
  return books;
}

OrderBooks generate_order_books(const std::string& db_path, const std::string& selection_path,
                                long orders) {
  std::filesystem::remove(db_path);
  // The write-ahead log and shared-memory files belong to the old database and must go with it.
  // Removing a file that does not exist is no error.
  std::filesystem::remove(db_path + "-wal");
  std::filesystem::remove(db_path + "-shm");
  auto conn = db::open_sqlite(db_path, true);
  // Spares the waits for the disk; a crash of the machine could spoil the file, but it can be
  // generated again. SQLite refuses this change inside a transaction, so it comes before the load.
  conn->exec_script("PRAGMA synchronous = OFF");
  return generate_order_books(*conn, login(), selection_path, orders);
}

}  // namespace kpl52::support
