/*
 * Makes a uniquely named directory on construction and deletes the whole tree on destruction or an
 * earlier remove(); a non-empty path_ marks that there is still something to delete.
 */
#include "platform/report/temp_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/messages.h"

namespace kpl52::report {

TempFolder::TempFolder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base) ? base : "/tmp";
  pattern += "/" + prefix + "XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    throw std::runtime_error(
        say(_("cannot create a temporary folder %s: %s"), pattern.c_str(), std::strerror(errno)));
  }
  path_ = buffer.data();
  chmod(path_.c_str(), S_IRWXU);
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() {
  if (path_.empty()) return;
  // With an error_code, file system errors do not throw, which matters because the destructor
  // comes through here.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace kpl52::report
