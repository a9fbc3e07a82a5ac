// A connection to the SQL database behind the host's data library. SQLite and PostgreSQL each
// implement it; the data library and the host's services are written once over it.
//
// Text in and out of a connection is UTF-8. Statements number their parameters $1, $2, ..., as
// both databases read them; parameter n is the statement's value n. Failures throw DbError.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kpl52::db {

class DbError : public std::runtime_error {
 public:
  // Connection: the database is not there (a missing SQLite file, a PostgreSQL database the
  // server does not have). Unreachable: the server cannot be reached or the connection was
  // lost. Permission: the signed-in user lacks a privilege on a table, or the server refused
  // the user's sign-in (PostgreSQL).
  enum class Kind { kFailed, kBusy, kConstraint, kConnection, kPermission, kUnreachable };
  DbError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A parameter or column value. Null reads as blank text, zero or empty date.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The rows of one statement, read one after the other.
class Rows {
 public:
  virtual ~Rows() = default;
  virtual bool next() = 0;  // false at the end
  virtual int columns() const = 0;
  virtual std::string_view column_name(int i) const = 0;
  // -1 when the statement has no such column (compared ignoring case).
  virtual int column_index(std::string_view name) const = 0;
  virtual bool is_null(int i) const = 0;
  virtual std::string text(int i) const = 0;
  virtual double real(int i) const = 0;
  virtual std::int64_t integer(int i) const = 0;
};

enum class Dialect { kSqlite, kPostgres };

// When committed work reaches the disk.
enum class Durability {
  // Every commit is on the disk when it returns; sync() has nothing to do.
  kEachCommit,
  // Commits reach the disk in their own time, every one made so far when sync() returns: one
  // wait for the disk instead of one per commit, for a caller that syncs before anything leaves
  // it that relies on them.
  kOnSync,
};

// One statement of a batch: its text and its values.
struct Statement {
  std::string sql;
  std::vector<Value> params = {};
};

// What one statement of a batch did. A statement that ran has its rows (none for a statement
// that returns none) and, when it writes, the number of rows it changed; one that failed has its
// error; one after a failure was not run, and has neither.
struct Outcome {
  std::unique_ptr<Rows> rows;
  std::int64_t changed = 0;
  std::optional<DbError> error;
  bool ran() const { return rows != nullptr; }
};

// The placeholder of parameter `n` (from 1): "$n".
inline std::string placeholder(std::size_t n) {
  std::string text(1, '$');
  text += std::to_string(n);
  return text;
}

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;

  // Runs one or more statements without parameters or results (schema, settings).
  virtual void exec_script(std::string_view sql) = 0;
  // Runs one statement with parameters; the number of rows it changed.
  virtual std::int64_t execute(std::string_view sql, std::span<const Value> params = {}) = 0;
  // Runs one statement with parameters and returns its rows.
  virtual std::unique_ptr<Rows> query(std::string_view sql, std::span<const Value> params = {}) = 0;

  // Runs the statements one after the other, as execute() and query() would, and returns what
  // each did. A server receives them all at once and answers them all at once: one wait for it
  // instead of one per statement. After a statement that fails, the rest are not run. Throws
  // DbError only when the database could not be reached at all.
  virtual std::vector<Outcome> run_batch(std::span<const Statement> statements);

  // A transaction that waits at most `wait` for other writers; DbError Busy when it could not
  // be begun (or a lock inside it could not be had) within that time.
  virtual void begin(std::chrono::milliseconds wait) = 0;
  // Begins the transaction as begin() does, throwing what it throws, and runs `reads` in it
  // right after, as run_batch() would: a server receives the begin and the reads at once.
  virtual std::vector<Outcome> begin_with(std::chrono::milliseconds wait,
                                          std::span<const Statement> reads);
  virtual void commit() = 0;
  virtual void rollback() = 0;  // never throws
  virtual bool in_transaction() const = 0;
  // Makes the work committed so far through this connection durable on disk before returning,
  // without waiting for other connections. Outside a transaction.
  virtual void sync() = 0;

  // The value as a quoted, escaped literal of this database.
  virtual std::string literal(std::string_view utf8) const = 0;
  // The signed-in user as the database knows it (empty where it knows none).
  virtual std::string session_user() = 0;
  // The file of an embedded database (empty for a server).
  virtual std::string file() const { return {}; }
  // How many times this connection has waited for a server's answer (0 for an embedded
  // database): what was read between two equal counts was read with nothing else in between.
  virtual std::uint64_t round_trips() const { return 0; }
  // True once the connection to a database server is lost (an embedded database never is).
  virtual bool lost() const { return false; }
  // Once the database has stopped taking writes (a full disk, a file that became read-only, a
  // server that went away or refuses all writes): why, as the database said it. Empty before.
  // It stays said after a reconnect().
  virtual std::string stopped_writing() const { return {}; }
  // After the connection to a server was lost: connects again with the settings it was opened
  // with, trying for at most `wait` (a server that restarts refuses sessions until it has
  // recovered); true once connected. A session of this connection that the server may still be
  // running (a cut the server has not seen yet) is ended first, so that nothing it was doing,
  // a commit least of all, is still in doubt. What was not committed before the loss is gone.
  // An embedded database is never lost: true.
  virtual bool reconnect(std::chrono::milliseconds wait) {
    (void)wait;
    return !lost();
  }

 protected:
  // The rows the last statement that wrote changed (for run_batch's own way).
  virtual std::int64_t changed_by_last() { return 0; }
};

// Opens an existing SQLite file; DbError Connection when it does not exist or is no database.
std::unique_ptr<Connection> open_sqlite(const std::string& path, bool create = false);
// Connects to PostgreSQL with a libpq connection string. Each commit is durable when it returns
// (synchronous_commit on for the session, whatever the server's default), or, with OnSync, when
// sync() returns (synchronous_commit off).
std::unique_ptr<Connection> open_postgres(const std::string& conninfo,
                                          Durability durability = Durability::kEachCommit);

struct PostgresOptions {
  Durability durability = Durability::kEachCommit;
  // For a session that reads and writes by key alone, each statement prepared once and run for
  // as long as the session lasts (the order loop). The server keeps the plan it chose from the
  // tables' sizes at the first runs of a statement; one made while a table the session grows was
  // empty would read the whole of it for every order to the end. This session's plans take an
  // index wherever one serves, whatever the sizes were.
  bool by_key = false;
};
std::unique_ptr<Connection> open_postgres(const std::string& conninfo,
                                          const PostgresOptions& options);

}  // namespace kpl52::db
