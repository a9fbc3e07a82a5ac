#include "platform/db/savepoint.h"

#include <utility>

namespace kpl52::db {

Savepoint::Savepoint(Connection& connection, std::string name)
    : c_(connection), name_(std::move(name)) {
  c_.execute("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
  if (released_) return;
  try {
    c_.execute("ROLLBACK TO SAVEPOINT " + name_);
    c_.execute("RELEASE SAVEPOINT " + name_);
  } catch (const DbError&) {
    // The transaction itself is lost; its owner rolls it back.
  }
}

void Savepoint::release() {
  c_.execute("RELEASE SAVEPOINT " + name_);
  released_ = true;
}

void Savepoint::rollback() { c_.execute("ROLLBACK TO SAVEPOINT " + name_); }

}  // namespace kpl52::db
