/*
 * Installs PostgreSQL triggers that hold inserts into RRU, CHQ and CHQI to what the books show; on
 * another dialect it does nothing. Each helper returns the text of one PL/pgSQL body, which
 * function_sql wraps and create_clerk_guards creates before the trigger that calls it. The BEFORE
 * triggers stamp the session's user on the row, and those on CHQ and CHQI also refuse rows of the
 * wrong kind. A cheque is checked against its movement and order only later, by a deferred
 * trigger. Roles that pass kOwnerTest skip all of this.
 */
#include "platform/db/clerk_guards.h"

#include <string>

namespace kpl52::db {

namespace {

// The functions name the tables through a search path of the schema alone (and pg_temp last),
// so that a temporary table of the session's own never stands in for one of the books.
std::string function_sql(const std::string& name, const std::string& schema,
                         const std::string& body) {
  // The body stands between $kpl52$ marks, so its single quotes need no doubling, but it must not
  // contain that mark itself. pg_temp is named because PostgreSQL otherwise searches it first for
  // tables.
  return "CREATE OR REPLACE FUNCTION " + schema + "." + name +
         "() RETURNS trigger LANGUAGE plpgsql SET search_path = " + schema +
         ", pg_temp AS $kpl52$\n" + body + "\n$kpl52$";
}

// True for the tables' owner and superusers, who are not held to the guards.
constexpr const char* kOwnerTest =
    "pg_has_role(current_user, (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'USAGE')";

// The movement of a cheque row `r` in the books: under the order's number, with the cheque's
// voucher, bank account, number and amount.
std::string movement_of(const std::string& r) {
  // Starts at FROM, so that each caller puts its own SELECT in front. rtrim on both sides keeps
  // padding from spoiling a match, and the amount is compared in whole centavos: 1234.56 becomes
  // 123456.
  return "FROM mcp m WHERE m.mcpcns = " + r + ".orden AND rtrim(m.comprobante) = rtrim(" + r +
         ".n_cbte) AND rtrim(m.banco) = rtrim(" + r + ".banco) AND rtrim(m.sucursal) = rtrim(" + r +
         ".sucursal) AND rtrim(m.cta_bco) = rtrim(" + r +
         ".cta_bco) AND rtrim(m.n_cheque) = rtrim(" + r +
         ".n_cheque) AND round(m.valor::numeric * 100) = " + r + ".valor_centavos";
}

// Needs a variable `why` in the function around it, filled in beforehand. 42501 is the standard
// code for insufficient privilege, so a client sees an ordinary permission error.
const char* kRefuse =
    "RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format('permission denied for table %s: "
    "%s', TG_TABLE_NAME, why);";

std::string rru_user() {
  // session_user stays the login role after SET ROLE, where current_user would change.
  return std::string("BEGIN\n  IF NOT ") + kOwnerTest +
         " THEN\n    NEW.usuario := left(session_user, 30);\n  END IF;\n  RETURN NEW;\nEND;";
}

std::string chq_row() {
  // IS DISTINCT FROM also catches a NULL estado; with <> the comparison would be NULL and the row
  // would pass.
  return std::string("DECLARE why text;\nBEGIN\n  IF ") + kOwnerTest +
         " THEN RETURN NEW; END IF;\n"
         "  IF NEW.estado IS DISTINCT FROM 'issued' OR NEW.motivo_anulacion IS NOT NULL OR "
         "NEW.usuario_anulacion IS NOT NULL OR NEW.fecha_anulacion IS NOT NULL OR "
         "NEW.n_cbte_anulacion IS NOT NULL THEN\n"
         "    why := format('cheque %s/%s/%s/%s: a run adds a cheque as issued, never void', "
         "NEW.banco, NEW.sucursal, NEW.cta_bco, NEW.n_cheque);\n    " +
         kRefuse +
         "\n  END IF;\n"
         "  NEW.usuario := left(session_user, 30);\n  RETURN NEW;\nEND;";
}

// At the commit: the movement was written by this very transaction (its xmin, widened to the
// 64 bits of the transaction counter nearest this transaction's, is still in progress: a row of
// another transaction in progress is not visible; a subtransaction's follows its top's), and the
// order carries the voucher, the net amount and the cheque number.
std::string chq_books() {
  // xmin has only 32 bits, so it borrows the upper half of `top` and is shifted by 4294967296 if
  // that lands over 2147483648 away. With top 4294967300 and xmin 4294967290, x is first
  // 8589934586, then 4294967290, ten before top. The x > 0 test keeps out a value shifted below
  // zero. An order type other than N or G is never carried. The payee is compared after cutting
  // the order's names to 80 and 120 characters. RETURN NULL is fine because an AFTER trigger's
  // result is ignored.
  return std::string(
             "DECLARE why text; x bigint; top bigint; ours boolean := false; carried boolean; r "
             "record; other text; supplier text; payee text; named boolean;\nBEGIN\n"
             "  IF ") +
         kOwnerTest +
         " THEN RETURN NULL; END IF;\n"
         "  top := pg_current_xact_id()::text::bigint;\n"
         "  FOR r IN SELECT m.xmin::text::bigint AS xmin " +
         movement_of("NEW") +
         " LOOP\n"
         "    x := ((top >> 32) << 32) | r.xmin;\n"
         "    IF x > top + 2147483648 THEN x := x - 4294967296; END IF;\n"
         "    IF x < top - 2147483648 THEN x := x + 4294967296; END IF;\n"
         "    IF x > 0 AND pg_xact_status(x::text::xid8) = 'in progress' THEN ours := true; END "
         "IF;\n"
         "  END LOOP;\n"
         "  IF NOT ours THEN\n"
         "    why := format('cheque %s/%s/%s/%s of voucher %s for %s: this transaction posted no "
         "such movement in the books', NEW.banco, NEW.sucursal, NEW.cta_bco, NEW.n_cheque, "
         "NEW.n_cbte, round(NEW.valor_centavos / 100.0, 2));\n    " +
         kRefuse +
         "\n  END IF;\n"
         "  carried := CASE NEW.tipo_orden\n"
         "    WHEN 'N' THEN EXISTS (SELECT 1 FROM cig o WHERE o.cnscig = NEW.orden AND "
         "rtrim(o.n_cbte) = rtrim(NEW.n_cbte) AND round(o.vr_neto::numeric * 100) = "
         "NEW.valor_centavos AND EXISTS (SELECT 1 FROM cigd d WHERE d.cnscig = o.cnscig AND "
         "rtrim(d.n_cheque) = rtrim(NEW.n_cheque)))\n"
         "    WHEN 'G' THEN EXISTS (SELECT 1 FROM cigt o WHERE o.cnscigt = NEW.orden AND "
         "rtrim(o.n_cbte) = rtrim(NEW.n_cbte) AND round(o.vr_neto::numeric * 100) = "
         "NEW.valor_centavos AND EXISTS (SELECT 1 FROM cigd d WHERE d.cnscigt = o.cnscigt AND "
         "rtrim(d.n_cheque) = rtrim(NEW.n_cheque)))\n"
         "    ELSE false END;\n"
         "  IF NOT carried THEN\n"
         "    why := format('cheque %s/%s/%s/%s: order %s does not carry voucher %s, its amount "
         "and the cheque', NEW.banco, NEW.sucursal, NEW.cta_bco, NEW.n_cheque, NEW.orden, "
         "NEW.n_cbte);\n    " +
         kRefuse +
         "\n  END IF;\n"
         "  IF NEW.tipo_orden = 'N' THEN\n"
         "    SELECT o.beneficiario, p.razonsocial INTO other, supplier FROM cig o LEFT JOIN pro p "
         "ON p.idtercero = o.idtercero WHERE o.cnscig = NEW.orden;\n"
         "  ELSE\n"
         "    SELECT p.razonsocial INTO supplier FROM cigt o LEFT JOIN pro p ON p.idtercero = "
         "o.idtercero WHERE o.cnscigt = NEW.orden;\n"
         "  END IF;\n"
         "  payee := rtrim(COALESCE(NEW.beneficiario, ''));\n"
         "  named := payee = rtrim(left(rtrim(COALESCE(other, '')), 80)) OR payee = "
         "rtrim(left(rtrim(COALESCE(supplier, '')), 120));\n"
         // A name the cheque cannot print as it stands (outside Windows-1252) is not compared.
         "  IF NOT named THEN\n"
         "    BEGIN\n"
         "      PERFORM convert_to(COALESCE(other, '') || COALESCE(supplier, ''), 'WIN1252');\n"
         "    EXCEPTION WHEN OTHERS THEN named := true;\n"
         "    END;\n"
         "  END IF;\n"
         "  IF NOT named THEN\n"
         "    why := format('cheque %s/%s/%s/%s: payee %s is neither the payee of order %s nor "
         "its supplier', NEW.banco, NEW.sucursal, NEW.cta_bco, NEW.n_cheque, payee, NEW.orden);\n"
         "    " +
         kRefuse + "\n  END IF;\n  RETURN NULL;\nEND;";
}

std::string chqi_row() {
  // Unlike chq_books, this does not ask which transaction wrote the movement, so a cheque posted
  // earlier can be printed again while it is still issued.
  return std::string("DECLARE why text;\nBEGIN\n  IF ") + kOwnerTest +
         " THEN RETURN NEW; END IF;\n"
         "  IF NEW.clase IS DISTINCT FROM 'original' AND NEW.clase IS DISTINCT FROM 'reprint' "
         "THEN\n"
         "    why := format('a printing is original or reprint, not %s', NEW.clase);\n    " +
         kRefuse +
         "\n  END IF;\n"
         "  IF NOT EXISTS (SELECT 1 FROM chq c WHERE c.id = NEW.chq_id AND c.estado = 'issued' "
         "AND EXISTS (SELECT 1 " +
         movement_of("c") +
         ")) THEN\n"
         "    why := format('cheque %s of the register is not an issued cheque of the books', "
         "NEW.chq_id);\n    " +
         kRefuse +
         "\n  END IF;\n"
         "  NEW.usuario := left(session_user, 30);\n  RETURN NEW;\nEND;";
}

// A quote inside the name is doubled, so a"b becomes "a""b"; the quoting also keeps upper case
// letters as they are.
std::string quoted_identifier(const std::string& name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

}  // namespace

void create_clerk_guards(Connection& c) {
  if (c.dialect() != Dialect::kPostgres) return;
  // current_schema() is NULL when the search path names no existing schema. The functions need a
  // definite one, since it is written into their names and search paths.
  auto rows = c.query("SELECT current_schema()");
  if (!rows->next() || rows->is_null(0))
    throw DbError(DbError::Kind::kFailed, "no schema to create the register's guards in");
  const std::string schema = quoted_identifier(rows->text(0));
  rows.reset();
  c.exec_script(function_sql("kpl52_rru_user", schema, rru_user()));
  c.exec_script(function_sql("kpl52_chq_row", schema, chq_row()));
  c.exec_script(function_sql("kpl52_chq_books", schema, chq_books()));
  c.exec_script(function_sql("kpl52_chqi_row", schema, chqi_row()));
  c.exec_script(
      "CREATE OR REPLACE TRIGGER kpl52_rru_user BEFORE INSERT ON RRU FOR EACH ROW EXECUTE "
      "FUNCTION " +
      schema + ".kpl52_rru_user()");
  c.exec_script(
      "CREATE OR REPLACE TRIGGER kpl52_chq_row BEFORE INSERT ON CHQ FOR EACH ROW EXECUTE "
      "FUNCTION " +
      schema + ".kpl52_chq_row()");
  c.exec_script(
      "CREATE OR REPLACE TRIGGER kpl52_chqi_row BEFORE INSERT ON CHQI FOR EACH ROW EXECUTE "
      "FUNCTION " +
      schema + ".kpl52_chqi_row()");
  // PostgreSQL has no OR REPLACE for constraint triggers, so a repeated run has to drop the old
  // one first.
  c.exec_script("DROP TRIGGER IF EXISTS kpl52_chq_books ON CHQ");
  // Deferred to the commit, so that one transaction may write the cheque, its movement and its
  // order in any sequence; an immediate check would refuse a cheque inserted before its movement.
  c.exec_script(
      "CREATE CONSTRAINT TRIGGER kpl52_chq_books AFTER INSERT ON CHQ DEFERRABLE INITIALLY "
      "DEFERRED FOR EACH ROW EXECUTE FUNCTION " +
      schema + ".kpl52_chq_books()");
}

}  // namespace kpl52::db
