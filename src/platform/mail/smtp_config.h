// Where and how messages are sent: the [smtp] section of the configuration. The password is
// never part of the configuration text; it is read, when needed, from the environment
// variable named by password_env or from the file named by password_file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace kpl52::mail {

struct SmtpConfig {
  std::string host = "127.0.0.1";
  int port = 25;          // 465 means TLS from the start (smtps); any other port, plain SMTP
  bool starttls = false;  // require STARTTLS before anything else is sent
  std::string user;       // empty: no authentication
  std::string password_env = "KPL52_SMTP_PASSWORD";
  std::filesystem::path password_file;  // used when set, instead of password_env
  // The certificate authority (PEM) that signs the server's certificate; empty: the system's
  // trusted authorities. The server's certificate and its name are always verified.
  std::filesystem::path ca_file;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds timeout{60000};  // the whole conversation
};

// The password to authenticate with, or an empty text and a reason (which never holds the
// password). Without a user, no password is needed: returns empty text and empty reason.
struct Password {
  std::string value;
  std::string problem;
  Password() = default;
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  Password(Password&&) = default;
  ~Password();  // wipes the value
};
Password read_password(const SmtpConfig& config);

// Empty when the host is a plain host name or IP address, else the reason.
std::string host_problem(const std::string& host);

// True for 127.x.x.x, ::1 and localhost: a connection that never leaves the machine.
bool is_loopback(const std::string& host);

}  // namespace kpl52::mail
