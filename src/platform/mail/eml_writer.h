// A message as the text of an .eml file (RFC 5322 with MIME, CRLF line ends), for the outbox.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/message.h"

namespace kpl52::mail {

// Name of the header field that says why a message is in the outbox.
inline constexpr std::string_view kReasonField = "X-KPL52-Reason";

// A header field of the host's own about the message (why it is kept, for whom).
struct NoteField {
  std::string name;   // e.g. "X-KPL52-Company"
  std::string value;  // UTF-8; made header-safe and encoded as needed
};

// The whole message: Date, From, To, Subject, Message-ID, MIME-Version, the reason field when
// `reason` is not empty and the note fields; then a multipart/mixed body with the text
// (quoted-printable) and each attachment (base64). From and To are left out when no
// acceptable address is left.
std::string render_eml(const PreparedMessage& message, std::string_view reason,
                       const std::vector<NoteField>& notes = {});

}  // namespace kpl52::mail
