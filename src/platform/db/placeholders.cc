/*
 * Scans a statement once from left to right and copies it out, with $1, $2, ... in place of each ?
 * found in plain SQL. The character at the scan position picks a branch, which takes in a whole
 * literal, quoted name, comment or dollar-quoted body in one step, so a ? inside one is never
 * looked at. One that never closes runs to the end of the text.
 */
#include "platform/db/placeholders.h"

#include <algorithm>
#include <cctype>

namespace kpl52::db {

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 letter before an E or a $ makes that
// character part of a name.
bool ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The dollar-quote tag starting at i ("$$" or "$name$"), or empty when there is none.
std::string_view dollar_tag(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  // No tag begins with a digit, so $1 does not open quoted text.
  if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) return {};
  while (j < s.size() && ident_char(s[j]) && s[j] != '$') ++j;
  if (j < s.size() && s[j] == '$') return s.substr(i, j - i + 1);
  return {};
}

}  // namespace

NumberedStatement number_placeholders(std::string_view s) {
  NumberedStatement out;
  out.sql.reserve(s.size() + 8);
  std::size_t i = 0;
  auto copy_to = [&](std::size_t end) {
    out.sql.append(s.substr(i, end - i));
    i = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'') {
      // A string literal; with an E prefix backslashes escape the next character.
      const bool escapes =
          i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !ident_char(s[i - 2]));
      std::size_t j = i + 1;
      while (j < s.size()) {
        if (escapes && s[j] == '\\') {
          j += 2;
        } else if (s[j] == '\'') {
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            j += 2;
          } else {
            ++j;
            break;
          }
        } else {
          ++j;
        }
      }
      // An escaping backslash as the last byte leaves j one past the end.
      copy_to(std::min(j, s.size()));
    } else if (c == '"') {
      std::size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == '"') {
          if (j + 1 < s.size() && s[j + 1] == '"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      copy_to(std::min(j, s.size()));
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const std::size_t nl = s.find('\n', i);
      copy_to(nl == std::string_view::npos ? s.size() : nl);
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      // Block comments nest.
      std::size_t j = i + 2;
      int depth = 1;
      while (j < s.size() && depth > 0) {
        if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '*') {
          ++depth;
          j += 2;
        } else if (s[j] == '*' && j + 1 < s.size() && s[j + 1] == '/') {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      copy_to(j);
    } else if (c == '$' && (i == 0 || !ident_char(s[i - 1]))) {
      const std::string_view tag = dollar_tag(s, i);
      if (tag.empty()) {
        copy_to(i + 1);
      } else {
        // Only the same tag closes the text: $$ inside $a$ ... $a$ is content.
        const std::size_t close = s.find(tag, i + tag.size());
        copy_to(close == std::string_view::npos ? s.size() : close + tag.size());
      }
    } else if (c == '?') {
      // "a = ? AND b = ?" becomes "a = $1 AND b = $2", with parameters at 2.
      out.sql += '$';
      out.sql += std::to_string(++out.parameters);
      ++i;
    } else {
      // Starting at i + 1 keeps the scan moving: a lone - or / that opens no comment is copied
      // here.
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '\'' && s[j] != '"' && s[j] != '-' && s[j] != '/' &&
             s[j] != '$' && s[j] != '?')
        ++j;
      copy_to(j);
    }
  }
  return out;
}

}  // namespace kpl52::db
