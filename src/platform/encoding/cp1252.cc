/*
 * Converts text between Windows-1252 and UTF-8 through Unicode code points, with one table serving
 * both directions. Towards UTF-8, a byte becomes a code point and put_utf8() writes it out. Back
 * again, the sequence is decoded and checked by hand before byte_of() looks for its single byte.
 * Neither direction reports failure: what cannot be converted leaves a replacement in the result.
 * An undefined byte such as 0x81 therefore becomes U+FFFD, and returns as "?".
 */
#include "platform/encoding/cp1252.h"

namespace kpl52::encoding {

namespace {
// Code points of 0x80..0x9F; 0 where Windows-1252 leaves the byte undefined.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points U+0080 to U+009F fall through to the table, which does not hold them, and give "?".
char byte_of(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
  return '?';
}
}  // namespace

std::string utf8_from_cp1252(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  for (char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      const char32_t cp = kHigh[b - 0x80];
      put_utf8(out, cp ? cp : 0xFFFD);
    } else {
      // From 0xA0 up the byte equals its code point: 0xE9 is written as C3 A9.
      put_utf8(out, b);
    }
  }
  return out;
}

std::string cp1252_from_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Continuation bytes and the leads C0 and C1 get length 0. The test for 3 also lets F8 and
    // above through, so the next line resets those.
    int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (b >= 0xF8) len = 0;
    if (len == 0 || i + len > in.size()) {
      out += '?';
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead, 0x0F for three bytes. E2 82 AC gives 2, then
    // 0x82, then 0x20AC, which byte_of() turns into 0x80.
    char32_t cp = b & (0xFF >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // The shortest form only, and no surrogate: an overlong form would smuggle in a byte
    // (a NUL, a quote) that the text never showed.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only the lead is skipped, so decoding resumes at the very next byte: E2 41 gives "?A", and
      // E0 80 80 gives three "?".
      out += '?';
      ++i;
      continue;
    }
    out += byte_of(cp);
    i += len;
  }
  return out;
}

}  // namespace kpl52::encoding
