// The host service O_ENVIARMAIL: one payment notice with a file attached, sent through SMTP
// or kept in the outbox.
//
// The arguments are the run's own texts (Windows-1252, as the run passes them):
//   1 auto_email  1 sends now through SMTP; any other value writes the message into the outbox
//                 for review, with the reason (the value) in its X-KPL52-Reason field;
//   2 company     the user's company; noted in the outbox copy (X-KPL52-Company);
//   3 to          one or more addresses separated by ";" or ",";
//   4 from        the sender's address;
//   5 subject     CR and LF become blanks;
//   6 attachment  the file to attach, shown under its own file name; blank attaches nothing;
//   7 process     the calling process; noted in the outbox copy (X-KPL52-Process);
//   8 flag        reserved, the run passes 0; it changes nothing;
//   9 body        the letter; blank gives the standard payment notice (payment_notice.h).
// The host may attach further files after the named one (the block as PDF).
// A message that cannot be sent (server down, refused, bad address, unreadable attachment)
// goes to the outbox with the reason; nothing is lost unless the outbox cannot be written.
// Nothing is thrown; the password never appears in a reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/delivery.h"
#include "platform/mail/payment_notice.h"

namespace kpl52::mail {

struct EnviarMailArgs {
  std::uint8_t auto_email = 0;
  std::string_view company, to, from, subject, attachment, process;
  std::uint8_t flag = 0;
  std::string_view body;
  // Not empty: the message is not sent, whatever auto_email says, but kept in the outbox with
  // this reason (UTF-8).
  std::string_view held;
  std::vector<std::string> more_attachments;  // UTF-8 file names, shown under their own names
};

struct EnviarMailResult {
  Outcome outcome = Outcome::kFailed;
  std::string to, subject, attachment;   // as used, UTF-8
  std::vector<std::string> attachments;  // every file attached, the named one first
  std::string reason;                    // UTF-8; empty when sent
  std::filesystem::path file;            // the outbox file, when kept
  std::string unreachable;               // why no server answered (none there, not in time)
};

// `facts` completes the standard letter: the voucher, amount and supplier of the block attached,
// as the run printed them. The subject is never read back for them.
EnviarMailResult enviar_mail(const MailSettings& settings, const EnviarMailArgs& args,
                             const NoticeFacts& facts = {});

// The notices of one run. After the first notice that finds no server or waits for one in
// vain, the run's other notices are not tried: they go straight to the outbox with that same
// reason, so a run waits for a server once at most.
class RunMailer {
 public:
  explicit RunMailer(MailSettings settings) : settings_(std::move(settings)) {}
  EnviarMailResult send(EnviarMailArgs args, const NoticeFacts& facts = {});
  const MailSettings& settings() const { return settings_; }

 private:
  MailSettings settings_;
  std::string unreachable_;  // the reason of the first notice that found no server
};

}  // namespace kpl52::mail
