#include "platform/db/server_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kpl52::db {
namespace {

constexpr ServerValue kValues[] = {{"\x01v\x01", "current_setting('v')"},
                                   {"\x01n\x01", "current_setting('n')"}};

// A value that is a mark, or holds marks among its text, goes out as their expressions with the
// text around them bound; the placeholders left are numbered again, and every other value, text
// or not, is bound as it was.
TEST(ServerValues, MarkedValuesGoOutAsTheServersExpressions) {
  struct Case {
    const char* name;
    Statement in;
    Statement out;
  };
  const Case cases[] = {
      {"no mark",
       {"UPDATE T SET A = $1 WHERE B = $2", {"x", "y"}},
       {"UPDATE T SET A = $1 WHERE B = $2", {"x", "y"}}},
      {"a whole value",
       {"UPDATE CIG SET N_CBTE = $1 WHERE CNSCIG = $2", {"\x01v\x01", "7"}},
       {"UPDATE CIG SET N_CBTE = (current_setting('v')) WHERE CNSCIG = $1", {"7"}}},
      {"among text",
       {"INSERT INTO T (A, B) VALUES ($1, $2)",
        {std::int64_t{3}, "EGRESO \x01v\x01 CHEQUE \x01n\x01"}},
       {"INSERT INTO T (A, B) VALUES ($1, ($2 || current_setting('v') || $3 || "
        "current_setting('n')))",
        {std::int64_t{3}, "EGRESO ", " CHEQUE "}}},
      {"text after the mark",
       {"SELECT $1", {"\x01n\x01-B"}},
       {"SELECT (current_setting('n') || $1)", {"-B"}}},
      {"ten values and more",
       {"VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
        {"a", "\x01v\x01", "c", "d", "e", "f", "g", "h", "i", "j", Value{}}},
       {"VALUES ($1, (current_setting('v')), $2, $3, $4, $5, $6, $7, $8, $9, $10)",
        {"a", "c", "d", "e", "f", "g", "h", "i", "j", Value{}}}},
      {"a quoted dollar",
       {"SELECT '$1', $1", {"\x01v\x01"}},
       {"SELECT '$1', (current_setting('v'))", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Statement got = with_server_values(c.in, kValues);
    EXPECT_EQ(got.sql, c.out.sql);
    EXPECT_EQ(got.params, c.out.params);
  }
}

}  // namespace
}  // namespace kpl52::db
