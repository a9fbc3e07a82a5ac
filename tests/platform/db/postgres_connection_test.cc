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

// The plan the server keeps for a keyed read of MCP made while MCP was empty: as a plain session
// keeps it, and as a session for keyed work does. The order loop's sessions grow MCP from there.
TEST_P(PostgresTest, AKeyedSessionKeepsTheIndexForATableThatWasEmptyWhenPlanned) {
  conn().exec_script("ANALYZE MCP");
  const std::string lookup = "SELECT MCPCNS FROM MCP WHERE MCPCNS = $1";
  const auto kept_plan = [&](Connection& c) {
    for (int i = 0; i < 8; ++i) {
      const Value key[] = {"X" + std::to_string(i)};
      c.query(lookup, key);
    }
    auto name =
        c.query("SELECT name FROM pg_prepared_statements WHERE statement = '" + lookup + "'");
    if (!name->next()) return std::string("not prepared");
    auto plan = c.query("EXPLAIN EXECUTE " + name->text(0) + "('Y')");
    std::string text;
    while (plan->next()) text += plan->text(0) + "\n";
    return text;
  };
  PostgresOptions keyed;
  keyed.by_key = true;
  const std::string plain_plan = kept_plan(*open());
  const std::string keyed_plan = kept_plan(*open_postgres(conninfo(), keyed));
  EXPECT_NE(plain_plan.find("Seq Scan"), std::string::npos) << plain_plan;
  EXPECT_EQ(keyed_plan.find("Seq Scan"), std::string::npos) << keyed_plan;
  EXPECT_NE(keyed_plan.find("mcp_pkey"), std::string::npos) << keyed_plan;
}

TEST(PostgresConnect, AServerThatIsNotThereIsUnreachable) {
  try {
    open_postgres("host=127.0.0.1 port=1 connect_timeout=5");
    ADD_FAILURE() << "connected to nothing";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kUnreachable) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("the server cannot be reached: ", 0), 0u) << e.what();
  }
}

// The server's refusals of a sign-in and of a database, each its own kind and in the clerk's
// words (the server speaks its own language).
TEST_P(PostgresTest, TheServersRefusalsOfAConnectionAreNamed) {
  conn().exec_script("CREATE ROLE kpl52_nologin NOLOGIN");
  struct Case {
    std::string add;
    DbError::Kind kind;
    std::string said;
  } const cases[] = {
      {" user=kpl52_nobody", DbError::Kind::kPermission, "the server knows no user kpl52_nobody"},
      {" user=kpl52_nologin", DbError::Kind::kPermission, "the user kpl52_nologin may not sign in"},
      {" dbname=kpl52_none", DbError::Kind::kConnection,
       "the server has no database kpl52_none (create it, then kpl52 init)"},
  };
  for (const Case& c : cases) {
    try {
      open_postgres(conninfo() + c.add);
      ADD_FAILURE() << c.add << ": connected";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.add << ": " << e.what();
      EXPECT_EQ(e.what(), c.said) << c.add;
    }
  }
  conn().exec_script("DROP ROLE kpl52_nologin");
}

INSTANTIATE_TEST_SUITE_P(Databases, PostgresTest, ::testing::Values(Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
