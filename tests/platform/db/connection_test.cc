// What both drivers promise alike.
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class ConnectionTest : public DatabaseTest {};

TEST_P(ConnectionTest, ValuesOfEveryKindCrossExactly) {
  const Value v[] = {std::string("1001"), std::int64_t{-7}, std::int64_t{2000000000},
                     0.1 + 0.2,           std::monostate{}, std::string("Ñ ¿?")};
  conn().execute(
      "INSERT INTO MCH (MCPCNS, N_CUOTA, CNSEMPZ, VALOR, CUENTA, DETALLE) VALUES ($1, $2, $3, $4, "
      "$5, "
      "$6)",
      v);
  const Value key[] = {std::string("1001")};
  auto rows = conn().query(
      "SELECT N_CUOTA, CNSEMPZ, VALOR, CUENTA, DETALLE, TASA FROM MCH WHERE MCPCNS = $1", key);
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->integer(rows->column_index("n_cuota")), -7);
  EXPECT_EQ(rows->integer(rows->column_index("CNSEMPZ")), 2000000000);
  EXPECT_EQ(rows->real(rows->column_index("Valor")), 0.1 + 0.2);
  EXPECT_TRUE(rows->is_null(rows->column_index("CUENTA")));
  EXPECT_EQ(rows->text(rows->column_index("DETALLE")), "Ñ ¿?");
  EXPECT_EQ(rows->real(rows->column_index("TASA")), 0.0);  // NULL
  EXPECT_EQ(rows->column_index("NO_EXISTE"), -1);
  EXPECT_FALSE(rows->next());
  EXPECT_FALSE(rows->next());
}

// Parameter $n takes value n wherever it stands, however often; a "?" is only text.
TEST_P(ConnectionTest, ParametersAreNumbered) {
  const Value v[] = {std::string("A"), std::string("B")};
  auto rows = conn().query("SELECT $2 || $1 || '?' || $2", v);
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->text(0), "BA?B");
  const Value one[] = {std::string("A")};
  EXPECT_THROW(conn().query("SELECT $1 || $2", one), DbError);
  EXPECT_THROW(conn().query("SELECT $1 || '?'", v), DbError);
}

TEST_P(ConnectionTest, OneStatementAtATime) {
  EXPECT_THROW(conn().query("SELECT 1; DROP TABLE CIG"), DbError);
  EXPECT_THROW(conn().execute("DELETE FROM CIG; DROP TABLE CIGD"), DbError);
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
  EXPECT_EQ(rows->integer(0), 2);
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
