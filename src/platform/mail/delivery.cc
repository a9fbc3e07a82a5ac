/*
 * Prepares a message once and passes that same prepared form to SMTP, to the outbox, or to the
 * outbox after SMTP has failed, gathering the reasons on the way.
 */
#include "platform/mail/delivery.h"

#include "platform/mail/outbox.h"
#include "platform/mail/smtp_sender.h"

namespace kpl52::mail {

Delivery deliver(const MailSettings& settings, const Message& message, bool send_now,
                 std::string_view hold_reason, const std::vector<NoteField>& notes) {
  const PreparedMessage prepared = prepare(message);
  Delivery d;
  if (send_now) {
    SendResult sent = send(settings.smtp, prepared);
    if (sent.sent) {
      d.outcome = Outcome::kSent;
      return d;
    }
    // Copied before the next line moves the reason away; the other order would leave unreachable
    // without its text.
    if (sent.unreachable) d.unreachable = sent.reason;
    d.reason = std::move(sent.reason);
  } else {
    d.reason = std::string(hold_reason);
    // A held message that could not be sent anyway says so now, after the hold reason.
    if (!prepared.sendable()) d.reason += (d.reason.empty() ? "" : "; ") + prepared.problem_text();
  }
  OutboxResult kept = write_outbox(settings.outbox, prepared, d.reason, notes);
  if (kept.written) {
    d.outcome = Outcome::kOutbox;
    d.file = std::move(kept.file);
  } else {
    d.outcome = Outcome::kFailed;
    d.reason += (d.reason.empty() ? "" : "; ") + kept.reason;
  }
  return d;
}

}  // namespace kpl52::mail
