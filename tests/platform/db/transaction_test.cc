// A transaction for one piece of work stands only when it was committed, on both databases.
#include "platform/db/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class TransactionTest : public DatabaseTest {
 protected:
  // The value is -1 when the row is missing, which matches no expected number, so a lost row fails
  // the check.
  long long next_number() {
    auto rows = conn().query("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'EGR'");
    return rows->next() ? rows->integer(0) : -1;
  }
};

// Runs once on SQLite and once on PostgreSQL, with the same three ways of leaving the scope.
TEST_P(TransactionTest, OnlyACommittedOneStands) {
  enum class End { kCommit, kScope, kThrow };
  const struct {
    const char* name;
    End end;
    long long next;
  } cases[] = {
      {"committed", End::kCommit, 2},
      {"left without a commit", End::kScope, 1},
      {"left by an exception", End::kThrow, 1},
  };
  conn().exec_script("INSERT INTO CBTN (TABLACNS, SIGUIENTE) VALUES ('EGR', 1)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The try block is also the scope of t, so its destructor has run before the checks below,
      // on the normal path as well as on the throw.
      Transaction t(conn(), std::chrono::milliseconds(500));
      EXPECT_TRUE(conn().in_transaction());
      conn().execute("UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1");
      if (c.end == End::kThrow) throw std::runtime_error("refused");
      if (c.end == End::kCommit) t.commit();
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(next_number(), c.next);
    // A committed case leaves 2 in the table. Without this reset the next case would start there
    // and its expected 1 would be wrong.
    conn().exec_script("UPDATE CBTN SET SIGUIENTE = 1");
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, TransactionTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
