// The plain-text file driver behind the run's work file. Opening with "others denied" takes an
// advisory lock on the file, so two runs never write the same output file at once.
#pragma once

#include <functional>
#include <string>

#include "host/text_file.h"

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

  // Told of every copy made, for the run's summary.
  std::function<void(const std::string& from, const std::string& to, bool ok)> on_copy;

 private:
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
};

// The calling thread's work file, disposed of when the thread ends; the host installs it as the
// run's WORKFILE().
WorkFile& thread_work_file();

}  // namespace kpl52::services
