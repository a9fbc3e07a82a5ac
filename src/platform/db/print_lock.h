// The lock that puts a void and a printing of the same cheque in order. A run holds, shared, the
// printing lock of every order whose block it fills, from the moment before it reads whether the
// order's cheque is still good until the printings of its cheques are on record, after its
// outputs have left; a void holds the same lock of the cheque's order, alone, before it reads
// the cheque's state and until it commits (and so does a spoil of the cheque's form). So either the
// void comes first and the run, reading the cheque's state once its lock is held, leaves the block
// out; or the printing comes first and is on record (and on paper, and in the print file) before
// the void can begin.
//
// PostgreSQL: the lock is the order's detail rows (CIGD, by CNSCIG for a payment order, by
// CNSCIGT for a global order). The run holds them FOR SHARE in a transaction of a second session
// of its own, in which it also reads the cheque's state and records the printings, and which it
// commits once the printings are recorded. The void, which locks the order's rows as the posting
// does, then updates the same detail rows in its transaction (a lock FOR SHARE keeps that
// waiting). No other run waits for it: a posting updates the detail rows of an order only once
// it has found the order not posted, which an order whose cheque is printed never is.
//
// SQLite: the lock is one byte of the file beside the database, DATABASE-print (made with the
// database's permissions), locked by an open file description lock (fcntl F_OFD_SETLK), shared
// by the run and alone by the void, which takes it before its transaction begins. The system lets
// go of it when the process ends, however it ends. The byte is the order's number for a number
// of digits (so that a range of orders is one lock), else a hash of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::db {

// The byte of the lock file that stands for the order.
std::uint64_t print_lock_byte(bool global, std::string_view order);

// The run's printing locks.
class PrintLocks {
 public:
  // `run`: the run's connection; `conninfo`: its PostgreSQL connection string (the second
  // session's), empty on SQLite.
  PrintLocks(Connection& run, std::string conninfo);
  ~PrintLocks();
  PrintLocks(const PrintLocks&) = delete;
  PrintLocks& operator=(const PrintLocks&) = delete;

  // Opens the lock file (SQLite) or the second session and its transaction (PostgreSQL), before
  // anything is posted: a run that could not hold its cheques' locks posts nothing. DbError when
  // it cannot.
  void open(std::chrono::milliseconds wait);
  // Holds the printing lock of the order (a payment order, or a global order) until release(),
  // waiting at most `wait` for a void of it in hand. DbError Busy when it was not had in time,
  // any other DbError when it could not be asked for.
  void hold(bool global, const std::string& order, std::chrono::milliseconds wait);
  // The same, then `read` in session() once the lock is held (a server receives both at once);
  // its rows.
  std::unique_ptr<Rows> hold_and_read(bool global, const std::string& order,
                                      std::chrono::milliseconds wait, const Statement& read);
  // Where the cheque's state is read once its lock is held, and the printings recorded: the
  // transaction that holds the locks (PostgreSQL), or the run's connection (SQLite).
  Connection& session();
  // Whether session() is the locks' own transaction, in which the printings are recorded
  // without a transaction of their own.
  bool in_transaction() const { return second_ != nullptr; }
  // Lets every lock go, committing the locks' transaction when `commit` (the printings were
  // recorded in it), else rolling it back. DbError when the commit fails; the locks are let go
  // all the same.
  void release(bool commit);

 private:
  Connection& run_;
  std::string conninfo_;
  std::unique_ptr<Connection> second_;  // PostgreSQL, from the first hold()
  int fd_ = -1;                         // SQLite: the lock file
};

// What takes the printing lock alone: a void of the cheque, or a spoil of its form. Either
// changes the cheque a run may be printing, so it waits for the run to record its printing.
enum class ChequeChange { kVoid, kSpoil };

// The printing lock of the cheque's order, held alone until it goes, by a void or a spoil. On
// SQLite it is taken here, before the change's transaction; on PostgreSQL it is taken inside it
// (lock_printing_rows()) and this holds nothing. DbError Busy when a run printing the order did
// not let go within `wait`.
class ChangePrintLock {
 public:
  ChangePrintLock(Connection& connection, ChequeChange change, bool global,
                  const std::string& order, std::chrono::milliseconds wait);
  ~ChangePrintLock();
  ChangePrintLock(const ChangePrintLock&) = delete;
  ChangePrintLock& operator=(const ChangePrintLock&) = delete;

 private:
  int fd_ = -1;
};

// Inside the change's transaction, once the order is locked as the posting locks it: its detail
// rows, which a run printing the order holds (PostgreSQL; nothing to do on SQLite, where the
// transaction holds the database's only write lock and ChangePrintLock held the rest). DbError
// Busy, naming the order, when a run printing it did not let go within the transaction's wait.
void lock_printing_rows(Connection& connection, ChequeChange change, bool global,
                        const std::string& order);

}  // namespace kpl52::db
