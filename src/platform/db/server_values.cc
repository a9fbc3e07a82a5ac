/*
 * Rewrites a statement so that marks inside its text values become SQL expressions. A first pass
 * goes over the values, binds what remains under new numbers and notes in `sent` what each old
 * placeholder turns into. A second pass copies the SQL and puts those texts in. The first must be
 * complete before the second starts, because placeholders may stand in any order or more than
 * once.
 */
#include "platform/db/server_values.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace kpl52::db {

namespace {

// The first mark in `text` from `from` on: its position and which one; npos when none.
std::pair<std::size_t, const ServerValue*> next_mark(const std::string& text, std::size_t from,
                                                     std::span<const ServerValue> values) {
  // npos is larger than any real position, so a mark that is not found never wins; at equal
  // positions the earlier entry in `values` does.
  std::pair<std::size_t, const ServerValue*> first{std::string::npos, nullptr};
  for (const ServerValue& v : values) {
    const std::size_t at = text.find(v.mark, from);
    if (at < first.first) first = {at, &v};
  }
  return first;
}

}  // namespace

Statement with_server_values(const Statement& statement, std::span<const ServerValue> values) {
  const auto marked = [values](const Value& v) {
    const auto* text = std::get_if<std::string>(&v);
    return text != nullptr && next_mark(*text, 0, values).second != nullptr;
  };
  if (std::none_of(statement.params.begin(), statement.params.end(), marked)) return statement;
  Statement out;
  // What each placeholder of the statement becomes.
  std::vector<std::string> sent(statement.params.size());
  for (std::size_t k = 0; k < statement.params.size(); ++k) {
    const Value& value = statement.params[k];
    if (!marked(value)) {
      out.params.push_back(value);
      sent[k] = placeholder(out.params.size());
      continue;
    }
    const std::string* text = &std::get<std::string>(value);
    // With the mark # standing for now_text, "A#B" binds "A" and "B" and becomes "($1 || now_text
    // || $2)"; "#" alone becomes "(now_text)". The brackets keep the joined text one operand in
    // the SQL around it.
    std::string joined;
    auto piece = [&](std::string_view part) {
      joined += joined.empty() ? "(" : " || ";
      joined += part;
    };
    std::size_t from = 0;
    for (auto [at, mark] = next_mark(*text, 0, values); mark != nullptr;
         std::tie(at, mark) = next_mark(*text, from, values)) {
      if (at > from) {
        out.params.emplace_back(text->substr(from, at - from));
        piece(placeholder(out.params.size()));
      }
      piece(mark->expression);
      // Moves past the mark, so the search always advances; this needs marks that are not empty.
      from = at + mark->mark.size();
    }
    if (from < text->size()) {
      out.params.emplace_back(text->substr(from));
      piece(placeholder(out.params.size()));
    }
    sent[k] = joined + ")";
  }
  // The placeholders outside quoted texts, each replaced.
  const std::string& sql = statement.sql;
  // A doubled quote inside a text flips this twice and leaves it right.
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || c != '$' || i + 1 >= sql.size() ||
        !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      out.sql += c;
      continue;
    }
    std::size_t end = i + 1, n = 0;
    while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
      n = n * 10 + static_cast<std::size_t>(sql[end++] - '0');
    // All digits are read first, so $12 is not taken for $1 and a 2. A number without a value is
    // copied unchanged.
    out.sql += n >= 1 && n <= sent.size() ? sent[n - 1] : sql.substr(i, end - i);
    i = end - 1;
  }
  return out;
}

}  // namespace kpl52::db
