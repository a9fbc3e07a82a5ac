#include "platform/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "host/messages.h"

namespace kpl52::files {

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string reason(int err) { return std::strerror(err); }

// A name for a new file of the run's own in `folder`.
std::string temp_name(const std::string& folder) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "/.kpl52-%016llx.tmp",
                static_cast<unsigned long long>(random()));
  return folder + suffix;
}

// A new file of the run's own in `folder`, never one that stood there before.
int create_new(const std::string& folder, std::string& name, int& err) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temp_name(folder);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  err = errno;
  name.clear();
  return -1;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(const char* what, int err) {
  if (!error_.empty()) return;
  error_ = say(what, path_.c_str(), reason(err).c_str());
}

bool OutputFile::open(const std::string& path, Privacy privacy) {
  discard();
  path_ = path;
  error_.clear();
  int err = 0;
  fd_ = create_new(folder_of(path), temp_, err);
  if (fd_ < 0) {
    fail(_("%s: cannot be written: %s"), err);
    return false;
  }
  if (privacy == Privacy::kOwnerOnly && ::fchmod(fd_, 0600) != 0) {
    fail(_("%s: cannot be written: %s"), errno);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || !error_.empty()) return false;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(_("%s: cannot be written: %s"), errno);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(Durability durability) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = say(_("%s: not open"), path_.c_str());
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  const bool to_disk = durability == Durability::kOnDisk;
  if (error_.empty() && to_disk && ::fsync(fd) != 0) fail(_("%s: cannot be written: %s"), errno);
  if (::close(fd) != 0) fail(_("%s: cannot be written: %s"), errno);
  if (error_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail(_("%s: cannot be replaced: %s"), errno);
  }
  if (!error_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  if (to_disk) {
    // The new name reaches the disk too, as far as the folder's file system lets it be asked:
    // the file stands under its name already.
    const int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool write_file(const std::string& path, std::string_view bytes, std::string& error,
                Durability durability, Privacy privacy) {
  OutputFile out;
  const bool ok = out.open(path, privacy) && out.write(bytes) && out.commit(durability);
  if (!ok) error = out.error();
  return ok;
}

bool copy_file(const std::string& from, const std::string& to, std::string& error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = say(_("%s: cannot be read: %s"), from.c_str(), reason(errno).c_str());
    return false;
  }
  OutputFile out;
  bool ok = out.open(to);
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = say(_("%s: cannot be read: %s"), from.c_str(), reason(errno).c_str());
      ::close(in);
      return false;
    }
    ok = out.write(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(in);
  ok = ok && out.commit();
  if (!ok) error = out.error();
  return ok;
}

bool link_file(const std::string& from, const std::string& to, std::string& error) {
  // The new link is made under a new name of the run's own in the folder of `to`, then renamed
  // over `to`: like a file written there, it replaces a link standing at `to` and never follows
  // it.
  const std::string folder = folder_of(to);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = temp_name(folder);
    if (::link(from.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      break;  // another file system, or one that takes no links: a copy
    }
    if (::rename(temp.c_str(), to.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      error = say(_("%s: cannot be replaced: %s"), to.c_str(), reason(err).c_str());
      return false;
    }
    return true;
  }
  return copy_file(from, to, error);
}

std::string check_folder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return say(_("%s: the folder cannot be used: %s"), folder.c_str(), reason(errno).c_str());
  }
  if (!S_ISDIR(st.st_mode)) return say(_("%s: is not a folder"), folder.c_str());
  // A file of the run's own is created and removed again: the folder takes new files, and
  // its disk has room for at least a little.
  std::string probe;
  int err = 0;
  const int fd = create_new(folder, probe, err);
  if (fd < 0)
    return say(_("%s: no file can be written there: %s"), folder.c_str(), reason(err).c_str());
  const char bytes[512] = {};
  const bool wrote = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  if (!wrote) err = errno;
  const bool closed = ::close(fd) == 0;
  if (wrote && !closed) err = errno;
  ::unlink(probe.c_str());
  if (!wrote || !closed)
    return say(_("%s: no file can be written there: %s"), folder.c_str(), reason(err).c_str());
  return {};
}

std::string check_output(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return say(_("%s: is a symbolic link; outputs are never written through a link: remove it"),
                 path.c_str());
    }
    if (S_ISDIR(st.st_mode)) return say(_("%s: is a folder"), path.c_str());
    if (st.st_uid != ::geteuid()) {
      return say(_("%s: belongs to another user; the run replaces only files of its own"),
                 path.c_str());
    }
  }
  return check_folder(folder_of(path));
}

}  // namespace kpl52::files
