// The plain-text file driver behind the run's work file. Names come from the run in
// Windows-1252 and are UTF-8 on disk.
//
// Nothing is written through a link or over a file in the middle of being read: a file created
// by create() is a new file of the run's own (files/output_file.h), written by the add()s after
// it is opened again, and put under its name when that open ends (or, never opened again, when
// the work file is given another name or disposed of). A copy is put under its name the same
// way; it is a new link to the file copied where both are on one file system (the run copies
// only finished page images, which nothing writes again), else a copy of its bytes. Opening
// with "others denied" takes an advisory lock on an existing file; a link is never opened.
#pragma once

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

  // Why the last copy, create or publication under the current name failed (UTF-8): what the
  // host tells beside the run's own report of the file (run_journal.h). Empty when none did.
  const std::string& failure() const { return failure_; }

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
  std::string failure_;
};

// The calling thread's work file, disposed of when the thread ends; the host installs it as the
// run's WORKFILE().
WorkFile& thread_work_file();

}  // namespace kpl52::services
