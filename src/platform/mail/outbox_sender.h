// Sending what the outbox keeps: each .eml file of the folder goes through SMTP as it is, less
// the host's own note fields (X-KPL52-...), to the addresses of its To field, from that of its
// From field.
//
// A message is never sent twice: before it is sent its file is moved into the folder's
// "sending" folder, and once the server took it, into its "sent" folder; a message the server
// did not take goes back where it was, to be sent by a later call. A file that a call left in
// "sending" (the program was stopped while it sent) may or may not have gone: it is reported,
// never sent again by itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mail/smtp_config.h"

namespace kpl52::mail {

inline constexpr const char* kSendingFolder = "sending";
inline constexpr const char* kSentFolder = "sent";

struct OutboxFailure {
  std::filesystem::path file;
  std::string reason;  // UTF-8, one line
};

struct OutboxSendReport {
  std::vector<std::filesystem::path> sent;      // where each one sent now lies
  std::vector<OutboxFailure> failed;            // left in the outbox, with why
  std::vector<std::filesystem::path> in_doubt;  // found in "sending", left there
  std::string problem;                          // why the outbox could not be read at all
};

// Sends every .eml file of `dir` (not of its folders), in the order of their names. After a
// message that finds no server, the others are not tried: they stay with that reason.
OutboxSendReport send_outbox(const std::filesystem::path& dir, const SmtpConfig& config);

// The addresses of a message's header field (From, To), as an .eml file holds it: those in
// angle brackets, else the field's comma-separated words.
std::vector<std::string> header_addresses(const std::string& eml, const std::string& field);

}  // namespace kpl52::mail
