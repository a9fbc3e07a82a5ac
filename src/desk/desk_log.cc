/*
 * Appends one JSON row to the log per write call and gives the readable rows back as an array.
 * Both methods hold the same mutex, so a read in this process meets no half-written row. The file
 * is opened anew on each call, and one that cannot be opened is passed over without an error.
 */
#include "desk/desk_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace kpl52::desk {

namespace {
std::string now_text() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

void DeskLog::write(const std::string& user, const std::string& address, const std::string& action,
                    const nlohmann::json& details) {
  const nlohmann::json row = {{"time", now_text()},
                              {"user", user},
                              {"address", address},
                              {"action", action},
                              {"details", details}};
  // The replace handler substitutes bytes that are not UTF-8, where the default would throw. Line
  // breaks inside texts are escaped, so a row stays one line.
  const std::string line =
      row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::lock_guard lock(mutex_);
  // One write of one line, appended: rows of two desks on one log never mix.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::fsync(fd);
  ::close(fd);
}

nlohmann::json DeskLog::read() const {
  const std::lock_guard lock(mutex_);
  nlohmann::json rows = nlohmann::json::array();
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    // A line that does not parse comes back discarded, fails is_object and is skipped.
    nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
    if (row.is_object()) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kpl52::desk
