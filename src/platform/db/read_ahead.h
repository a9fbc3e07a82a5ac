// The reads a data library on a database server has made ahead: sent in a batch before the run
// asked for them, together with something it waited for anyway (the transaction's begin, the
// rows of a statement, a host service's writes), and kept here until the run asks.
//
// One rule of validity: a read made ahead answers the run's read of the same statement with the
// same values only in the epoch in which it was answered, that is while the connection has made
// no other round trip since (Connection::round_trips()). Whatever the run wrote in between went
// to the server and ended the epoch, so no answer can predate a write of the run's own; what
// another session committed meanwhile is as if it had come just after the read. A read asked for
// after the epoch, or otherwise than it was made, is not answered here and goes to the server.
//
// Two kinds of read are kept: keyed reads (a plan of the data library's and its key values), each
// answered by the record its row filled, by no row, or by the failure the read would have met;
// and one statement sent through a table's pass-through, answered by its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "platform/db/connection.h"

namespace kpl52::db {

class ReadAhead {
 public:
  // What a keyed read made ahead found: its row as the table's buffer holds it, no row, or the
  // failure of the read.
  struct Answer {
    std::optional<std::vector<unsigned char>> record;
    std::optional<DbError> error;
  };

  explicit ReadAhead(const Connection& connection) : c_(connection) {}

  // Forgets every read made ahead; those given from now on are of the epoch that begins with the
  // connection's next round trip's answer (epoch()).
  void clear();
  // The reads given since clear() were answered in the round trip just made.
  void answered() { epoch_ = c_.round_trips(); }

  // A keyed read made ahead: by `plan` (the data library's, never compared but by identity) with
  // `key` as its values.
  void keep(const void* plan, std::vector<Value> key, Answer answer);
  // A statement sent through `table`'s pass-through, as its text (UTF-8) was given, and its rows.
  void keep(TableId table, std::string text, std::unique_ptr<Rows> rows);

  // The answer to the keyed read, when one was made ahead in this epoch.
  const Answer* keyed(const void* plan, const std::vector<Value>& key) const;
  // Whether reads by `plan` were made ahead in this epoch (for the rows of a statement, all of
  // them).
  bool made(const void* plan) const;
  // The rows of the statement, when it was made ahead in this epoch; once.
  std::unique_ptr<Rows> statement(TableId table, const std::string& text);

 private:
  struct Keyed {
    const void* plan;
    std::vector<Value> key;
    Answer answer;
  };
  struct Passed {
    TableId table;
    std::string text;
    std::unique_ptr<Rows> rows;
  };
  bool current() const { return epoch_ == c_.round_trips(); }

  const Connection& c_;
  std::uint64_t epoch_ = 0;
  std::vector<Keyed> keyed_;
  std::optional<Passed> statement_;
};

}  // namespace kpl52::db
