/*
 * Runs programs as child processes with their output caught in files, and opens a test's SQLite or
 * PostgreSQL database directly to prepare and check data. A test makes a scratch folder, then a
 * TestDatabase, whose args() or command() put the database into a kpl52 command line, while open()
 * gives a separate Db connection to the same place. The mail and metafile readers go through the
 * same process runner as kpl52 itself. Most helper problems are recorded as test failures and an
 * empty value is returned, so the calling code keeps running after them.
 */
#include "e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "pg_test_server.h"
#include "platform/encoding/cp1252.h"
#include "process.h"

extern char** environ;

namespace kpl52::e2e {

Scratch::Scratch() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kpl52-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer it is given, so it needs the writable tmpl.data(), and
  // tmpl holds the real folder name only after the call.
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  dir_ = tmpl;
}

Scratch::~Scratch() {
  std::error_code ec;
  // Setting KPL52_KEEP_SCRATCH to any value, even an empty one, keeps the folder for inspection.
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!std::getenv("KPL52_KEEP_SCRATCH")) std::filesystem::remove_all(dir_, ec);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as "", the same as an empty one; read_json relies on this
  // to report a missing file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Result run_program(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env) {
  Result r;
  char out_tmpl[] = "/tmp/kpl52-out-XXXXXX";
  char err_tmpl[] = "/tmp/kpl52-err-XXXXXX";
  // mkstemp creates the file and returns an open descriptor; only the name is needed here, so the
  // descriptor is closed at once. With files instead of pipes, a child that writes a lot cannot
  // block while waitpid waits for it.
  close(mkstemp(out_tmpl));
  close(mkstemp(err_tmpl));
  std::string error;
  const pid_t pid = support::start_process({argv, env, cwd, out_tmpl, err_tmpl}, error);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets the shell's style of code: SIGKILL, 9, gives 137. When the
    // start itself fails, exit_code stays -1 and err begins with the reason.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    r.err = error;
  }
  r.out = read_file(out_tmpl);
  r.err += read_file(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return r;
}

std::vector<std::string> commands_listed(const std::string& help, const std::string& heading) {
  std::vector<std::string> out;
  std::istringstream lines(help);
  bool in = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == heading) {
      in = true;
    } else if (in && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' &&
               line[2] != '-') {
      // For "  init   Create", the space found at 6 gives a length of 4 and so "init"; with no
      // space after the name, the rest of the line is taken. Deeper-indented lines and options
      // starting with "-" were passed over by the condition, and a blank line ends the section.
      out.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (in && line.empty()) {
      in = false;
    }
  }
  return out;
}

Result kpl52(const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env) {
  std::vector<std::string> argv = {KPL52_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // The configuration of the user running the tests is never read: unless a test says
  // otherwise, the user's configuration folder is one inside the test's folder.
  std::vector<std::string> all = env;
  const bool given = std::any_of(env.begin(), env.end(), [](const std::string& e) {
    // rfind with position 0 is a prefix test. Either variable in env is enough to suppress the
    // default folder.
    return e.rfind("XDG_CONFIG_HOME=", 0) == 0 || e.rfind("HOME=", 0) == 0;
  });
  if (!given) all.push_back("XDG_CONFIG_HOME=" + cwd + "/.config");
  return run_program(argv, cwd, all);
}

Db::Db(const std::string& path) : Db(Backend::kSqlite, path) {}

Db::Db(Backend backend, const std::string& where) : backend_(backend) {
  if (backend_ == Backend::kSqlite) {
    if (sqlite3_open(where.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << where;
    // Waits up to ten seconds for a lock held by another connection, such as a kpl52 process,
    // before reporting the database as busy.
    sqlite3_busy_timeout(db_, 10000);
  } else {
    pg_ = PQconnectdb(where.c_str());
    if (PQstatus(pg_) != CONNECTION_OK) ADD_FAILURE() << "cannot connect: " << PQerrorMessage(pg_);
    // Keeps notices, such as those of IF EXISTS statements, out of the test output.
    PQclear(PQexec(pg_, "SET client_min_messages = warning"));
  }
}

Db::~Db() {
  if (db_) sqlite3_close(db_);
  if (pg_) PQfinish(pg_);
}

void Db::exec(const std::string& sql) {
  if (backend_ == Backend::kPostgres) {
    PGresult* r = PQexec(pg_, sql.c_str());
    const auto st = PQresultStatus(r);
    // A statement that returns rows is accepted too; its rows are dropped.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
      ADD_FAILURE() << "SQL failed: " << PQerrorMessage(pg_) << "\n" << sql;
    PQclear(r);
    return;
  }
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << (err ? err : "?") << "\n" << sql;
    sqlite3_free(err);
  }
}

std::vector<std::vector<std::string>> Db::rows(const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  if (backend_ == Backend::kPostgres) {
    PGresult* r = PQexec(pg_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      ADD_FAILURE() << "SQL failed: " << PQerrorMessage(pg_) << "\n" << sql;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<std::string> row;
        // PQgetvalue gives "" for NULL, which matches the SQLite branch below. The text belongs to
        // the result, so it is copied before PQclear.
        for (int c = 0; c < PQnfields(r); ++c) row.emplace_back(PQgetvalue(r, i, c));
        out.push_back(std::move(row));
      }
    }
    PQclear(r);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db_) << "\n" << sql;
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* t = sqlite3_column_text(st, c);
      row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return out;
}

std::vector<std::string> Db::column(const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : rows(sql)) out.push_back(row.empty() ? std::string() : row[0]);
  return out;
}

std::string Db::value(const std::string& sql) {
  auto c = column(sql);
  return c.empty() ? std::string() : c.front();
}

// The leading "0" turns a missing row or a NULL into 0 instead of an exception from stoll, and
// "12" into "012", still 12 because stoll reads base 10. Meant for non-negative numbers.
long long Db::count(const std::string& sql) { return std::stoll("0" + value(sql)); }

std::string backend_label(Backend backend) {
  return backend == Backend::kSqlite ? "Sqlite" : "Postgres";
}

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return backend_label(info.param);
}

namespace {

using PgServer = support::PgTestServer;

// Without a server the test fails when PostgreSQL is required, and is skipped otherwise.
void no_server(const std::string& problem) {
  // GTEST_FAIL and GTEST_SKIP return from the enclosing function, which a constructor cannot do
  // with them; hence this void helper. They leave only the helper, so the caller must return by
  // itself.
  const char* required = std::getenv("KPL52_PG_REQUIRED");
  if (required && std::string(required) == "1") {
    GTEST_FAIL() << "PostgreSQL is required (KPL52_PG_REQUIRED=1): " << problem;
  }
  GTEST_SKIP() << "no PostgreSQL server: " << problem;
}

}  // namespace

TestDatabase::TestDatabase(Backend backend, const Scratch& scratch) : backend_(backend) {
  if (backend == Backend::kSqlite) {
    // Only the path is set here; no file is created until something opens it.
    where_ = scratch.path("cxp.db");
    return;
  }
  PgServer& server = PgServer::get();
  if (server.conninfo().empty()) {
    no_server(server.problem());
    return;
  }
  create(server.conninfo());
}

TestDatabase::TestDatabase(const std::string& server, const Scratch&)
    : backend_(Backend::kPostgres) {
  create(server);
}

void TestDatabase::create(const std::string& server) {
  server_ = server;
  static int serial = 0;
  // The process id keeps parallel test programs apart and the serial keeps databases within one
  // program apart: process 4242 makes kpl52_e2e_4242_1, then kpl52_e2e_4242_2.
  name_ = "kpl52_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  Db admin(Backend::kPostgres, server_);
  // template0 allows an encoding other than that of the server's default template.
  admin.exec("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
  // Appending works only for a connection string in keyword=value form, not for a URI.
  where_ = server_ + " dbname=" + name_;
}

TestDatabase::~TestDatabase() {
  // An empty name means that no PostgreSQL database was made: SQLite, or no server found.
  if (name_.empty()) return;
  Db admin(Backend::kPostgres, server_);
  // FORCE ends sessions still connected, which would otherwise make the drop fail. The connection
  // uses server_, not where_, because a database cannot be dropped from within itself.
  admin.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

std::vector<std::string> TestDatabase::args() const {
  if (backend_ == Backend::kSqlite) return {"--db", where_};
  return {"--pg", where_};
}

std::vector<std::string> TestDatabase::command(const std::vector<std::string>& line,
                                               std::size_t words) const {
  // With words = 2, {"param", "set", "X", "0"} becomes param set --db FILE X 0. The min keeps the
  // split inside a line shorter than words.
  const auto split = line.begin() + static_cast<std::ptrdiff_t>(std::min(words, line.size()));
  std::vector<std::string> all(line.begin(), split);
  const std::vector<std::string> where = args();
  all.insert(all.end(), where.begin(), where.end());
  all.insert(all.end(), split, line.end());
  return all;
}

std::string TestDatabase::user() const {
  // SQLite has no users of its own, so the operating-system login stands in for the PostgreSQL
  // session user.
  if (backend_ == Backend::kSqlite) return login();
  Db db(backend_, where_);
  return db.value("SELECT session_user");
}

nlohmann::json read_json(const std::string& path) {
  const std::string text = read_file(path);
  if (text.empty()) {
    ADD_FAILURE() << "no JSON in " << path;
    return {};
  }
  // Text that is not valid JSON throws here, unlike a missing file, which only records a failure.
  return nlohmann::json::parse(text);
}

std::string login() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

namespace {

std::string unescape(std::string s) {
  // "&amp;" must come last: "&amp;lt;" then ends as the literal "&lt;" instead of being decoded
  // twice into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += 1)
      s.replace(at, std::strlen(from), to);
  }
  return s;
}

}  // namespace

nlohmann::json read_eml(const std::string& file, const std::string& cwd) {
  const Result r =
      run_program({"/usr/bin/python3",
                   std::string(KPL52_SOURCE_DIR) + "/tests/platform/mail/read_eml.py", file},
                  cwd);
  if (r.exit_code != 0) {
    ADD_FAILURE() << "read_eml.py failed on " << file << ": " << r.err;
    return {};
  }
  return nlohmann::json::parse(r.out);
}

std::string wmf_texts(const std::string& wmf, const std::string& cwd) {
  const std::string svg = wmf + ".svg";
  const Result r = run_program({"wmf2svg", "-o", svg, wmf}, cwd);
  if (r.exit_code != 0) {
    ADD_FAILURE() << "wmf2svg cannot read " << wmf << ": " << r.err;
    return {};
  }
  const std::string doc = read_file(svg);
  std::string texts;
  for (std::size_t at = 0; (at = doc.find("<text", at)) != std::string::npos;) {
    const std::size_t open_end = doc.find('>', at);
    const std::size_t close = doc.find("</text>", open_end);
    // A find that starts from npos also gives npos, so one check covers an unclosed tag and a
    // missing end tag.
    if (open_end == std::string::npos || close == std::string::npos) break;
    // Takes what lies between the tags: <text x="5">A &amp; B</text> adds "A & B" and a line
    // break.
    texts += unescape(doc.substr(open_end + 1, close - open_end - 1)) + "\n";
    at = close;
  }
  return encoding::utf8_from_cp1252(texts);
}

}  // namespace kpl52::e2e
