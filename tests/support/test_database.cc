/*
 * Gives each parameterised test its own empty database and removes it afterwards. For SQLite that
 * is a file in a new temporary folder; for PostgreSQL it is a new schema on a shared server,
 * selected through the connection string. SetUp records what it made in dir_ or schema_, and
 * TearDown cleans up whichever of them is not empty.
 */
#include "test_database.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "pg_test_server.h"
#include "platform/db/schema.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::db::support {

namespace {

using PgServer = kpl52::support::PgTestServer;

// Numbers the schemas within this process; with the process id in front, parallel test programs do
// not collide. The second one in process 4242 is kpl52_t4242_2.
int g_counter = 0;

}  // namespace

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

std::string w1252(const std::string& utf8) { return encoding::cp1252_from_utf8(utf8); }

void DatabaseTest::SetUp() {
  if (sqlite()) {
    char tmpl[] = "/tmp/kpl52-db-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/payables.db";
    conn_ = open_sqlite(path_, true);
  } else {
    PgServer& server = PgServer::get();
    // Both outcomes below leave SetUp at once, with schema_ still empty, so TearDown has nothing
    // to drop.
    if (server.conninfo().empty()) {
      const char* required = std::getenv("KPL52_PG_REQUIRED");
      if (required != nullptr && std::string(required) == "1")
        FAIL() << "PostgreSQL is required (KPL52_PG_REQUIRED=1) and no server could be had: "
               << server.problem();
      GTEST_SKIP() << "no PostgreSQL server (" << server.problem()
                   << "); set KPL52_PG_REQUIRED=1 to make this a failure";
    }
    schema_ = "kpl52_t" + std::to_string(getpid()) + "_" + std::to_string(++g_counter);
    auto admin = open_postgres(server.conninfo());
    admin->exec_script("CREATE SCHEMA " + schema_);
    // With this search_path unqualified table names resolve to the test's schema, also on the
    // connections that open() makes later.
    conninfo_ = server.conninfo() + " options='-c search_path=" + schema_ + "'";
    conn_ = open_postgres(conninfo_);
  }
  if (with_schema()) create_schema(*conn_);
}

void DatabaseTest::TearDown() {
  // Closed first, since locks held by an open connection could make DROP SCHEMA wait.
  conn_.reset();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  if (!schema_.empty()) {
    try {
      auto admin = open_postgres(PgServer::get().conninfo());
      // CASCADE takes the tables along. A database error here is swallowed and does not fail the
      // test.
      admin->exec_script("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const DbError&) {
    }
  }
}

std::unique_ptr<Connection> DatabaseTest::open() {
  if (sqlite()) return open_sqlite(path_);
  return open_postgres(conninfo_);
}

}  // namespace kpl52::db::support
