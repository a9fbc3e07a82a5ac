/*
 * Carries out both sides of the printing lock, choosing by the connection's dialect. On SQLite an
 * order maps to one byte of a lock file, which PrintLocks locks shared and ChangePrintLock locks
 * alone, both polling through the same helper. On PostgreSQL the lock is a set of CIGD rows, taken
 * in PrintLocks' second session on one side and by lock_printing_rows() in the caller's
 * transaction on the other. PrintLocks gathers locks order by order and gives them up together in
 * release() or its destructor. A lock not had in time becomes a Busy error naming the order.
 */
#include "platform/db/print_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host/messages.h"

namespace kpl52::db {

namespace {

// Far past any byte the database itself uses; payment orders, global orders, hashed numbers.
constexpr std::uint64_t kFirstByte = std::uint64_t{1} << 56;
// Payment orders take the first 2^50 bytes from kFirstByte, global orders the next 2^50, and
// hashes start after both, so the three ranges never overlap.
constexpr std::uint64_t kNumbers = std::uint64_t{1} << 50;

std::string lock_file(const std::string& database) { return database + "-print"; }

std::string subject(bool global, const std::string& order) {
  return say(global ? _("global order %s") : _("order %s"), order.c_str());
}

// Opens (and makes, with the database's permissions) the lock file.
int open_lock_file(const std::string& database, bool write) {
  struct stat st {};
  const mode_t mode = ::stat(database.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0644;
  const std::string path = lock_file(database);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd >= 0) {
    ::fchmod(fd, mode);  // the umask aside, as the database's own files are made
  } else if (!write) {
    // A shared lock needs only a readable descriptor, so a run may go on with a file it cannot
    // write. A lock held alone needs a writable one, so for `write` the failure stands.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0)
    throw DbError(DbError::Kind::kFailed, say(_("%s: the printing lock cannot be opened: %s"),
                                              path.c_str(), std::strerror(errno)));
  return fd;
}

// Locks the byte, shared or alone, waiting at most `wait`; false when it was not had in time.
bool lock_byte(int fd, std::uint64_t byte, bool alone, std::chrono::milliseconds wait) {
  // The zeroed structure matters: F_OFD_SETLK requires l_pid to be 0.
  struct flock fl {};
  fl.l_type = alone ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(byte);
  fl.l_len = 1;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (true) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
      throw DbError(DbError::Kind::kFailed,
                    say(_("the printing lock cannot be taken: %s"), std::strerror(errno)));
    // Tested after the attempt, so a wait of zero still tries once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string rows_of(bool global) { return global ? "CNSCIGT" : "CNSCIG"; }

}  // namespace

std::uint64_t print_lock_byte(bool global, std::string_view order) {
  std::uint64_t n = 0;
  // A leading zero sends the order to the hash, so that "7" and "007" do not share a number's
  // byte. Fifteen digits reach at most 999999999999999, which is below 2^50. Payment order "123"
  // gets kFirstByte + 123, global order "123" gets kFirstByte + 2^50 + 123.
  bool digits = !order.empty() && order.size() <= 15 && (order.size() == 1 || order[0] != '0');
  for (const char c : order) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (digits && n < kNumbers) return kFirstByte + (global ? kNumbers : 0) + n;
  // FNV-1a of the kind and the number.
  std::uint64_t h = 14695981039346656037ULL;
  const auto mix = [&h](char c) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  };
  mix(global ? 'G' : 'N');
  for (const char c : order) mix(c);
  // Two orders whose hashes meet share a byte: one may wait for the other needlessly, but
  // exclusion still holds.
  return kFirstByte + 2 * kNumbers + (h % (std::uint64_t{1} << 54));
}

PrintLocks::PrintLocks(Connection& run, std::string conninfo)
    : run_(run), conninfo_(std::move(conninfo)) {}

PrintLocks::~PrintLocks() {
  if (second_) second_->rollback();
  if (fd_ >= 0) ::close(fd_);
}

// Does nothing once the file or session is open, so hold_and_read() can call it each time.
void PrintLocks::open(std::chrono::milliseconds wait) {
  if (run_.dialect() == Dialect::kSqlite) {
    if (fd_ < 0) fd_ = open_lock_file(run_.file(), false);
    return;
  }
  if (!second_) {
    second_ = open_postgres(conninfo_);
    second_->begin(wait);
  }
}

void PrintLocks::hold(bool global, const std::string& order, std::chrono::milliseconds wait) {
  hold_and_read(global, order, wait, {});
}

// On PostgreSQL the wait is raised to at least 1 ms, because a lock_timeout of 0 would mean no
// limit. An empty `read.sql` means lock only, and gives a null result.
std::unique_ptr<Rows> PrintLocks::hold_and_read(bool global, const std::string& order,
                                                std::chrono::milliseconds wait,
                                                const Statement& read) {
  open(wait);
  if (run_.dialect() == Dialect::kSqlite) {
    if (!lock_byte(fd_, print_lock_byte(global, order), false, wait))
      throw DbError(DbError::Kind::kBusy,
                    say(_("the cheque of %s is being voided"), subject(global, order).c_str()));
    if (read.sql.empty()) return nullptr;
    return run_.query(read.sql, read.params);
  }
  // Under a savepoint of its own, so that a lock not had in time leaves the others held.
  // The read goes under it too: one that fails lets this order's lock go, never the others.
  std::vector<Statement> batch = {
      {"SAVEPOINT kpl52_print_lock"},
      {"SET LOCAL lock_timeout = " + std::to_string(wait.count() > 0 ? wait.count() : 1)},
      {"SELECT 1 FROM CIGD WHERE " + rows_of(global) + " = $1 FOR SHARE", {order}},
  };
  if (!read.sql.empty()) batch.push_back(read);
  batch.push_back({"RELEASE SAVEPOINT kpl52_print_lock"});
  std::vector<Outcome> done = second_->run_batch(batch);
  for (const Outcome& o : done) {
    if (!o.error) continue;
    const DbError error = *o.error;
    // After an error PostgreSQL refuses further statements until this rollback. Rolling back to a
    // savepoint keeps it defined, hence the release as well.
    second_->exec_script(
        "ROLLBACK TO SAVEPOINT kpl52_print_lock; RELEASE SAVEPOINT "
        "kpl52_print_lock");
    if (error.kind() == DbError::Kind::kBusy)
      throw DbError(DbError::Kind::kBusy,
                    say(_("the cheque of %s is being voided"), subject(global, order).c_str()));
    throw error;
  }
  if (read.sql.empty()) return nullptr;
  // Index 3 is the read, after the savepoint, the timeout and the locking SELECT; reordering the
  // batch must change it.
  return std::move(done[3].rows);
}

// On PostgreSQL the reference is good only until release(), which destroys the second session.
Connection& PrintLocks::session() { return second_ ? *second_ : run_; }

void PrintLocks::release(bool commit) {
  // Closing the descriptor drops every byte lock at once; `commit` plays no part here.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!second_) return;
  // Moved into a local so that the session goes even if the commit throws, and a later hold()
  // opens a new one.
  std::unique_ptr<Connection> session = std::move(second_);
  if (!session->in_transaction()) return;
  if (commit) {
    session->commit();
  } else {
    session->rollback();
  }
}

namespace {

DbError printing_now(ChequeChange change, bool global, const std::string& order) {
  return DbError(DbError::Kind::kBusy,
                 say(change == ChequeChange::kVoid
                         ? _("a run is printing the cheque of %s; void it once the run has ended")
                         : _("a run is printing the cheque of %s; spoil it once the run has ended"),
                     subject(global, order).c_str()));
}

}  // namespace

ChangePrintLock::ChangePrintLock(Connection& c, ChequeChange change, bool global,
                                 const std::string& order, std::chrono::milliseconds wait) {
  if (c.dialect() != Dialect::kSqlite) return;
  fd_ = open_lock_file(c.file(), true);
  // A constructor that throws gets no destructor call, so the descriptor is closed here before the
  // Busy error.
  if (!lock_byte(fd_, print_lock_byte(global, order), true, wait)) {
    ::close(fd_);
    fd_ = -1;
    throw printing_now(change, global, order);
  }
}

ChangePrintLock::~ChangePrintLock() {
  if (fd_ >= 0) ::close(fd_);
}

void lock_printing_rows(Connection& c, ChequeChange change, bool global, const std::string& order) {
  if (c.dialect() == Dialect::kSqlite) return;
  const Value p[] = {order};
  try {
    // The update leaves the values as they are; it is there for its row locks, which conflict with
    // the run's FOR SHARE and last until the caller's transaction ends.
    c.execute("UPDATE CIGD SET N_CHEQUE = N_CHEQUE WHERE " + rows_of(global) + " = $1", p);
  } catch (const DbError& e) {
    if (e.kind() != DbError::Kind::kBusy) throw;
    throw printing_now(change, global, order);
  }
}

}  // namespace kpl52::db
