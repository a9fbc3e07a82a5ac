// When commits reach the disk, through the drivers the run uses: each commit durable when it
// returns, or every commit so far once sync() returns; sync() never waits for other runs.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e.h"
#include "platform/db/connection.h"
#include "platform/db/sqlite_connection.h"

namespace kpl52::concurrency {
namespace {

using db::Durability;
using e2e::Backend;

std::unique_ptr<db::Connection> open(const e2e::TestDatabase& where, Durability durability) {
  if (where.backend() == Backend::kPostgres) return db::open_postgres(where.where(), durability);
  db::SqliteOptions options;
  options.create = true;
  options.durability = durability;
  return db::open_sqlite(where.where(), options);
}

std::string setting(db::Connection& c) {
  auto rows = c.query(c.dialect() == db::Dialect::kPostgres ? "SHOW synchronous_commit"
                                                            : "PRAGMA synchronous");
  return rows->next() ? rows->text(0) : std::string();
}

class Durable : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database = std::make_unique<e2e::TestDatabase>(GetParam(), scratch);
    if (IsSkipped() || HasFailure()) return;
    auto c = open(*database, Durability::kEachCommit);
    c->exec_script("CREATE TABLE T (N INTEGER)");
  }
  e2e::Scratch scratch;
  std::unique_ptr<e2e::TestDatabase> database;
};

// Each commit waits for the disk unless the caller syncs; on PostgreSQL whatever the server's
// own default is (the test server's is off).
TEST_P(Durable, EachCommitOrOnSyncIsWhatTheSessionRunsWith) {
  const bool pg = GetParam() == Backend::kPostgres;
  EXPECT_EQ(setting(*open(*database, Durability::kEachCommit)), pg ? "on" : "2");
  EXPECT_EQ(setting(*open(*database, Durability::kOnSync)), pg ? "off" : "1");
}

// sync() after commits: returns at once, leaves no transaction and nothing of its own behind,
// even while another run holds the database for writing; refused inside a transaction.
TEST_P(Durable, SyncDoesNotWaitForOtherWritersAndLeavesNothingBehind) {
  auto c = open(*database, Durability::kOnSync);
  for (int i = 0; i < 3; ++i) {
    c->begin(std::chrono::seconds(1));
    const db::Value v[] = {std::int64_t{i}};
    c->execute("INSERT INTO T (N) VALUES ($1)", v);
    c->commit();
  }
  auto other = open(*database, Durability::kEachCommit);
  other->begin(std::chrono::seconds(1));
  other->execute("INSERT INTO T (N) VALUES (99)");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(c->sync());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_FALSE(c->in_transaction());
  other->rollback();

  EXPECT_NO_THROW(c->sync());  // again, with nothing new
  c->begin(std::chrono::seconds(1));
  EXPECT_THROW(c->sync(), db::DbError);
  c->rollback();
  auto rows = c->query("SELECT COUNT(*) FROM T");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->integer(0), 3);
  if (GetParam() == Backend::kPostgres) {
    auto left = c->query("SELECT COUNT(*) FROM pg_class WHERE relname = 'kpl52_sync'");
    ASSERT_TRUE(left->next());
    EXPECT_EQ(left->integer(0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Durable, e2e::kBackends, e2e::backend_name);

}  // namespace
}  // namespace kpl52::concurrency
