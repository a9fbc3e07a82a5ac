// A file the clerk names as input (the configuration, a selection file), opened for reading
// only when it is a regular file: a folder, a device or a pipe is refused before anything is
// read from it, so that none can hang the command or fill its memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kpl52::app {

class InputFile {
 public:
  explicit InputFile(const std::string& file);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Why the file cannot be read (one line naming it), or empty once it is open.
  const std::string& problem() const { return problem_; }
  bool folder() const { return folder_; }  // refused because it is a folder
  std::size_t size() const { return size_; }
  uid_t owner() const { return owner_; }  // of the file opened
  mode_t mode() const { return mode_; }   // its permission bits

  // Up to `n` bytes into `buffer`; 0 at the end; -1 when reading fails, with problem() set.
  ssize_t read(char* buffer, std::size_t n);

 private:
  std::string file_;
  int fd_ = -1;
  std::size_t size_ = 0;
  uid_t owner_ = 0;
  mode_t mode_ = 0;
  bool folder_ = false;
  std::string problem_;
};

}  // namespace kpl52::app
