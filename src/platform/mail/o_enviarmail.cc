/*
 * Builds one message from the run's Windows-1252 arguments, converting them to UTF-8, and decides
 * whether it is to be sent or held with a reason before passing it to deliver(). The result
 * repeats the values used, so the caller can report them beside the outcome. RunMailer wraps this
 * for a series of notices and carries the first unreachable-server reason into the later ones.
 */
#include "platform/mail/o_enviarmail.h"

#include "host/messages.h"
#include "platform/encoding/cp1252.h"
#include "platform/mail/header_text.h"

namespace kpl52::mail {

namespace {

// Only trailing blanks go. An argument of nothing but blanks becomes empty, which is how the code
// below recognises one left blank.
std::string_view clipped(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string utf8(std::string_view cp1252) { return encoding::utf8_from_cp1252(clipped(cp1252)); }

}  // namespace

EnviarMailResult enviar_mail(const MailSettings& settings, const EnviarMailArgs& args,
                             const NoticeFacts& facts) {
  EnviarMailResult result;
  Message m;
  m.from = utf8(args.from);
  m.from_name = settings.from_name;
  m.to = utf8(args.to);
  m.subject = utf8(args.subject);
  // What the message's header fields carry: a line break in the run's text never reaches a
  // header, nor the lines that report the message.
  result.to = header_safe(m.to);
  result.subject = header_safe(m.subject);
  result.attachment = utf8(args.attachment);
  // The supplier reads the attachments under the voucher's number (CE1001.pdf), not under the
  // run's names for its files.
  const auto shown = [&facts](const std::filesystem::path& file) {
    // An empty name makes the attachment appear under its path's own file name. The extension is
    // kept from the real file, so that name and contents still agree.
    return facts.voucher.empty() ? std::string() : facts.voucher + file.extension().string();
  };
  if (!result.attachment.empty()) {
    const std::filesystem::path file(result.attachment);
    m.attachments.push_back({file, shown(file), ""});
    result.attachments.push_back(result.attachment);
  }
  // These names are UTF-8 already; converting them again would garble any non-ASCII letter.
  for (const std::string& name : args.more_attachments) {
    const std::filesystem::path file(name);
    m.attachments.push_back({file, shown(file), ""});
    result.attachments.push_back(name);
  }
  if (!clipped(args.body).empty()) {
    // Clipping only decides whether the body is blank; the text itself goes in whole, trailing
    // blanks included.
    m.body = encoding::utf8_from_cp1252(args.body);
  } else {
    // Works on a copy because the caller's facts are const. The signature is the first non-empty
    // one of the facts' own, the configured signature and the sender's name.
    NoticeFacts signed_facts = facts;
    if (signed_facts.signature.empty()) signed_facts.signature = settings.signature;
    if (signed_facts.signature.empty()) signed_facts.signature = settings.from_name;
    m.body = payment_notice_body(signed_facts);
  }

  std::vector<NoteField> notes;
  if (!clipped(args.company).empty()) notes.push_back({"X-KPL52-Company", utf8(args.company)});
  if (!clipped(args.process).empty()) notes.push_back({"X-KPL52-Process", utf8(args.process)});

  // A held reason wins over the flag: auto_email 1 with a reason is kept, and auto_email 0 without
  // one is kept as "automatic e-mail is off (flag 0)".
  const bool send_now = args.auto_email == 1 && args.held.empty();
  const std::string hold = !args.held.empty()
                               ? std::string(args.held)
                               : say(_("automatic e-mail is off (flag %d)"), int{args.auto_email});
  Delivery d = deliver(settings, m, send_now, send_now ? std::string() : hold, notes);
  result.outcome = d.outcome;
  result.reason = std::move(d.reason);
  result.file = std::move(d.file);
  result.unreachable = std::move(d.unreachable);
  return result;
}

// `args` is a copy, so setting its held reason does not touch the caller's. That view points into
// unreachable_, which is assigned only while empty and so stays unchanged as long as the view is
// in use; the first reason is kept for the mailer's life.
EnviarMailResult RunMailer::send(EnviarMailArgs args, const NoticeFacts& facts) {
  if (!unreachable_.empty()) args.held = unreachable_;
  EnviarMailResult result = enviar_mail(settings_, args, facts);
  if (unreachable_.empty()) unreachable_ = result.unreachable;
  return result;
}

}  // namespace kpl52::mail
