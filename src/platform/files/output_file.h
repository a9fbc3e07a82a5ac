// How the run's output files reach their names: never through a link, never half-written.
//
// Each file is written into a new file of its own in the folder of its name, created exclusively
// (O_CREAT|O_EXCL|O_NOFOLLOW, so nothing that stands there, a link least of all, is opened), and
// only once it is complete is it renamed over its name. A link at the name is then replaced, the
// file it points to left as it was; a reader sees the old file or the new one, never a part of
// it. What was not completed is removed. Every write and the close are checked, so that a full
// disk is found at the file it hits.
//
// A file handed to someone outside the office (a bank's positive-pay file) can also be made to
// reach the disk before the call returns: the file is flushed before it takes its name, and the
// folder after.
//
// Names are the bytes given (UTF-8 on disk).
#pragma once

#include <string>
#include <string_view>

namespace kpl52::files {

// Whether commit() waits for the file and its name to be on the disk.
enum class Durability {
  kWritten,  // written; on the disk when the system gets to it
  kOnDisk,   // on the disk when commit() returns
};

// Who may read the file: what the umask leaves, or its owner alone whatever the umask (a file
// that carries payments).
enum class Privacy {
  kShared,
  kOwnerOnly,
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // a file not committed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file that will be `path`; false with the reason in error() when it cannot.
  bool open(const std::string& path, Privacy privacy = Privacy::kShared);
  bool is_open() const { return fd_ >= 0; }
  // Appends; false (and every later write false) when the bytes could not all be written.
  bool write(std::string_view bytes);
  // Closes the file and renames it over its name; false when any step of it failed, and then
  // the name is left as it was.
  bool commit(Durability durability = Durability::kWritten);
  // Removes what was written; the name is left as it was.
  void discard();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  void fail(const char* format, int err);  // format: the path, then the reason

  std::string path_;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
};

// The whole file at once. false with the reason in `error` when it could not be written.
bool write_file(const std::string& path, std::string_view bytes, std::string& error,
                Durability durability = Durability::kWritten, Privacy privacy = Privacy::kShared);
// A copy of `from` (any readable file) under the name `to`, written as above.
bool copy_file(const std::string& from, const std::string& to, std::string& error);
// The same bytes under the name `to` without writing them again, for a file that nobody writes
// any more: a new link to `from`, made under a new name in the folder of `to` and renamed over
// `to` as above. Where the two names are on different file systems, or links cannot be made
// there, a copy as above.
bool link_file(const std::string& from, const std::string& to, std::string& error);

// Whether an output can be written under `path` before anything is written: its folder exists
// and takes a new file (one is created and removed again), and the name is no link and no
// folder. Empty when it can; otherwise what is wrong, naming the path.
std::string check_output(const std::string& path);
// The same for a folder in which the run creates files of its own.
std::string check_folder(const std::string& folder);

}  // namespace kpl52::files
