/*
 * Gives each database test a database to itself: for SQLite a file in a new temporary directory,
 * for PostgreSQL a new schema on a server that the whole program shares. SetUp makes it and opens
 * conn_, TearDown closes conn_ and then removes what was made, and open() adds further connections
 * to the same place. PgServer starts the server through a shell script, or takes the one named in
 * KPL52_PG_CONNINFO; with neither, the test is skipped or fails.
 */
#include "test_database.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/db/schema.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::db::testing {

namespace {

// The server of this test program: started at the first PostgreSQL case, stopped at exit.
class PgServer {
 public:
  static PgServer& get() {
    static PgServer server;
    return server;
  }
  const std::string& conninfo() const { return conninfo_; }
  const std::string& problem() const { return problem_; }

  // dir_ is empty when the server came from the environment, so a server this program did not
  // start is left running.
  ~PgServer() {
    if (!dir_.empty()) {
      const std::string cmd = "sh '" + script() + "' stop '" + dir_ + "' >/dev/null 2>&1";
      [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
  }

 private:
  // Failure leaves conninfo_ empty and the reason in problem_; SetUp tests for that instead of
  // catching an exception.
  PgServer() {
    if (const char* given = std::getenv("KPL52_PG_CONNINFO"); given != nullptr && *given) {
      conninfo_ = given;
      return;
    }
    char tmpl[] = "/tmp/kpl52-pg-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      problem_ = "cannot make a directory for the server";
      return;
    }
    dir_ = tmpl;
    // Should this program die without its destructors, the server goes with it.
    const std::string cmd =
        "sh '" + script() + "' start '" + dir_ + "' " + std::to_string(getpid()) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int rc = p != nullptr ? pclose(p) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (rc != 0) {
      problem_ = "tests/support/pg_server.sh start failed: " + out;
      return;
    }
    // The last line of the script's output is the conninfo. The newlines at the end were cut
    // above, or this would pick an empty last line.
    conninfo_ = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  }

  static std::string script() {
    return std::string(KPL52_SOURCE_DIR) + "/tests/support/pg_server.sh";
  }

  std::string dir_;
  std::string conninfo_;
  std::string problem_;
};

int g_counter = 0;

}  // namespace

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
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
    if (server.conninfo().empty()) {
      const char* required = std::getenv("KPL52_PG_REQUIRED");
      if (required != nullptr && std::string(required) == "1")
        FAIL() << "PostgreSQL is required (KPL52_PG_REQUIRED=1) and no server could be had: "
               << server.problem();
      GTEST_SKIP() << "no PostgreSQL server (" << server.problem()
                   << "); set KPL52_PG_REQUIRED=1 to make this a failure";
    }
    // The process id and the counter keep schemas apart between programs and between tests on one
    // server.
    schema_ = "kpl52_t" + std::to_string(getpid()) + "_" + std::to_string(++g_counter);
    auto admin = open_postgres(server.conninfo());
    admin->exec_script("CREATE SCHEMA " + schema_);
    // search_path lets unqualified table names reach this schema on each connection opened with
    // conninfo_.
    conninfo_ = server.conninfo() + " options='-c search_path=" + schema_ + "'";
    conn_ = open_postgres(conninfo_);
  }
  if (with_schema()) create_schema(*conn_);
}

void DatabaseTest::TearDown() {
  // Closed first: a transaction still open on it could hold locks that make DROP SCHEMA wait.
  conn_.reset();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  if (!schema_.empty()) {
    try {
      auto admin = open_postgres(PgServer::get().conninfo());
      admin->exec_script("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const DbError&) {
    }
  }
}

std::unique_ptr<Connection> DatabaseTest::open() {
  if (sqlite()) return open_sqlite(path_);
  return open_postgres(conninfo_);
}

}  // namespace kpl52::db::testing
