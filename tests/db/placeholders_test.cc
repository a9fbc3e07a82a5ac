/*
 * Checks that number_placeholders turns each ? that stands for a parameter into $1, $2 and so on,
 * and leaves a ? in literals, quoted names, comments and dollar-quoted text alone.
 */
#include "platform/db/placeholders.h"

#include <gtest/gtest.h>

namespace kpl52::db {
namespace {

TEST(Placeholders, AreNumberedOutsideQuotedTextAndComments) {
  struct Case {
    const char* sql;
    const char* numbered;
    int parameters;
  };
  // The C++ escapes hide the SQL: E'\\'?' arrives as E'\'?', where the backslash keeps the quote
  // from ending the literal. The $ in A$B is part of a name and opens no quoted text, and an
  // unclosed literal runs to the end, giving 0 parameters.
  const Case cases[] = {
      {"SELECT * FROM T WHERE A = ? AND B = ?", "SELECT * FROM T WHERE A = $1 AND B = $2", 2},
      {"SELECT '?', ?", "SELECT '?', $1", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT E'\\'?', ?", "SELECT E'\\'?', $1", 1},
      {"SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},  // no E: the backslash is a character
      {"SELECT \"a?b\" FROM T WHERE X = ?", "SELECT \"a?b\" FROM T WHERE X = $1", 1},
      {"SELECT 1 -- why?\n, ?", "SELECT 1 -- why?\n, $1", 1},
      {"SELECT /* ? /* ? */ ? */ ?", "SELECT /* ? /* ? */ ? */ $1", 1},
      {"SELECT $$ ? $$, $tag$ ? $tag$, ?", "SELECT $$ ? $$, $tag$ ? $tag$, $1", 1},
      {"SELECT A$B FROM T WHERE C=?", "SELECT A$B FROM T WHERE C=$1", 1},
      {"SELECT 'abc ?", "SELECT 'abc ?", 0},
      {"SELECT 3 - 2 / 1, ?", "SELECT 3 - 2 / 1, $1", 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const NumberedStatement n = number_placeholders(c.sql);
    EXPECT_EQ(n.sql, c.numbered) << c.sql;
    EXPECT_EQ(n.parameters, c.parameters) << c.sql;
  }
}

}  // namespace
}  // namespace kpl52::db
