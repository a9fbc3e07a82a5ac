// A savepoint inside the open transaction, undone unless it is released or kept: what was done
// under it either stays or goes, while the transaction around it goes on.
//
//   Savepoint sp(conn, "name");            // set now, in a wait of its own
//   ... sp.release();                      // what was done stays; leaving without it undoes it
//
// On a server the savepoint is usually set in the same batch as the statements under it
// (Connection::run_batch), one wait for all: the batch holds set_statement(), and, once it has
// run, adopt() takes the savepoint over; a batch that also ends with release_statement() and ran
// to the end leaves nothing to undo (released_by_batch()).
#pragma once

#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::db {

class Savepoint {
 public:
  // Sets the savepoint `name` (a fixed name of the caller's); throws DbError.
  Savepoint(Connection& connection, std::string name);
  // The savepoint `name` that a batch has set.
  static Savepoint adopt(Connection& connection, std::string name);
  // Unless released or kept: back to the savepoint, which is then released, in one wait. A
  // failure here means the transaction itself is lost; its owner rolls it back.
  ~Savepoint();
  Savepoint(Savepoint&& other) noexcept;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  Savepoint& operator=(Savepoint&&) = delete;

  // The statements that set, release and roll back to the savepoint `name`, for a batch.
  static Statement set_statement(std::string_view name);
  static Statement release_statement(std::string_view name);
  static Statement rollback_statement(std::string_view name);

  // Keeps what was done under the savepoint; throws DbError.
  void release();
  // A batch released it: nothing is left to undo.
  void released_by_batch() { done_ = true; }
  // Leaves it set, with what was done under it: the transaction's end ends both.
  void keep() { done_ = true; }
  // Undoes what was done under the savepoint, which stays set; throws DbError.
  void rollback();

 private:
  struct Adopted {};
  Savepoint(Connection& connection, std::string name, Adopted);

  Connection& c_;
  std::string name_;
  bool done_ = false;
};

}  // namespace kpl52::db
