// One message either sent now or kept in the outbox, so that no message is ever lost: a
// message that cannot be sent goes to the outbox with the reason.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/mail/eml_writer.h"
#include "platform/mail/message.h"
#include "platform/mail/smtp_config.h"

namespace kpl52::mail {

struct MailSettings {
  SmtpConfig smtp;                          // [smtp]
  std::filesystem::path outbox = "outbox";  // [outbox] dir
  std::string from_name;                    // [email] from_name: the payer's name in From
  std::string signature;                    // [email] signature: who signs the letter
};

enum class Outcome { kSent, kOutbox, kFailed };

struct Delivery {
  Outcome outcome = Outcome::kFailed;
  std::string reason;          // outbox: why it was kept; failed: why it is lost
  std::filesystem::path file;  // outbox: the .eml file
  // Why sending found no server, or none that answered in time; empty otherwise.
  std::string unreachable;
};

// send_now true: sends through SMTP, and on failure writes the outbox with the failure as
// reason. send_now false: writes the outbox with `hold_reason`. kFailed only when the outbox
// cannot be written either.
// `notes` go into the outbox copy only.
Delivery deliver(const MailSettings& settings, const Message& message, bool send_now,
                 std::string_view hold_reason, const std::vector<NoteField>& notes = {});

}  // namespace kpl52::mail
