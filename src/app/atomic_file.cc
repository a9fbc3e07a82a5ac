/*
 * Replaces a file's content through a temporary file beside it. The order carries the guarantee:
 * write everything, flush, close, rename, then flush the folder. Until the rename the target is
 * untouched, so a failure up to there only has the temporary file to remove.
 */
#include "app/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/messages.h"

namespace kpl52::app {

namespace {

// Loops because write may take only part of the data: of 10 bytes it may take 4, and the next turn
// offers the other 6. An interrupted call is repeated; empty content succeeds without a write.
bool write_all(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const std::string& content,
                           std::string& error) {
  const std::filesystem::path target(path);
  // A path such as "dir/" has no last component and would leave nothing to rename onto.
  if (target.filename().empty()) {
    error = say(_("%s: not a file name"), path.c_str());
    return false;
  }
  // The temporary file must share the target's folder, since rename cannot cross file systems. A
  // bare name has no parent path, hence ".".
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::random_device random;
  std::string temp;
  int fd = -1;
  // Only a name already taken is worth another try; any other error ends the loop. For out.txt and
  // the random number 42 the name is .out.txt.0000002a.tmp.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    temp = (folder / ("." + target.filename().string() + suffix + ".tmp")).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = say(_("%s: cannot be written (%s)"), path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = write_all(fd, content) && ::fsync(fd) == 0;
  // Kept because close can change errno before the message is made.
  const int saved = errno;
  // close stands first in the condition so that the descriptor is closed even when writing failed;
  // its own error counts as a failed write.
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    error =
        say(_("%s: cannot be written (%s)"), path.c_str(), std::strerror(written ? errno : saved));
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    error = say(_("%s: cannot be written (%s)"), path.c_str(), std::strerror(e));
    return false;
  }
  // The new name reaches the disk too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The target is already replaced at this point, so a folder that cannot be opened or flushed
  // does not turn the result into false.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace kpl52::app
