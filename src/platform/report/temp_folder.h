// A private temporary folder (mode 0700) that is removed with everything in it.
#pragma once

#include <string>

namespace kpl52::report {

class TempFolder {
 public:
  // Creates "<TMPDIR or /tmp>/<prefix>XXXXXX"; throws std::runtime_error when it cannot.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Removes the folder and its contents now; safe to call twice.
  void remove();

 private:
  std::string path_;
};

}  // namespace kpl52::report
