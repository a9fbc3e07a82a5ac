// The SQLite driver's settings. open_sqlite (connection.h) uses the defaults.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/db/connection.h"

namespace kpl52::db {

// When committed work reaches the disk: EachCommit writes every commit through to the disk
// (synchronous=FULL); OnSync keeps commits in the write-ahead log (synchronous=NORMAL) and
// sync() writes the log through to the disk.
using SqliteDurability = Durability;

struct SqliteOptions {
  bool create = false;  // create the file when it does not exist
  // How long a statement outside begin() waits for another writer.
  std::chrono::milliseconds busy_timeout{5000};
  SqliteDurability durability = SqliteDurability::kEachCommit;
};

std::unique_ptr<Connection> open_sqlite(const std::string& path, const SqliteOptions& options);

}  // namespace kpl52::db
