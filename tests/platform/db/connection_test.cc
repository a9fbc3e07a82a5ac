// What both drivers promise alike.
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

// Every case below runs once on SQLite and once on PostgreSQL, so an expectation here holds only
// if both drivers agree on it.
class ConnectionTest : public DatabaseTest {};

TEST_P(ConnectionTest, ValuesOfEveryKindCrossExactly) {
  // v[0] is bound to $1, v[1] to $2 and so on, so the order here must follow the column list of
  // the INSERT. The monostate is how a NULL is sent.
  const Value v[] = {std::string("1001"), std::int64_t{-7}, std::int64_t{2000000000},
                     0.1 + 0.2,           std::monostate{}, std::string("Ñ ¿?")};
  conn().execute(
      "INSERT INTO MCH (MCPCNS, N_CUOTA, CNSEMPZ, VALOR, CUENTA, DETALLE) VALUES ($1, $2, $3, $4, "
      "$5, "
      "$6)",
      v);
  const Value key[] = {std::string("1001")};
  // TASA is selected although the INSERT left it out, which gives a column that is NULL without
  // having been bound.
  auto rows = conn().query(
      "SELECT N_CUOTA, CNSEMPZ, VALOR, CUENTA, DETALLE, TASA FROM MCH WHERE MCPCNS = $1", key);
  ASSERT_TRUE(rows->next());
  // Column names are found whatever their case: the SELECT says N_CUOTA and VALOR, the lookups say
  // "n_cuota" and "Valor".
  EXPECT_EQ(rows->integer(rows->column_index("n_cuota")), -7);
  EXPECT_EQ(rows->integer(rows->column_index("CNSEMPZ")), 2000000000);
  // Compared exactly on purpose: 0.1 + 0.2 is 0.30000000000000004 as a double, so a driver that
  // rounded it to 0.3 on the way would fail here.
  EXPECT_EQ(rows->real(rows->column_index("Valor")), 0.1 + 0.2);
  EXPECT_TRUE(rows->is_null(rows->column_index("CUENTA")));
  EXPECT_EQ(rows->text(rows->column_index("DETALLE")), "Ñ ¿?");
  EXPECT_EQ(rows->real(rows->column_index("TASA")), 0.0);  // NULL
  // An unknown column is answered with -1, not with an exception.
  EXPECT_EQ(rows->column_index("NO_EXISTE"), -1);
  EXPECT_FALSE(rows->next());
  // Asking again past the end must stay false, not start the rows over.
  EXPECT_FALSE(rows->next());
}

// Parameter $n takes value n wherever it stands, however often; a "?" is only text.
TEST_P(ConnectionTest, ParametersAreNumbered) {
  const Value v[] = {std::string("A"), std::string("B")};
  auto rows = conn().query("SELECT $2 || $1 || '?' || $2", v);
  ASSERT_TRUE(rows->next());
  // With $1 = A and $2 = B the pieces are B, A, ?, B.
  EXPECT_EQ(rows->text(0), "BA?B");
  const Value one[] = {std::string("A")};
  // Too few values is an error, and so is too many: the quoted "?" takes no value, which leaves B
  // without a parameter.
  EXPECT_THROW(conn().query("SELECT $1 || $2", one), DbError);
  EXPECT_THROW(conn().query("SELECT $1 || '?'", v), DbError);
}

TEST_P(ConnectionTest, OneStatementAtATime) {
  EXPECT_THROW(conn().query("SELECT 1; DROP TABLE CIG"), DbError);
  EXPECT_THROW(conn().execute("DELETE FROM CIG; DROP TABLE CIGD"), DbError);
  // A semicolon with only blanks after it is still one statement. This query and the next also
  // show that neither refused DROP took its table away.
  EXPECT_NO_THROW(conn().query("SELECT * FROM CIG WHERE 1 = 0; "));
  EXPECT_NO_THROW(conn().query("SELECT * FROM CIGD WHERE 1 = 0"));
}

TEST_P(ConnectionTest, ExecuteTellsTheRowsChangedAndRollbackUndoes) {
  conn().exec_script("INSERT INTO CBTN (TABLACNS, SIGUIENTE) VALUES ('A', 1), ('B', 1)");
  conn().begin(std::chrono::milliseconds(500));
  EXPECT_TRUE(conn().in_transaction());
  EXPECT_EQ(conn().execute("UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1"), 2);
  const Value none[] = {std::string("Z")};
  EXPECT_EQ(conn().execute("UPDATE CBTN SET SIGUIENTE = 0 WHERE TABLACNS = $1", none), 0);
  conn().rollback();
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_THROW(conn().commit(), DbError);  // nothing to commit
  conn().rollback();                       // nothing to roll back: nothing happens
  auto rows = conn().query("SELECT SUM(SIGUIENTE) FROM CBTN");
  ASSERT_TRUE(rows->next());
  // Two rows of 1 again; had the UPDATE stayed, the sum would be 4.
  EXPECT_EQ(rows->integer(0), 2);
}

// A batch runs its statements in turn, each seeing what the ones before it did; its rows stay as
// they were read whatever later statements write; after a failure nothing more runs, and a
// savepoint set before the failure brings the transaction back.
TEST_P(ConnectionTest, ABatchRunsInTurnAndStopsAtTheFirstFailure) {
  conn().exec_script("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('A', 'EG', 7)");
  conn().begin(std::chrono::milliseconds(500));
  const Statement batch[] = {
      {"UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = $1 RETURNING PREFIJO, SIGUIENTE",
       {std::string("A")}},
      {"SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = $1", {std::string("A")}},
      {"UPDATE CBTN SET SIGUIENTE = 100 WHERE TABLACNS = $1", {std::string("A")}},
      {"UPDATE CBTN SET SIGUIENTE = 0 WHERE TABLACNS = $1", {std::string("Z")}},
      {"SAVEPOINT batch_test"},
      {"INSERT INTO CBTN (TABLACNS, SIGUIENTE) VALUES ($1, 1)", {std::string("A")}},  // key taken
      {"UPDATE CBTN SET SIGUIENTE = 200"},
  };
  const std::vector<Outcome> out = conn().run_batch(batch);
  // One outcome for each statement, even those never run; the fixed indexes below depend on it.
  ASSERT_EQ(out.size(), 7u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(out[i].ran()) << i;
    EXPECT_FALSE(out[i].error) << i;
  }
  ASSERT_TRUE(out[0].rows->next());
  EXPECT_EQ(out[0].rows->text(out[0].rows->column_index("PREFIJO")), "EG");
  EXPECT_EQ(out[0].rows->integer(1), 8);
  EXPECT_FALSE(out[0].rows->next());
  EXPECT_EQ(out[0].changed, 1);
  ASSERT_TRUE(out[1].rows->next());
  EXPECT_EQ(out[1].rows->integer(0), 8);  // read before the next statement wrote
  EXPECT_EQ(out[2].changed, 1);
  EXPECT_EQ(out[3].changed, 0);
  EXPECT_FALSE(out[5].ran());
  ASSERT_TRUE(out[5].error);
  EXPECT_EQ(out[5].error->kind(), DbError::Kind::kConstraint);
  // Neither ran nor failed: this is how a statement after the failure is told from the failed one.
  EXPECT_FALSE(out[6].ran());
  EXPECT_FALSE(out[6].error);
  // PostgreSQL refuses further statements in a transaction after an error until it goes back to a
  // savepoint, so this must come before the next query.
  conn().execute("ROLLBACK TO SAVEPOINT batch_test");
  auto rows = conn().query("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'A'");
  ASSERT_TRUE(rows->next());
  // 100 is the value written before the savepoint, so only what followed it was undone.
  EXPECT_EQ(rows->integer(0), 100);
  // The result is let go before the commit, so that no read is still open when the transaction
  // ends.
  rows.reset();
  conn().commit();

  // A statement the database cannot make sense of fails in its turn, after those before it ran.
  const Statement bad[] = {
      {"UPDATE CBTN SET SIGUIENTE = $1", {std::int64_t{5}}},
      {"SELECT NO_SUCH_COLUMN FROM CBTN WHERE TABLACNS = $1", {std::string("A")}},
      {"UPDATE CBTN SET SIGUIENTE = $1", {std::int64_t{6}}}};
  // No transaction is open here, yet the first statement's 5 remains after the second fails; a 6
  // would mean the third had run.
  const std::vector<Outcome> failed = conn().run_batch(bad);
  EXPECT_TRUE(failed[0].ran());
  EXPECT_TRUE(failed[1].error);
  EXPECT_FALSE(failed[2].ran() || failed[2].error);
  auto after = conn().query("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'A'");
  ASSERT_TRUE(after->next());
  EXPECT_EQ(after->integer(0), 5);
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
