/*
 * Opens first and then judges the open descriptor with fstat, so the type, size, owner and mode
 * belong to the very file that read takes bytes from.
 */
#include "app/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/messages.h"

namespace kpl52::app {

namespace {

std::string unreadable(const std::string& file) {
  return say(_("%s: cannot be read: %s"), file.c_str(), std::strerror(errno));
}

}  // namespace

InputFile::InputFile(const std::string& file) : file_(file) {
  // O_NONBLOCK makes open return at once on a pipe with no writer, so the type check can refuse
  // it.
  fd_ = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = unreadable(file);
    return;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    problem_ = unreadable(file);
  } else if (!S_ISREG(st.st_mode)) {
    folder_ = S_ISDIR(st.st_mode);
    problem_ = say(_("%s: is not a regular file"), file.c_str());
  } else {
    size_ = static_cast<std::size_t>(st.st_size);
    owner_ = st.st_uid;
    // Drops the file type bits: 0100640 becomes 0640.
    mode_ = st.st_mode & 07777;
    return;
  }
  // Both refusals end here; fd_ at -1 makes read return -1 and the destructor skip its close.
  close(fd_);
  fd_ = -1;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

ssize_t InputFile::read(char* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  while (true) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    problem_ = unreadable(file_);
    return -1;
  }
}

}  // namespace kpl52::app
