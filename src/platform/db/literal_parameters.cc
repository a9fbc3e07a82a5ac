/*
 * Turns the quoted literals compared with "=" in an SQL text into numbered parameters. One pass
 * copies the text to the output, with quoted_end() finding where each quoted part stops so that
 * nothing inside it is read as SQL. Other literals are copied as they stand. Text the scan does
 * not handle comes back whole, with no values.
 */
#include "platform/db/literal_parameters.h"

#include <cctype>

#include "platform/db/connection.h"

namespace kpl52::db {

namespace {

bool ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The end of the quoted text that starts at i with `quote` (doubled quotes inside), or npos.
std::size_t quoted_end(std::string_view s, std::size_t i, char quote) {
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == quote) {
      if (j + 1 < s.size() && s[j + 1] == quote) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    // In an E'...' literal a backslash escapes the next character, so \' does not end it.
    if (quote == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && s[j] == '\\') {
      j += 2;
      continue;
    }
    ++j;
  }
  return std::string_view::npos;
}

}  // namespace

LiteralParameters take_literal_parameters(std::string_view s) {
  LiteralParameters out;
  // Drops whatever was already replaced: the caller gets the original text with no values, never a
  // half-converted statement.
  const auto unchanged = [s] { return LiteralParameters{std::string(s), {}}; };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '?' || c == '$') return unchanged();  // parameters or dollar quotes of its own
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') return unchanged();
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') return unchanged();
    if (c == '"') {
      const std::size_t end = quoted_end(s, i, '"');
      if (end == std::string_view::npos) return unchanged();
      out.sql.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '\'') {
      const std::size_t end = quoted_end(s, i, '\'');
      if (end == std::string_view::npos) return unchanged();
      // What comes before the literal: "=" (and blanks) only.
      std::size_t k = out.sql.size();
      while (k > 0 && (out.sql[k - 1] == ' ' || out.sql[k - 1] == '\t')) --k;
      // A prefix touching the quote, as in E'x', keeps the literal in place, and so do <=, >= and
      // !=, whose "=" is only their second character.
      const bool after_equals =
          i > 0 && !ident_char(s[i - 1]) && k > 0 && out.sql[k - 1] == '=' &&
          (k < 2 || (out.sql[k - 2] != '<' && out.sql[k - 2] != '>' && out.sql[k - 2] != '!'));
      if (!after_equals) {
        out.sql.append(s.substr(i, end - i));
        i = end;
        continue;
      }
      std::string value;
      // Stops before the closing quote: = 'it''s' becomes = $1 with the value it's, and '' gives
      // an empty value.
      for (std::size_t j = i + 1; j + 1 < end; ++j) {
        value += s[j];
        if (s[j] == '\'') ++j;  // a doubled quote is one quote
      }
      out.values.push_back(std::move(value));
      out.sql += placeholder(out.values.size());
      i = end;
      continue;
    }
    out.sql += c;
    ++i;
  }
  return out;
}

}  // namespace kpl52::db
