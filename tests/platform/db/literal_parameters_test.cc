/*
 * Feeds take_literal_parameters a table of statements and compares the two halves of its result:
 * the text with numbered placeholders, and the values taken out, listed in placeholder order. Some
 * rows have quoted literals straight after a plain equals sign and show them replaced. Others show
 * text that has to come back unchanged with an empty list.
 */
#include "platform/db/literal_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kpl52::db {
namespace {

// Values compared with "=" are taken out of the text; everything else stays as written.
TEST(LiteralParameters, OnlyPlainLiteralsAfterEqualsAreTakenOut) {
  struct Case {
    const char* sql;
    const char* bound;
    // Content without its quoting: 'A''B' gives A'B, and the empty literal '' is still a value of
    // its own, so it takes $2.
    std::vector<std::string> values;
  };
  // Replacement is all or nothing for a statement: in the row ending in -- it's, 'x' would qualify
  // by itself, yet it stays. The E'a\'b' row needs the scan to step over a backslash-escaped
  // quote; the next literal, 'c', then becomes $1.
  const Case cases[] = {
      {"SELECT * FROM CIGD  WHERE CIGD.CNSCIG = 'O0000001' ORDER BY CIGD.CNSCIG,CIGD.CNSFCT",
       "SELECT * FROM CIGD  WHERE CIGD.CNSCIG = $1 ORDER BY CIGD.CNSCIG,CIGD.CNSFCT",
       {"O0000001"}},
      {"SELECT * FROM MCH WHERE MCH.MCPCNS='A''B' AND X = ''",
       "SELECT * FROM MCH WHERE MCH.MCPCNS=$1 AND X = $2",
       {"A'B", ""}},
      {"SELECT * FROM T WHERE A = 'x' OR B LIKE 'y%'",
       "SELECT * FROM T WHERE A = $1 OR B LIKE 'y%'",
       {"x"}},
      {"SELECT * FROM T WHERE A >= '5' AND B <= '6' AND C <> '7' AND D != '8'",
       "SELECT * FROM T WHERE A >= '5' AND B <= '6' AND C <> '7' AND D != '8'",
       {}},
      {"SELECT * FROM T WHERE D = DATE '2024-03-05'",
       "SELECT * FROM T WHERE D = DATE '2024-03-05'",
       {}},
      {"SELECT * FROM T WHERE A = E'a\\'b' AND B = 'c'",
       "SELECT * FROM T WHERE A = E'a\\'b' AND B = $1",
       {"c"}},
      {"SELECT \"A = 'x'\" FROM T WHERE B = 'y'", "SELECT \"A = 'x'\" FROM T WHERE B = $1", {"y"}},
      // Left whole: parameters of its own, comments, dollar quotes, an open quote.
      {"SELECT * FROM T WHERE A = $1 AND B = 'x'", "SELECT * FROM T WHERE A = $1 AND B = 'x'", {}},
      {"SELECT * FROM T WHERE A = 'x' -- it's", "SELECT * FROM T WHERE A = 'x' -- it's", {}},
      {"SELECT * FROM T WHERE A = 'x' /* ' */", "SELECT * FROM T WHERE A = 'x' /* ' */", {}},
      {"SELECT $$='x'$$", "SELECT $$='x'$$", {}},
      {"SELECT * FROM T WHERE A = 'x", "SELECT * FROM T WHERE A = 'x", {}},
  };
  for (const Case& c : cases) {
    const LiteralParameters p = take_literal_parameters(c.sql);
    EXPECT_EQ(p.sql, c.bound) << c.sql;
    EXPECT_EQ(p.values, c.values) << c.sql;
  }
}

}  // namespace
}  // namespace kpl52::db
