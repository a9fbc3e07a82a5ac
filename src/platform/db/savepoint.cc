/*
 * Sets, releases and rolls back a named savepoint by SQL, with done_ deciding whether the
 * destructor still has something to undo.
 */
#include "platform/db/savepoint.h"

#include <utility>

namespace kpl52::db {

Savepoint::Savepoint(Connection& connection, std::string name)
    : c_(connection), name_(std::move(name)) {
  c_.execute(set_statement(name_).sql);
}

Savepoint::Savepoint(Connection& connection, std::string name, Adopted)
    : c_(connection), name_(std::move(name)) {}

Savepoint Savepoint::adopt(Connection& connection, std::string name) {
  return {connection, std::move(name), Adopted{}};
}

// The moved-from object is marked done, or both destructors would roll back the same savepoint.
Savepoint::Savepoint(Savepoint&& other) noexcept
    : c_(other.c_), name_(std::move(other.name_)), done_(std::exchange(other.done_, true)) {}

Savepoint::~Savepoint() {
  if (done_) return;
  // ROLLBACK TO leaves the savepoint set, so the release has to follow it.
  const Statement undo[] = {rollback_statement(name_), release_statement(name_)};
  try {
    c_.run_batch(undo);
  } catch (const DbError&) {
    // The transaction itself is lost; its owner rolls it back.
  }
}

Statement Savepoint::set_statement(std::string_view name) {
  return {"SAVEPOINT " + std::string(name)};
}

Statement Savepoint::release_statement(std::string_view name) {
  return {"RELEASE SAVEPOINT " + std::string(name)};
}

Statement Savepoint::rollback_statement(std::string_view name) {
  return {"ROLLBACK TO SAVEPOINT " + std::string(name)};
}

void Savepoint::release() {
  // done_ is set only after this succeeds: if it throws, the destructor still tries to undo.
  c_.execute(release_statement(name_).sql);
  done_ = true;
}

void Savepoint::rollback() { c_.execute(rollback_statement(name_).sql); }

}  // namespace kpl52::db
