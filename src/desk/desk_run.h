// A cheque run started from the desk: a child `kpl52 run` with the options the clerk chose, its
// progress, message boxes and preview read from its event channel as they come, its preview's
// question answered by the clerk, and its summary at the end.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace kpl52::desk {

struct RunRequest {
  std::vector<std::string> entries;  // selection entries: 1001, G:2001
  std::string destination;
  bool post = true;
};

class DeskRun {
 public:
  // Starts the run with `argv` (the command's arguments, before the desk's own: --select,
  // --dest, --tmpfile, --summary-json, --png, --events) in the folder `dir`, which it owns.
  DeskRun(std::string id, int order, std::string user, std::string dir,
          std::vector<std::string> argv, const std::vector<std::string>& env,
          const RunRequest& request);
  ~DeskRun();
  DeskRun(const DeskRun&) = delete;
  DeskRun& operator=(const DeskRun&) = delete;

  const std::string& id() const { return id_; }
  const std::string& user() const { return user_; }
  int order() const { return order_; }  // the how manieth run of the desk

  // What the page shows: state (running, preview, done), progress, messages, preview pages,
  // and at the end the exit status, the summary and what the run wrote on its terminal.
  nlohmann::json state() const;
  // The preview's page n (from 1) as a PNG file name; empty when there is none.
  std::string page(std::size_t n) const;
  // Answers the preview's question; false when it is not being asked.
  bool answer(bool print);
  // Waits for the run's end, at most `ms` milliseconds; whether it ended.
  bool wait_end(int ms) const;

 private:
  void read_events(int fd);

  std::string id_;
  int order_;
  std::string user_, dir_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  nlohmann::json progress_ = nlohmann::json::object();
  nlohmann::json messages_ = nlohmann::json::array();
  std::vector<std::string> pages_;
  std::string pdf_;
  std::string phase_ = "running";
  bool asked_ = false, answered_ = false;
  int status_ = -1;
  nlohmann::json summary_;
  std::string terminal_;
  int answer_fd_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
};

}  // namespace kpl52::desk
