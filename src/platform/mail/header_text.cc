#include "platform/mail/header_text.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/mail/transfer_encoding.h"

namespace kpl52::mail {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned min;
  unsigned v;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, v = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    v = v << 6 | (d & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return n;
}

bool printable_ascii(std::string_view s) {
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

constexpr std::size_t kMaxLine = 76;

std::string encoded_words(std::string_view name, std::string_view value) {
  static constexpr std::string_view kOpen = "=?UTF-8?B?", kClose = "?=";
  std::string out(name);
  out += ":";
  std::size_t used = out.size();  // characters already on the current line
  std::size_t i = 0;
  while (i < value.size()) {
    // Room for this word's text on its line: one blank before it, the word's frame, and base64
    // growing by 4 characters per 3 bytes.
    const std::size_t room = kMaxLine - used - 1 - kOpen.size() - kClose.size();
    const std::size_t max_bytes = room / 4 * 3;
    std::size_t end = i;
    while (end < value.size()) {
      const std::size_t n = utf8_length(value, end);  // value is valid UTF-8 here
      if (end + n - i > max_bytes) break;
      end += n;
    }
    if (end == i) {  // not even one character fits after the name: start a new line
      out += "\r\n";
      used = 0;
      continue;
    }
    std::string word(kOpen);
    word += base64(value.substr(i, end - i), 0);
    word += kClose;
    out += ' ';
    out += word;
    used += 1 + word.size();
    i = end;
    if (i < value.size()) {
      out += "\r\n";
      used = 0;
    }
  }
  return out;
}

std::string folded_ascii(std::string_view name, std::string_view value) {
  // Each piece is a run of blanks and the word after it; a line is folded before a piece's
  // blanks when the piece would pass the line limit, so unfolding gives the value back.
  std::string out(name);
  out += ": ";
  std::size_t line = out.size();
  for (std::size_t i = 0; i < value.size();) {
    std::size_t j = i;
    while (j < value.size() && value[j] == ' ') ++j;
    while (j < value.size() && value[j] != ' ') ++j;
    const std::string_view piece = value.substr(i, j - i);
    if (i > 0 && line + piece.size() > kMaxLine) {
      out += "\r\n";
      line = 0;
    }
    out += piece;
    line += piece.size();
    i = j;
  }
  return out;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_length(text, i);
    if (n == 0) {
      out += '?';
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string header_safe(std::string_view value) {
  const std::string utf8 = valid_utf8(value);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string unstructured_field(std::string_view name, std::string_view value) {
  const std::string safe = header_safe(value);
  // Text that looks like an encoded-word would be decoded by readers: encode it as well.
  // A word too long for one line (998 characters) is split by the encoding too.
  std::size_t longest = 0;
  for (std::size_t i = 0, run = 0; i < safe.size(); ++i) {
    run = safe[i] == ' ' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  if (printable_ascii(safe) && safe.find("=?") == std::string::npos &&
      name.size() + 2 + longest <= 998) {
    return folded_ascii(name, safe);
  }
  return encoded_words(name, safe);
}

std::string from_field(std::string_view name, std::string_view address) {
  const std::string safe = header_safe(name);
  if (safe.empty()) return "From: " + std::string(address);
  bool ascii = true;
  for (const unsigned char c : safe) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (!ascii) return unstructured_field("From", safe) + " <" + std::string(address) + ">";
  std::string quoted = "\"";
  for (const char c : safe) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "From: " + quoted + "\" <" + std::string(address) + ">";
}

std::string attachment_disposition_field(std::string_view file_name) {
  static constexpr std::string_view kField = "Content-Disposition: attachment;";
  const std::string safe = header_safe(file_name);
  bool ascii = true;
  std::string plain;  // as a quoted-string
  for (const char ch : safe) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) ascii = false;
    plain += (c == '"' || c == '\\') ? '_' : ch;
  }
  if (ascii) {
    std::string field(kField);
    const std::string param = "filename=\"" + plain + "\"";
    field += field.size() + 1 + param.size() <= kMaxLine ? " " : "\r\n ";
    return field + param;
  }
  // RFC 2231: the name percent-encoded as UTF-8, in numbered pieces of one line each.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> units;  // one character or one %XX each
  for (const char ch : safe) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool attr_char = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '~';
    units.push_back(attr_char ? std::string(1, ch) : std::string{'%', kHex[c >> 4], kHex[c & 15]});
  }
  std::string field(kField);
  std::size_t u = 0;
  for (int piece = 0; u < units.size() || piece == 0; ++piece) {
    std::string line = " filename*" + std::to_string(piece) + "*=" + (piece == 0 ? "UTF-8''" : "");
    while (u < units.size() && line.size() + units[u].size() + 1 <= kMaxLine) line += units[u++];
    field += "\r\n" + line + (u < units.size() ? ";" : "");
  }
  return field;
}

std::string rfc5322_date(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&when, &tm);
  const long offset = tm.tm_gmtoff / 60;
  const long abs_offset = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                offset < 0 ? '-' : '+', abs_offset / 60, abs_offset % 60);
  return buf;
}

std::string new_message_id(std::string_view domain) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long salt = std::random_device{}() * 0x100000001ULL;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%llx.%d.%u.%llx@", static_cast<unsigned long long>(ns),
                static_cast<int>(getpid()), counter.fetch_add(1), salt);
  return std::string(buf) + (domain.empty() ? std::string("localhost") : std::string(domain)) + ">";
}

}  // namespace kpl52::mail
