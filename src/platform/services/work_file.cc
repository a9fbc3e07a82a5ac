#include "platform/services/work_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

WorkFile& thread_work_file() {
  // One per thread, disposed of when the thread ends.
  thread_local WorkFile file;
  return file;
}

WorkFile::~WorkFile() {
  close();
  publish();
}

void WorkFile::set_name(std::string_view name) {
  close();
  publish();
  name_ = std::string(name.substr(0, 255));
  path_ = encoding::utf8_from_cp1252(name_);
  error_ = 0;
  failure_.clear();
}

void WorkFile::publish() {
  if (!created_.is_open()) return;
  const bool ok = created_.commit();
  if (!ok) {
    error_ = EIO;
    failure_ = created_.error();
  }
  created_open_ = false;
  created_bytes_ = 0;
}

void WorkFile::open(FileAccess access) {
  close();
  if (created_.is_open()) {
    // The file just created, still the run's own: written by the adds that follow.
    created_open_ = access == FileAccess::kReadWriteDenyWrite;
    error_ = created_open_ ? 0 : EACCES;
    return;
  }
  const int flags = access == FileAccess::kReadDenyAll ? O_RDONLY : O_RDWR;
  fd_ = ::open(path_.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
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
  if (created_open_) publish();
}

void WorkFile::remove() {
  close();
  created_.discard();
  created_open_ = false;
  error_ = ::unlink(path_.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

void WorkFile::create() {
  close();
  created_.discard();
  created_open_ = false;
  created_bytes_ = 0;
  error_ = created_.open(path_) ? 0 : EACCES;
  failure_ = error_ != 0 ? created_.error() : std::string();
}

void WorkFile::add(std::string_view line) {
  std::string record(clip(line.substr(0, 255)));
  record += "\r\n";
  if (created_open_) {
    // The names the run lists are the names on disk.
    record = encoding::utf8_from_cp1252(record);
    if (!created_.write(record)) {
      error_ = EIO;
      return;
    }
    created_bytes_ += static_cast<long long>(record.size());
    error_ = 0;
    return;
  }
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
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
  if (created_open_) return created_bytes_;
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

void WorkFile::copy_to(std::string_view new_name) {
  const std::string to(new_name);
  std::string error;
  // The run copies only the page images, which nothing writes once they are finished: a copy
  // that shares their bytes is written once, not twice.
  const bool ok = files::link_file(path_, encoding::utf8_from_cp1252(to), error);
  error_ = ok ? 0 : EIO;
  failure_ = ok ? std::string() : error;
}

}  // namespace kpl52::services
