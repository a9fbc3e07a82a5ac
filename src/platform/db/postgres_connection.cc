// The PostgreSQL driver, through libpq. Results come in text form and are read whole; keyed
// reads run as prepared statements, kept per connection.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/messages.h"
#include "platform/db/connection.h"
#include "platform/db/statement_cache.h"

namespace kpl52::db {

namespace {

constexpr std::size_t kCachedStatements = 64;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

DbError::Kind kind_of_state(std::string_view state) {
  // lock_not_available, deadlock_detected, serialization_failure
  if (state == "55P03" || state == "40P01" || state == "40001") return DbError::Kind::kBusy;
  if (state.substr(0, 2) == "23") return DbError::Kind::kConstraint;
  if (state == "42501") return DbError::Kind::kPermission;  // insufficient_privilege
  if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03")
    return DbError::Kind::kUnreachable;
  return DbError::Kind::kFailed;
}

// The server's failures a clerk meets, in the clerk's words (the server speaks its own
// language); its own words for the others.
std::string in_own_words(std::string_view state, const std::string& message) {
  if (state == "25006") return _("the database takes no writes (a read-only transaction)");
  if (state == "53100") return _("the database server's disk is full");
  if (state == "57P01" || state == "57P02") return _("the database server is shutting down");
  if (state == "42501") {
    // "permission denied for table mcp": the server's words, whose table is named again.
    static const std::regex on_table("permission denied for (?:table|relation) (\\S+)");
    std::smatch m;
    if (std::regex_search(message, m, on_table))
      return say(_("the user lacks a privilege on table %s"), m[1].str().c_str());
    return say(_("the user lacks a privilege the statement needs (%s)"), message.c_str());
  }
  return message;
}

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Why the server refused a connection, in the clerk's words for the usual refusals: no password
// where one is asked for, a wrong one, a user or a database the server does not know; anything
// else means the server could not be reached, in libpq's words (in the clerk's language).
DbError connect_failure(PGconn* conn) {
  const std::string message = trimmed(PQerrorMessage(conn));
  const std::string user = PQuser(conn) != nullptr ? PQuser(conn) : "";
  const std::string database = PQdb(conn) != nullptr ? PQdb(conn) : "";
  using Kind = DbError::Kind;
  if (PQconnectionNeedsPassword(conn))
    return DbError(Kind::kPermission,
                   say(_("the server asks for the password of %s and none was given (keep it in "
                         "~/.pgpass)"),
                       user.c_str()));
  if (has(message, "password authentication failed"))
    return DbError(Kind::kPermission,
                   say(_("the server refused the password of %s (see ~/.pgpass)"), user.c_str()));
  if (has(message, "role \"") && has(message, "does not exist"))
    return DbError(Kind::kPermission, say(_("the server knows no user %s"), user.c_str()));
  if (has(message, "is not permitted to log in"))
    return DbError(Kind::kPermission, say(_("the user %s may not sign in"), user.c_str()));
  if (has(message, "no pg_hba.conf entry"))
    return DbError(
        Kind::kPermission,
        say(_("the server does not let %s sign in from this machine (pg_hba.conf)"), user.c_str()));
  if (has(message, "database \"") && has(message, "does not exist"))
    return DbError(
        Kind::kConnection,
        say(_("the server has no database %s (create it, then kpl52 init)"), database.c_str()));
  return DbError(Kind::kUnreachable, say(_("the server cannot be reached: %s"), message.c_str()));
}

class PostgresRows final : public Rows {
 public:
  explicit PostgresRows(Result r) : r_(std::move(r)), rows_(PQntuples(r_.get())) {}

  bool next() override {
    if (row_ + 1 >= rows_) {
      row_ = rows_;
      return false;
    }
    ++row_;
    return true;
  }
  int columns() const override { return PQnfields(r_.get()); }
  std::string_view column_name(int i) const override {
    const char* n = PQfname(r_.get(), i);
    return n != nullptr ? std::string_view(n) : std::string_view();
  }
  int column_index(std::string_view name) const override {
    const int n = columns();
    for (int i = 0; i < n; ++i)
      if (same_name(column_name(i), name)) return i;
    return -1;
  }
  bool is_null(int i) const override { return PQgetisnull(r_.get(), row_, i) != 0; }
  std::string text(int i) const override {
    return std::string(PQgetvalue(r_.get(), row_, i),
                       static_cast<std::size_t>(PQgetlength(r_.get(), row_, i)));
  }
  double real(int i) const override {
    if (is_null(i)) return 0;
    return std::strtod(PQgetvalue(r_.get(), row_, i), nullptr);
  }
  std::int64_t integer(int i) const override {
    if (is_null(i)) return 0;
    const char* v = PQgetvalue(r_.get(), row_, i);
    // A numeric text with a fraction reads as its whole part.
    return static_cast<std::int64_t>(std::strtoll(v, nullptr, 10));
  }

 private:
  Result r_;
  int rows_;
  int row_ = -1;
};

void quiet_notices(void*, const char*) {}

// Connects with a libpq connection string and the run's fixed settings; throws DbError when it
// cannot. `timeout`: the longest wait for the server to answer, 0 for libpq's own.
PGconn* connect(const std::string& conninfo, int timeout) {
  const std::string seconds = std::to_string(timeout);
  const char* keys[] = {"dbname", "fallback_application_name", "client_encoding",
                        timeout > 0 ? "connect_timeout" : nullptr, nullptr};
  const char* values[] = {conninfo.c_str(), "kpl52", "UTF8", seconds.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr) throw DbError(DbError::Kind::kConnection, _("out of memory"));
  if (PQstatus(conn) != CONNECTION_OK) {
    const DbError failure = connect_failure(conn);
    PQfinish(conn);
    throw failure;
  }
  PQsetNoticeProcessor(conn, quiet_notices, nullptr);
  if (PQsetClientEncoding(conn, "UTF8") != 0) {
    const std::string msg = trimmed(PQerrorMessage(conn));
    PQfinish(conn);
    throw DbError(DbError::Kind::kUnreachable, msg);
  }
  return conn;
}

// Dates as ISO text; string literals without backslash escapes; no chatter; commits as durable
// as asked; for keyed work, no plan that reads a whole table an index could serve.
std::string session_settings(const PostgresOptions& options) {
  return "SET DateStyle TO ISO, YMD; SET standard_conforming_strings TO on; "
         "SET client_min_messages TO warning; " +
         std::string(options.durability == Durability::kEachCommit
                         ? "SET synchronous_commit TO on"
                         : "SET synchronous_commit TO off") +
         (options.by_key ? "; SET enable_seqscan TO off" : "");
}

class PostgresConnection final : public Connection {
 public:
  PostgresConnection(PGconn* conn, std::string conninfo, const PostgresOptions& options)
      : conn_(conn),
        conninfo_(std::move(conninfo)),
        options_(options),
        durability_(options.durability),
        backend_(PQbackendPID(conn)),
        prepared_(kCachedStatements, [this](const std::string& name) { deallocate(name); }) {}
  ~PostgresConnection() override {
    closing_ = true;
    prepared_.clear();
    PQfinish(conn_);
  }

  Dialect dialect() const override { return Dialect::kPostgres; }

  void exec_script(std::string_view sql) override {
    reject_zero(sql);
    ++round_trips_;
    Result r(PQexec(conn_, std::string(sql).c_str()));
    check(r.get());
  }

  std::int64_t execute(std::string_view sql, std::span<const Value> params) override {
    Result r = run(sql, params);
    const char* n = PQcmdTuples(r.get());
    return (n != nullptr && *n != '\0') ? std::strtoll(n, nullptr, 10) : 0;
  }

  std::unique_ptr<Rows> query(std::string_view sql, std::span<const Value> params) override {
    return std::make_unique<PostgresRows>(run(sql, params));
  }

  void begin(std::chrono::milliseconds wait) override {
    if (in_transaction()) throw DbError(DbError::Kind::kFailed, _("a transaction is already open"));
    // The transaction and its wait limit in one message to the server.
    try {
      exec_script("BEGIN; " + lock_timeout(wait));
    } catch (...) {
      rollback();
      throw;
    }
  }

  // How long the transaction's statements wait for a lock (0 would wait for ever).
  static std::string lock_timeout(std::chrono::milliseconds wait) {
    return "SET LOCAL lock_timeout = " + std::to_string(wait.count() > 0 ? wait.count() : 1);
  }

  // The begin, its wait limit and the reads go out in one pipeline.
  std::vector<Outcome> begin_with(std::chrono::milliseconds wait,
                                  std::span<const Statement> reads) override {
    if (in_transaction()) throw DbError(DbError::Kind::kFailed, _("a transaction is already open"));
    bool alone = reads.size() + 2 > kCachedStatements / 2;
    for (const Statement& st : reads) alone = alone || st.sql.find('\0') != std::string::npos;
    if (alone) return Connection::begin_with(wait, reads);
    std::vector<Statement> all;
    all.reserve(reads.size() + 2);
    all.push_back({"BEGIN"});
    all.push_back({lock_timeout(wait)});
    all.insert(all.end(), reads.begin(), reads.end());
    std::vector<Outcome> out(all.size());
    try {
      pipeline(all, out);
    } catch (...) {
      rollback();
      throw;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (out[i].ran()) continue;
      rollback();
      if (out[i].error) throw *out[i].error;
      throw DbError(DbError::Kind::kFailed, _("the statement was not run"));
    }
    out.erase(out.begin(), out.begin() + 2);
    return out;
  }

  void commit() override {
    if (!in_transaction()) throw DbError(DbError::Kind::kFailed, _("no transaction is open"));
    ++round_trips_;
    Result r(PQexec(conn_, "COMMIT"));
    check(r.get());
    // A transaction in which a statement failed ends in a rollback, whatever COMMIT says.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
      throw DbError(DbError::Kind::kFailed,
                    _("the transaction was rolled back: a statement inside it had failed"));
  }

  void rollback() override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    ++round_trips_;
    Result r(PQexec(conn_, "ROLLBACK"));
  }

  bool in_transaction() const override {
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
  }

  // With each commit durable there is nothing to do. Otherwise one short transaction that must
  // reach the disk (synchronous_commit on, and a catalog change so that it writes to the log)
  // waits for the log to be flushed up to its own end, past every earlier commit.
  void sync() override {
    if (durability_ == Durability::kEachCommit) return;
    if (in_transaction()) throw DbError(DbError::Kind::kFailed, _("sync inside a transaction"));
    exec_script("BEGIN");
    try {
      exec_script(
          "SET LOCAL synchronous_commit TO on; "
          "CREATE TEMPORARY TABLE kpl52_sync () ON COMMIT DROP");
      commit();
    } catch (...) {
      rollback();
      throw;
    }
  }

  std::string literal(std::string_view utf8) const override {
    // The value ends at a zero byte, as a zero-terminated field does; libpq escapes what
    // remains for this connection's settings.
    const std::string_view value = utf8.substr(0, utf8.find('\0'));
    std::string out(value.size() * 2 + 3, '\0');
    int error = 0;
    const std::size_t n =
        PQescapeStringConn(conn_, out.data() + 1, value.data(), value.size(), &error);
    if (error != 0) throw DbError(DbError::Kind::kFailed, trimmed(PQerrorMessage(conn_)));
    out[0] = '\'';
    out.resize(n + 1);
    out += '\'';
    return out;
  }

  std::string session_user() override {
    auto rows = query("SELECT session_user", {});
    return rows->next() ? rows->text(0) : std::string();
  }

  std::uint64_t round_trips() const override { return round_trips_; }
  bool lost() const override { return PQstatus(conn_) == CONNECTION_BAD; }

  bool reconnect(std::chrono::milliseconds wait) override {
    if (!lost()) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(
          deadline - std::chrono::steady_clock::now());
      try {
        if (take_over(connect(conninfo_, std::max<int>(2, static_cast<int>(left.count())))))
          return true;
      } catch (const DbError&) {
        // Not yet: the server is down or still recovering.
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::string stopped_writing() const override {
    if (!halted_.empty()) return halted_;
    return lost() ? std::string(_("the connection to the server was lost")) : std::string();
  }

 private:
  static void reject_zero(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos)
      throw DbError(DbError::Kind::kFailed, _("statement text holds a zero byte"));
  }

  // The failure a result (or a lost connection, for none) stands for; notes when the server
  // takes no more writes.
  DbError error_of(const PGresult* r) {
    if (r == nullptr || PQstatus(conn_) == CONNECTION_BAD) {
      const std::string message = trimmed(PQerrorMessage(conn_));
      if (halted_.empty())
        halted_ =
            message.empty() ? std::string(_("the connection to the server was lost")) : message;
      return DbError(DbError::Kind::kUnreachable, message);
    }
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    const std::string message =
        primary != nullptr ? std::string(primary) : trimmed(PQresultErrorMessage(r));
    const std::string_view code = state != nullptr ? state : "";
    // The server takes no more writes: out of disk or memory (53), a read-only transaction
    // (25006), shutting down (57P0x), a system or internal failure (58, XX).
    if (halted_.empty() &&
        (code.substr(0, 2) == "53" || code == "25006" || code.substr(0, 4) == "57P0" ||
         code.substr(0, 2) == "58" || code.substr(0, 2) == "XX"))
      halted_ = in_own_words(code, message);
    return DbError(kind_of_state(code), in_own_words(code, message));
  }

  [[noreturn]] void fail(const PGresult* r) { throw error_of(r); }

  static bool succeeded(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY;
  }

  void check(const PGresult* r) {
    if (r == nullptr || !succeeded(r)) fail(r);
  }

  // Parameters go as text; the server gives each the type its place in the statement asks.
  struct Texts {
    explicit Texts(std::span<const Value> params) : texts(params.size()), values(params.size()) {
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* v = std::get_if<std::int64_t>(&params[i])) {
          texts[i] = std::to_string(*v);
        } else if (const auto* d = std::get_if<double>(&params[i])) {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%.17g", *d);
          texts[i] = buf;
        } else if (const auto* s = std::get_if<std::string>(&params[i])) {
          texts[i] = s->substr(0, s->find('\0'));
        } else {
          continue;
        }
        values[i] = texts[i].c_str();
      }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> values;
  };

  Result run(std::string_view sql, std::span<const Value> params) {
    if (params.empty()) {
      reject_zero(sql);
      ++round_trips_;
      Result r(
          PQexecParams(conn_, std::string(sql).c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
      check(r.get());
      return r;
    }
    const Texts t(params);
    const std::string name = prepared_name(sql, t.count());
    ++round_trips_;
    Result r(PQexecPrepared(conn_, name.c_str(), t.count(), t.values.data(), nullptr, nullptr, 0));
    check(r.get());
    return r;
  }

  // The statements go out in pipeline mode, each as it would go alone (prepared once when it has
  // values), followed by one sync: the server runs them in turn and answers them all at once,
  // skipping those after one that failed until the sync.
  std::vector<Outcome> run_batch(std::span<const Statement> statements) override {
    // A batch larger than the statement cache could lose its own statements before they run.
    // Outside a transaction the server would run a pipeline's statements as one, where each
    // must stand alone.
    if (statements.size() > kCachedStatements / 2 || !in_transaction())
      return Connection::run_batch(statements);
    std::vector<Outcome> out(statements.size());
    // A text holding a zero byte fails in its turn without going out: those before it go.
    std::size_t count = statements.size();
    std::optional<DbError> refused;
    for (std::size_t i = 0; i < statements.size() && !refused; ++i) {
      try {
        reject_zero(statements[i].sql);
      } catch (const DbError& e) {
        count = i;
        refused = e;
      }
    }
    if (count > 0) pipeline(statements.first(count), out);
    if (refused && (count == 0 || out[count - 1].ran())) out[count].error = *refused;
    return out;
  }

  // A COMMIT that ended its transaction in a rollback instead.
  static bool commit_rolled_back(const Statement& st, const PGresult* r) {
    return st.params.empty() && st.sql == "COMMIT" &&
           std::strcmp(PQcmdStatus(const_cast<PGresult*>(r)), "ROLLBACK") == 0;
  }

  // A statement of a pipeline: its prepared name, and whether it is prepared there first.
  struct Sent {
    std::string name;
    bool prepares = false;
  };

  void pipeline(std::span<const Statement> statements, std::vector<Outcome>& out) {
    // A statement with values is prepared once, as a single statement is; a new one is prepared
    // in the pipeline itself, just before it runs, so that a text the server refuses fails in
    // its turn like any other failure.
    std::vector<Sent> sent(statements.size());
    std::vector<std::pair<std::string, std::string>> prepared;  // text, name: kept once ready
    for (std::size_t i = 0; i < statements.size(); ++i) {
      const Statement& st = statements[i];
      if (st.params.empty()) continue;
      if (const std::string* name = prepared_.find(st.sql)) {
        sent[i].name = *name;
        continue;
      }
      auto same = std::find_if(prepared.begin(), prepared.end(),
                               [&](const auto& p) { return p.first == st.sql; });
      if (same != prepared.end()) {
        sent[i].name = same->second;
        continue;
      }
      sent[i].name = "kpl52_" + std::to_string(++statements_);
      sent[i].prepares = true;
      prepared.emplace_back(st.sql, sent[i].name);
    }

    if (PQenterPipelineMode(conn_) != 1) fail(nullptr);
    ++round_trips_;
    bool ok = true;
    for (std::size_t i = 0; i < statements.size() && ok; ++i) {
      const Statement& st = statements[i];
      if (st.params.empty()) {
        ok =
            PQsendQueryParams(conn_, st.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        continue;
      }
      const Texts t(st.params);
      if (sent[i].prepares)
        ok = PQsendPrepare(conn_, sent[i].name.c_str(), st.sql.c_str(), t.count(), nullptr) == 1;
      ok = ok && PQsendQueryPrepared(conn_, sent[i].name.c_str(), t.count(), t.values.data(),
                                     nullptr, nullptr, 0) == 1;
    }
    if (!ok || PQpipelineSync(conn_) != 1) {
      const DbError e = error_of(nullptr);
      PQexitPipelineMode(conn_);
      throw e;
    }
    // Each step's results end with none; after a failure, every step is aborted until the sync.
    auto take = [this]() {
      Result r(PQgetResult(conn_));
      if (r != nullptr)
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
      return r;
    };
    std::vector<std::string> ready;  // names the server has prepared
    for (std::size_t i = 0; i < statements.size(); ++i) {
      if (sent[i].prepares) {
        Result p = take();
        if (p == nullptr) break;  // the connection is gone; said below
        if (succeeded(p.get())) {
          ready.push_back(sent[i].name);
        } else if (PQresultStatus(p.get()) != PGRES_PIPELINE_ABORTED) {
          out[i].error = error_of(p.get());
        }
      }
      Result r = take();
      if (r == nullptr) break;
      if (succeeded(r.get()) && commit_rolled_back(statements[i], r.get())) {
        out[i].error =
            DbError(DbError::Kind::kFailed,
                    _("the transaction was rolled back: a statement inside it had failed"));
      } else if (succeeded(r.get())) {
        const char* n = PQcmdTuples(r.get());
        out[i].changed = (n != nullptr && *n != '\0') ? std::strtoll(n, nullptr, 10) : 0;
        out[i].rows = std::make_unique<PostgresRows>(std::move(r));
      } else if (PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED && !out[i].error) {
        out[i].error = error_of(r.get());
      }
    }
    Result sync(PQgetResult(conn_));
    const bool synced = sync != nullptr && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
    sync.reset();
    if (!synced || PQexitPipelineMode(conn_) != 1) {
      const DbError e = error_of(nullptr);
      PQexitPipelineMode(conn_);
      throw e;
    }
    for (const auto& [sql, name] : prepared)
      if (std::find(ready.begin(), ready.end(), name) != ready.end()) prepared_.put(sql, name);
  }

  std::string prepared_name(std::string_view sql, int n) {
    if (const std::string* name = prepared_.find(sql)) return *name;
    reject_zero(sql);
    std::string name = "kpl52_" + std::to_string(++statements_);
    ++round_trips_;
    Result r(PQprepare(conn_, name.c_str(), std::string(sql).c_str(), n, nullptr));
    check(r.get());
    prepared_.put(std::string(sql), name);
    return name;
  }

  void deallocate(const std::string& name) {
    if (closing_) return;
    // Inside a failed transaction this fails too; the statement then stays on the server
    // until the connection closes, under a name that is never used again.
    ++round_trips_;
    Result r(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
  }

  // The new session in place of the lost one, set up as the first was; the lost one's server
  // process ended (waited for a few seconds) when the server still runs it. False when the new
  // session could not be set up.
  bool take_over(PGconn* fresh) {
    closing_ = true;
    prepared_.clear();  // the statements went with the lost session
    closing_ = false;
    PQfinish(conn_);
    conn_ = fresh;
    try {
      exec_script(session_settings(options_));
      const Value lost_backend[] = {std::int64_t{backend_}};
      query(
          "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE pid = $1 AND "
          "usename = session_user",
          lost_backend);
    } catch (const DbError&) {
      if (lost()) return false;
    }
    backend_ = PQbackendPID(conn_);
    return true;
  }

  PGconn* conn_;
  std::string conninfo_;
  PostgresOptions options_;
  std::string halted_;  // why the server stopped taking writes
  Durability durability_;
  int backend_;  // the server process of the session
  bool closing_ = false;
  std::uint64_t statements_ = 0;
  std::uint64_t round_trips_ = 0;
  StatementCache<std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> open_postgres(const std::string& conninfo, Durability durability) {
  PostgresOptions options;
  options.durability = durability;
  return open_postgres(conninfo, options);
}

std::unique_ptr<Connection> open_postgres(const std::string& conninfo,
                                          const PostgresOptions& options) {
  PGconn* conn = connect(conninfo, 0);
  auto c = std::make_unique<PostgresConnection>(conn, conninfo, options);
  try {
    c->exec_script(session_settings(options));
  } catch (const DbError& e) {
    throw DbError(DbError::Kind::kUnreachable, e.what());
  }
  return c;
}

}  // namespace kpl52::db
