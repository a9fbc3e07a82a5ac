/*
 * Obtains the SMTP password when a send needs it and judges the configured host. A password file
 * wins over the environment variable, and a failure comes back as a text in the result instead of
 * an exception. Callers must look at that text first, because an empty value with no problem means
 * that no login is wanted.
 */
#include "platform/mail/smtp_config.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/messages.h"
#include "platform/files/private_file.h"

namespace kpl52::mail {

Password::~Password() {
  if (!value.empty()) explicit_bzero(value.data(), value.size());
}

Password read_password(const SmtpConfig& config) {
  Password p;
  if (config.user.empty()) return p;
  if (!config.password_file.empty()) {
    std::string problem;
    if (!files::read_private_file(config.password_file, p.value, problem)) {
      p.problem = say(_("cannot read the SMTP password file (%s)"), problem.c_str());
      return p;
    }
    // One line: the line end after the password is not part of it.
    const std::size_t end = p.value.find_first_of("\r\n");
    if (end != std::string::npos) {
      // The tail is wiped before the shrink because the destructor wipes only up to the current
      // size, so later lines of the file would stay in memory.
      explicit_bzero(p.value.data() + end, p.value.size() - end);
      p.value.resize(end);
    }
    if (p.value.empty()) p.problem = _("the SMTP password file is empty");
    return p;
  }
  if (config.password_env.empty()) {
    p.problem = _("an SMTP user is set but neither password_env nor password_file");
    return p;
  }
  const char* env = std::getenv(config.password_env.c_str());
  // A variable set to an empty text counts as not set.
  if (env == nullptr || *env == '\0') {
    p.problem = say(_("the environment variable %s of the SMTP password is not set"),
                    config.password_env.c_str());
    return p;
  }
  p.value = env;
  return p;
}

std::string host_problem(const std::string& host) {
  if (host.empty()) return _("no SMTP server is set (smtp.host)");
  for (const char ch : host) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The colon is let in for IPv6 addresses; characters such as "/", "@" and blanks are refused
    // because the host is later pasted into a URL.
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '_') {
      return _("the SMTP server (smtp.host) is neither a host name nor an IP address");
    }
  }
  return {};
}

bool is_loopback(const std::string& host) {
  return strcasecmp(host.c_str(), "localhost") == 0 || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace kpl52::mail
