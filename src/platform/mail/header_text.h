// Header fields of a message: values made safe for a header, encoded for non-ASCII text
// (RFC 2047) and folded (RFC 5322), the attachment's Content-Disposition, Date and Message-ID.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kpl52::mail {

// Valid UTF-8 with every invalid byte sequence replaced by "?".
std::string valid_utf8(std::string_view text);

// A header value as one line: invalid UTF-8 becomes "?"; CR, LF and the CRLF pair become one
// blank; any other control character (but tab) becomes a blank. Nothing else changes, so a
// value can never start a new header line.
std::string header_safe(std::string_view value);

// The complete header field "Name: value" for an unstructured value (Subject, X- fields),
// without the final CRLF. The value passes through header_safe first. Printable ASCII stays
// as it is, folded at blanks; any other text becomes UTF-8 base64 encoded-words of at most
// 75 characters, never splitting a character, on lines of at most 76 characters joined by
// CRLF and a blank.
std::string unstructured_field(std::string_view name, std::string_view value);

// The From field "From: name <address>", without the final CRLF: a name of printable ASCII as a
// quoted string, any other as encoded-words; the address alone when `name` is empty.
std::string from_field(std::string_view name, std::string_view address);

// The Content-Disposition field of an attachment shown as `file_name`, without the final
// CRLF: printable ASCII gives filename="..." (quotes and backslashes replaced by "_"); other
// text gives the RFC 2231 form filename*0*=UTF-8''..., continued in pieces of one line each.
std::string attachment_disposition_field(std::string_view file_name);

// The RFC 5322 date of `when` in local time, e.g. "Tue, 03 Jun 2025 14:05:09 -0500".
std::string rfc5322_date(std::time_t when);

// A new unique Message-ID "<...@domain>" (domain "localhost" when empty).
std::string new_message_id(std::string_view domain);

}  // namespace kpl52::mail
