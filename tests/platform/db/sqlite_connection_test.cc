// What only the SQLite driver does: files, write-ahead log, its statement cache.
#include "platform/db/sqlite_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/db/schema.h"

namespace kpl52::db {
namespace {

// Gives each test a directory of its own. Removing it whole also clears the log files SQLite keeps
// beside a database, and TearDown runs even after a failed assertion.
class SqliteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char tmpl[] = "/tmp/kpl52-sqlite-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(SqliteFile, AFileThatDoesNotExistIsCreatedOnlyWhenAsked) {
  try {
    open_sqlite(path("nada.db"));
    ADD_FAILURE() << "a missing database opened";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kConnection);
    EXPECT_NE(std::string(e.what()).find("nada.db"), std::string::npos) << e.what();
  }
  // The refused open must not leave an empty file behind, or the next plain open would succeed on
  // it.
  EXPECT_FALSE(std::filesystem::exists(path("nada.db")));
  EXPECT_NO_THROW(open_sqlite(path("nada.db"), true));
  EXPECT_TRUE(std::filesystem::exists(path("nada.db")));
  EXPECT_NO_THROW(open_sqlite(path("nada.db")));
}

TEST_F(SqliteFile, AFileThatIsNoDatabaseIsAConnectionError) {
  // SQLite itself does not look at a file's content until it is first used, so the error shows
  // that open_sqlite already reads from it.
  std::ofstream(path("texto.db")) << std::string(4096, 'x');
  try {
    open_sqlite(path("texto.db"));
    ADD_FAILURE() << "a text file opened as a database";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kConnection) << e.what();
  }
}

TEST_F(SqliteFile, WritesGoThroughTheLogAndSyncCheckpointsIt) {
  // Both durability settings must behave alike here: write-ahead mode on, and a committed row
  // visible to a second connection while the first is still open. Each gets its own file, so the
  // count of 1 is not affected by the other pass.
  for (SqliteDurability d : {SqliteDurability::kEachCommit, SqliteDurability::kOnSync}) {
    SqliteOptions o;
    o.create = true;
    o.durability = d;
    const std::string file = path(d == SqliteDurability::kOnSync ? "sync.db" : "each.db");
    auto c = open_sqlite(file, o);
    auto mode = c->query("PRAGMA journal_mode");
    ASSERT_TRUE(mode->next());
    EXPECT_EQ(mode->text(0), "wal");
    mode.reset();
    create_schema(*c);
    c->begin(std::chrono::milliseconds(100));
    c->execute("INSERT INTO CIG (CNSCIG) VALUES ('1')");
    c->commit();
    EXPECT_NO_THROW(c->sync());
    auto other = open_sqlite(file);
    auto rows = other->query("SELECT COUNT(*) FROM CIG");
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->integer(0), 1);
  }
}

TEST_F(SqliteFile, TheSameStatementCanBeReadTwiceAtOnce) {
  auto c = open_sqlite(path("dos.db"), true);
  c->exec_script("CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (1), (2), (3)");
  const char* sql = "SELECT N FROM T WHERE N >= $1 ORDER BY N";
  const Value from1[] = {std::int64_t{1}};
  const Value from2[] = {std::int64_t{2}};
  auto a = c->query(sql, from1);
  ASSERT_TRUE(a->next());
  // Same text while a is still in the middle of its rows: b needs a prepared statement of its own.
  // Sharing one would rebind it to 2 and lose a's place, whereas a must go on from 1 to 2.
  auto b = c->query(sql, from2);
  ASSERT_TRUE(b->next());
  EXPECT_EQ(a->integer(0), 1);
  EXPECT_EQ(b->integer(0), 2);
  ASSERT_TRUE(a->next());
  EXPECT_EQ(a->integer(0), 2);
  b.reset();
  a.reset();
  // Back from the cache, with nothing of the last use left bound.
  auto again = c->query(sql, from2);
  ASSERT_TRUE(again->next());
  EXPECT_EQ(again->integer(0), 2);
  EXPECT_THROW(c->query(sql), DbError);  // a parameter missing
  // Rows that outlive their connection are still released.
  auto kept = c->query(sql, from1);
  // The connection goes first on purpose; the statement behind kept must remain releasable
  // afterwards.
  c.reset();
  kept.reset();
}

TEST_F(SqliteFile, ATransactionCannotBeBegunTwice) {
  auto c = open_sqlite(path("t.db"), true);
  c->begin(std::chrono::milliseconds(10));
  EXPECT_TRUE(c->in_transaction());
  EXPECT_THROW(c->begin(std::chrono::milliseconds(10)), DbError);
  c->rollback();
  EXPECT_FALSE(c->in_transaction());
  c->rollback();  // nothing open: nothing happens
  // SQLite has no users of its own, so the name is empty.
  EXPECT_EQ(c->session_user(), "");
}

}  // namespace
}  // namespace kpl52::db
