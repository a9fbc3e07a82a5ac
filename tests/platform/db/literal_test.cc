// Literals of both databases: whatever the value holds, it stays one literal.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/data_library.h"
#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class LiteralTest : public DatabaseTest {};

TEST_P(LiteralTest, ALiteralReadsBackAsItsValue) {
  struct Case {
    std::string value;
    // Differs from value in one row, the one with a zero byte, where reading stops after "a".
    std::string reads;  // what the database reads from the literal
  };
  // The row with the zero byte passes its length, 13, because a std::string built from the bare
  // characters would already stop at the zero and the test would not reach that case.
  const Case cases[] = {
      {"1001", "1001"},
      {"1' OR '1'='1", "1' OR '1'='1"},
      {"O'Brien", "O'Brien"},
      {"'", "'"},
      {"''", "''"},
      {"a\\b", "a\\b"},
      {"\\'", "\\'"},
      {"x\\", "x\\"},
      {"-- no es comentario", "-- no es comentario"},
      {"/* ni esto */ ?", "/* ni esto */ ?"},
      {"$$ $1 ?", "$$ $1 ?"},
      {"ñandú €", "ñandú €"},
      {"línea 1\r\nlínea 2", "línea 1\r\nlínea 2"},
      {std::string("a\0' OR '1'='1", 13), "a"},  // a zero byte ends the value
      {"", ""},
  };
  for (const Case& c : cases) {
    // The literal is pasted into the statement with no parameters bound, so a value such as "$$ $1
    // ?" must not be taken for a placeholder by either driver.
    const std::string lit = conn().literal(c.value);
    auto rows = conn().query("SELECT " + lit + " AS V");
    ASSERT_TRUE(rows->next()) << lit;
    EXPECT_EQ(rows->text(0), c.reads) << lit;
    EXPECT_FALSE(rows->next());
  }
}

TEST_P(LiteralTest, AValueCannotWidenTheStatement) {
  // Both CIGD rows are reachable by exactly one key each, so a count above 1 would mean the
  // condition was widened. The second key holds a quote and a trailing backslash, which the
  // "O'Brien\" case must match.
  conn().exec_script(
      "INSERT INTO CIG (CNSCIG) VALUES ('1001'); INSERT INTO CIG (CNSCIG) VALUES ('1002');"
      "INSERT INTO CIGD (CNSCIG, CNSFCT) VALUES ('1001', 'F1');"
      "INSERT INTO CIGD (CNSCIG, CNSFCT) VALUES ('O''Brien\\', 'F2')");
  struct Case {
    std::string value;
    int rows;
  };
  const Case cases[] = {{"1' OR '1'='1", 0},
                        {"1001' OR '1'='1", 0},
                        {"x' UNION SELECT * FROM CIGD --", 0},
                        {"O'Brien\\", 1},
                        {"1001", 1},
                        {std::string("1001\0' OR '1'='1", 16), 1}};
  SqlDataLibrary lib(conn());
  for (const Case& c : cases) {
    const std::string statement =
        "SELECT * FROM CIGD  WHERE CIGD.CNSCIG = " + conn().literal(c.value) +
        " ORDER BY CIGD.CNSCIG,CIGD.CNSFCT";
    // The return code is checked before counting, because a statement broken by its literal would
    // also yield no rows and look like a correct 0.
    ASSERT_EQ(lib.sql(TableId::CIGD, statement), 0) << statement << ": " << lib.error_text();
    int n = 0;
    while (lib.next(TableId::CIGD)) ++n;
    EXPECT_EQ(n, c.rows) << statement;
  }
  // The two CIG rows are still there, so no value managed to run a statement that removed or added
  // one.
  auto rows = conn().query("SELECT COUNT(*) FROM CIG");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->integer(0), 2);
}

INSTANTIATE_TEST_SUITE_P(Databases, LiteralTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
