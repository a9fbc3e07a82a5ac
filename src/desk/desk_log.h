// The desk's own log: one JSON line per thing a user did through it (signed in, started a run,
// answered its preview, voided, reprinted, printed a calibration page), with the time, the
// user and the remote address, beside the error log that the commands write.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace kpl52::desk {

class DeskLog {
 public:
  explicit DeskLog(std::string path) : path_(std::move(path)) {}
  void write(const std::string& user, const std::string& address, const std::string& action,
             const nlohmann::json& details);
  // Every row, oldest first; an array.
  nlohmann::json read() const;

 private:
  std::string path_;
  mutable std::mutex mutex_;
};

}  // namespace kpl52::desk
