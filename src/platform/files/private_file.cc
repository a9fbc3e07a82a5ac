/*
 * Reads a small secret file into memory after checking its type, owner and mode. Both entry points
 * share stat_problem(), one on what lstat() says of the path, the other on the descriptor already
 * opened. A problem text doubles as the state: while it is empty the work goes on, and the first
 * one set ends it.
 */
#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/messages.h"

namespace kpl52::files {

namespace {

constexpr std::size_t kMaxBytes = std::size_t{64} * 1024;  // a password, with room to spare

// The link test comes first because a link is no regular file either and would get the vaguer
// message.
std::string stat_problem(const std::string& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode))
    return say(_("%s: is a symbolic link; a password file must be the file itself"), path.c_str());
  if (!S_ISREG(st.st_mode)) return say(_("%s: is not a regular file"), path.c_str());
  if (st.st_uid != geteuid())
    return say(_("%s: is owned by uid %u, not by you (uid %u)"), path.c_str(),
               static_cast<unsigned>(st.st_uid), static_cast<unsigned>(geteuid()));
  // Any group or other bit refuses the file: 0640 leaves 040, while 0600 and 0400 leave 0.
  if ((st.st_mode & 077) != 0)
    return say(_("%s: has mode %04o; a password file is readable by its owner alone (chmod 600)"),
               path.c_str(), static_cast<unsigned>(st.st_mode & 07777));
  return {};
}

}  // namespace

std::string private_file_problem(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return say(_("%s: cannot be read: %s"), path.c_str(), std::strerror(errno));
  return stat_problem(path, st);
}

bool read_private_file(const std::string& path, std::string& content, std::string& problem) {
  content.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW refuses a link with ELOOP: say what it is.
    problem = errno == ELOOP ? private_file_problem(path)
                             : say(_("%s: cannot be read: %s"), path.c_str(), std::strerror(errno));
    // The path may have changed since the open failed, so the second look can find nothing wrong;
    // a failure still needs a reason.
    if (problem.empty()) problem = say(_("%s: cannot be read"), path.c_str());
    return false;
  }
  struct stat st;
  // Checking the descriptor, not the path, ties the answer to the very file read below, even if
  // the name is replaced meanwhile.
  problem = ::fstat(fd, &st) != 0
                ? say(_("%s: cannot be read: %s"), path.c_str(), std::strerror(errno))
                : stat_problem(path, st);
  if (problem.empty() && static_cast<std::size_t>(st.st_size) > kMaxBytes)
    problem = say(_("%s: larger than %zu bytes"), path.c_str(), kMaxBytes);
  char buffer[4096];
  while (problem.empty()) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = say(_("%s: cannot be read: %s"), path.c_str(), std::strerror(errno));
    } else if (n == 0) {
      break;
    } else {
      content.append(buffer, static_cast<std::size_t>(n));
      // The size is tested again because the file can grow after fstat(); exactly 65536 bytes
      // still pass.
      if (content.size() > kMaxBytes)
        problem = say(_("%s: larger than %zu bytes"), path.c_str(), kMaxBytes);
    }
  }
  // Unlike a plain memset() before the end of a buffer's life, this wipe may not be optimised
  // away.
  explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  if (!problem.empty()) {
    explicit_bzero(content.data(), content.size());
    content.clear();
    return false;
  }
  return true;
}

}  // namespace kpl52::files
