/*
 * Runs one child process and records its end, exit code and peak memory. running() polls and
 * kill_now() blocks, both through wait4, and whichever collects the child hands the status to
 * reaped(). From then on ended_ keeps the other methods from signalling or waiting on a pid the
 * system may have given to another process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "process.h"

extern char** environ;

namespace kpl52::concurrency {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::string& out_path, const std::string& err_path,
                           const std::vector<std::string>& env)
    : started_(std::chrono::steady_clock::now()), out_path_(out_path), err_path_(err_path) {
  std::string error;
  pid_ = support::start_process({argv, env, cwd, out_path, err_path}, error);
  // Marking a failed start as ended keeps -1 away from kill(), where it would address every
  // process the user may signal.
  if (pid_ < 0) {
    pid_ = -1;
    ended_ = true;
    ADD_FAILURE() << error;
  }
}

ChildProcess::~ChildProcess() {
  if (!ended_) kill_now();
}

void ChildProcess::reaped(int status, long rss) {
  ended_ = true;
  ended_at_ = std::chrono::steady_clock::now();
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  peak_rss_kib_ = rss;
}

bool ChildProcess::running() {
  if (ended_) return false;
  int status = 0;
  rusage usage{};
  // With WNOHANG the call returns 0 at once while the child still runs.
  const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
  if (r == pid_) reaped(status, usage.ru_maxrss);
  return !ended_;
}

int ChildProcess::wait(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "process " << pid_ << " still running after " << limit.count()
                    << " s; killed";
      kill_now();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_code_;
}

void ChildProcess::send(int signal) {
  if (!ended_) ::kill(pid_, signal);
}

void ChildProcess::kill_now() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  killed_ = true;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, 0, &usage) == pid_) reaped(status, usage.ru_maxrss);
}

double ChildProcess::seconds() const {
  // ended_at_ is taken at reaping, so the time includes any delay before the end was noticed.
  const auto end = ended_ ? ended_at_ : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - started_).count();
}

}  // namespace kpl52::concurrency
