/*
 * Builds a complete mail message in one string, in the order it is read: header fields, a blank
 * line, the text part, the attachments and the closing boundary. One random boundary is drawn per
 * call and has to be the same in the Content-Type field and at every part. Values that need
 * folding or encoding go through the header helpers, and the local field() ends each field with
 * CRLF.
 */
#include "platform/mail/eml_writer.h"

#include <random>

#include "platform/mail/header_text.h"
#include "platform/mail/transfer_encoding.h"

namespace kpl52::mail {

namespace {

// "=_" never appears in base64 or quoted-printable text, so the boundary cannot occur in
// any encoded part.
std::string new_boundary() {
  std::random_device rd;
  char buf[48];
  std::snprintf(buf, sizeof buf, "=_kpl52_%08x%08x", rd(), rd());
  return buf;
}

}  // namespace

std::string render_eml(const PreparedMessage& message, std::string_view reason,
                       const std::vector<NoteField>& notes) {
  const std::string boundary = new_boundary();
  std::string out;
  // Only an estimate to save reallocations: twice the body for quoted-printable, 4/3 of each
  // attachment for base64, and 256 bytes for its part headers.
  out.reserve(1024 + message.body.size() * 2 + [&] {
    std::size_t n = 0;
    for (const LoadedAttachment& a : message.attachments) n += a.bytes.size() * 4 / 3 + 256;
    return n;
  }());

  auto field = [&](const std::string& line) {
    out += line;
    out += "\r\n";
  };
  field("Date: " + rfc5322_date(message.date));
  if (!message.from.empty()) field(from_field(message.from_name, message.from));
  if (!message.to.empty()) {
    std::string to = "To:";
    std::size_t line = to.size();
    for (std::size_t i = 0; i < message.to.size(); ++i) {
      const std::string& a = message.to[i];
      const bool last = i + 1 == message.to.size();
      // Counts a blank, the address and a comma: at column 60, an address of 15 characters makes
      // 77 and moves to a new line. The first address stays beside "To:" whatever its length, so
      // that line is never left empty.
      if (i > 0 && line + 1 + a.size() + 1 > 76) {
        to += "\r\n";
        line = 0;
      }
      // The blank before the address also marks a folded line as a continuation of the field.
      to += " " + a + (last ? "" : ",");
      line += 1 + a.size() + (last ? 0 : 1);
    }
    field(to);
  }
  field(unstructured_field("Subject", message.subject));
  field("Message-ID: " + message.message_id);
  field("MIME-Version: 1.0");
  if (!reason.empty()) field(unstructured_field(kReasonField, reason));
  for (const NoteField& note : notes) field(unstructured_field(note.name, note.value));
  field("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
  // This blank line ends the header, so every field must be added before it.
  out += "\r\n";

  out += "--" + boundary + "\r\n";
  field("Content-Type: text/plain; charset=UTF-8");
  field("Content-Transfer-Encoding: quoted-printable");
  field("Content-Disposition: inline");
  out += "\r\n";
  out += quoted_printable(message.body);
  out += "\r\n";  // the line end before a boundary belongs to the boundary, not to the text

  for (const LoadedAttachment& a : message.attachments) {
    out += "--" + boundary + "\r\n";
    field("Content-Type: " + a.content_type);
    field("Content-Transfer-Encoding: base64");
    field(attachment_disposition_field(a.name));
    out += "\r\n";
    // No line end is added here, unlike after the text: the next boundary relies on base64()
    // ending its last line.
    out += base64(a.bytes);
  }
  // The trailing "--" closes the multipart; without attachments it follows the text part directly.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace kpl52::mail
