/*
 * Follows one child process from start to end. The constructor starts it with two pipes, one for
 * its events and one for the answer to its question; a reader thread turns event lines into fields
 * and, when the pipe ends, collects status, summary and terminal text. The public methods read or
 * change that state under mutex_. The phase goes from running to preview on the event, back to
 * running on an answer, and to done at the end.
 */
#include "desk/desk_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "desk/child_command.h"

namespace kpl52::desk {

namespace {

// A pipe whose ends stay clear of the standard descriptors and of 3, which the child is given.
std::array<int, 2> high_pipe() {
  std::array<int, 2> p{-1, -1};
  if (pipe(p.data()) != 0) throw std::runtime_error(std::strerror(errno));
  for (int& fd : p) {
    // Takes the lowest free descriptor from 10 up, so the dup2 calls onto 0 to 3 in start_command
    // cannot overwrite a pipe end.
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    if (high < 0) throw std::runtime_error(std::strerror(errno));
    fd = high;
  }
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

DeskRun::DeskRun(std::string id, int order, std::string user, std::string dir,
                 std::vector<std::string> argv, const std::vector<std::string>& env,
                 const RunRequest& request)
    : id_(std::move(id)), order_(order), user_(std::move(user)), dir_(std::move(dir)) {
  std::string select;
  // Entries 1001 and G:2001 become the one argument "1001,G:2001".
  for (const std::string& e : request.entries) select += (select.empty() ? "" : ",") + e;
  argv.insert(argv.end(), {"--select", select, "--dest", request.destination, "--tmpfile",
                           dir_ + "/KPL52", "--summary-json", dir_ + "/summary.json", "--png",
                           "--events", "3", request.post ? "--post" : "--no-post"});
  const std::array<int, 2> events = high_pipe();
  const std::array<int, 2> answers = high_pipe();
  pid_ = start_command(argv, env, answers[0], events[1], dir_ + "/terminal.txt");
  // The child has its own copies by now. Keeping events[1] open here would stop the reader from
  // ever seeing the end of the events.
  close(events[1]);
  close(answers[0]);
  answer_fd_ = answers[1];
  if (pid_ < 0) {
    close(events[0]);
    close(answer_fd_);
    answer_fd_ = -1;
    phase_ = "done";
    status_ = 71;
    terminal_ = "cannot start " + argv.front();
    return;
  }
  // Started last, because the thread uses pid_ without taking the lock.
  reader_ = std::thread([this, fd = events[0]] { read_events(fd); });
}

// A run still asking its question when the desk stops is answered "no" by the end of its
// input, and is waited for.
DeskRun::~DeskRun() {
  {
    // answer() closes and resets the same descriptor, hence the lock. It is released before the
    // join, since the reader needs it to finish.
    const std::lock_guard lock(mutex_);
    if (answer_fd_ >= 0) close(answer_fd_);
    answer_fd_ = -1;
  }
  if (reader_.joinable()) reader_.join();
}

void DeskRun::read_events(int fd) {
  std::string pending;
  std::array<char, 8192> buf{};
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf.data(), static_cast<std::size_t>(n));
    std::size_t nl = 0;
    // One read may bring several lines or end inside one; the unfinished rest waits in pending for
    // the next read.
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
      if (!e.is_object()) continue;
      const std::lock_guard lock(mutex_);
      const std::string kind = e.value("event", "");
      if (kind == "progress") {
        progress_ = e;
      } else if (kind == "message") {
        messages_.push_back(e);
      } else if (kind == "preview") {
        pdf_ = e.value("pdf", "");
        pages_ = e.value("pages", std::vector<std::string>{});
        phase_ = "preview";
        asked_ = true;
      }
    }
  }
  close(fd);
  // The wait and the file reads come before the lock, so state() still answers meanwhile. The
  // files are read after the child has ended, when it writes no more.
  const int status = wait_status(pid_);
  nlohmann::json summary = nlohmann::json::parse(read_file(dir_ + "/summary.json"), nullptr, false);
  std::string terminal = read_file(dir_ + "/terminal.txt");
  const std::lock_guard lock(mutex_);
  status_ = status;
  summary_ = summary.is_discarded() ? nlohmann::json() : std::move(summary);
  terminal_ = std::move(terminal);
  phase_ = "done";
  ended_.notify_all();
}

nlohmann::json DeskRun::state() const {
  const std::lock_guard lock(mutex_);
  nlohmann::json s = {{"id", id_},
                      {"state", phase_},
                      {"progress", progress_},
                      {"messages", messages_},
                      {"pages", pages_.size()},
                      {"asked", asked_},
                      {"answered", answered_}};
  if (phase_ == "done") {
    s["status"] = status_;
    s["summary"] = summary_;
    s["terminal"] = terminal_;
  }
  return s;
}

std::string DeskRun::page(std::size_t n) const {
  const std::lock_guard lock(mutex_);
  if (n < 1 || n > pages_.size()) return {};
  return pages_[n - 1];
}

bool DeskRun::answer(bool print) {
  const std::lock_guard lock(mutex_);
  // answered_ stays set, so a run takes one answer even if another preview event arrives.
  if (phase_ != "preview" || answered_ || answer_fd_ < 0) return false;
  const std::string line = print ? "print\n" : "no\n";
  const ssize_t n = write(answer_fd_, line.data(), line.size());
  // After its one line the child meets the end of its input.
  close(answer_fd_);
  answer_fd_ = -1;
  answered_ = true;
  phase_ = "running";
  return n == static_cast<ssize_t>(line.size());
}

bool DeskRun::wait_end(int ms) const {
  std::unique_lock lock(mutex_);
  // The predicate also covers a run that ended before the call; with 0 ms this is a plain test.
  return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return phase_ == "done"; });
}

}  // namespace kpl52::desk
