/*
 * Builds a SQLite database of payment orders and the matching selection file, with faults placed
 * by fixed remainders of the entry number, so equal arguments give the same orders and faults. The
 * schema is created through the platform's own connection; the rows then go in through a second,
 * raw one, in a single transaction. Master rows for banks, accounts and suppliers come first, then
 * the loop writes orders, invoices and detail rows through prepared inserts. The result tells the
 * caller how many entries were written and how many must fail.
 */
#include "order_books.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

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

std::string login() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : std::to_string(geteuid());
}

std::string numbered(char prefix, long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%07ld", prefix, n);
  return buf;
}

// Wraps round the 500 suppliers: 0 gives P0001, 499 gives P0500 and 500 gives P0001 again. The
// supplier rows and the orders both take their codes from here, so the two agree.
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

class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open");
  }
  ~Sqlite() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string e = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(e + ": " + sql);
    }
  }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared INSERT, bound by position.
class Insert {
 public:
  Insert(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Insert() { sqlite3_finalize(st_); }
  // The comma fold binds from left to right, so the arguments must stand in the order of the
  // placeholders. SQLite numbers names like $1 by their first appearance in the statement, not by
  // their digit.
  template <typename... A>
  void operator()(const A&... values) {
    int i = 0;
    (bind(++i, values), ...);
    if (sqlite3_step(st_) != SQLITE_DONE) {
      throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st_)));
    }
    // A statement that has been stepped must be reset before it accepts new bindings for the next
    // row.
    sqlite3_reset(st_);
  }

 private:
  void bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlasts this call, while many of
    // the strings passed in are temporaries.
    sqlite3_bind_text(st_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const char* v) { sqlite3_bind_text(st_, i, v, -1, SQLITE_TRANSIENT); }
  void bind(int i, double v) { sqlite3_bind_double(st_, i, v); }
  void bind(int i, long v) { sqlite3_bind_int64(st_, i, v); }
  void bind(int i, int v) { sqlite3_bind_int64(st_, i, v); }
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

OrderBooks generate_order_books(const std::string& db_path, const std::string& selection_path,
                                long orders) {
  // The side files go too, since a write-ahead log left by an earlier database could be taken for
  // the new one's.
  std::filesystem::remove(db_path);
  std::filesystem::remove(db_path + "-wal");
  std::filesystem::remove(db_path + "-shm");
  {
    auto conn = db::open_sqlite(db_path, true);
    db::create_schema(*conn);
  }
  // Declared before the inserts below, so that their destructors finalize the statements before
  // the connection closes; sqlite3_close refuses while any are open.
  Sqlite db(db_path);
  db.exec("PRAGMA synchronous = OFF; BEGIN");

  db.exec("INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('" + login() +
          "', 'CXP', 'KPL52')");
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
    db.exec("INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES ('" + code +
            "', 'CENTRO', 'CTA-" + code + "', '1110" + code + "', 1)");
    db.exec("INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '1110" + code + "', 'Banco " +
            code + " cuenta corriente')");
  }
  {
    Insert pro(db.get(),
               "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) "
               "VALUES ($1, $2, $3, $4, $5, $6, $7)");
    for (long s = 0; s < kSuppliers; ++s) {
      const std::string id = supplier(s);
      pro(id, "Proveedor " + id + " S.A.S.", std::to_string(900000000 + s),
          "ACC-" + std::to_string(s), id + "@example.com", bank(s), s % 2 ? "D" : "S");
    }
  }

  Insert cig(db.get(),
             "INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, OBSERVACIONES, "
             "COMPANIA) VALUES ($1, $2, '2024-03-05', $3, '0', $4, '01')");
  Insert cigt(db.get(),
              "INSERT INTO CIGT (CNSCIGT, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) "
              "VALUES ($1, $2, '2024-03-05', $3, '01')");
  Insert cigd(
      db.get(),
      "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
      "N_CHEQUE, TABLACNS, CNSCIGT, VALOR) VALUES ($1, $2, $3, $4, $5, 'CENTRO', $6, '', 'EGR', "
      "$7, $8)");
  Insert fct(db.get(),
             "INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI, "
             "CUENTA, COMPANIA) VALUES ($1, $2, $3, $4, '', '', '220505', '01')");

  long next_order = 0;
  // One payment order with its three invoices; returns its number.
  auto payment_order = [&](long entry, const std::string& global, bool bad_form, bool bad_supplier,
                           bool bad_amount) {
    // Order numbers run ahead of entry numbers, because a global entry uses two: entry 25 takes
    // orders 25 and 26, and entry 26 takes order 27.
    const long n = ++next_order;
    const std::string number = numbered('O', n);
    const std::string drawn = bank(n);
    // The supplier follows the entry, not the order, so both orders of a global entry share the
    // supplier of its CIGT row. The details add up to 100 + 200 + 300 = 600, so 601 is the amount
    // that cannot match.
    cig(number, bad_supplier ? std::string("PX") : supplier(entry), bad_amount ? 601.0 : 600.0,
        "Pago de facturas " + number + "\r\nSegunda linea");
    for (int k = 1; k <= 3; ++k) {
      const std::string cnsfct = "F" + number + "-" + std::to_string(k);
      const std::string invoice = "FAC" + std::to_string(n) + "-" + std::to_string(k);
      const double paid = 100.0 * k;
      // The second invoice totals 400 with 200 paid and stays partly open; the other two are paid
      // off.
      fct(cnsfct, invoice, k == 2 ? paid * 2 : paid, paid);
      cigd(number, cnsfct, invoice, bad_form && k == 2 ? "EF" : "CH", drawn, "CTA-" + drawn, global,
           paid);
    }
    return number;
  };

  OrderBooks books;
  std::ofstream selection(selection_path);
  for (long e = 1; e <= orders; ++e) {
    if (e % 25 == 0) {
      const std::string g = numbered('G', e);
      // The returned numbers are dropped on purpose: the selection names the global order alone,
      // and the detail rows lead to it through CNSCIGT. Its amount is 2 x 600 = 1200.
      payment_order(e, g, false, false, false);
      payment_order(e, g, false, false, false);
      cigt(g, supplier(e), 1200.0);
      selection << "G:" << g << "\n";
    } else {
      const bool bad_form = e % 50 == 7, bad_supplier = e % 97 == 3, bad_amount = e % 89 == 5;
      // An entry with several faults counts once. Global entries never get here, so entry 100,
      // though 100 % 97 is 3, has a valid supplier; 100 entries give 5 faults (3, 5, 7, 57 and
      // 94).
      if (bad_form || bad_supplier || bad_amount) ++books.expected_faults;
      selection << payment_order(e, "", bad_form, bad_supplier, bad_amount) << "\n";
    }
    ++books.orders;
  }
  db.exec("COMMIT");
  db.exec("ANALYZE");
  return books;
}

}  // namespace kpl52::support
