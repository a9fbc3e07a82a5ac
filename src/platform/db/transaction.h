// A transaction for one piece of work, rolled back unless it is committed: whatever leaves the
// scope before commit() (a DbError, a refusal of the caller's own) undoes all of it.
//
//   db::Transaction t(conn, wait);  // begins, waiting up to `wait` for another writer
//   ...                             // the work
//   t.commit();
#pragma once

#include <chrono>

#include "platform/db/connection.h"

namespace kpl52::db {

class Transaction {
 public:
  // Begins the transaction; throws DbError (Busy when another writer held on past `wait`).
  Transaction(Connection& connection, std::chrono::milliseconds wait);
  ~Transaction();  // rolls back unless committed
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Commits; throws DbError, and the transaction is then rolled back when the scope ends.
  void commit();

 private:
  Connection& c_;
  bool committed_ = false;
};

}  // namespace kpl52::db
