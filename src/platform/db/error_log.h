// The error log RRU as the host writes and reads it.
//
// A row found while a transaction is open is not written inside it: the transaction may be
// rolled back, and the row must stay. The writer keeps such rows, in the order they were
// found, and writes them right after the transaction ends, all in one short transaction of
// their own. With no transaction open a row is written at once. A row the database refuses
// (another writer holding it too long) stays waiting and goes with the next write; none is
// dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

class ErrorLogWriter {
 public:
  explicit ErrorLogWriter(Connection& connection) : c_(connection) {}

  // Takes the row (MENSAJE, FECHA, USUARIO, PROCESO; the ID is the database's) and writes it,
  // with every row waiting before it, unless a transaction is open.
  void add(const RruRecord& row, std::chrono::milliseconds wait);
  // Writes the waiting rows. False when some are still waiting: a transaction is open or the
  // database refused them (last_error() tells why).
  bool flush(std::chrono::milliseconds wait);

  const std::deque<RruRecord>& waiting() const { return waiting_; }
  const std::string& last_error() const { return last_error_; }

 private:
  Connection& c_;
  std::deque<RruRecord> waiting_;
  std::string last_error_;
};

// Writes the row in the caller's open transaction, for a change whose record it is (the void
// of a cheque): the row stands exactly when the change does. Throws DbError.
void write_error_log_row(Connection& connection, const RruRecord& row);

// A row of the error log as stored (UTF-8, trailing blanks removed).
struct ErrorLogEntry {
  std::int64_t id = 0;
  std::string message;
  std::string stamp;  // "YYYY-MM-DD HH:MM:SS"
  std::string user;
  std::string process;
};

// Which rows of the error log to read: every condition given must hold.
struct ErrorLogQuery {
  std::int64_t after_id = 0;  // rows whose ID is greater
  std::string from_stamp;     // rows added at or after "YYYY-MM-DD HH:MM:SS"; empty: any
  std::string user;           // rows of this user; empty: any
};

// The rows asked for, in ID order.
std::vector<ErrorLogEntry> read_error_log(Connection& connection, const ErrorLogQuery& query = {});

}  // namespace kpl52::db
