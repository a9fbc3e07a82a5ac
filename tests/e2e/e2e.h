// Support for end-to-end tests: a scratch folder, the real kpl52 binary run as a user would,
// a real SQLite file to prepare and to check afterwards, the run summary read back.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace kpl52::e2e {

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A scratch folder, removed at the end of the test.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// Runs kpl52 with the arguments in `cwd`, standard input empty (no terminal).
Result kpl52(const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env = {});
// Runs any program the same way.
Result run_program(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env = {});

// The commands a help lists under its heading for commands ("Subcommands:", "Comandos:").
std::vector<std::string> commands_listed(const std::string& help, const std::string& heading);

enum class Backend { kSqlite, kPostgres };
std::string backend_label(Backend backend);  // "Sqlite", "Postgres"
std::string backend_name(const ::testing::TestParamInfo<Backend>& info);
// The name of a test over a backend and a case that has a `name`: "Sqlite_<name>".
template <class Case>
std::string backend_case_name(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& info) {
  return backend_label(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// The database of one test, opened directly to prepare fixtures and to check it afterwards:
// a SQLite file, or a fresh database on the test PostgreSQL server.
class Db {
 public:
  explicit Db(const std::string& sqlite_path);    // SQLite
  Db(Backend backend, const std::string& where);  // where: path or conninfo
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  void exec(const std::string& sql);  // fails the test on error
  // The first column of every row, as text (NULL as "").
  std::vector<std::string> column(const std::string& sql);
  // Every column of every row, as text.
  std::vector<std::vector<std::string>> rows(const std::string& sql);
  std::string value(const std::string& sql);  // first row, first column
  long long count(const std::string& sql);

 private:
  Backend backend_;
  sqlite3* db_ = nullptr;
  PGconn* pg_ = nullptr;
};

// A fresh, empty database of the backend for one test: its kpl52 arguments ("--db FILE" or
// "--pg CONNINFO") and the means to open it directly. A PostgreSQL database is dropped at the
// end. The PostgreSQL server is KPL52_PG_CONNINFO's, or one started for the test program.
class TestDatabase {
 public:
  TestDatabase(Backend backend, const Scratch& scratch);
  // A PostgreSQL database of its own on the server `server` (a libpq connection string) in place
  // of the test server.
  TestDatabase(const std::string& server, const Scratch& scratch);
  ~TestDatabase();
  Backend backend() const { return backend_; }
  std::vector<std::string> args() const;  // {"--db", path} or {"--pg", conninfo}
  // A command line over this database: the first `words` words of `line` (the command, and its
  // subcommand when it has one), args(), then the rest of `line`.
  std::vector<std::string> command(const std::vector<std::string>& line,
                                   std::size_t words = 1) const;
  const std::string& where() const { return where_; }
  std::unique_ptr<Db> open() const { return std::make_unique<Db>(backend_, where_); }
  // The user the run signs in as on this backend.
  std::string user() const;

 private:
  Backend backend_;
  std::string where_;
  std::string name_;
  std::string server_;  // the server's connection string, for a PostgreSQL database

  void create(const std::string& server);
};

// A test over both backends: INSTANTIATE_TEST_SUITE_P(Backends, Suite, kBackends, backend_name)
inline const auto kBackends = ::testing::Values(Backend::kSqlite, Backend::kPostgres);

nlohmann::json read_json(const std::string& path);
// A message file as Python's email package reads it (tests/platform/mail/read_eml.py): headers, to,
// body (UTF-8), attachments.
nlohmann::json read_eml(const std::string& file, const std::string& cwd);
// The texts a metafile shows, as wmf2svg reads them, one a line, in UTF-8.
std::string wmf_texts(const std::string& wmf, const std::string& cwd);
std::string read_file(const std::string& path);
std::string login();  // the operating-system user the binary runs as

}  // namespace kpl52::e2e
