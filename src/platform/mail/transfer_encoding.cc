/*
 * Encodes bytes as text that survives mail transport. Both encoders send their output through a
 * local `put` that tracks the column and breaks the line before it grows too long; they keep no
 * state between calls.
 */
#include "platform/mail/transfer_encoding.h"

namespace kpl52::mail {

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

std::string base64(std::string_view bytes, std::size_t line_length) {
  std::string out;
  // Four characters for every three bytes, four more for a padded group, and two for each line
  // end. 57 bytes reserve 82 characters and use 78.
  out.reserve(bytes.size() / 3 * 4 + 4 + (line_length ? bytes.size() / line_length * 2 + 2 : 0));
  std::size_t column = 0;
  auto put = [&](char c) {
    // The break comes before the character that would not fit, not after a full line. So 57 bytes
    // fill exactly 76 characters and get one CRLF, from the end of the function, not two.
    if (line_length != 0 && column == line_length) {
      out += "\r\n";
      column = 0;
    }
    out += c;
    ++column;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of six: "Man" becomes "TWFu".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    put(kBase64[v >> 18 & 63]);
    put(kBase64[v >> 12 & 63]);
    put(kBase64[v >> 6 & 63]);
    put(kBase64[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    // One byte left gives two characters and "==", two bytes give three and "=": "M" becomes
    // "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    put(kBase64[v >> 18 & 63]);
    put(kBase64[v >> 12 & 63]);
    put(rest == 2 ? kBase64[v >> 6 & 63] : '=');
    put('=');
  }
  if (line_length != 0 && !out.empty()) out += "\r\n";
  return out;
}

std::string quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t column = 0;
  // Appends one encoded unit, breaking the line first when the unit would pass 75 characters
  // (the 76th is kept for the soft break's "=").
  auto put = [&](std::string_view unit) {
    // A unit is never split: at column 73 an =XX would reach 76, so the line is broken first,
    // while at column 72 it still fits.
    if (column + unit.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += unit;
    column += unit.size();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only the CRLF pair is a line end; a lone CR or LF falls through and is written as =0D or
    // =0A.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
      continue;
    }
    // Blanks at a line's end can be lost on the way, so "a " before a CRLF is written as "a=20".
    const bool at_line_end = i + 1 == text.size() || text[i + 1] == '\r';
    const bool literal =
        (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end);
    if (literal) {
      const char unit[1] = {static_cast<char>(c)};
      put(std::string_view(unit, 1));
    } else {
      const char unit[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      put(std::string_view(unit, 3));
    }
  }
  return out;
}

}  // namespace kpl52::mail
