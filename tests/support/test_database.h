// Databases for the tests: a fresh SQLite file, or a fresh schema on a PostgreSQL server
// started for the test program by tests/support/pg_server.sh (or the one named by
// KPL52_PG_CONNINFO). Without a server the PostgreSQL cases are skipped, unless
// KPL52_PG_REQUIRED=1, which makes them fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace kpl52::db::support {

enum class Backend { kSqlite, kPostgres };

std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

// One empty database per test, removed afterwards.
class DatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Whether SetUp creates the schema.
  virtual bool with_schema() const { return true; }

  Backend backend() const { return GetParam(); }
  bool sqlite() const { return GetParam() == Backend::kSqlite; }
  // The test's first connection, and more of them to the same database.
  Connection& conn() { return *conn_; }
  std::unique_ptr<Connection> open();
  const std::string& sqlite_path() const { return path_; }
  // The connection string of the test's PostgreSQL database.
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string dir_;
  std::string path_;
  std::string schema_;
  std::string conninfo_;
  std::unique_ptr<Connection> conn_;
};

// Windows-1252 text from UTF-8 source text, for readable expectations.
std::string w1252(const std::string& utf8);

}  // namespace kpl52::db::support
