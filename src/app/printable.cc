/*
 * Copies a string byte by byte and puts a visible escape in place of each control character; other
 * UTF-8 sequences pass through unchanged.
 */
#include "app/printable.h"

#include <cstdio>

namespace kpl52::app {

namespace {

bool is_c0(unsigned char c) { return c < 0x20 || c == 0x7F; }
// The second byte of a C1 character (U+0080 to U+009F, UTF-8 C2 80 to C2 9F).
bool is_c1(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char escape[8];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (is_c0(c)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else if (is_c1(s, i)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(s[i + 1]));
      out += escape;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace kpl52::app
