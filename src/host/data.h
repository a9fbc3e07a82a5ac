// The host's data library as the run sees it: per table a record buffer, a relation manager
// (open, close) and a file manager (use); clear, keyed fetch, keyed get, SQL pass-through with
// next row, add row; a transaction over a list of tables.
//
// Each thread has its own instance, with its own record buffers. Nothing here throws: the
// database's failures come back as results and error texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/records.h"

namespace kpl52 {

class DataLibrary {
 public:
  virtual ~DataLibrary() = default;

  Records rec;  // this thread's record buffers

  // Relation manager open and close, file manager use. The byte is the caller's access mode.
  virtual void open(TableId table, Byte mode) = 0;
  virtual void close(TableId table, Byte mode) = 0;
  virtual void use(TableId table, Byte mode) = 0;

  // Every field of the buffer blank or zero.
  void clear(TableId table);

  // Fills the table's buffer from the row whose key fields equal the buffer's. True when found;
  // when not, the buffer keeps the key fields and every other field is as before.
  virtual bool fetch(const Key& key) = 0;
  // The same; the outcome is the driver's error text, empty when the row was found.
  virtual std::string get(const Key& key) = 0;

  // Sends a statement through the table's pass-through. 0 when accepted; otherwise error_text()
  // tells why. The rows are then read with next().
  virtual int sql(TableId table, std::string_view statement) = 0;
  // Fills the buffer with the next row of the last statement sent to the table. False at the
  // end of the rows or on any failure.
  virtual bool next(TableId table) = 0;
  // Says, after sql() and before next(), that each row of the table's statement will be
  // followed by keyed reads with these keys, their key fields those of the row's fields of the
  // same names. A database server may then answer them all at once; what fetch() and get()
  // return is what they would have returned, read at the moment the reads were sent. Nothing
  // else changes: a read not made costs nothing, and one not foreseen is made as usual.
  virtual void read_ahead(TableId /*table*/, std::span<const Key* const> /*keys*/) {}
  // The last error text of the driver for this thread.
  virtual std::string error_text() = 0;

  // Adds the buffer as a new row. Rows of the error log RRU are never part of an open
  // transaction: they are kept, in the order they were added, whatever the transaction's end.
  virtual void add(TableId table) = 0;

  // Adds one row to the error log RRU: its buffer cleared, the message text set, added. This has
  // no failure path.
  void log_error(std::string_view text);

  // Says, before begin(), how the transaction it begins will start: a keyed read by `first`, its
  // key fields as the buffer holds them now; then a keyed read by each of `then` in turn, its key
  // fields those of the same names in the record the read before it filled; then `statement` (a
  // SELECT; empty for none) sent through `table`'s pass-through, each of its rows followed by
  // reads with the keys `row_reads`, as read_ahead() says. A database server may then answer
  // them with the begin; what they return is what they would have returned, read at that
  // moment. Nothing else changes: a read not made costs nothing, and one made otherwise is made
  // as usual. It holds for the next begin() only.
  virtual void begin_reads(const Key& /*first*/, std::span<const Key* const> /*then*/,
                           TableId /*table*/, std::string_view /*statement*/,
                           std::span<const Key* const> /*row_reads*/) {}
  // Begins a transaction over the tables, waiting at most `wait_seconds` for other writers.
  // False when it could not be begun (error_text() tells why).
  virtual bool begin(std::span<const TableId> tables, int wait_seconds) = 0;
  // Says, inside a transaction, that once the order's posting has written the books nothing
  // can end the order before its commit: the posting may then commit the transaction with its
  // last writes (a database server answers both in one wait), and the next commit() only says
  // how that went. Nothing else changes; without a posting that does so, commit() commits.
  // It holds until the transaction ends.
  virtual void may_commit_with_posting() {}
  // False when the commit failed; the transaction is then rolled back and error_text() tells why.
  virtual bool commit() = 0;
  virtual void rollback() = 0;
};

// The calling thread's data library, installed by the host before the run is called.
DataLibrary& DATA();
void install_data_library(DataLibrary* data);  // for the calling thread

// The run's error log: one row per failure, of which only the message text is set.
inline void log_error(std::string_view text) { DATA().log_error(text); }

}  // namespace kpl52
