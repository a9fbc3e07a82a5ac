// The plain-text file driver behind the run's work file. Names come from the run in
// Windows-1252 and are UTF-8 on disk.
//
// Nothing is written through a link or over a file in the middle of being read: a file created
// by create() is a new file of the run's own (files/output_file.h), written by the add()s after
// it is opened again, and put under its name when that open ends (or, never opened again, when
// the work file is given another name or disposed of). A copy is written the same way. Opening
// with "others denied" takes an advisory lock on an existing file; a link is never opened.
#pragma once

#include <functional>
#include <string>

#include "host/text_file.h"
#include "platform/files/output_file.h"

namespace kpl52::services {

class WorkFile final : public TextFile {
 public:
  ~WorkFile() override;
  void set_name(std::string_view name) override;
  const std::string& name() const override { return name_; }
  void open(FileAccess access) override;
  int error_code() const override { return error_; }
  void close() override;
  void remove() override;
  void create() override;
  void add(std::string_view line) override;
  long long bytes() override;
  void copy_to(std::string_view new_name) override;

  // Told of every copy made, with the names as the run gave them (Windows-1252), for the run's
  // summary; `error` is empty when the copy was written.
  std::function<void(const std::string& from, const std::string& to, const std::string& error)>
      on_copy;
  // Told of every file created by create() when it is put under its name, or could not be.
  std::function<void(const std::string& name, const std::string& error)> on_written;

 private:
  // The created file goes under its name.
  void publish();

  std::string name_;  // as the run gave it
  std::string path_;  // on disk
  int fd_ = -1;
  int error_ = 0;
  files::OutputFile created_;  // the file of create(), until it is published
  bool created_open_ = false;  // opened again after create()
  long long created_bytes_ = 0;
};

// The calling thread's work file, disposed of when the thread ends; the host installs it as the
// run's WORKFILE().
WorkFile& thread_work_file();

}  // namespace kpl52::services
