// The commit of the order's transaction, handed by the data library to the host service whose
// last batch of writes may end it: on a database server the commit then goes in the same wait
// as the writes, and no row those writes lock stays locked while the run waits or works.
//
//   if (CommitWithWrites* commit = library.commit_with_writes()) {
//     batch.push_back(CommitWithWrites::statement());
//     ... run the batch ...
//     commit->ended(committed ? std::nullopt : std::optional(failure));
//   }
//
// The data library's commit() then only reports how the transaction ended. A service that never
// sent the commit (it refused, or its batch stopped before it) leaves the transaction open, and
// commit() commits it as usual.
#pragma once

#include <optional>

#include "platform/db/connection.h"

namespace kpl52::db {

class CommitWithWrites {
 public:
  enum class End { kOpen, kCommitted, kFailed };

  static Statement statement() { return {"COMMIT"}; }
  // The commit went out with the writes: committed, or the failure that ended the transaction
  // instead (its own, or one before it that kept it from running).
  void ended(std::optional<DbError> failure) {
    failure_ = std::move(failure);
    end_ = failure_ ? End::kFailed : End::kCommitted;
  }
  End end() const { return end_; }
  // The failure, when end() is kFailed.
  const DbError& failure() const { return *failure_; }

 private:
  End end_ = End::kOpen;
  std::optional<DbError> failure_;
};

}  // namespace kpl52::db
