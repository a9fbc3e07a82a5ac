// Test tools for the mail platform: a real SMTP server (aiosmtpd) in a child process, a
// reader of .eml files through Python's email package, and temporary folders.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kpl52::mail::test {

// A fresh folder, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// An SMTP server on a free loopback port that saves what it accepts.
class SmtpSink {
 public:
  // Options of smtp_sink.py: "--refuse-rcpt", "--refuse-data", "--auth", "USER:PASSWORD".
  explicit SmtpSink(std::vector<std::string> options = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  // The saved messages, oldest first.
  std::vector<std::filesystem::path> messages() const;
  // The envelope of a saved message: {"mail_from": ..., "rcpt_tos": [...]}.
  nlohmann::json envelope(const std::filesystem::path& message) const;

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// What Python's email package reads from the file (see read_eml.py).
nlohmann::json read_eml(const std::filesystem::path& file);

// A loopback port that nothing listens on (just released).
int unused_port();

// A socket that listens on loopback but never accepts nor answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  // How many connections were made to it so far (each taken off its queue).
  int connections();

 private:
  int fd_ = -1;
  int port_ = 0;
  int connections_ = 0;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// Bytes of every value 0..255, with CRLF "." CRLF inside: what a page image may hold.
std::string binary_sample();

// Lower-case hex of the bytes, as read_eml.py gives attachments.
std::string hex(const std::string& bytes);

}  // namespace kpl52::mail::test
