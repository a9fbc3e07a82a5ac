// A savepoint inside the open transaction, undone unless it is released: what was done under it
// either stays (release) or goes (rollback, or leaving the scope without release), while the
// transaction around it goes on.
#pragma once

#include <string>

#include "platform/db/connection.h"

namespace kpl52::db {

class Savepoint {
 public:
  // Sets the savepoint `name` (a fixed name of the caller's); throws DbError.
  Savepoint(Connection& connection, std::string name);
  // Without release(): back to the savepoint, which is then released. A failure here means the
  // transaction itself is lost; its owner rolls it back.
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Keeps what was done under the savepoint; throws DbError.
  void release();
  // Undoes what was done under the savepoint, which stays set; throws DbError.
  void rollback();

 private:
  Connection& c_;
  std::string name_;
  bool released_ = false;
};

}  // namespace kpl52::db
