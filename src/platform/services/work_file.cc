#include "platform/services/work_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/text.h"

namespace kpl52::services {

WorkFile& thread_work_file() {
  // One per thread, disposed of when the thread ends.
  thread_local WorkFile file;
  return file;
}

WorkFile::~WorkFile() { close(); }

void WorkFile::set_name(std::string_view name) {
  name_ = std::string(name.substr(0, 255));
  error_ = 0;
}

void WorkFile::open(FileAccess access) {
  close();
  const int flags = access == FileAccess::ReadDenyAll ? O_RDONLY : O_RDWR;
  fd_ = ::open(name_.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // Others are kept out while the file is open: no second writer, and for the read-only open
  // of a page image, no writer at all.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  error_ = 0;
}

void WorkFile::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void WorkFile::remove() { error_ = ::unlink(name_.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

void WorkFile::create() {
  close();
  const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  ::close(fd);
  error_ = 0;
}

void WorkFile::add(std::string_view line) {
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
  std::string record(clip(line.substr(0, 255)));
  record += "\r\n";
  ::lseek(fd_, 0, SEEK_END);
  const char* p = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  error_ = 0;
}

long long WorkFile::bytes() {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

void WorkFile::copy_to(std::string_view new_name) {
  std::error_code ec;
  const std::string to(new_name);
  std::filesystem::copy_file(name_, to, std::filesystem::copy_options::overwrite_existing, ec);
  error_ = ec ? ec.value() : 0;
  if (on_copy) on_copy(name_, to, !ec);
}

}  // namespace kpl52::services
