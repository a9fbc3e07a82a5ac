#include "platform/report/printer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace kpl52::report {

bool Printer::print(const std::string& pdf_path) {
  last_error_.clear();
  return settings_.print_to_file ? copy_to_file(pdf_path) : send_to_cups(pdf_path);
}

bool Printer::copy_to_file(const std::string& pdf_path) {
  if (settings_.file_name.empty()) {
    last_error_ = "print to file without a file name";
    return false;
  }
  std::error_code error;
  std::filesystem::copy_file(pdf_path, settings_.file_name,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    last_error_ = "cannot write " + settings_.file_name + ": " + error.message();
    return false;
  }
  return true;
}

bool Printer::send_to_cups(const std::string& pdf_path) {
  if (settings_.device.empty()) {
    last_error_ = "no printer named";
    return false;
  }
  const std::string copies = std::to_string(settings_.copies < 1 ? 1 : settings_.copies);
  const std::string file = std::filesystem::absolute(pdf_path).string();
  std::vector<std::string> args = {client_, "-d", settings_.device, "-n", copies, "--", file};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, client_.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    last_error_ = "cannot run " + client_ + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      last_error_ = "lost " + client_ + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    last_error_ = client_ + " failed for printer " + settings_.device;
    return false;
  }
  return true;
}

}  // namespace kpl52::report
