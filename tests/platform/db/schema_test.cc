// The schema over both databases: the columns are the records' fields, it can be run again,
// it adds what a table lacks, and the run's statements find their indexes.
#include "platform/db/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class SchemaTest : public DatabaseTest {
 protected:
  // Each test starts without tables and calls create_schema itself, which lets some prepare an
  // empty or partial database first.
  bool with_schema() const override { return false; }

  std::set<std::string> columns(const std::string& table) {
    // The condition matches no row, but the result still carries its column names. They are raised
    // to upper case because PostgreSQL folds unquoted names to lower case.
    auto rows = conn().query("SELECT * FROM " + table + " WHERE 1 = 0");
    std::set<std::string> out;
    for (int i = 0; i < rows->columns(); ++i) out.insert(upper(rows->column_name(i)));
    return out;
  }

  // Everything the schema consists of, as text.
  std::vector<std::string> dump() {
    // SQLite keeps the CREATE text of its objects, so that text is the dump; it is null for
    // automatic indexes, and COALESCE stops the null from wiping out the whole line. PostgreSQL is
    // described from its catalogs instead, columns and indexes together. Both are ordered, so two
    // dumps can be compared line by line.
    const char* sql =
        sqlite() ? "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master "
                   "ORDER BY type, name"
                 : "SELECT table_name || ' ' || column_name || ' ' || data_type || ' ' || "
                   "COALESCE(character_maximum_length, 0) || ' ' || is_nullable || ' ' || "
                   "COALESCE(column_default, '') || ' ' || is_identity "
                   "FROM information_schema.columns WHERE table_schema = current_schema() "
                   "UNION ALL SELECT indexname || ' ' || indexdef FROM pg_indexes "
                   "WHERE schemaname = current_schema() ORDER BY 1";
    std::vector<std::string> out;
    auto rows = conn().query(sql);
    while (rows->next()) out.push_back(rows->text(0));
    // Goes in last, since the rerun test reads it with back(). A second run that recorded its
    // version again would raise the count and show up here.
    auto n = conn().query("SELECT COUNT(*), MAX(VERSION) FROM SCHEMA_VERSION");
    n->next();
    out.push_back("versions " + n->text(0) + " " + n->text(1));
    return out;
  }

  // The declared character width of a column.
  int width(const std::string& table, const std::string& column) {
    // SQLite reports the type as it was declared, so the width is the number after the
    // parenthesis: for VARCHAR(40), stoi reads "40)" and stops at 40. The type must have a
    // parenthesis.
    if (sqlite()) {
      auto rows = conn().query("SELECT type FROM pragma_table_info('" + table +
                               "') WHERE name = '" + column + "'");
      if (!rows->next()) return -1;
      const std::string t = rows->text(0);
      return std::stoi(t.substr(t.find('(') + 1));
    }
    // The catalog holds the folded names and compares them exactly, so both names are lowered
    // first.
    const Value v[] = {lower(table), lower(column)};
    auto rows = conn().query(
        "SELECT character_maximum_length FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = $1 AND column_name = $2",
        v);
    // No such column gives -1, which cannot equal an expected width and so fails the comparison.
    return rows->next() ? static_cast<int>(rows->integer(0)) : -1;
  }

  static std::string lower(std::string s) {
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  }
};

TEST_P(SchemaTest, EveryTableHasExactlyTheFieldsOfItsRecordAsColumns) {
  create_schema(conn());
  for (const TableDesc& t : all_tables()) {
    std::set<std::string> fields;
    for (const FieldDesc& f : t.fields) fields.insert(std::string(f.column));
    // Comparing sets catches both a missing and a surplus column, whatever their order in the
    // table.
    EXPECT_EQ(columns(std::string(t.name)), fields) << t.name;
  }
  // These two expectations are written out by hand, so they also notice a change in the record
  // descriptions, which the loop above would follow silently.
  EXPECT_EQ(columns("MCH").size(), 64u);
  EXPECT_EQ(columns("WDUM"), std::set<std::string>{"ID"});
}

TEST_P(SchemaTest, TextColumnsAreAsWideAsTheRunsFields) {
  create_schema(conn());
  struct Case {
    const char* table;
    const char* column;
    int width;
  };
  const Case cases[] = {{"CIG", "CNSCIG", 40},    {"CIG", "N_CBTE", 16}, {"CIGD", "BANCO", 4},
                        {"RRU", "MENSAJE", 1500}, {"PRO", "EMAIL", 999}, {"MCH", "IMPUTACION", 30}};
  for (const Case& c : cases)
    EXPECT_EQ(width(c.table, c.column), c.width) << c.table << "." << c.column;
  // Every text field, from its description.
  for (const TableDesc& t : all_tables()) {
    for (const FieldDesc& f : t.fields) {
      if (f.kind != FieldKind::kText && f.kind != FieldKind::kPText) continue;
      // A kText field has one byte more than its column has characters, while a kPText field uses
      // all its bytes: 41 bytes of kText and 40 of kPText both give a width of 40.
      EXPECT_EQ(width(std::string(t.name), std::string(f.column)),
                static_cast<int>(f.kind == FieldKind::kText ? f.size - 1 : f.size))
          << t.name << "." << f.column;
    }
  }
}

TEST_P(SchemaTest, RunningItAgainChangesNothing) {
  create_schema(conn());
  const auto first = dump();
  create_schema(conn());
  EXPECT_EQ(dump(), first);
  EXPECT_EQ(schema_version(conn()), kSchemaVersion);
  EXPECT_EQ(first.back(), "versions 1 " + std::to_string(kSchemaVersion));
}

TEST_P(SchemaTest, ColumnsATableLacksAreAdded) {
  // The table exists beforehand with only its key and one row. The schema has to extend it in
  // place: the row must survive, with null in the columns it gains.
  conn().exec_script("CREATE TABLE CIG (CNSCIG VARCHAR(40) PRIMARY KEY)");
  conn().exec_script("INSERT INTO CIG (CNSCIG) VALUES ('1001')");
  create_schema(conn());
  EXPECT_EQ(columns("CIG").size(), table_desc(TableId::CIG).fields.size());
  auto rows = conn().query("SELECT CNSCIG, VR_NETO FROM CIG");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->text(0), "1001");
  EXPECT_TRUE(rows->is_null(1));
}

TEST_P(SchemaTest, CheckNamesWhatIsMissing) {
  try {
    check_schema(conn());
    ADD_FAILURE() << "an empty database passed";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kConnection);
    // The message has to name the command that creates the schema, since an empty database is what
    // a user meets before running it.
    EXPECT_NE(std::string(e.what()).find("kpl52 init"), std::string::npos) << e.what();
  }
  create_schema(conn());
  EXPECT_NO_THROW(check_schema(conn()));
  // Dropping a single column from a complete schema shows that the check goes down to columns, not
  // just tables, and names the one that is absent.
  conn().exec_script("ALTER TABLE CIG DROP COLUMN OBSERVACIONES");
  try {
    check_schema(conn());
    ADD_FAILURE() << "a missing column passed";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("OBSERVACIONES"), std::string::npos) << e.what();
  }
}

TEST_P(SchemaTest, ErrorLogIdsGrowAndKeysRefuseDuplicates) {
  create_schema(conn());
  // No ID is given, so the database assigns both; reading in ID order must then return the rows in
  // the order they were inserted.
  conn().exec_script(
      "INSERT INTO RRU (MENSAJE) VALUES ('A'); INSERT INTO RRU (MENSAJE) VALUES ('B')");
  auto rows = conn().query("SELECT ID, MENSAJE FROM RRU ORDER BY ID");
  ASSERT_TRUE(rows->next());
  const auto a = rows->integer(0);
  ASSERT_TRUE(rows->next());
  EXPECT_GT(rows->integer(0), a);
  EXPECT_EQ(rows->text(1), "B");
  // Lets go of the result before the same connection goes on to write.
  rows.reset();

  conn().exec_script("INSERT INTO MCP (MCPCNS) VALUES ('1001')");
  try {
    conn().exec_script("INSERT INTO MCP (MCPCNS) VALUES ('1001')");
    ADD_FAILURE() << "an order was posted twice";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::kConstraint) << e.what();
  }
  // Accounting lines have no key: many under one movement.
  conn().exec_script(
      "INSERT INTO MCH (MCPCNS, CUENTA) VALUES ('1001', '1110'); "
      "INSERT INTO MCH (MCPCNS, CUENTA) VALUES ('1001', '1110')");
}

TEST_P(SchemaTest, TheRunsStatementsUseTheIndexes) {
  create_schema(conn());
  // Only the presence of the indexes is checked on PostgreSQL: its planner may prefer a sequential
  // scan on tables this small, so a plan would prove little. The return keeps it away from EXPLAIN
  // QUERY PLAN, which is SQLite syntax.
  if (!sqlite()) {
    std::set<std::string> names;
    auto rows =
        conn().query("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
    while (rows->next()) names.insert(upper(rows->text(0)));
    for (const char* n : {"CIGD_CNSCIG", "CIGD_CNSCIGT", "MCH_MCPCNS"})
      EXPECT_EQ(names.count(n), 1u) << n;
    return;
  }
  struct Case {
    const char* statement;
    const char* index;
  };
  // The first statement accepts any index, while the other two must use the one named.
  const Case cases[] = {
      {"SELECT * FROM CIGD  WHERE CIGD.CNSCIG = '1' ORDER BY CIGD.CNSCIG,CIGD.CNSFCT", "INDEX"},
      {"SELECT * FROM CIGD  WHERE CIGD.CNSCIGT = '1' ORDER BY CIGD.CNSCIG,CIGD.CNSFCT",
       "CIGD_CNSCIGT"},
      {"SELECT * FROM MCH WHERE MCH.MCPCNS = '1'", "MCH_MCPCNS"},
  };
  for (const Case& c : cases) {
    auto rows = conn().query(std::string("EXPLAIN QUERY PLAN ") + c.statement);
    std::string plan;
    while (rows->next()) plan += rows->text(rows->column_index("detail")) + "\n";
    EXPECT_NE(plan.find(c.index), std::string::npos) << c.statement << "\n" << plan;
    // SQLite writes SEARCH for a keyed lookup and SCAN for a walk over all entries, even one made
    // through an index, so finding an index name in the plan is not enough by itself.
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.statement << "\n" << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, SchemaTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
