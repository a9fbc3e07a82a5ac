// The SQLite driver: one database file in write-ahead-log mode, one writer at a time.
#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/messages.h"
#include "platform/db/statement_cache.h"

namespace kpl52::db {

namespace {

constexpr std::size_t kCachedStatements = 64;

DbError::Kind kind_of(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbError::Kind::kBusy;
    case SQLITE_CONSTRAINT:
      return DbError::Kind::kConstraint;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return DbError::Kind::kConnection;
    default:
      return DbError::Kind::kFailed;
  }
}

// The results after which the database takes no more writes: a full disk, a failing disk, a
// file that became read-only or was damaged.
bool stops_writes(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

// SQLite's failures a clerk meets, in the clerk's words; SQLite's own (English) for the others.
std::string in_own_words(int rc, const std::string& text) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return _("the disk of the database is full");
    case SQLITE_IOERR:
      return _("the database file could not be read or written");
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return _("the database file takes no writes");
    case SQLITE_CORRUPT:
      return _("the database file is damaged");
    case SQLITE_NOTADB:
      return _("the file is not a database");
    case SQLITE_CANTOPEN:
      return _("the database file cannot be opened");
    default:
      return text;
  }
}

[[noreturn]] void fail(sqlite3* db, int rc) {
  throw DbError(kind_of(rc),
                in_own_words(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

bool blank_sql(std::string_view s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') return false;
  return true;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Waiting for another writer until a deadline, looking again every millisecond. SQLite's own
// busy handler backs off to sleeps of 100 ms: behind a few runs that each hold the database for a
// millisecond at a time, it can miss every free moment for a whole second and give up.
struct WriterWait {
  std::chrono::steady_clock::time_point deadline;
};

int wait_for_writer(void* arg, int) {
  const auto* w = static_cast<const WriterWait*>(arg);
  if (std::chrono::steady_clock::now() >= w->deadline) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// Prepared statements of one connection that are not in use. It outlives the connection's
// statements only as long as someone holds it; rows still open when the connection closes
// finalize their own statement.
//
// A statement keeps beside it where each of its parameters $1, $2, ... sits (0 where the text
// has none): SQLite finds a parameter's index by comparing its name with every name in turn, and
// the posting's inserts bind dozens of them for every order.
struct Prepared {
  sqlite3_stmt* st = nullptr;
  std::vector<int> slots;  // slots[n - 1]: the index of $n
};

struct StatementPool {
  explicit StatementPool(sqlite3* d)
      : db(d), cache(kCachedStatements, [](const Prepared& p) { sqlite3_finalize(p.st); }) {}
  sqlite3* db;
  StatementCache<Prepared> cache;
};

// A statement taken from the pool; goes back to it, reset, when released.
class Lease {
 public:
  Lease(const std::shared_ptr<StatementPool>& pool, std::string sql, Prepared prepared)
      : pool_(pool), sql_(std::move(sql)), prepared_(std::move(prepared)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (prepared_.st == nullptr) return;
    if (auto pool = pool_.lock()) {
      sqlite3_reset(prepared_.st);
      sqlite3_clear_bindings(prepared_.st);
      pool->cache.put(std::move(sql_), std::move(prepared_));
    } else {
      sqlite3_finalize(prepared_.st);
    }
  }
  sqlite3_stmt* get() const { return prepared_.st; }
  const std::vector<int>& slots() const { return prepared_.slots; }
  sqlite3* db() const { return sqlite3_db_handle(prepared_.st); }

 private:
  std::weak_ptr<StatementPool> pool_;
  std::string sql_;
  Prepared prepared_;
};

class SqliteRows final : public Rows {
 public:
  SqliteRows(std::unique_ptr<Lease> lease, bool has_row)
      : lease_(std::move(lease)), st_(lease_->get()), pending_(has_row), done_(!has_row) {}

  bool next() override {
    if (done_) return false;
    if (pending_) {
      pending_ = false;
      return true;
    }
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc == SQLITE_DONE) return false;
    fail(lease_->db(), rc);
  }
  int columns() const override { return sqlite3_column_count(st_); }
  std::string_view column_name(int i) const override {
    const char* n = sqlite3_column_name(st_, i);
    return n != nullptr ? std::string_view(n) : std::string_view();
  }
  int column_index(std::string_view name) const override {
    const int n = columns();
    for (int i = 0; i < n; ++i)
      if (same_name(column_name(i), name)) return i;
    return -1;
  }
  bool is_null(int i) const override { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  std::string text(int i) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    if (p == nullptr) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, i)));
  }
  double real(int i) const override { return sqlite3_column_double(st_, i); }
  std::int64_t integer(int i) const override { return sqlite3_column_int64(st_, i); }

 private:
  std::unique_ptr<Lease> lease_;
  sqlite3_stmt* st_;
  bool pending_;
  bool done_;
};

// The rows of a statement of a batch, read whole as the database's own values (so that text,
// numbers and NULL read back exactly as from the statement), before the next statement runs.
class HeldValueRows final : public Rows {
 public:
  explicit HeldValueRows(sqlite3_stmt* st, int first_step) : columns_(sqlite3_column_count(st)) {
    if (columns_ > 0) {
      names_.reserve(static_cast<std::size_t>(columns_));
      for (int i = 0; i < columns_; ++i) {
        const char* n = sqlite3_column_name(st, i);
        names_.emplace_back(n != nullptr ? n : "");
      }
    }
    int rc = first_step;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
      for (int i = 0; i < columns_; ++i) {
        sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(st, i));
        if (v == nullptr) {
          release();
          throw DbError(DbError::Kind::kFailed, _("out of memory"));
        }
        cells_.push_back(v);
      }
    }
    end_ = rc;
  }
  // The result code of the statement's last step: SQLITE_DONE when it ran to its end.
  int end() const { return end_; }
  ~HeldValueRows() override { release(); }
  HeldValueRows(const HeldValueRows&) = delete;
  HeldValueRows& operator=(const HeldValueRows&) = delete;

  bool next() override {
    const std::size_t rows = columns_ > 0 ? cells_.size() / static_cast<std::size_t>(columns_) : 0;
    if (static_cast<std::size_t>(row_ + 1) >= rows) return false;
    ++row_;
    return true;
  }
  int columns() const override { return columns_; }
  std::string_view column_name(int i) const override { return names_[static_cast<std::size_t>(i)]; }
  int column_index(std::string_view name) const override {
    for (int i = 0; i < columns_; ++i)
      if (same_name(names_[static_cast<std::size_t>(i)], name)) return i;
    return -1;
  }
  bool is_null(int i) const override { return sqlite3_value_type(cell(i)) == SQLITE_NULL; }
  std::string text(int i) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(cell(i)));
    if (p == nullptr) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(cell(i))));
  }
  double real(int i) const override { return sqlite3_value_double(cell(i)); }
  std::int64_t integer(int i) const override { return sqlite3_value_int64(cell(i)); }

 private:
  sqlite3_value* cell(int i) const {
    return cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(i)];
  }
  void release() {
    for (sqlite3_value* v : cells_) sqlite3_value_free(v);
    cells_.clear();
  }

  int columns_;
  std::vector<std::string> names_;
  std::vector<sqlite3_value*> cells_;
  long row_ = -1;
  int end_ = SQLITE_DONE;
};

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(sqlite3* db, const SqliteOptions& options)
      : db_(db), options_(options), pool_(std::make_shared<StatementPool>(db)) {}
  ~SqliteConnection() override {
    pool_.reset();
    sqlite3_close_v2(db_);
  }

  Dialect dialect() const override { return Dialect::kSqlite; }
  std::string stopped_writing() const override { return halted_; }
  std::string file() const override {
    const char* name = sqlite3_db_filename(db_, "main");
    return name ? name : "";
  }

  void exec_script(std::string_view sql) override {
    reject_zero(sql);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      std::string text = in_own_words(rc, msg != nullptr ? msg : sqlite3_errstr(rc));
      sqlite3_free(msg);
      note(rc, text);
      throw DbError(kind_of(rc), text);
    }
  }

  std::int64_t execute(std::string_view sql, std::span<const Value> params) override {
    auto lease = prepare(sql);
    bind(*lease, params);
    for (;;) {
      const int rc = sqlite3_step(lease->get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) raise(rc);
    }
    return sqlite3_changes64(db_);
  }

  std::unique_ptr<Rows> query(std::string_view sql, std::span<const Value> params) override {
    auto lease = prepare(sql);
    bind(*lease, params);
    // The first step runs the statement, so that a failure is reported here and not at the
    // first row.
    const int rc = sqlite3_step(lease->get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) raise(rc);
    return std::make_unique<SqliteRows>(std::move(lease), rc == SQLITE_ROW);
  }

  // Each statement runs to its end in turn, its rows held before the next one runs; nothing is
  // copied for a statement that returns no rows.
  std::vector<Outcome> run_batch(std::span<const Statement> statements) override {
    std::vector<Outcome> out(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
      try {
        auto lease = prepare(statements[i].sql);
        bind(*lease, statements[i].params);
        const int rc = sqlite3_step(lease->get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) raise(rc);
        auto rows = std::make_unique<HeldValueRows>(lease->get(), rc);
        if (rows->end() != SQLITE_DONE) raise(rows->end());
        out[i].changed = sqlite3_changes64(db_);
        out[i].rows = std::move(rows);
      } catch (const DbError& e) {
        out[i].error = e;
        break;
      }
    }
    return out;
  }

  void begin(std::chrono::milliseconds wait) override {
    if (in_transaction()) throw DbError(DbError::Kind::kFailed, _("a transaction is already open"));
    writer_wait_.deadline = std::chrono::steady_clock::now() + wait;
    sqlite3_busy_handler(db_, wait_for_writer, &writer_wait_);
    const int rc = control("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
      const std::string msg = in_own_words(rc, sqlite3_errmsg(db_));
      restore_timeout();
      if (kind_of(rc) == DbError::Kind::kBusy)
        throw DbError(DbError::Kind::kBusy,
                      say(_("database is locked by another writer (waited %lld ms)"),
                          static_cast<long long>(wait.count())));
      note(rc, msg);
      throw DbError(kind_of(rc), msg);
    }
  }

  void commit() override {
    const int rc = control("COMMIT");
    if (rc != SQLITE_OK) raise(rc);
    restore_timeout();
  }

  void rollback() override {
    if (in_transaction()) control("ROLLBACK");
    restore_timeout();
  }

  bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }

  void sync() override {
    if (options_.durability == SqliteDurability::kEachCommit) return;
    if (in_transaction()) throw DbError(DbError::Kind::kFailed, _("sync inside a transaction"));
    // The commits are in the write-ahead log: writing the log file through to the disk makes
    // them durable. A checkpoint would do it too, but it waits for the other connections.
    sqlite3_file* log = nullptr;
    int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc != SQLITE_OK) raise(rc);
    if (log == nullptr || log->pMethods == nullptr) return;  // nothing written through the log
    rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK) {
      const std::string text =
          say(_("the write-ahead log could not be written to disk: %s"), sqlite3_errstr(rc));
      note(rc, text);
      throw DbError(kind_of(rc), text);
    }
  }

  std::string literal(std::string_view utf8) const override {
    // The value ends at a zero byte, as a zero-terminated field does.
    const std::string value(utf8.substr(0, utf8.find('\0')));
    char* q = sqlite3_mprintf("%Q", value.c_str());
    if (q == nullptr) throw DbError(DbError::Kind::kFailed, _("out of memory"));
    std::string out(q);
    sqlite3_free(q);
    return out;
  }

  std::string session_user() override { return {}; }

 protected:
  std::int64_t changed_by_last() override { return sqlite3_changes64(db_); }

 private:
  // Keeps the first failure after which the database takes no more writes.
  void note(int rc, const std::string& text) {
    if (halted_.empty() && stops_writes(rc))
      halted_ = in_own_words(rc, text.empty() ? sqlite3_errstr(rc) : text);
  }
  [[noreturn]] void raise(int rc) {
    note(rc, sqlite3_errmsg(db_));
    fail(db_, rc);
  }
  static void reject_zero(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos)
      throw DbError(DbError::Kind::kFailed, _("statement text holds a zero byte"));
  }

  // A transaction's BEGIN, COMMIT or ROLLBACK, prepared once and kept with the other
  // statements; the result code of its step.
  int control(const char* sql) {
    std::unique_ptr<Lease> lease;
    try {
      lease = prepare(sql);
    } catch (const DbError&) {
      return sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
    }
    const int rc = sqlite3_step(lease->get());
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  void restore_timeout() {
    sqlite3_busy_timeout(db_, static_cast<int>(options_.busy_timeout.count()));
  }

  std::unique_ptr<Lease> prepare(std::string_view sql) {
    if (auto cached = pool_->cache.take(sql))
      return std::make_unique<Lease>(pool_, std::string(sql), std::move(*cached));
    reject_zero(sql);
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) raise(rc);
    if (st == nullptr) throw DbError(DbError::Kind::kFailed, _("empty statement"));
    Prepared prepared{st, {}};
    const int count = sqlite3_bind_parameter_count(st);
    prepared.slots.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n)
      prepared.slots.push_back(
          sqlite3_bind_parameter_index(st, placeholder(static_cast<std::size_t>(n)).c_str()));
    auto lease = std::make_unique<Lease>(pool_, std::string(sql), std::move(prepared));
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!blank_sql(rest)) {
      sqlite3_stmt* second = nullptr;
      rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &second, nullptr);
      sqlite3_finalize(second);
      if (rc != SQLITE_OK || second != nullptr)
        throw DbError(DbError::Kind::kFailed, _("only one statement may be sent at a time"));
    }
    return lease;
  }

  // Parameter $n takes value n. SQLite numbers named parameters in the order they first
  // appear, so each value is bound at the index of its name, found once when prepared.
  void bind(const Lease& lease, std::span<const Value> params) {
    sqlite3_stmt* st = lease.get();
    const int expected = static_cast<int>(lease.slots().size());
    if (expected != static_cast<int>(params.size()))
      throw DbError(DbError::Kind::kFailed,
                    say(_("statement takes %d parameters, %zu given"), expected, params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int n = lease.slots()[i];
      if (n == 0)
        throw DbError(DbError::Kind::kFailed,
                      say(_("statement has no parameter %s"), placeholder(i + 1).c_str()));
      int rc = SQLITE_OK;
      if (const auto* v = std::get_if<std::int64_t>(&params[i])) {
        rc = sqlite3_bind_int64(st, n, *v);
      } else if (const auto* d = std::get_if<double>(&params[i])) {
        rc = sqlite3_bind_double(st, n, *d);
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        rc = sqlite3_bind_text64(st, n, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(st, n);
      }
      if (rc != SQLITE_OK) raise(rc);
    }
  }

  sqlite3* db_;
  SqliteOptions options_;
  std::string halted_;  // why the database stopped taking writes
  WriterWait writer_wait_;
  std::shared_ptr<StatementPool> pool_;
};

// SQLite counts the memory it holds under a lock taken at every allocation and release; nothing
// here reads the count. Set before the library starts (afterwards it is refused, harmlessly).
void leave_memory_uncounted() {
  static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)once;
}

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path, const SqliteOptions& options) {
  leave_memory_uncounted();
  const bool memory = path == ":memory:";
  std::error_code ec;
  if (!options.create && !memory && !std::filesystem::exists(path, ec))
    throw DbError(DbError::Kind::kConnection, say(_("database file not found: %s"), path.c_str()));
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg =
        in_own_words(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw DbError(DbError::Kind::kConnection, path + ": " + msg);
  }
  auto conn = std::make_unique<SqliteConnection>(db, options);
  sqlite3_busy_timeout(db, static_cast<int>(options.busy_timeout.count()));
  try {
    // Reading the journal mode is the first access to the file: a file that is no database
    // fails here.
    conn->exec_script("PRAGMA journal_mode=WAL");
    conn->exec_script(options.durability == SqliteDurability::kEachCommit
                          ? "PRAGMA synchronous=FULL"
                          : "PRAGMA synchronous=NORMAL");
  } catch (const DbError& e) {
    throw DbError(DbError::Kind::kConnection, path + ": " + e.what());
  }
  return conn;
}

std::unique_ptr<Connection> open_sqlite(const std::string& path, bool create) {
  SqliteOptions options;
  options.create = create;
  return open_sqlite(path, options);
}

}  // namespace kpl52::db
