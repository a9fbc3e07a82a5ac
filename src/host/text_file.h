// The runtime's plain-text file driver as the run uses its one work file: a named file, opened
// with an access mode, of records of one text line each. One instance per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kpl52 {

// Access modes: read-only with all others denied, or read-write with others denied writing.
enum class FileAccess : std::uint8_t { kReadDenyAll, kReadWriteDenyWrite };

class TextFile {
 public:
  virtual ~TextFile() = default;
  virtual void set_name(std::string_view name) = 0;  // up to 255 characters
  virtual const std::string& name() const = 0;
  virtual void open(FileAccess access) = 0;
  virtual int error_code() const = 0;  // of the last operation: 0 when it succeeded
  virtual void close() = 0;
  virtual void remove() = 0;  // deletes the named file
  virtual void create() = 0;  // creates the named file empty
  // Appends one record: the line without trailing blanks, ended by carriage return and line feed.
  virtual void add(std::string_view line) = 0;
  virtual long long bytes() = 0;  // size of the open file
  virtual void copy_to(std::string_view new_name) = 0;
};

// Makes the named file an empty one and keeps it open: open, close, delete, create it empty,
// close, and open again, each open with `access`. The outcome of none of these is examined.
inline void open_empty(TextFile& file, FileAccess access) {
  file.open(access);
  file.close();
  file.remove();
  file.create();
  file.close();
  file.open(access);
}

// The calling thread's work file, installed by the host before the run is called. The host
// keeps one instance per thread and disposes of it when the thread ends.
TextFile& WORKFILE();
void install_work_file(TextFile* file);  // for the calling thread

}  // namespace kpl52
