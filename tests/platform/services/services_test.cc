// The run parameters (LEERVSV) and SQL literals (FNSQLFMT) over a real SQLite database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/encoding/cp1252.h"
#include "platform/services/parameters.h"
#include "platform/services/sql_literal.h"
#include "run_database.h"

namespace kpl52 {
namespace {

using support::Database;

TEST(RunParameter, MissingKeyGivesTheDefaultAndWritesNothing) {
  Database db;
  db.exec("DELETE FROM VSV");  // init wrote every parameter the run reads
  // "Detalle de Contabilización por el Tercero" in Windows-1252.
  const std::string description = "Detalle de Contabilizaci\xF3n por el Tercero";
  bool missing = false;
  EXPECT_EQ(
      services::read_parameter(db.conn(), "Mch:Detalle", 0, description, "Numerica", "0", &missing),
      "0");
  EXPECT_TRUE(missing);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM VSV"), 0);

  db.exec("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Mch:Detalle', '2')");
  missing = false;
  EXPECT_EQ(
      services::read_parameter(db.conn(), "Mch:Detalle", 1, "otra", "Numerica", "0", &missing),
      "2");
  EXPECT_FALSE(missing);
  // Keys are exact: another case is another parameter.
  EXPECT_EQ(services::read_parameter(db.conn(), "MCH:Detalle", 0, description, "Numerica", "5"),
            "5");
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM VSV"), 1);
}

TEST(RunParameter, StoredNullReadsAsEmpty) {
  Database db;
  db.exec("UPDATE VSV SET VALOR = NULL WHERE CLAVE = 'CIG:Rpt_FCT'");
  EXPECT_EQ(services::read_parameter(db.conn(), "CIG:Rpt_FCT", 0, "d", "Numerica", "0"), "");
}

// Whatever the value holds, its literal finds that one value and nothing else.
TEST(SqlLiteral, EveryValueStaysOneLiteral) {
  Database db;
  db.exec("CREATE TABLE T (V TEXT); INSERT INTO T VALUES ('a'), ('b'), ('1');");
  // Windows-1252 values, as the run's fields hold them.
  const std::string values[] = {"1' OR '1'='1",
                                "'",
                                "''",
                                "x'; DROP TABLE T; --",
                                "a\\",
                                "\xD1"
                                "and\xFA",
                                "a' || 'b",
                                "--",
                                "\x92"};
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    const std::vector<db::Value> p = {encoding::utf8_from_cp1252(v)};
    db.conn().execute("INSERT INTO T VALUES ($1)", p);
    const std::string literal = services::sql_literal(db.conn(), v);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM T WHERE V = " + encoding::utf8_from_cp1252(literal)),
              1);
  }
  EXPECT_EQ(services::sql_literal(db.conn(), "1' OR '1'='1"), "'1'' OR ''1''=''1'");
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM T"), 3 + std::size(values));
}

}  // namespace
}  // namespace kpl52
