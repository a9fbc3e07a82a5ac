/*
 * Keeps the approvals of payment orders in table APR and records in APRU which payment used each
 * one. An approval is added as given, and from there it is either withdrawn, which changes its
 * state, or used, which adds an APRU row and leaves the state alone. It is in force while it is in
 * the given state and has no APRU row, so both tables must be asked. Payments are counted from the
 * cheque register CHQ, where a replacement cheque belongs to the payment of the cheque it
 * replaces. The tables must exist before the other functions are called; on PostgreSQL, triggers
 * also control who and when.
 */
#include "platform/db/approval_book.h"

#include "platform/db/cheque_register.h"
#include "platform/db/row_text.h"

namespace kpl52::db {

namespace {

// Orders of the two kinds may share a number, so the flag goes with the order number in the
// lookups. Reading back, whatever is not "N" counts as global.
std::string kind_flag(bool global) { return global ? "G" : "N"; }

// approval_of() reads these columns by position, 0 to 19, so a change in the list must be made
// there too. The LEFT JOIN keeps unused approvals, with NULL in the U columns, and cannot double a
// row because APR_ID is the key of APRU.
std::string select_approvals(Dialect d) {
  return "SELECT A.ID, A.COMPANIA, A.TIPO_ORDEN, A.ORDEN, A.BENEFICIARIO, A.VALOR_CENTAVOS, "
         "A.BANCO, A.SUCURSAL, A.CTA_BCO, A.FACTURAS, A.USUARIO, " +
         stamp_text(d, "A.FECHA") + ", A.NOTA, A.ESTADO, A.USUARIO_RETIRO, " +
         stamp_text(d, "A.FECHA_RETIRO") + ", A.MOTIVO_RETIRO, U.PAGO, U.USUARIO, " +
         stamp_text(d, "U.FECHA") + " FROM APR A LEFT JOIN APRU U ON U.APR_ID = A.ID";
}

Approval approval_of(const Rows& r) {
  Approval a;
  a.id = r.integer(0);
  a.company = clipped_text(r, 1);
  a.global = clipped_text(r, 2) != "N";
  a.order = clipped_text(r, 3);
  a.facts.payee = clipped_text(r, 4);
  a.facts.cents = Cents::from_count(r.is_null(5) ? 0 : r.integer(5));
  a.facts.bank = clipped_text(r, 6);
  a.facts.branch = clipped_text(r, 7);
  a.facts.account = clipped_text(r, 8);
  a.facts.invoices = clipped_text(r, 9);
  a.user = clipped_text(r, 10);
  a.at = clipped_text(r, 11);
  a.note = clipped_text(r, 12);
  a.state = clipped_text(r, 13);
  a.revoked_by = clipped_text(r, 14);
  a.revoked_at = clipped_text(r, 15);
  a.revoke_reason = clipped_text(r, 16);
  // NULL here means that no payment has used the approval, and it becomes 0. Real payments count
  // from 1.
  a.used_by_payment = r.is_null(17) ? 0 : static_cast<int>(r.integer(17));
  a.used_user = clipped_text(r, 18);
  a.used_at = clipped_text(r, 19);
  return a;
}

// A payment is one posting of the order: its first cheque and those that replace it, spoiled
// one after the other. A cheque of the register of alias `p` starts a payment when this holds.
std::string starts_payment(std::string_view p) { return std::string(p) + ".REEMPLAZA IS NULL"; }

// The condition is appended as it stands, so it must begin with a blank and number its parameters
// from $1. Approvals come back in the order of their IDs.
std::vector<Approval> read(Connection& c, const std::string& where, std::span<const Value> params) {
  auto rows = c.query(select_approvals(c.dialect()) + where + " ORDER BY A.ID", params);
  std::vector<Approval> out;
  while (rows->next()) out.push_back(approval_of(*rows));
  return out;
}

// On the server, who gave or withdrew an approval and when is the session's, never the
// client's word; an approval is only ever withdrawn, and what it saw never changes.
constexpr const char* kStampFunction = R"(
CREATE OR REPLACE FUNCTION kpl52_approval_stamp() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
  IF TG_TABLE_NAME = 'apru' THEN
    NEW.usuario := session_user;
    NEW.fecha := localtimestamp(0);
    RETURN NEW;
  END IF;
  IF TG_OP = 'INSERT' THEN
    NEW.usuario := session_user;
    NEW.fecha := localtimestamp(0);
    NEW.estado := 'approved';
    NEW.usuario_retiro := NULL;
    NEW.fecha_retiro := NULL;
    NEW.motivo_retiro := NULL;
    RETURN NEW;
  END IF;
  IF OLD.estado <> 'approved' OR NEW.estado <> 'revoked' THEN
    RAISE EXCEPTION 'an approval is only withdrawn, once';
  END IF;
  NEW.id := OLD.id;
  NEW.compania := OLD.compania;
  NEW.tipo_orden := OLD.tipo_orden;
  NEW.orden := OLD.orden;
  NEW.beneficiario := OLD.beneficiario;
  NEW.valor_centavos := OLD.valor_centavos;
  NEW.banco := OLD.banco;
  NEW.sucursal := OLD.sucursal;
  NEW.cta_bco := OLD.cta_bco;
  NEW.facturas := OLD.facturas;
  NEW.usuario := OLD.usuario;
  NEW.fecha := OLD.fecha;
  NEW.nota := OLD.nota;
  NEW.usuario_retiro := session_user;
  NEW.fecha_retiro := localtimestamp(0);
  RETURN NEW;
END
$f$)";

}  // namespace

// Can be run again on an existing database: tables and indexes are created when absent, and
// triggers are dropped and made anew. APR comes before APRU, which refers to it.
void create_approval_schema(Connection& c) {
  const Dialect d = c.dialect();
  const std::string key = d == Dialect::kSqlite
                              ? "ID INTEGER PRIMARY KEY AUTOINCREMENT"
                              : "ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  c.exec_script("CREATE TABLE IF NOT EXISTS APR (" + key +
                ", COMPANIA VARCHAR(20) NOT NULL, TIPO_ORDEN VARCHAR(1) NOT NULL, "
                "ORDEN VARCHAR(40) NOT NULL, BENEFICIARIO VARCHAR(120), "
                "VALOR_CENTAVOS BIGINT NOT NULL, BANCO VARCHAR(20), SUCURSAL VARCHAR(20), "
                "CTA_BCO VARCHAR(20), FACTURAS TEXT, USUARIO VARCHAR(30), FECHA TIMESTAMP, "
                "NOTA VARCHAR(500), ESTADO VARCHAR(10) NOT NULL, USUARIO_RETIRO VARCHAR(30), "
                "FECHA_RETIRO TIMESTAMP, MOTIVO_RETIRO VARCHAR(500))");
  c.exec_script("CREATE INDEX IF NOT EXISTS APR_ORDEN ON APR (ORDEN, TIPO_ORDEN)");
  // With APR_ID as the primary key, an approval can be used by one payment at most; a second row
  // for it is refused.
  c.exec_script(
      "CREATE TABLE IF NOT EXISTS APRU (APR_ID BIGINT PRIMARY KEY REFERENCES APR (ID), "
      "TIPO_ORDEN VARCHAR(1) NOT NULL, ORDEN VARCHAR(40) NOT NULL, PAGO INTEGER NOT NULL, "
      "USUARIO VARCHAR(30), FECHA TIMESTAMP)");
  c.exec_script("CREATE INDEX IF NOT EXISTS APRU_ORDEN ON APRU (ORDEN, TIPO_ORDEN)");
  // SQLite stops here, so there the user and time stored are those the caller passes.
  if (d != Dialect::kPostgres) return;
  // The function must exist before the triggers that name it. It compares states with the literals
  // 'approved' and 'revoked', so kApprovalGiven and kApprovalRevoked must be those same texts, or
  // withdrawals would be refused.
  c.exec_script(kStampFunction);
  c.exec_script("DROP TRIGGER IF EXISTS APR_STAMP ON APR");
  c.exec_script(
      "CREATE TRIGGER APR_STAMP BEFORE INSERT OR UPDATE ON APR FOR EACH ROW EXECUTE FUNCTION "
      "kpl52_approval_stamp()");
  // Both tables share one function, which tells them apart by the name 'apru' in lower case, as
  // PostgreSQL folds unquoted names.
  c.exec_script("DROP TRIGGER IF EXISTS APRU_STAMP ON APRU");
  c.exec_script(
      "CREATE TRIGGER APRU_STAMP BEFORE INSERT OR UPDATE ON APRU FOR EACH ROW EXECUTE FUNCTION "
      "kpl52_approval_stamp()");
}

// Returns the order's whole history: given, withdrawn and used approvals alike. A caller that
// wants those in force must look at the state and used_by_payment.
std::vector<Approval> approvals_of(Connection& c, const std::string& company, bool global,
                                   const std::string& order) {
  const Value p[] = {company, kind_flag(global), order};
  return read(c, " WHERE A.COMPANIA = $1 AND A.TIPO_ORDEN = $2 AND A.ORDEN = $3", p);
}

std::vector<Approval> all_approvals(Connection& c, const std::string& company) {
  const Value p[] = {company};
  return read(c, " WHERE A.COMPANIA = $1", p);
}

// Stores the order's facts as they are at this moment, so that they can later be compared with the
// order. On PostgreSQL the trigger overwrites the user, time and state passed here. Returns the
// new ID, or 0 when the insert gives back no row.
std::int64_t add_approval(Connection& c, const std::string& company, bool global,
                          const std::string& order, const OrderFacts& f, const std::string& user,
                          const std::string& note) {
  const Value p[] = {company,
                     kind_flag(global),
                     order,
                     f.payee,
                     f.cents.count(),
                     f.bank,
                     f.branch,
                     f.account,
                     f.invoices,
                     user,
                     register_now(),
                     note.empty() ? Value{} : Value{note},
                     std::string(kApprovalGiven)};
  auto rows = c.query(
      "INSERT INTO APR (COMPANIA, TIPO_ORDEN, ORDEN, BENEFICIARIO, VALOR_CENTAVOS, BANCO, "
      "SUCURSAL, CTA_BCO, FACTURAS, USUARIO, FECHA, NOTA, ESTADO) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) RETURNING ID",
      p);
  return rows->next() ? rows->integer(0) : 0;
}

// Withdraws what is still in force for the order and returns how many approvals that was. Of three
// approvals, one used and one withdrawn earlier, it changes the third and returns 1. The test on
// the state also matters to the trigger, which raises an error for an approval already withdrawn
// and would fail the whole update.
int revoke_approvals(Connection& c, const std::string& company, bool global,
                     const std::string& order, const std::string& user, const std::string& reason) {
  // On the server who and when are the trigger's to write (the approver's role may not).
  const bool server = c.dialect() == Dialect::kPostgres;
  // User and time stand last so that the server's statement, which has no $7 and $8, can be given
  // just the first six values.
  const Value p[] = {std::string(kApprovalRevoked),
                     reason,
                     company,
                     kind_flag(global),
                     order,
                     std::string(kApprovalGiven),
                     server ? Value{} : Value{user},
                     server ? Value{} : Value{register_now()}};
  return static_cast<int>(
      c.execute(std::string("UPDATE APR SET ESTADO = $1, MOTIVO_RETIRO = $2") +
                    (server ? "" : ", USUARIO_RETIRO = $7, FECHA_RETIRO = $8") +
                    " WHERE COMPANIA = $3 AND TIPO_ORDEN = $4 AND ORDEN = $5 AND ESTADO = $6 "
                    "AND NOT EXISTS (SELECT 1 FROM APRU U WHERE U.APR_ID = APR.ID)",
                server ? std::span<const Value>(p, 6) : std::span<const Value>(p)));
}

// Counts postings, not cheques: with cheque 5, cheque 8 replacing 5, and cheque 12 as a new
// posting, the answer is 2.
int payments_made(Connection& c, bool global, const std::string& order) {
  const Value p[] = {kind_flag(global), order};
  auto rows = c.query("SELECT COUNT(*) FROM CHQ C WHERE C.TIPO_ORDEN = $1 AND C.ORDEN = $2 AND " +
                          starts_payment("C"),
                      p);
  return rows->next() ? static_cast<int>(rows->integer(0)) : 0;
}

// Writes one row per approval in separate statements and opens no transaction, so keeping them
// together with the payment is up to the caller. An empty list writes nothing.
void mark_used(Connection& c, const std::vector<std::int64_t>& ids, bool global,
               const std::string& order, int payment, const std::string& user) {
  for (const std::int64_t id : ids) {
    const Value p[] = {id,   kind_flag(global), order, static_cast<std::int64_t>(payment),
                       user, register_now()};
    c.execute(
        "INSERT INTO APRU (APR_ID, TIPO_ORDEN, ORDEN, PAGO, USUARIO, FECHA) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        p);
  }
}

// Maps the order's kind and number to the users whose approval is in force. DISTINCT counts a user
// who approved the order twice as one approver. An order with no approval in force has no entry.
std::map<std::pair<bool, std::string>, std::vector<std::string>> approvers_in_force(
    Connection& c, const std::string& company) {
  const Value p[] = {company, std::string(kApprovalGiven)};
  auto rows = c.query(
      "SELECT DISTINCT A.TIPO_ORDEN, A.ORDEN, A.USUARIO FROM APR A WHERE A.COMPANIA = $1 "
      "AND A.ESTADO = $2 AND NOT EXISTS (SELECT 1 FROM APRU U WHERE U.APR_ID = A.ID) "
      "ORDER BY A.TIPO_ORDEN, A.ORDEN, A.USUARIO",
      p);
  std::map<std::pair<bool, std::string>, std::vector<std::string>> out;
  while (rows->next())
    out[{clipped_text(*rows, 0) != "N", clipped_text(*rows, 1)}].push_back(clipped_text(*rows, 2));
  return out;
}

// For an order with cheque 5, cheque 8 replacing 5, and cheque 12 as a new posting, the counts are
// 1, 1 and 2. Cheques 5 and 8 thus share the approvals used by payment 1, and cheque 12 gets those
// of payment 2. A cheque without approvals is absent from the result.
std::map<std::int64_t, std::vector<Approval>> approvals_by_cheque(Connection& c) {
  // A cheque pays its order's n-th posting when n of the order's postings have an ID up to its
  // own; a cheque that replaces a spoiled one pays the posting of the cheque it replaces.
  auto rows = c.query(
      "SELECT C.ID, A.ID FROM CHQ C JOIN APRU U ON U.TIPO_ORDEN = C.TIPO_ORDEN "
      "AND U.ORDEN = C.ORDEN JOIN APR A ON A.ID = U.APR_ID AND A.TIPO_ORDEN = C.TIPO_ORDEN "
      "AND A.ORDEN = C.ORDEN "
      "WHERE U.PAGO = (SELECT COUNT(*) FROM CHQ P WHERE P.TIPO_ORDEN = C.TIPO_ORDEN "
      "AND P.ORDEN = C.ORDEN AND P.ID <= C.ID AND " +
      starts_payment("P") + ") ORDER BY C.ID, A.ID");
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  while (rows->next()) pairs.emplace_back(rows->integer(0), rows->integer(1));
  // Lets go of the first result before read() runs its own query on the same connection.
  rows.reset();
  std::map<std::int64_t, std::vector<Approval>> out;
  if (pairs.empty()) return out;
  std::map<std::int64_t, Approval> by_id;
  for (Approval& a : read(c, " WHERE U.APR_ID IS NOT NULL", {})) by_id[a.id] = std::move(a);
  // Copied, not moved, since a cheque and its replacement list the same approval.
  for (const auto& [cheque, approval] : pairs) out[cheque].push_back(by_id[approval]);
  return out;
}

// The conditions on U leave out unused approvals. Those on A repeat the kind and order, so an
// approval counts only if it was given for the very order that used it.
std::vector<Approval> approvals_of_payment(Connection& c, bool global, const std::string& order,
                                           int payment) {
  const Value p[] = {kind_flag(global), order, static_cast<std::int64_t>(payment)};
  return read(c,
              " WHERE U.TIPO_ORDEN = $1 AND U.ORDEN = $2 AND U.PAGO = $3 AND A.TIPO_ORDEN = $1 "
              "AND A.ORDEN = $2",
              p);
}

}  // namespace kpl52::db
