// What only the PostgreSQL driver does: row locks, a transaction spoilt by a failed
// statement, the session user.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/db/connection.h"
#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class PostgresTest : public DatabaseTest {};

TEST_P(PostgresTest, ALockedRowIsWaitedForWithinTheLimitThenBusy) {
  conn().exec_script(
      "INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, SIG_CHEQUE) VALUES ('001', '1', '2', 5)");
  auto other = open();
  other->begin(std::chrono::milliseconds(0));
  other->execute("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1");
  conn().begin(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  try {
    conn().execute("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1");
    ADD_FAILURE() << "the locked row was had";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kBusy) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  conn().rollback();
  other->commit();
  // The limit belonged to that transaction only.
  conn().begin(std::chrono::milliseconds(300));
  EXPECT_EQ(conn().execute("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1"), 1);
  conn().commit();
}

TEST_P(PostgresTest, ACommitAfterAFailedStatementIsAFailure) {
  conn().begin(std::chrono::milliseconds(1000));
  conn().execute("INSERT INTO CIG (CNSCIG) VALUES ('1001')");
  EXPECT_THROW(conn().query("SELECT NOPE FROM CIG"), DbError);
  EXPECT_THROW(conn().commit(), DbError);
  conn().rollback();
  EXPECT_FALSE(conn().in_transaction());
  auto rows = conn().query("SELECT COUNT(*) FROM CIG");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->integer(0), 0);
}

TEST_P(PostgresTest, TheSessionUserIsTheDatabasesUser) {
  EXPECT_EQ(conn().session_user(), "postgres");
  EXPECT_EQ(conn().dialect(), Dialect::kPostgres);
}

TEST(PostgresConnect, AServerThatIsNotThereIsAConnectionError) {
  try {
    open_postgres("host=127.0.0.1 port=1 connect_timeout=5");
    ADD_FAILURE() << "connected to nothing";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kConnection) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, PostgresTest, ::testing::Values(Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
