// Content transfer encodings for the outbox copy of a message: base64 for attachments and
// quoted-printable for the text body. Messages sent over SMTP are encoded by libcurl instead.
#pragma once

#include <string>
#include <string_view>

namespace kpl52::mail {

// Base64 (RFC 2045 alphabet, "=" padding), in lines of at most `line_length` characters
// ended by CRLF; line_length 0 gives one line without an ending.
std::string base64(std::string_view bytes, std::size_t line_length = 76);

// Quoted-printable (RFC 2045) of a text whose line ends are CRLF: every CRLF stays a hard
// line break, lines are cut with soft breaks ("=" CRLF) to at most 76 characters, and bytes
// outside printable ASCII, "=", and blanks before a line end are written as =XX.
std::string quoted_printable(std::string_view text);

}  // namespace kpl52::mail
