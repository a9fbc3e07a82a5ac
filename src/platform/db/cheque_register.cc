/*
 * Stores cheques as CHQ rows and their printings as CHQI rows, on SQLite and PostgreSQL alike, and
 * holds them against the books' movements. A ChequeIssue becomes a row through issued_row, whoever
 * asks for it; whole rows come back through select_cheques and cheque_of, which agree by column
 * position. A cheque leaves the issued state by an UPDATE that also tests for that state, so the
 * database decides between rival changes. IDs grow as rows are added, and the code reads them as
 * the order of events. The schema must exist before anything else runs, and the writers apart from
 * record_printings leave the transaction to their caller.
 */
#include "platform/db/cheque_register.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <vector>

#include "host/messages.h"
#include "host/money.h"
#include "host/records.h"
#include "platform/db/chequebook.h"
#include "platform/db/row_text.h"
#include "platform/db/transaction.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::db {

namespace {

// Rows are ordered by this ID throughout, so it has to grow. SQLite's AUTOINCREMENT keeps the ID
// of a deleted row from being given out again; GENERATED ALWAYS makes PostgreSQL refuse an
// explicit ID, which is why the INSERTs do not name the column.
std::string growing_key(Dialect d) {
  return d == Dialect::kSqlite ? "ID INTEGER PRIMARY KEY AUTOINCREMENT"
                               : "ID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
}

// TIPO_ORDEN as the register keeps it: "N" a payment order, "G" a global order; read by the
// one rule of the kind (host/records.h).
std::string kind_flag(bool global) { return global ? "G" : "N"; }
// Whatever is_payment_order turns down reads as a global order, not just "G".
bool is_global(std::string_view flag) { return !is_payment_order(flag); }

// The day of a timestamp column, comparable with "YYYY-MM-DD".
std::string day_of(Dialect d, std::string_view column) {
  // Without the cut the last day of a period would be lost on SQLite, where times compare as text:
  // "2024-03-05 14:07:09" sorts after "2024-03-05", its first ten characters do not.
  return d == Dialect::kSqlite ? "substr(" + std::string(column) + ", 1, 10)"
                               : "CAST(" + std::string(column) + " AS DATE)";
}

// A payment date as text (PostgreSQL gives DATE its own form only when asked).
std::string date_text(Dialect d, std::string_view column) {
  return d == Dialect::kSqlite ? std::string(column)
                               : "TO_CHAR(" + std::string(column) + ", 'YYYY-MM-DD')";
}

// The column order is a contract with cheque_of, which reads positions 0 to 20: a column added in
// the middle shifts those after it. The two subselects follow REEMPLAZA both ways, to the number
// of the cheque this one replaced and to that of the one that replaced it; MIN keeps the second to
// a single value. Both name the outer table as CHQ, so it must stay without an alias.
std::string select_cheques(Dialect d) {
  return "SELECT ID, TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
         "VALOR_CENTAVOS, BENEFICIARIO, " +
         date_text(d, "FECHA_PAGO") + ", USUARIO, " + stamp_text(d, "FECHA") +
         ", ESTADO, MOTIVO_ANULACION, USUARIO_ANULACION, " + stamp_text(d, "FECHA_ANULACION") +
         ", N_CBTE_ANULACION, REEMPLAZA, (SELECT O.N_CHEQUE FROM CHQ O WHERE O.ID = "
         "CHQ.REEMPLAZA), (SELECT MIN(R.N_CHEQUE) FROM CHQ R WHERE R.REEMPLAZA = CHQ.ID) FROM CHQ";
}

// Builds the cheque from the current row of select_cheques; its printings stay empty, as
// read_register alone fills them in.
RegisteredCheque cheque_of(const Rows& r) {
  RegisteredCheque c;
  c.id = r.integer(0);
  c.global = is_global(clipped_text(r, 1));
  c.order = clipped_text(r, 2);
  c.voucher = clipped_text(r, 3);
  c.cheque = {clipped_text(r, 4), clipped_text(r, 5), clipped_text(r, 6), clipped_text(r, 7)};
  // A NULL amount reads as zero cents.
  c.cents = Cents::from_count(r.is_null(8) ? 0 : r.integer(8));
  c.payee = clipped_text(r, 9);
  c.date = clipped_text(r, 10).substr(0, 10);
  c.user = clipped_text(r, 11);
  c.at = clipped_text(r, 12);
  c.state = clipped_text(r, 13);
  c.void_reason = clipped_text(r, 14);
  c.void_user = clipped_text(r, 15);
  c.void_at = clipped_text(r, 16);
  c.void_voucher = clipped_text(r, 17);
  // 0 stands for "replaces none"; the generated IDs start at 1, so it cannot be mistaken for a
  // cheque.
  c.replaces_id = r.is_null(18) ? 0 : r.integer(18);
  c.replaces = clipped_text(r, 19);
  c.replaced_by = clipped_text(r, 20);
  return c;
}

// `where` is pasted into the SQL as it stands, so values belong in `params`, numbered from $1. The
// result is in ID order, oldest first, which cheques_of_order and read_register pass on to their
// callers.
std::vector<RegisteredCheque> read_cheques(Connection& c, const std::string& where,
                                           std::span<const Value> params) {
  auto rows = c.query(select_cheques(c.dialect()) + where + " ORDER BY ID", params);
  std::vector<RegisteredCheque> out;
  while (rows->next()) out.push_back(cheque_of(*rows));
  return out;
}

// The payee as the cheque prints it: the text cut as the run cuts it (Windows-1252 characters).
std::string cut(const std::string& utf8, std::size_t characters) {
  // Windows-1252 has one byte per character, so the size below counts characters. Cutting the
  // UTF-8 text would count "Peña" as 5 instead of 4 and could split the ñ in two.
  std::string s = encoding::cp1252_from_utf8(utf8);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // The cut can leave a space at the end, as when the 80th of 80 characters kept is the gap
  // between two words; the second trim takes it off and 79 remain.
  if (s.size() > characters) s.resize(characters);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return encoding::utf8_from_cp1252(s);
}

}  // namespace

// The order of the steps matters: CHQ comes before CHQI, which refers to it, and the REEMPLAZA
// column before the index on it. CREATE TABLE IF NOT EXISTS leaves an existing CHQ as it is, so a
// column added to the definition later needs its own ALTER TABLE, as REEMPLAZA has.
void create_register_schema(Connection& c) {
  const Dialect d = c.dialect();
  const std::string stamp = "TIMESTAMP";
  c.exec_script("CREATE TABLE IF NOT EXISTS CHQ (" + growing_key(d) +
                ", TIPO_ORDEN VARCHAR(1) NOT NULL, ORDEN VARCHAR(40) NOT NULL, N_CBTE VARCHAR(20), "
                "BANCO VARCHAR(20) NOT NULL, SUCURSAL VARCHAR(20) NOT NULL, "
                "CTA_BCO VARCHAR(20) NOT NULL, N_CHEQUE VARCHAR(20) NOT NULL, "
                "VALOR_CENTAVOS BIGINT NOT NULL, BENEFICIARIO VARCHAR(120), FECHA_PAGO DATE, "
                "USUARIO VARCHAR(30), FECHA " +
                stamp +
                ", ESTADO VARCHAR(10) NOT NULL, MOTIVO_ANULACION VARCHAR(500), "
                "USUARIO_ANULACION VARCHAR(30), FECHA_ANULACION " +
                stamp + ", N_CBTE_ANULACION VARCHAR(20), REEMPLAZA BIGINT)");
  // A register made before cheques could be spoiled.
  bool replaces = false;
  {
    // A query that yields no rows still names its columns, which works the same in both dialects.
    // PostgreSQL gives unquoted names back in lower case, hence the upper-casing before the
    // comparison. The inner block ends the query before ALTER TABLE touches the same table.
    auto rows = c.query("SELECT * FROM CHQ WHERE 1 = 0");
    for (int i = 0; i < rows->columns(); ++i) {
      std::string n(rows->column_name(i));
      std::transform(n.begin(), n.end(), n.begin(),
                     [](unsigned char ch) { return std::toupper(ch); });
      replaces = replaces || n == "REEMPLAZA";
    }
  }
  if (!replaces) c.exec_script("ALTER TABLE CHQ ADD COLUMN REEMPLAZA BIGINT");
  // Holds a bank account's number to one row whatever its state, so a voided or spoiled number
  // cannot be issued again, and find_cheque has at most one row to find.
  c.exec_script(
      "CREATE UNIQUE INDEX IF NOT EXISTS CHQ_CHEQUE ON CHQ (BANCO, SUCURSAL, CTA_BCO, N_CHEQUE)");
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQ_ORDEN ON CHQ (ORDEN, TIPO_ORDEN)");
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQ_N_CBTE ON CHQ (N_CBTE)");
  c.exec_script("CREATE TABLE IF NOT EXISTS CHQI (" + growing_key(d) +
                ", CHQ_ID BIGINT NOT NULL REFERENCES CHQ (ID), CLASE VARCHAR(10) NOT NULL, "
                "CORRIDA VARCHAR(40), USUARIO VARCHAR(30), FECHA " +
                stamp + ", DESTINO VARCHAR(60), PAGINA INTEGER, BLOQUE INTEGER)");
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQI_CHQ ON CHQI (CHQ_ID)");
  // Serves the subselect of select_cheques that looks up the replacement of each cheque it lists.
  c.exec_script("CREATE INDEX IF NOT EXISTS CHQ_REEMPLAZA ON CHQ (REEMPLAZA)");
  create_chequebook_schema(c);
}

// Asks each database's own catalogue, so it works before any of the tables exist; the names come
// back in upper case on both.
std::vector<std::string> missing_register_tables(Connection& c) {
  std::vector<std::string> missing;
  for (const char* t : {"CHQ", "CHQI", "CHQB", "CHQF"}) {
    bool present = false;
    if (c.dialect() == Dialect::kSqlite) {
      const Value p[] = {std::string(t)};
      present =
          c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", p)->next();
    } else {
      // PostgreSQL keeps unquoted names in lower case, so the table created as CHQ is listed as
      // "chq".
      std::string lower(t);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      const Value p[] = {lower};
      // current_schemas(false) limits the search to the schemas on the connection's search path; a
      // table of the same name in another schema does not count as present.
      present = c.query(
                     "SELECT 1 FROM information_schema.tables WHERE table_name = $1 AND "
                     "table_schema = ANY (current_schemas(false))",
                     p)
                    ->next();
    }
    if (!present) missing.emplace_back(t);
  }
  return missing;
}

// The fields run from year to second at fixed widths, so comparing two of these texts compares
// their times.
std::string register_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

namespace {

// The register's row of a cheque just issued, by `user` at `at` (either may be NULL), in the
// place of the spoiled cheque `replaces` (NULL for none).
Statement issued_row(const ChequeIssue& i, const Value& user, const Value& at,
                     const Value& replaces = Value{}) {
  // The values match the column list by position, $1 to $14. An empty payment date goes in as
  // NULL, because PostgreSQL takes no empty text for a DATE. The state is fixed here: a row enters
  // the register as issued, and only mark_void and mark_spoiled move it on.
  return {
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, BENEFICIARIO, FECHA_PAGO, USUARIO, FECHA, ESTADO, REEMPLAZA) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
      {kind_flag(i.global), i.order, i.voucher, i.cheque.bank, i.cheque.branch, i.cheque.account,
       i.cheque.number, i.cents.count(), i.payee,
       i.payment_date.empty() ? Value{} : Value{i.payment_date}, user, at,
       std::string(kChequeIssued), replaces}};
}

// For cheques taken over from the books, whose user and time may be unknown; record_issue stamps
// the current time instead.
void insert_issued(Connection& c, const ChequeIssue& i, const Value& user, const Value& at) {
  const Statement row = issued_row(i, user, at);
  c.execute(row.sql, row.params);
}

}  // namespace

// Works in two passes: it collects the candidates of both queries, then adds those find_cheque
// does not know. An order with several detail rows yields its cheque several times; the first adds
// it and the others find it there. For the same reason a second run over unchanged books adds
// nothing.
int register_books_cheques(Connection& c) {
  const Dialect d = c.dialect();
  // Plain orders paid by their own movement, then global orders.
  const std::string plain =
      "SELECT 'N', O.CNSCIG, M.COMPROBANTE, M.VALOR, D.BANCO, D.SUCURSAL, D.CTA_BCO, "
      "D.N_CHEQUE, " +
      date_text(d, "O.FECHA_PAGO") +
      ", O.OTRO_BENEF, O.BENEFICIARIO, P.RAZONSOCIAL FROM CIG O "
      "JOIN MCP M ON M.MCPCNS = O.CNSCIG JOIN CIGD D ON D.CNSCIG = O.CNSCIG "
      "LEFT JOIN PRO P ON P.IDTERCERO = O.IDTERCERO "
      "WHERE D.N_CHEQUE IS NOT NULL AND D.N_CHEQUE <> '' ORDER BY O.CNSCIG, D.CNSFCT";
  // Has the same twelve columns as the query above, so one loop reads both. The constants '0' and
  // '' fill the places of the order's own beneficiary, which the global query does not supply.
  const std::string global =
      "SELECT 'G', O.CNSCIGT, M.COMPROBANTE, M.VALOR, D.BANCO, D.SUCURSAL, D.CTA_BCO, "
      "D.N_CHEQUE, " +
      date_text(d, "O.FECHA_PAGO") +
      ", '0', '', P.RAZONSOCIAL FROM CIGT O "
      "JOIN MCP M ON M.MCPCNS = O.CNSCIGT JOIN CIGD D ON D.CNSCIGT = O.CNSCIGT "
      "LEFT JOIN PRO P ON P.IDTERCERO = O.IDTERCERO "
      "WHERE D.N_CHEQUE IS NOT NULL AND D.N_CHEQUE <> '' ORDER BY O.CNSCIGT, D.CNSFCT";
  // Holds all the candidates, so that both queries are finished before the inserts begin.
  std::vector<ChequeIssue> found;
  for (const std::string* sql : {&plain, &global}) {
    auto rows = c.query(*sql);
    while (rows->next()) {
      ChequeIssue i;
      i.global = is_global(clipped_text(*rows, 0));
      i.order = clipped_text(*rows, 1);
      i.voucher = clipped_text(*rows, 2);
      i.cents = money_cents(rows->is_null(3) ? 0 : rows->real(3)).value_or(Cents());
      i.cheque = {clipped_text(*rows, 4), clipped_text(*rows, 5), clipped_text(*rows, 6),
                  clipped_text(*rows, 7)};
      i.payment_date = clipped_text(*rows, 8).substr(0, 10);
      // A plain order whose OTRO_BENEF is "1" is paid to the name written on the order, cut to 80
      // characters; the others take the RAZONSOCIAL of their PRO row, cut to 120, the width of
      // CHQ's BENEFICIARIO.
      i.payee = !i.global && clipped_text(*rows, 9) == "1" ? cut(clipped_text(*rows, 10), 80)
                                                           : cut(clipped_text(*rows, 11), 120);
      found.push_back(std::move(i));
    }
  }
  int added = 0;
  for (const ChequeIssue& i : found) {
    if (find_cheque(c, i.cheque)) continue;  // in the register, or the same cheque twice
    const Value pk[] = {i.order};
    // MIN without GROUP BY yields one row even when the movement has no lines; its NULLs then pass
    // as empty texts and are stored as NULL rather than as a blank user and time.
    auto lines = c.query(
        "SELECT MIN(USUARIO), MIN(" + stamp_text(d, "FECHA_MDF") + ") FROM MCH WHERE MCPCNS = $1",
        pk);
    std::string user, at;
    if (lines->next()) {
      user = clipped_text(*lines, 0);
      at = clipped_text(*lines, 1);
    }
    // Ends this query before the insert uses the same connection.
    lines.reset();
    insert_issued(c, i, user.empty() ? Value{} : Value{user}, at.empty() ? Value{} : Value{at});
    ++added;
  }
  return added;
}

// The time is taken when the statement is built, not when the batch holding it runs.
Statement issue_statement(const ChequeIssue& i) { return issued_row(i, i.user, register_now()); }

void record_issue(Connection& c, const ChequeIssue& i) {
  const Statement row = issue_statement(i);
  c.execute(row.sql, row.params);
}

namespace {

// The WHERE clause of the cheques a filter takes, its values added to `p`.
std::string filter_where(Dialect d, const RegisterFilter& f, std::vector<Value>& p) {
  // The neutral first condition lets each filled field add its own AND. Placeholders are numbered
  // by the size of `p` after each value is added, so clause and values belong together: with a
  // bank and a start date alone, the bank is $1 and the date $2, $3 and $4, once for each of the
  // three days tested.
  std::string where = " WHERE 1 = 1";
  if (!f.bank.empty()) {
    p.emplace_back(f.bank);
    where += " AND BANCO = " + placeholder(p.size());
  }
  if (!f.account.empty()) {
    p.emplace_back(f.account);
    where += " AND CTA_BCO = " + placeholder(p.size());
  }
  if (!f.state.empty()) {
    p.emplace_back(f.state);
    where += " AND ESTADO = " + placeholder(p.size());
  }
  if (!f.from.empty() || !f.to.empty()) {
    // Within the period: the payment date, the day handed out or the day voided.
    std::string any;
    for (const std::string& day :
         {std::string("FECHA_PAGO"), day_of(d, "FECHA"), day_of(d, "FECHA_ANULACION")}) {
      // Both ends must hold for the same day. For March, a cheque handed out in February and
      // voided on 5 March passes by its void; one handed out in February and voided in April, with
      // a payment date outside March, does not, though its life spans the month.
      std::string one = day + " IS NOT NULL";
      if (!f.from.empty()) {
        p.emplace_back(f.from);
        one += " AND " + day + " >= " + placeholder(p.size());
      }
      if (!f.to.empty()) {
        p.emplace_back(f.to);
        one += " AND " + day + " <= " + placeholder(p.size());
      }
      any += (any.empty() ? "(" : " OR (") + one + ")";
    }
    where += " AND (" + any + ")";
  }
  return where;
}

// An amount of the books that is not money shows as -0.01, which no cheque of the register holds.
std::string amount_text(std::optional<Cents> cents) {
  return cents_text(cents.value_or(Cents::from_count(-1)));
}

}  // namespace

// The filter clause serves twice with the same values: once for the cheques, once inside the
// subselect that picks their printings. One query thus fetches all the printings, instead of one
// for each cheque.
std::vector<RegisteredCheque> read_register(Connection& c, const RegisterFilter& f) {
  const Dialect d = c.dialect();
  std::vector<Value> p;
  const std::string where = filter_where(d, f, p);
  std::vector<RegisteredCheque> out = read_cheques(c, where, p);
  if (out.empty()) return out;

  // These pointers lead into `out`, so nothing may be added to it or removed from it from here on.
  std::map<std::int64_t, RegisteredCheque*> by_id;
  for (RegisteredCheque& ch : out) by_id[ch.id] = &ch;
  // The printings of the cheques listed only.
  auto rows = c.query("SELECT CHQ_ID, CLASE, CORRIDA, USUARIO, " + stamp_text(d, "FECHA") +
                          ", DESTINO, PAGINA, BLOQUE FROM CHQI WHERE CHQ_ID IN (SELECT ID FROM "
                          "CHQ" +
                          where + ") ORDER BY ID",
                      p);
  while (rows->next()) {
    const auto it = by_id.find(rows->integer(0));
    // The printings are read by a second query, which may see a cheque that came to pass the
    // filter after the first one; it is not in the list, so its printings are skipped.
    if (it == by_id.end()) continue;
    Printing pr;
    pr.kind = clipped_text(*rows, 1);
    pr.run = clipped_text(*rows, 2);
    pr.user = clipped_text(*rows, 3);
    pr.at = clipped_text(*rows, 4);
    pr.destination = clipped_text(*rows, 5);
    pr.page = rows->is_null(6) ? 0 : static_cast<int>(rows->integer(6));
    pr.block = rows->is_null(7) ? 0 : static_cast<int>(rows->integer(7));
    it->second->printings.push_back(std::move(pr));
  }
  return out;
}

// Looks both ways: first from each cheque of the register to its movements, then from the
// movements to the register. One cheque can give several lines, for instance when both its number
// and its amount differ. The filter's state narrows the first half only.
std::vector<Disagreement> compare_with_books(Connection& c, const RegisterFilter& f) {
  const Dialect d = c.dialect();
  std::vector<Disagreement> out;
  std::vector<Value> p;
  // The clause names its columns bare, and MCP has a BANCO and a CTA_BCO too, so it goes into a
  // subselect on CHQ alone. For order 55, voucher 1200, voided by voucher 1201, the joins look for
  // "ANU:1200" (M), "REV:1201" with document 1200 (R) and a movement still under 55 (O). S finds a
  // movement that carries a spoiled cheque's number. A NULL key in columns 10, 16, 17 or 18 means
  // that movement was not found.
  const std::string where = filter_where(d, f, p);
  // Each cheque with its movement: under the order's number while issued, under "ANU:" and its
  // voucher once void; and for a void one its reversing movement.
  auto rows = c.query(
      "SELECT C.TIPO_ORDEN, C.ORDEN, C.N_CBTE, C.BANCO, C.SUCURSAL, C.CTA_BCO, C.N_CHEQUE, "
      "C.VALOR_CENTAVOS, C.ESTADO, C.N_CBTE_ANULACION, M.MCPCNS, M.BANCO, M.SUCURSAL, M.CTA_BCO, "
      "M.N_CHEQUE, M.VALOR, R.MCPCNS, O.MCPCNS, S.MCPCNS FROM CHQ C "
      "LEFT JOIN MCP M ON M.MCPCNS = CASE WHEN C.ESTADO = 'void' THEN 'ANU:' || C.N_CBTE ELSE "
      "C.ORDEN END AND M.COMPROBANTE = C.N_CBTE "
      "LEFT JOIN MCP R ON C.ESTADO = 'void' AND R.MCPCNS = 'REV:' || C.N_CBTE_ANULACION AND "
      "R.DOCUMENTO = C.N_CBTE "
      "LEFT JOIN MCP O ON C.ESTADO = 'void' AND O.MCPCNS = C.ORDEN AND O.COMPROBANTE = C.N_CBTE "
      "LEFT JOIN MCP S ON C.ESTADO = 'spoiled' AND S.BANCO = C.BANCO AND S.SUCURSAL = C.SUCURSAL "
      "AND S.CTA_BCO = C.CTA_BCO AND S.N_CHEQUE = C.N_CHEQUE "
      "WHERE C.ID IN (SELECT ID FROM CHQ" +
          where + ") ORDER BY C.ID",
      p);
  while (rows->next()) {
    const bool global = is_global(clipped_text(*rows, 0));
    const std::string order = clipped_text(*rows, 1), voucher = clipped_text(*rows, 2);
    const ChequeRef cheque{clipped_text(*rows, 3), clipped_text(*rows, 4), clipped_text(*rows, 5),
                           clipped_text(*rows, 6)};
    const Cents cents = Cents::from_count(rows->is_null(7) ? 0 : rows->integer(7));
    const std::string state = clipped_text(*rows, 8);
    const std::string of = say(global ? _("cheque %s (voucher %s, global order %s)")
                                      : _("cheque %s (voucher %s, order %s)"),
                               cheque.text().c_str(), voucher.c_str(), order.c_str());
    const auto add = [&out, &cheque, &of](const std::string& what) {
      out.push_back({cheque, of + ": " + what});
    };
    // Must come before the comparisons below: M is joined for a spoiled cheque too, by order and
    // voucher, and that movement may now carry the replacement's number, which would show as a
    // difference.
    if (state == kChequeSpoiled) {
      // Its payment went on to another cheque: no movement may carry its number any more.
      if (!rows->is_null(18))
        add(say(_("the register says spoiled; the books' movement %s still carries the cheque"),
                clipped_text(*rows, 18).c_str()));
      continue;
    }
    if (state != kChequeIssued && state != kChequeVoid) {
      add(say(_("the register says %s, neither issued nor void"), state.c_str()));
      continue;
    }
    const bool is_void = state == kChequeVoid;
    // Without a movement there is nothing to compare, so one line is given and the cheque is done.
    // For a void, column 17 tells a movement left under the order's number from one found in
    // neither place.
    if (rows->is_null(10)) {
      if (!is_void)
        add(say(_("the register says issued for %s; the books hold no movement of voucher %s "
                  "under the order"),
                amount_text(cents).c_str(), voucher.c_str()));
      else if (!rows->is_null(17))
        add(say(_("the register says void; the books still hold its movement of voucher %s "
                  "under the order"),
                voucher.c_str()));
      else
        add(say(_("the register says void; the books hold no voided movement of voucher %s"),
                voucher.c_str()));
      continue;
    }
    const ChequeRef books{clipped_text(*rows, 11), clipped_text(*rows, 12), clipped_text(*rows, 13),
                          clipped_text(*rows, 14)};
    // Compares bank, branch, account and number as one text, so a difference in several of them
    // gives a single line.
    if (books.text() != cheque.text())
      add(say(_("the books' movement of voucher %s is cheque %s"), voucher.c_str(),
              books.text().c_str()));
    // A missing amount counts as zero. One that money_cents cannot turn into cents stays without a
    // value, which equals no amount, so it is reported even against a cheque of zero.
    const std::optional<Cents> books_cents =
        rows->is_null(15) ? Cents() : money_cents(rows->real(15));
    if (books_cents != cents)
      add(say(_("the register says %s; the books' movement of voucher %s says %s"),
              amount_text(cents).c_str(), voucher.c_str(), amount_text(books_cents).c_str()));
    if (is_void && rows->is_null(16))
      add(say(_("the register says void with reversing voucher %s; the books hold no such "
                "reversing movement"),
              clipped_text(*rows, 9).c_str()));
  }
  rows.reset();

  // Cheques of the books the register lacks: movements drawn on the filter's account.
  std::vector<Value> q;
  // Movements without a cheque number are no cheques and stay out. The period is tested on the
  // movement's own date here, not on the three days of filter_where.
  std::string books_where = " WHERE M.N_CHEQUE IS NOT NULL AND M.N_CHEQUE <> ''";
  if (!f.bank.empty()) {
    q.emplace_back(f.bank);
    books_where += " AND M.BANCO = " + placeholder(q.size());
  }
  if (!f.account.empty()) {
    q.emplace_back(f.account);
    books_where += " AND M.CTA_BCO = " + placeholder(q.size());
  }
  if (!f.from.empty()) {
    q.emplace_back(f.from);
    books_where += " AND M.FECHA >= " + placeholder(q.size());
  }
  if (!f.to.empty()) {
    q.emplace_back(f.to);
    books_where += " AND M.FECHA <= " + placeholder(q.size());
  }
  // The subselect searches the whole register, not just the cheques of the filter: a cheque
  // registered under another date or in any state counts as present.
  auto missing = c.query(
      "SELECT M.BANCO, M.SUCURSAL, M.CTA_BCO, M.N_CHEQUE, M.MCPCNS, M.COMPROBANTE, M.VALOR FROM "
      "MCP M" +
          books_where +
          " AND NOT EXISTS (SELECT 1 FROM CHQ C WHERE C.BANCO = M.BANCO AND C.SUCURSAL = "
          "M.SUCURSAL AND C.CTA_BCO = M.CTA_BCO AND C.N_CHEQUE = M.N_CHEQUE) ORDER BY M.MCPCNS",
      q);
  while (missing->next()) {
    const ChequeRef cheque{clipped_text(*missing, 0), clipped_text(*missing, 1),
                           clipped_text(*missing, 2), clipped_text(*missing, 3)};
    const std::optional<Cents> cents =
        missing->is_null(6) ? Cents() : money_cents(missing->real(6));
    out.push_back({cheque, say(_("cheque %s of the books (movement %s, voucher %s, %s) is not in "
                                 "the register"),
                               cheque.text().c_str(), clipped_text(*missing, 4).c_str(),
                               clipped_text(*missing, 5).c_str(), amount_text(cents).c_str())});
  }
  return out;
}

std::optional<RegisteredCheque> find_cheque(Connection& c, const ChequeRef& ch) {
  const Value p[] = {ch.bank, ch.branch, ch.account, ch.number};
  auto found =
      read_cheques(c, " WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 AND N_CHEQUE = $4", p);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Returns the cheques in every state; callers that need a live one must look at the state
// themselves.
std::vector<RegisteredCheque> cheques_of_order(Connection& c, bool global,
                                               const std::string& order) {
  const Value p[] = {order, kind_flag(global)};
  return read_cheques(c, " WHERE ORDEN = $1 AND TIPO_ORDEN = $2", p);
}

// What the printing of a block needs of its cheque, read by a key of the register alone.
constexpr std::string_view kChequeState =
    "SELECT ID, ESTADO, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE FROM CHQ WHERE ";

// Selects every cheque of the order, in no set order; last_cheque_of picks the last one from the
// rows.
Statement last_cheque_statement(bool global, const std::string& order) {
  return {std::string(kChequeState) + "ORDEN = $1 AND TIPO_ORDEN = $2", {order, kind_flag(global)}};
}

Statement cheque_statement(const ChequeRef& ch) {
  return {
      std::string(kChequeState) + "BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 AND N_CHEQUE = $4",
      {ch.bank, ch.branch, ch.account, ch.number}};
}

// Goes by the highest ID, since the statements have no ORDER BY: rows with IDs 12, 31 and 20 give
// 31. It reads the columns of kChequeState by position, so the two must change together.
std::optional<RegisteredCheque> last_cheque_of(Rows& rows) {
  std::optional<RegisteredCheque> last;
  while (rows.next()) {
    const std::int64_t id = rows.integer(0);
    if (last && last->id > id) continue;
    RegisteredCheque c;
    c.id = id;
    c.state = clipped_text(rows, 1);
    c.cheque = {clipped_text(rows, 2), clipped_text(rows, 3), clipped_text(rows, 4),
                clipped_text(rows, 5)};
    last = std::move(c);
  }
  return last;
}

// The test for the issued state is part of the UPDATE, so no other change can slip in between
// looking and writing. Of two voids of one cheque, the second matches no row and returns false,
// leaving the first one's reason and user in place.
bool mark_void(Connection& c, const ChequeVoid& v) {
  const Value p[] = {std::string(kChequeVoid),  v.reason, v.user, v.at, v.reversal_voucher, v.id,
                     std::string(kChequeIssued)};
  return c.execute(
             "UPDATE CHQ SET ESTADO = $1, MOTIVO_ANULACION = $2, USUARIO_ANULACION = $3, "
             "FECHA_ANULACION = $4, N_CBTE_ANULACION = $5 WHERE ID = $6 AND ESTADO = $7",
             p) == 1;
}

// The UPDATE goes first, so a cheque no longer issued ends the call before a replacement exists.
// Both rows bear the time `v.at`, and the new one names the old by `v.id`. The two writes need the
// caller's transaction: if the replacement's number is already in the register, the insert fails
// after the old cheque was marked, and only a rollback undoes that.
bool mark_spoiled(Connection& c, const ChequeVoid& v, const ChequeIssue& replacement) {
  const Value p[] = {std::string(kChequeSpoiled), v.reason, v.user, v.at, v.id,
                     std::string(kChequeIssued)};
  if (c.execute("UPDATE CHQ SET ESTADO = $1, MOTIVO_ANULACION = $2, USUARIO_ANULACION = $3, "
                "FECHA_ANULACION = $4 WHERE ID = $5 AND ESTADO = $6",
                p) != 1)
    return false;
  const Statement row = issued_row(replacement, replacement.user, v.at, v.id);
  c.execute(row.sql, row.params);
  return true;
}

void record_printings(Connection& c, std::span<const PrintedCheque> blocks, const std::string& run,
                      const std::string& user, const std::string& destination,
                      std::chrono::milliseconds wait) {
  // Hands the blocks to the overload below by index; the reference to `blocks` is used only while
  // that call runs.
  record_printings(
      c, blocks.size(), [&blocks](std::size_t i) { return blocks[i]; }, run, user, destination,
      wait);
}

// Nothing is committed until every batch has gone through; an empty run returns before a
// transaction is opened.
void record_printings(Connection& c, std::size_t count,
                      const std::function<PrintedCheque(std::size_t)>& block,
                      const std::string& run, const std::string& user,
                      const std::string& destination, std::chrono::milliseconds wait) {
  if (count == 0) return;
  Transaction t(c, wait);
  add_printings(c, count, block, run, user, destination);
  t.commit();
}

// Each INSERT takes its row from a SELECT on CHQ, so a voucher and number the register does not
// hold add nothing and raise no error. The statements run in order and see the rows before them: a
// cheque shown twice in one run gets its original, then a reprint.
void add_printings(Connection& c, std::size_t count,
                   const std::function<PrintedCheque(std::size_t)>& block, const std::string& run,
                   const std::string& user, const std::string& destination) {
  if (count == 0) return;
  // Taken once, so all the printings of a call bear the same time, however long the run.
  const std::string at = register_now();
  // The rows go in batches, a server answering each batch at once; the first failure ends it.
  constexpr std::size_t kBatch = 32;
  std::vector<Statement> batch;
  // Throws the first error among the outcomes; the batch is emptied only after all its statements
  // succeeded, ready for the next blocks.
  const auto send = [&c, &batch] {
    for (const Outcome& o : c.run_batch(batch))
      if (o.error) throw *o.error;
    batch.clear();
  };
  for (std::size_t i = 0; i < count; ++i) {
    const PrintedCheque b = block(i);
    // A block without a cheque or voucher number has nothing to be found by. It takes no place in
    // the batch either.
    if (b.cheque.empty() || b.voucher.empty()) continue;
    // The cheque's first printing on record is its original.
    batch.push_back(
        {"INSERT INTO CHQI (CHQ_ID, CLASE, CORRIDA, USUARIO, FECHA, DESTINO, PAGINA, BLOQUE) "
         "SELECT ID, CASE WHEN EXISTS (SELECT 1 FROM CHQI P WHERE P.CHQ_ID = CHQ.ID) THEN $1 "
         "ELSE $2 END, $3, $4, $5, $6, $7, $8 FROM CHQ WHERE N_CBTE = $9 AND N_CHEQUE = $10",
         {std::string(kPrintReprint), std::string(kPrintOriginal), run, user, at, destination,
          std::int64_t{b.page}, std::int64_t{b.block}, b.voucher, b.cheque}});
    // With 70 printable blocks this sends 32 and 32, and the line after the loop the last 6.
    if (batch.size() == kBatch) send();
  }
  if (!batch.empty()) send();
}

// A block that shows a number is judged by that cheque alone, and one the register does not know
// gives nothing. A block without a number is judged by all the cheques of its order: one still
// issued is enough to let it be printed.
std::optional<RegisteredCheque> voided_cheque_of_block(Connection& c, const ChequeRef& ch,
                                                       bool global, const std::string& order) {
  if (!ch.number.empty()) {
    std::optional<RegisteredCheque> found = find_cheque(c, ch);
    if (found && found->state != kChequeIssued) return found;
    return std::nullopt;
  }
  std::vector<RegisteredCheque> all = cheques_of_order(c, global, order);
  if (!global) {
    const Value p[] = {order};
    auto rows = c.query(
        "SELECT DISTINCT CNSCIGT FROM CIGD WHERE CNSCIG = $1 AND CNSCIGT IS NOT NULL AND "
        "CNSCIGT <> ''",
        p);
    // The numbers are gathered first because each one starts further queries on the same
    // connection.
    std::vector<std::string> globals;
    while (rows->next()) globals.push_back(clipped_text(*rows, 0));
    for (const std::string& g : globals) {
      std::vector<RegisteredCheque> of_global = cheques_of_order(c, true, g);
      all.insert(all.end(), of_global.begin(), of_global.end());
    }
  }
  if (all.empty()) return std::nullopt;
  // With cheque 31 void and its successor 40 issued, the block may be printed; once 40 is void
  // too, 40 is the one returned.
  for (const RegisteredCheque& r : all)
    if (r.state == kChequeIssued) return std::nullopt;
  // The highest ID is searched for because `all` joins several lists, each in order by itself but
  // not together: the order's last cheque may stand before an older one of its global order.
  return *std::max_element(all.begin(), all.end(),
                           [](const auto& a, const auto& b) { return a.id < b.id; });
}

}  // namespace kpl52::db
