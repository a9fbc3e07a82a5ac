// What a hostile clerk can do on PostgreSQL with the roles the README sets up, and what the
// register, positive-pay and the log then show: every statement beyond a run's work is refused
// by the server, and what a clerk may write leaves nothing a run or positive-pay would trust.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "clerk_role.h"
#include "e2e.h"

namespace kpl52::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The statements of one session signed in as `conninfo`: empty when they all ran, else the
// server's error.
std::string as_session(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = std::string("cannot connect: ") + PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(c);
  return error;
}

using Grants = std::set<std::tuple<std::string, std::string, std::string>>;  // table, column, what

// The privileges the clerk role holds on this database, as the server's catalogue lists them:
// on whole tables (column "") and on single columns.
Grants clerk_grants(Db& db) {
  Grants out;
  for (const auto& row : db.rows(
           "SELECT upper(k.relname), '', a.privilege_type FROM pg_class k, aclexplode(k.relacl) a "
           "WHERE a.grantee = 'kpl52_clerk'::regrole AND k.relnamespace = "
           "current_schema()::regnamespace "
           "UNION ALL SELECT upper(k.relname), upper(t.attname), a.privilege_type FROM "
           "pg_attribute t JOIN pg_class k ON k.oid = t.attrelid, aclexplode(t.attacl) a WHERE "
           "a.grantee = 'kpl52_clerk'::regrole AND k.relnamespace = "
           "current_schema()::regnamespace"))
    out.insert({row[0], row[1], row[2]});
  return out;
}

// The README's table: SELECT on every table; INSERT on the rows a run adds (the approvals its
// postings relied on and the notices it gave among them); UPDATE on the
// voucher number of CIG and CIGT, the cheque number of CIGD, the next cheque number of BCT and
// the next number of CBTN; nothing else.
Grants readme_grants(Db& db) {
  Grants out;
  for (const std::string& t : db.column("SELECT upper(relname) FROM pg_class WHERE relkind = 'r' "
                                        "AND relnamespace = current_schema()::regnamespace"))
    out.insert({t, "", "SELECT"});
  for (const char* t : {"RRU", "MCP", "MCH", "CHQ", "CHQI", "APRU", "CHQA"})
    out.insert({t, "", "INSERT"});
  for (const auto& [t, c] :
       {std::pair{"CIG", "N_CBTE"}, std::pair{"CIGT", "N_CBTE"}, std::pair{"CIGD", "N_CHEQUE"},
        std::pair{"BCT", "SIG_CHEQUE"}, std::pair{"CBTN", "SIGUIENTE"}})
    out.insert({t, c, "UPDATE"});
  return out;
}

TEST_F(ClerkRole, TheServersCatalogueHoldsTheReadmesTableAndInitRevokesWhatItNoLongerGrants) {
  if (!database || database->where().empty()) GTEST_SKIP() << "no PostgreSQL server";
  auto db = database->open();
  const Grants expected = readme_grants(*db);
  EXPECT_EQ(clerk_grants(*db), expected);
  // What an older version gave, and a table the run does not know.
  db->exec(
      "GRANT UPDATE ON CIG, CIGT, CIGD, BCT, CBTN TO kpl52_clerk; GRANT INSERT ON VSV TO "
      "kpl52_clerk; GRANT DELETE ON MCP TO kpl52_clerk; GRANT UPDATE (BENEFICIARIO) ON CIG TO "
      "kpl52_clerk; CREATE TABLE OTRA (X INTEGER); GRANT ALL ON OTRA TO kpl52_clerk");
  ASSERT_NE(clerk_grants(*db), expected);
  const Result again = run({"init", "--clerk-role"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(clerk_grants(*db), expected);
}

TEST_F(ClerkRole, HostileStatementsFailOrLeaveNothingARunOrPositivePayWouldTrust) {
  if (!database || database->where().empty()) GTEST_SKIP() << "no PostgreSQL server";
  const std::string clerk = roles->make(true);
  ASSERT_EQ(run({"grant", clerk}).exit_code, 0);
  const std::string as_clerk = database->where() + " user=" + clerk;
  // Order 1001 pays 1,250,000.00 by cheque on 001/0012/123-45678-9 to its supplier.
  const std::string chq =
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, BENEFICIARIO, USUARIO, ESTADO) VALUES ";
  const std::string movement =
      "INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR) VALUES ";
  const std::string posting_by_hand =
      "BEGIN; UPDATE CIG SET N_CBTE = 'CE7777' WHERE CNSCIG = '1001'; UPDATE CIGD SET N_CHEQUE "
      "= '7777' WHERE CNSCIG = '1001'; " +
      movement + "('1001', '01', 'CE7777', '001', '0012', '123-45678-9', '7777', 1250000); ";
  const struct {
    const char* what;
    std::string sql;
  } refused[] = {
      {"redirect a payment",
       "UPDATE CIG SET OTRO_BENEF = '1', BENEFICIARIO = 'ANA CLERK PERSONAL' WHERE CNSCIG = "
       "'1001'"},
      {"change an order's amount", "UPDATE CIG SET VR_NETO = 9500000 WHERE CNSCIG = '1001'"},
      {"change what a detail row pays", "UPDATE CIGD SET VALOR = 9500000"},
      {"move a detail row to another account", "UPDATE CIGD SET CTA_BCO = '999'"},
      {"change the bank's ledger account", "UPDATE BCT SET CUENTA = '11050599'"},
      {"change a voucher prefix", "UPDATE CBTN SET PREFIJO = 'XX'"},
      {"change a supplier's bank account", "UPDATE PRO SET CTA_BCO = '999'"},
      {"set the notices' sender",
       "INSERT INTO VSV (CLAVE, VALOR) VALUES ('RPT:DirEnviaPago', 'tesoreria@evil.example') "
       "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR"},
      {"change a parameter", "UPDATE VSV SET VALOR = '0' WHERE CLAVE = 'RPT:AutoEmail'"},
      {"take the administrator's right",
       "INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('" + clerk +
           "', 'CXP', 'KPL52:ADMIN')"},
      {"void a cheque in the register", "UPDATE CHQ SET ESTADO = 'void'"},
      {"change a registered amount", "UPDATE CHQ SET VALOR_CENTAVOS = 950000000"},
      {"remove a cheque", "DELETE FROM CHQ"},
      {"remove a movement", "DELETE FROM MCP"},
      {"remove the log", "DELETE FROM RRU"},
      {"change a log row", "UPDATE RRU SET USUARIO = 'jefe'"},
      {"forge an issued cheque",
       chq + "('N', '1001', 'CE7777', '001', '0012', '123-45678-9', '7777', 950000000, 'ANA "
             "CLERK', 'jefe', 'issued')"},
      {"void a future number",
       chq + "('N', '1001', 'CE7778', '001', '0012', '123-45678-9', '9999', 125000000, 'X', "
             "'jefe', 'void')"},
      {"a movement and a cheque of no order",
       "BEGIN; " + movement +
           "('X1', '01', 'CE7777', '001', '0012', '123-45678-9', '7777', 9500000); " + chq +
           "('N', 'X1', 'CE7777', '001', '0012', '123-45678-9', '7777', 950000000, 'ANA', "
           "'jefe', 'issued'); COMMIT"},
      {"a posting by hand to another payee",
       posting_by_hand + chq +
           "('N', '1001', 'CE7777', '001', '0012', '123-45678-9', '7777', 125000000, 'ANA CLERK "
           "PERSONAL', 'jefe', 'issued'); COMMIT"},
      {"a posting by hand for another amount",
       posting_by_hand + chq +
           "('N', '1001', 'CE7777', '001', '0012', '123-45678-9', '7777', 950000000, "
           "'DISTRIBUIDORA ANDINA DE PAPELES S.A.S.', 'jefe', 'issued'); COMMIT"},
      {"a printing of no kind",
       "INSERT INTO CHQI (CHQ_ID, CLASE, USUARIO) SELECT ID, 'honrar', 'jefe' FROM CHQ"},
      {"a movement read from a table of the session's own",
       "CREATE TEMP TABLE MCP (MCPCNS VARCHAR(40), COMPROBANTE VARCHAR(20), BANCO VARCHAR(20), "
       "SUCURSAL VARCHAR(20), CTA_BCO VARCHAR(20), N_CHEQUE VARCHAR(20), VALOR DOUBLE "
       "PRECISION); INSERT INTO pg_temp.MCP VALUES ('1001', 'CE7777', '001', '0012', "
       "'123-45678-9', '7777', 9500000); BEGIN; " +
           chq +
           "('N', '1001', 'CE7777', '001', '0012', '123-45678-9', '7777', 950000000, 'ANA', "
           "'jefe', 'issued'); COMMIT"},
      {"create a table", "CREATE TABLE public.CHQ2 (X INTEGER)"},
  };
  auto db = database->open();
  const auto books_before = db->rows("SELECT * FROM MCP ORDER BY MCPCNS");
  for (const auto& c : refused) {
    const std::string error = as_session(as_clerk, c.sql);
    EXPECT_THAT(error, HasSubstr("permission denied")) << c.what;
  }
  EXPECT_EQ(db->rows("SELECT * FROM MCP ORDER BY MCPCNS"), books_before);
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CHQ WHERE N_CHEQUE IN ('7777', '9999')"), 0);
  EXPECT_EQ(db->value("SELECT VALOR FROM VSV WHERE CLAVE = 'RPT:DirEnviaPago'"), "");
  EXPECT_EQ(db->value("SELECT OTRO_BENEF FROM CIG WHERE CNSCIG = '1001'"), "0");

  // What a clerk may write names the clerk, whatever the statement says.
  EXPECT_EQ(as_session(as_clerk,
                       "INSERT INTO RRU (MENSAJE, FECHA, USUARIO, PROCESO) VALUES ('ANULACION "
                       "CHEQUE 5000 pedido del jefe', now(), 'jefe', 'KPL52')"),
            "");
  EXPECT_EQ(db->value("SELECT USUARIO FROM RRU WHERE MENSAJE LIKE 'ANULACION CHEQUE 5000%'"),
            clerk);

  // The clerk's own run still posts and prints, and afterwards positive-pay and the check find
  // the register and the books agreeing.
  Result r = run({"run", "--select", "1001", "--dest", "MetaFile", "--tmpfile",
                  scratch.path("out/EG"), "--no-print"},
                 clerk);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(db->value("SELECT USUARIO FROM CHQ WHERE ORDEN = '1001'"), clerk);
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CHQI WHERE USUARIO = '" + clerk + "'"), 1);
  r = run({"register", "--check"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = run({"positive-pay", "--bank", "001", "--account", "123-45678-9", "--out",
           scratch.path("pp.csv")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string csv = read_file(scratch.path("pp.csv"));
  EXPECT_THAT(csv, HasSubstr("123-45678-9,5001,2026-12-01,1250000.00,DISTRIBUIDORA ANDINA"));
  EXPECT_THAT(csv, Not(HasSubstr("7777")));
  EXPECT_THAT(csv, Not(HasSubstr("ANA")));
}

TEST_F(ClerkRole, AParameterTheClerkWouldSetStaysTheAdministratorsAndAMissingOneIsNotWritten) {
  if (!database || database->where().empty()) GTEST_SKIP() << "no PostgreSQL server";
  const std::string clerk = roles->make(true);
  ASSERT_EQ(run({"grant", clerk}).exit_code, 0);
  EXPECT_EQ(run({"param", "set", "RPT:DirEnviaPago", "tesoreria@evil.example"}, clerk).exit_code,
            77);
  EXPECT_THAT(as_session(database->where() + " user=" + clerk,
                         "UPDATE VSV SET VALOR = 'tesoreria@evil.example' WHERE CLAVE = "
                         "'RPT:DirEnviaPago'"),
              HasSubstr("permission denied"));
  auto db = database->open();
  // A parameter the administrator removed: the clerk's run uses its default, says so once
  // and writes nothing.
  db->exec("DELETE FROM VSV WHERE CLAVE IN ('RPT:DirEnviaPago', 'CIG:NRO_EGRESO')");
  const auto before = db->rows("SELECT * FROM VSV ORDER BY CLAVE");
  const Result r = run({"run", "--select", "1001,1002,1003", "--dest", "Email", "--tmpfile",
                        scratch.path("out/EG"), "--no-print"},
                       clerk);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* key : {"RPT:DirEnviaPago", "CIG:NRO_EGRESO"}) {
    const std::string said = std::string("the parameter ") + key + " is not in the database";
    const std::size_t first = r.err.find(said);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, first + 1), std::string::npos) << r.err;
  }
  EXPECT_EQ(db->rows("SELECT * FROM VSV ORDER BY CLAVE"), before);
}

}  // namespace
}  // namespace kpl52::e2e
