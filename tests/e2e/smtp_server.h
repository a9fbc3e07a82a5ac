// Mail servers for end-to-end tests: a real SMTP server (aiosmtpd) that keeps what it accepts
// or refuses it, a socket that never answers, and a port nothing listens on.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e.h"

extern char** environ;

namespace kpl52::e2e {

inline const std::string kPython = "/usr/bin/python3";

inline std::string source(const std::string& relative) {
  return std::string(KPL52_SOURCE_DIR) + "/" + relative;
}

// An SMTP server (aiosmtpd) in a child process on a free loopback port; it saves every message
// it accepts as NNNN.eml with its envelope in NNNN.json, and stops when the test closes its
// standard input.
class SmtpServer {
 public:
  // smtp_sink.py with its options ("--refuse-rcpt", ...).
  static std::unique_ptr<SmtpServer> sink(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {kPython, source("tests/platform/mail/smtp_sink.py")};
    return std::unique_ptr<SmtpServer>(new SmtpServer(argv, options));
  }
  // Accepts `count` messages, then stops listening.
  static std::unique_ptr<SmtpServer> stopping_after(int count) {
    std::vector<std::string> argv = {kPython, source("tests/e2e/smtp_sink_stop.py")};
    return std::unique_ptr<SmtpServer>(new SmtpServer(argv, {std::to_string(count)}));
  }

  ~SmtpServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  int port() const { return port_; }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_.dir())) {
      if (e.path().extension() == ".eml") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static nlohmann::json envelope(const std::string& eml) {
    return nlohmann::json::parse(read_file(eml.substr(0, eml.size() - 4) + ".json"));
  }

 private:
  SmtpServer(std::vector<std::string> argv, const std::vector<std::string>& tail) {
    argv.push_back(folder_.dir().string());
    argv.insert(argv.end(), tail.begin(), tail.end());
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      throw std::runtime_error("cannot start " + argv[1]);
    }
    // The port comes once the server listens.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the SMTP test server did not start");
  }

  Scratch folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// A socket that listens on loopback and never answers: a server that times out.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd_, 16) != 0 || fcntl(fd_, F_SETFL, O_NONBLOCK) != 0)
      throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  // Connections made to it so far.
  int connections() {
    for (int fd; (fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(fd);
      ++connections_;
    }
    return connections_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int connections_ = 0;
};

// A loopback port nothing listens on (just released).
inline int closed_port() {
  SilentServer s;
  return s.port();
}

}  // namespace kpl52::e2e
