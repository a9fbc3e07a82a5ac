// The host's data library over an SQL connection, one per thread.
//
// Written once for every table through the tables' descriptions (host/records.h):
//   - fetch/get: SELECT * FROM T WHERE <key fields> = ? ..., the key values taken from the
//     buffer; the row fills the buffer by column name; a miss leaves the buffer as it was;
//   - sql/next: the statement as text; each row fills the table's buffer by column name;
//   - add: INSERT of the whole buffer;
//   - begin/commit/rollback: the connection's transaction, waiting at most the given time.
// Buffers hold Windows-1252, the database UTF-8 (record_codec.h). Failures never throw: they
// come back as results, with the database's message in error_text().
//
// The error log RRU lives outside the transactions: its rows are written by an ErrorLogWriter,
// in the order they were added, right after the open transaction ends (error_log.h).
//
// On a database server the reads the run says it will make (begin_reads(), read_ahead()) go out
// in the same batch as what it waits for anyway, and are kept, as records, by a ReadAhead
// (read_ahead.h), which answers them under its one rule of validity (docs/postgresql.md).
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/data.h"
#include "platform/db/commit_with_writes.h"
#include "platform/db/connection.h"
#include "platform/db/error_log.h"
#include "platform/db/read_ahead.h"

namespace kpl52::db {

// The text get() returns when no row has the key.
inline constexpr std::string_view kRecordNotFound = "Registro no encontrado";

// What the library reports of the calls made to it, for a record of the run. Every method has
// an empty default.
class DataEvents {
 public:
  virtual ~DataEvents() = default;
  // An error-log row was added (Windows-1252, trailing blanks removed); it is written in order.
  virtual void logged(std::string_view /*message*/) {}
  virtual void opened(TableId /*table*/) {}
  virtual void used(TableId /*table*/) {}
  virtual void closed(TableId /*table*/) {}
  // A transaction was asked for (one per order of the run); `ok` when it was begun.
  virtual void begun(bool /*ok*/) {}
};

class SqlDataLibrary final : public DataLibrary {
 public:
  // The connection must outlive the library.
  explicit SqlDataLibrary(Connection& connection);
  // Writes the error-log rows still waiting; what the database refuses even then goes to
  // standard error, so that no row is lost without a trace.
  ~SqlDataLibrary() override;

  // For the host's services, which work inside the same transaction.
  Connection& connection() { return c_; }

  // Who the error-log rows are written for: the signed-in user and the process
  // (Windows-1252, like the run's texts; cut to RRU's USUARIO and PROCESO).
  void set_origin(std::string_view user, std::string_view process);
  // Tells `events` (or nobody, for nullptr) of every later call; not owned.
  void observe(DataEvents* events) { events_ = events; }
  // Writes the error-log rows that are waiting; false when some still wait.
  bool flush_log();
  std::size_t waiting_log_rows() const { return log_.waiting().size(); }
  // The messages (Windows-1252, trailing blanks removed) of the error-log rows added through
  // this library while nobody observed it (observe()), in order.
  const std::vector<std::string>& logged_messages() const { return logged_; }

  bool is_open(TableId table) const { return open_.test(static_cast<std::size_t>(table)); }

  void open(TableId table, Byte mode) override;
  void close(TableId table, Byte mode) override;
  void use(TableId table, Byte mode) override;

  bool fetch(const Key& key) override;
  std::string get(const Key& key) override;

  int sql(TableId table, std::string_view statement) override;
  bool next(TableId table) override;
  void read_ahead(TableId table, std::span<const Key* const> keys) override;
  std::string error_text() override { return error_; }

  void add(TableId table) override;

  // For a host service that sends a batch of its own inside the transaction, on a server: the
  // keyed read by `key`, its key fields as `record` (a record of the key's table) holds them, to
  // go last in that batch; then, once the batch has run, its outcome with the statement's values.
  // That answers the read if the run makes it before anything else goes to the server.
  Statement keyed_read(const Key& key, const void* record);
  void read_answered(const Key& key, std::vector<Value> key_values, Outcome outcome);

  void begin_reads(const Key& first, std::span<const Key* const> then, TableId table,
                   std::string_view statement, std::span<const Key* const> row_reads) override;
  bool begin(std::span<const TableId> tables, int wait_seconds) override;
  void may_commit_with_posting() override;
  // For the posting service: the transaction's commit, to send with its last writes, after
  // may_commit_with_posting() on a server and until the transaction ends; null otherwise.
  CommitWithWrites* commit_with_writes() {
    return commit_with_writes_ ? &*commit_with_writes_ : nullptr;
  }
  bool commit() override;
  void rollback() override;

 private:
  enum class Lookup { kFound, kMissing, kFailed };
  struct KeyPlan {
    TableId table;
    std::string sql;
    std::vector<const FieldDesc*> fields;
  };
  struct Pass {
    std::unique_ptr<Rows> rows;
    std::vector<int> columns;  // column of each field of the table, -1 when absent
    // Or the rows already read whole, as the buffer holds them (read_ahead()), and the next one.
    std::vector<std::vector<unsigned char>> rows_read;
    std::size_t next_row_read = 0;
  };

  // The reads the next transaction starts with (begin_reads()), made ahead with its begin.
  struct ReadsWithBegin {
    const KeyPlan* first = nullptr;
    std::vector<Value> key;
    // Each plan read by the fields of the record before, and its statement; then those read by
    // the fields of the statement's rows.
    std::vector<std::pair<const KeyPlan*, std::string>> then, row_reads;
    TableId table = TableId::CIG;
    std::string text;  // the pass-through statement, UTF-8; empty for none
    Statement bound;   // as it is sent
  };

  // A keyed read of a reference table, remembered within one transaction (see lookup()): not a
  // read made ahead, but one made already, on either database.
  struct Remembered {
    TableId table;
    std::vector<Value> key;
    bool found = false;
    std::vector<unsigned char> record;  // the buffer as the read left it
  };

  Lookup lookup(const Key& key);
  void begin_reading(ReadsWithBegin& reads);
  ReadAhead::Answer answer_of(const KeyPlan& plan, Outcome& outcome);
  void keep_rows_by_key(Rows& rows, const KeyPlan& plan);
  void end_pass(Pass& p);
  bool remembers(TableId table) const;
  const KeyPlan& plan_of(const Key& key);
  const KeyPlan& plan_by_text(const Key& key);
  void fill(TableId table, const Rows& rows, const std::vector<int>& columns);
  void add_log_row(RruRecord row);
  void prepare_table(TableId table);
  void end_passes();
  void failed(const std::exception& e);

  Connection& c_;
  DataEvents* events_ = nullptr;
  ErrorLogWriter log_;
  std::chrono::milliseconds wait_{5000};
  std::string error_;
  std::string user_;
  std::string process_;
  std::vector<std::string> logged_;
  std::bitset<kTableCount> open_;
  std::array<Pass, kTableCount> passes_;
  std::unordered_map<std::string, KeyPlan> plans_;
  // The plan of each key object seen (at most kKnownKeys of them).
  struct KnownKey {
    const Key* key;
    TableId table;
    const std::string_view* fields;
    std::size_t count;
    const KeyPlan* plan;
  };
  static constexpr std::size_t kKnownKeys = 64;
  std::vector<KnownKey> known_keys_;
  std::vector<Remembered> remembered_;
  // The reads made ahead, on a server only.
  std::unique_ptr<ReadAhead> ahead_;
  std::optional<ReadsWithBegin> reads_with_begin_;
  // The commit the posting may send with its writes (may_commit_with_posting()).
  std::optional<CommitWithWrites> commit_with_writes_;
};

}  // namespace kpl52::db
