/*
 * Stores a rendered message as a new file in the outbox folder, trying numbered names until one
 * can be created, and reports success only after the bytes are synced and the file closed.
 * Failures come back as a reason in the result; one after the file's creation also removes it.
 */
#include "platform/mail/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/messages.h"
#include "platform/mail/eml_writer.h"

namespace kpl52::mail {

namespace {

// Writes all of `text`; false with errno set on failure.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // write() may take fewer bytes than asked, so the loop goes on with the remainder.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      // A signal came before any byte was written; the same text is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

OutboxResult write_outbox(const std::filesystem::path& dir, const PreparedMessage& message,
                          std::string_view reason, const std::vector<NoteField>& notes) {
  OutboxResult result;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    result.reason = say(_("cannot create the outbox %s: %s"), dir.c_str(), ec.message().c_str());
    return result;
  }
  const std::string text = render_eml(message, reason, notes);

  std::tm tm{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // The process number keeps apart processes writing in the same second, and the counter the
  // messages of one process: "20250603-140509-4711-1.eml", then "-2.eml".
  const std::string stem = std::string(stamp) + "-" + std::to_string(getpid()) + "-";

  for (unsigned n = 1; n <= 100000; ++n) {
    const std::filesystem::path file = dir / (stem + std::to_string(n) + ".eml");
    // A message carries a supplier's voucher and bank account: its owner's alone, whatever the
    // umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // O_EXCL makes the check and the creation one step, so a taken name shows up only here. Any
      // other error would recur with the next name and ends the search.
      if (errno == EEXIST) continue;
      result.reason = say(_("cannot create %s: %s"), file.c_str(), std::strerror(errno));
      return result;
    }
    // The order matters: the mode is set before the first byte is written, and fsync comes once
    // all are.
    const bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // Saved now because close() may overwrite errno.
    const int write_errno = errno;
    // close() stands first so that it runs even after a failed write; the other way round the
    // descriptor would leak.
    if (::close(fd) != 0 || !ok) {
      ::unlink(file.c_str());
      result.reason =
          say(_("cannot write %s: %s"), file.c_str(), std::strerror(ok ? errno : write_errno));
      return result;
    }
    result.written = true;
    result.file = file;
    return result;
  }
  result.reason = say(_("no free name is left in the outbox %s"), dir.c_str());
  return result;
}

}  // namespace kpl52::mail
