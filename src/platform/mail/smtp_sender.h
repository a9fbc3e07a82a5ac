// Sending one message through an SMTP server with libcurl.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/message.h"
#include "platform/mail/smtp_config.h"

namespace kpl52::mail {

struct SendResult {
  bool sent = false;
  std::string reason;  // why not, when not sent (one line, never the password)
  // No server answered: none listens there, its name is unknown, or it did not answer in time.
  bool unreachable = false;
};

// Sends the message; a server that is down, refuses the message or does not answer in time
// gives sent = false with the reason, never an exception. A message with problems is not
// sent (its problems are the reason). Credentials travel only over TLS unless the server is
// on this machine.
SendResult send(const SmtpConfig& config, const PreparedMessage& message);

// Sends `text`, a whole message as an .eml file holds it (CRLF line ends), unchanged, from
// `from` to each of `to`, with the same checks of the settings and the same reasons.
SendResult send_raw(const SmtpConfig& config, const std::string& from,
                    const std::vector<std::string>& to, std::string_view text);

}  // namespace kpl52::mail
