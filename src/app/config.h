// The configuration file (TOML): --config FILE, else ./kpl52.toml, else built-in defaults.
// Command-line options win over it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace kpl52::app {

struct SmtpSettings {
  std::string host = "127.0.0.1";
  int port = 25;
  bool starttls = false;
  std::string user;
  std::string password_env = "KPL52_SMTP_PASSWORD";
  std::string password_file;
  std::string ca_file;  // the authority that signs the server's certificate; empty: the system's
  int timeout_seconds = 10;
};

struct Config {
  std::string source;  // the file read, empty for the built-in defaults
  std::string company = "01";
  std::string application = "CXP";
  std::string sqlite;
  std::string postgres;
  int wait_seconds = 10;  // how long the run waits at its start for another writer
  std::string printer_device;
  int copies = 1;
  SmtpSettings smtp;
  std::string outbox_dir = "outbox";
};

// A configuration that cannot be used; what() names the file and the line.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads `path`, or ./kpl52.toml when `path` is empty and that file exists.
Config load_config(const std::string& path);

}  // namespace kpl52::app
