/*
 * Keeps one CHQA row per payment notice and finds the notice that already counts for a cheque. The
 * lookup and the insert name the table outright, so create_notice_schema must have run on the
 * database first; has_notice_register tells whether the table is there. A cheque may gather
 * several rows, and the lookup settles on the earliest that was sent or kept in the outbox.
 */
#include "platform/db/notice_register.h"

#include <optional>

#include "platform/db/transaction.h"

namespace kpl52::db {

namespace {

// TIPO_ORDEN as the register keeps it: "N" a payment order, "G" a global order.
std::string_view kind_flag(bool global) { return global ? "G" : "N"; }

}  // namespace

void create_notice_schema(Connection& c) {
  // Only the self-numbering key differs between the databases; ID order is the order notice_given
  // relies on.
  const std::string key = c.dialect() == Dialect::kSqlite
                              ? "ID INTEGER PRIMARY KEY AUTOINCREMENT"
                              : "ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  c.exec_script("CREATE TABLE IF NOT EXISTS CHQA (" + key +
                ", TIPO_ORDEN VARCHAR(1) NOT NULL, ORDEN VARCHAR(40) NOT NULL, "
                "N_CBTE VARCHAR(20) NOT NULL, N_CHEQUE VARCHAR(20) NOT NULL, "
                "ESTADO VARCHAR(10) NOT NULL, DESTINATARIO VARCHAR(500), ARCHIVO VARCHAR(4096), "
                "MOTIVO VARCHAR(1000), CORRIDA VARCHAR(40), USUARIO VARCHAR(30), "
                "FECHA TIMESTAMP)");
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQA_ORDEN ON CHQA (ORDEN, TIPO_ORDEN)");
}

bool has_notice_register(Connection& c) {
  if (c.dialect() == Dialect::kSqlite)
    return c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'CHQA'")->next();
  // PostgreSQL folds the unquoted CHQA to lower case, hence 'chqa'; only schemas on the search
  // path count.
  return c
      .query(
          "SELECT 1 FROM information_schema.tables WHERE table_name = 'chqa' AND "
          "table_schema = ANY (current_schemas(false))")
      ->next();
}

std::optional<Notice> notice_given(Connection& c, bool global, const std::string& order,
                                   const std::string& voucher, const std::string& cheque) {
  const Value p[] = {order,  std::string(kind_flag(global)), voucher,
                     cheque, std::string(kNoticeSent),       std::string(kNoticeOutbox)};
  // Skipped rows do not match: a cheque skipped in row 1 and sent in row 2 yields row 2, and one
  // only skipped yields nothing.
  auto rows = c.query(
      "SELECT ESTADO, DESTINATARIO, ARCHIVO, MOTIVO, CORRIDA, USUARIO, FECHA FROM CHQA "
      "WHERE ORDEN = $1 AND TIPO_ORDEN = $2 AND N_CBTE = $3 AND N_CHEQUE = $4 AND "
      "ESTADO IN ($5, $6) ORDER BY ID LIMIT 1",
      p);
  if (!rows->next()) return std::nullopt;
  Notice n;
  n.global = global;
  n.order = order;
  n.voucher = voucher;
  n.cheque = cheque;
  n.state = rows->text(0);
  n.to = rows->text(1);
  n.file = rows->text(2);
  n.reason = rows->text(3);
  n.run = rows->text(4);
  n.user = rows->text(5);
  n.at = rows->text(6);
  return n;
}

void record_notice(Connection& c, const Notice& n, std::chrono::milliseconds wait) {
  // Values stand in the order of the column list below, $1 to $11; ID is left to the database.
  const Value p[] = {std::string(kind_flag(n.global)),
                     n.order,
                     n.voucher,
                     n.cheque,
                     n.state,
                     n.to,
                     n.file,
                     n.reason,
                     n.run,
                     n.user,
                     n.at};
  const char* sql =
      "INSERT INTO CHQA (TIPO_ORDEN, ORDEN, N_CBTE, N_CHEQUE, ESTADO, DESTINATARIO, ARCHIVO, "
      "MOTIVO, CORRIDA, USUARIO, FECHA) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)";
  // Inside the caller's transaction the row stands or falls with it, and `wait` goes unused.
  if (c.in_transaction()) {
    c.execute(sql, p);
    return;
  }
  Transaction t(c, wait);
  c.execute(sql, p);
  t.commit();
}

}  // namespace kpl52::db
