// A kpl52 process started without waiting for it: several of them run at once, and one may be
// killed outright in the middle of its work.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kpl52::concurrency {

class ChildProcess {
 public:
  // Starts the program in `cwd` with standard input empty and standard output and error into
  // `out_path` and `err_path`, with the variables of `env` (NAME=VALUE) replacing inherited
  // ones. Fails the test when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::string& cwd,
               const std::string& out_path, const std::string& err_path,
               const std::vector<std::string>& env = {});
  ~ChildProcess();  // a child still running is killed and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running();
  // Waits for the end, at most `limit`; a child still running then is killed (and the test is
  // failed). The exit status, or 128 + the signal that ended it.
  int wait(std::chrono::seconds limit);
  // Sends the signal, without waiting.
  void send(int signal);
  // SIGKILL, then waits for the end.
  void kill_now();

  // Seconds from the start to the end (or to now while running).
  double seconds() const;
  bool killed() const { return killed_; }
  // The child's peak resident memory in KiB, once it has ended.
  long peak_rss_kib() const { return peak_rss_kib_; }
  int exit_code() const { return exit_code_; }
  const std::string& out_path() const { return out_path_; }
  const std::string& err_path() const { return err_path_; }

 private:
  void reaped(int status, long rss);

  pid_t pid_ = -1;
  bool ended_ = false;
  bool killed_ = false;
  int exit_code_ = -1;
  long peak_rss_kib_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point ended_at_;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace kpl52::concurrency
