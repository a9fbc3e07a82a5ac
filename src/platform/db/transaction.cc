/*
 * Ties begin and rollback to scope; the flag is set only after the connection's commit returns.
 */
#include "platform/db/transaction.h"

namespace kpl52::db {

Transaction::Transaction(Connection& connection, std::chrono::milliseconds wait) : c_(connection) {
  c_.begin(wait);
}

Transaction::~Transaction() {
  if (!committed_) c_.rollback();
}

void Transaction::commit() {
  c_.commit();
  committed_ = true;
}

}  // namespace kpl52::db
