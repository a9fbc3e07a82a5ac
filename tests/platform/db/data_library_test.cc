// The data library over both databases: keyed reads, the pass-through, adds, transactions and
// the error log.
#include "platform/db/data_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/db/error_log.h"
#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;
using support::w1252;

// The tables a transaction of these cases writes (a posting's, not the run's whole list).
constexpr TableId kPostingTables[] = {TableId::MCP, TableId::MCH, TableId::CIG, TableId::CIGD};

std::vector<std::string> log_messages(Connection& c) {
  std::vector<std::string> out;
  for (const ErrorLogEntry& e : read_error_log(c)) out.push_back(e.message);
  return out;
}

std::int64_t count(Connection& c, const std::string& table) {
  auto rows = c.query("SELECT COUNT(*) FROM " + table);
  return rows->next() ? rows->integer(0) : -1;
}

class DataLibraryTest : public DatabaseTest {};

TEST_P(DataLibraryTest, KeyedFetchAndGetFindTheRowOrLeaveTheBufferAsItWas) {
  conn().exec_script(
      "INSERT INTO BCO (BANCO, NOMBRE) VALUES ('001', 'BANCO ANDINO');"
      "INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('001', '0012', 'CHAPINERO')");
  SqlDataLibrary lib(conn());

  lib.clear(TableId::BCO);
  lib.rec.BCO.BANCO = "001  ";  // trailing blanks do not count
  EXPECT_TRUE(lib.fetch(BCO_BCOLLAVE));
  EXPECT_EQ(lib.rec.BCO.NOMBRE.str(), "BANCO ANDINO");
  EXPECT_EQ(lib.get(BCO_BCOLLAVE), "");
  EXPECT_EQ(lib.error_text(), "");

  lib.rec.BCO.BANCO = "002";
  lib.rec.BCO.NOMBRE = "LO QUE HABIA";
  const BcoRecord before = lib.rec.BCO;
  EXPECT_FALSE(lib.fetch(BCO_BCOLLAVE));
  EXPECT_EQ(std::memcmp(&before, &lib.rec.BCO, sizeof before), 0);
  EXPECT_EQ(lib.get(BCO_BCOLLAVE), std::string(kRecordNotFound));
  EXPECT_EQ(std::memcmp(&before, &lib.rec.BCO, sizeof before), 0);

  struct Case {
    const char* bank;
    const char* branch;
    bool found;
  };
  for (const Case& c : {Case{"001", "0012", true}, Case{"001", "0013", false},
                        Case{"002", "0012", false}, Case{"0", "010012", false}}) {
    lib.clear(TableId::BCU);
    lib.rec.BCU.BANCO = c.bank;
    lib.rec.BCU.SUCURSAL = c.branch;
    EXPECT_EQ(lib.fetch(BCU_BCULLAVE), c.found) << c.bank << "/" << c.branch;
    EXPECT_EQ(lib.rec.BCU.NOMBRE.str(), c.found ? "CHAPINERO" : "");
  }
}

// A bank read again inside the order's transaction reads as the first read did, found or not,
// whatever the buffer held meanwhile; after a statement that writes, and in the next
// transaction, it is read from the database again.
TEST_P(DataLibraryTest, AReferenceRowReadAgainInATransactionIsWhatTheDatabaseHolds) {
  conn().exec_script("INSERT INTO BCO (BANCO, NOMBRE) VALUES ('001', 'BANCO ANDINO')");
  SqlDataLibrary lib(conn());
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  for (int i = 0; i < 2; ++i) {
    lib.clear(TableId::BCO);
    lib.rec.BCO.BANCO = "001";
    lib.rec.BCO.NOMBRE = "OTRO";
    ASSERT_TRUE(lib.fetch(BCO_BCOLLAVE));
    EXPECT_EQ(lib.rec.BCO.NOMBRE.str(), "BANCO ANDINO");
    lib.rec.BCO.BANCO = "009";
    lib.rec.BCO.NOMBRE = "LO QUE HABIA";
    EXPECT_FALSE(lib.fetch(BCO_BCOLLAVE));
    EXPECT_EQ(lib.rec.BCO.NOMBRE.str(), "LO QUE HABIA");
    EXPECT_EQ(lib.get(BCO_BCOLLAVE), std::string(kRecordNotFound));
  }
  ASSERT_EQ(lib.sql(TableId::BCO, "UPDATE BCO SET NOMBRE = 'BANCO NUEVO' WHERE BANCO = '001'"), 0);
  lib.rec.BCO.BANCO = "001";
  ASSERT_TRUE(lib.fetch(BCO_BCOLLAVE));
  EXPECT_EQ(lib.rec.BCO.NOMBRE.str(), "BANCO NUEVO");
  ASSERT_TRUE(lib.commit());
  conn().exec_script("UPDATE BCO SET NOMBRE = 'BANCO TERCERO' WHERE BANCO = '001'");
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  ASSERT_TRUE(lib.fetch(BCO_BCOLLAVE));
  EXPECT_EQ(lib.rec.BCO.NOMBRE.str(), "BANCO TERCERO");
  lib.rollback();
}

// Reads foreseen for a pass's rows give what the reads themselves give, row by row. On a server
// they are answered when the pass's rows are known: a read made then returns the row as it was
// at that moment, and once anything else has gone to the server it is read afresh.
TEST_P(DataLibraryTest, ReadsForeseenForAPassGiveWhatTheReadsGive) {
  conn().exec_script(
      "INSERT INTO FCT (CNSFCT, CUENTA) VALUES ('F1', 'VIEJA1'), ('F2', 'VIEJA2');"
      "INSERT INTO CIGD (CNSCIG, CNSFCT) VALUES ('7', 'F1'), ('7', 'F2'), ('7', 'F9')");
  SqlDataLibrary lib(conn());
  std::unique_ptr<Connection> other = open();
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  ASSERT_EQ(lib.sql(TableId::CIGD, "SELECT * FROM CIGD WHERE CIGD.CNSCIG = '7' ORDER BY CNSFCT"),
            0);
  const Key* const reads[] = {&FCT_FCTLLAVE0, &BCO_BCOLLAVE};
  lib.read_ahead(TableId::CIGD, reads);
  if (!sqlite()) {
    other->exec_script("UPDATE FCT SET CUENTA = 'NUEVA' WHERE CNSFCT IN ('F1', 'F2')");
  }
  std::vector<std::string> seen;
  while (lib.next(TableId::CIGD)) {
    lib.clear(TableId::FCT);
    lib.rec.FCT.CNSFCT = lib.rec.CIGD.CNSFCT.clipped();
    seen.push_back(std::string(lib.rec.CIGD.CNSFCT.clipped()) + ":" +
                   (lib.fetch(FCT_FCTLLAVE0) ? std::string(lib.rec.FCT.CUENTA.clipped()) : "-"));
    if (seen.size() == 1) {
      lib.clear(TableId::PRO);
      lib.rec.PRO.IDTERCERO = "NADIE";
      EXPECT_FALSE(lib.fetch(PRO_PROLLAVE));  // a read not foreseen goes to the database
    }
  }
  EXPECT_FALSE(lib.next(TableId::CIGD));
  const std::vector<std::string> expected =
      sqlite() ? std::vector<std::string>{"F1:VIEJA1", "F2:VIEJA2", "F9:-"}
               : std::vector<std::string>{"F1:VIEJA1", "F2:NUEVA", "F9:-"};
  EXPECT_EQ(seen, expected);
  lib.rollback();
}

// The reads a transaction starts with, said before it begins: the order, its supplier, the
// supplier's bank, then the statement of its detail rows. On a server they are answered with the
// begin, in one wait; each gives what the read itself gives, and a read made otherwise than said
// (a key that is not the one the chain found, a failed statement) is made in its turn.
TEST_P(DataLibraryTest, ReadsSaidBeforeTheBeginGiveWhatTheReadsGive) {
  conn().exec_script(
      "INSERT INTO CIG (CNSCIG, IDTERCERO) VALUES ('1', 'P1'), ('2', 'P2 '), ('3', 'PX');"
      "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, BANCO) VALUES ('P1', 'UNO', '01'),"
      "  ('P2', 'DOS', '02'), ('P2 ', 'DOS CON BLANCO', '01');"
      "INSERT INTO BCO (BANCO, NOMBRE) VALUES ('01', 'BANCO UNO'), ('02', 'BANCO DOS');"
      "INSERT INTO CIGD (CNSCIG, CNSFCT) VALUES ('1', 'F1'), ('1', 'F2')");
  SqlDataLibrary lib(conn());
  const Key* const then[] = {&PRO_PROLLAVE, &BCO_BCOLLAVE};
  const auto statement = [](const char* order) {
    return std::string("SELECT * FROM CIGD WHERE CIGD.CNSCIG = '") + order + "' ORDER BY CNSFCT";
  };
  struct Case {
    const char* order;
    const char* sent;      // the statement the order then sends
    const char* supplier;  // the supplier's name and bank's name read, "-" when not found
    const char* bank;
    std::vector<std::string> rows;  // CNSFCT of the statement's rows
    int round_trips;                // how many times the server was waited for, begin included
  };
  const Case cases[] = {
      {"1", "1", "UNO", "BANCO UNO", {"F1", "F2"}, 1},
      // The supplier's key read with its blanks cut: the chain, which compares the order's own
      // text, found another row.
      {"2", "2", "DOS", "BANCO DOS", {}, 4},
      {"3", "3", "-", "-", {}, 3},
      {"9", "9", "-", "-", {}, 1},
      // Another statement than the one said is sent as usual.
      {"1", "2", "UNO", "BANCO UNO", {}, 2},
  };
  // Each keyed read made once already, so that the counts below are of waits alone, not of
  // statements being prepared.
  lib.clear(TableId::PRO);
  lib.rec.PRO.IDTERCERO = "P1";
  ASSERT_TRUE(lib.fetch(PRO_PROLLAVE));
  lib.clear(TableId::BCO);
  lib.rec.BCO.BANCO = "01";
  ASSERT_TRUE(lib.fetch(BCO_BCOLLAVE));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + c.sent);
    lib.clear(TableId::CIG);
    lib.rec.CIG.CNSCIG = c.order;
    lib.begin_reads(CIG_CIGLLAVE0, then, TableId::CIGD, statement(c.order), {});
    const std::uint64_t before = conn().round_trips();
    ASSERT_TRUE(lib.begin(kPostingTables, 1));
    lib.clear(TableId::CIG);
    lib.rec.CIG.CNSCIG = c.order;
    const bool order = lib.fetch(CIG_CIGLLAVE0);
    EXPECT_EQ(order, std::string(c.order) != "9");
    lib.clear(TableId::PRO);
    lib.rec.PRO.IDTERCERO = lib.rec.CIG.IDTERCERO.clipped();
    const bool supplier = order && lib.get(PRO_PROLLAVE).empty();
    EXPECT_EQ(supplier ? std::string(lib.rec.PRO.RAZONSOCIAL.clipped()) : "-", c.supplier);
    lib.clear(TableId::BCO);
    lib.rec.BCO.BANCO = lib.rec.PRO.BANCO.view();
    const bool bank = supplier && lib.fetch(BCO_BCOLLAVE);
    EXPECT_EQ(bank ? std::string(lib.rec.BCO.NOMBRE.clipped()) : "-", c.bank);
    std::vector<std::string> rows;
    if (order) {
      ASSERT_EQ(lib.sql(TableId::CIGD, statement(c.sent)), 0) << lib.error_text();
      while (lib.next(TableId::CIGD)) rows.emplace_back(lib.rec.CIGD.CNSFCT.clipped());
    }
    EXPECT_EQ(rows, c.rows);
    if (!sqlite()) {
      EXPECT_EQ(conn().round_trips() - before, static_cast<std::uint64_t>(c.round_trips));
    }
    lib.rollback();
  }

  // A statement the database refuses fails as it does alone, and leaves the transaction usable.
  const std::string refused = "SELECT * FROM CIGD WHERE CIGD.NOPE = '1'";
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1";
  lib.begin_reads(CIG_CIGLLAVE0, then, TableId::CIGD, refused, {});
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  ASSERT_TRUE(lib.fetch(CIG_CIGLLAVE0));
  lib.clear(TableId::PRO);
  lib.rec.PRO.IDTERCERO = "P1";
  EXPECT_TRUE(lib.fetch(PRO_PROLLAVE));
  EXPECT_NE(lib.sql(TableId::CIGD, refused), 0);
  EXPECT_NE(upper(lib.error_text()).find("NOPE"), std::string::npos) << lib.error_text();
  lib.clear(TableId::MCP);
  lib.rec.MCP.MCPCNS = "1";
  lib.add(TableId::MCP);
  EXPECT_TRUE(lib.commit()) << lib.error_text();
  EXPECT_EQ(count(conn(), "MCP"), 1);
}

// The reads of each detail row's keys, said with the statement before the begin: on a server
// they come with it, and a row's read waits for no one unless its key found nothing then.
TEST_P(DataLibraryTest, ReadsOfTheRowsSaidBeforeTheBeginGiveWhatTheReadsGive) {
  conn().exec_script(
      "INSERT INTO CIG (CNSCIG, IDTERCERO) VALUES ('1', 'P1');"
      "INSERT INTO CIGD (CNSCIG, CNSFCT, BANCO, SUCURSAL) VALUES ('1', 'F1', '01', 'CENTRO'),"
      "  ('1', 'F2', '01', 'NORTE'), ('1', 'F3', '01 ', 'CENTRO');"
      "INSERT INTO FCT (CNSFCT, CUENTA) VALUES ('F1', 'UNO'), ('F3', 'TRES');"
      "INSERT INTO BCU (BANCO, SUCURSAL, NOMBRE) VALUES ('01', 'CENTRO', 'CENTRAL'),"
      "  ('01 ', 'CENTRO', 'CON BLANCO')");
  SqlDataLibrary lib(conn());
  const Key* const row_reads[] = {&FCT_FCTLLAVE0, &BCU_BCULLAVE};
  const std::string statement = "SELECT * FROM CIGD WHERE CIGD.CNSCIG = '1' ORDER BY CNSFCT";
  // Each keyed read made once already, so that the count below is of waits alone.
  lib.clear(TableId::FCT);
  lib.rec.FCT.CNSFCT = "F1";
  ASSERT_TRUE(lib.fetch(FCT_FCTLLAVE0));
  lib.clear(TableId::BCU);
  lib.rec.BCU.BANCO = "01";
  lib.rec.BCU.SUCURSAL = "CENTRO";
  ASSERT_TRUE(lib.fetch(BCU_BCULLAVE));

  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1";
  lib.begin_reads(CIG_CIGLLAVE0, {}, TableId::CIGD, statement, row_reads);
  const std::uint64_t before = conn().round_trips();
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  ASSERT_TRUE(lib.fetch(CIG_CIGLLAVE0));
  ASSERT_EQ(lib.sql(TableId::CIGD, statement), 0) << lib.error_text();
  lib.read_ahead(TableId::CIGD, row_reads);
  std::vector<std::string> seen;
  while (lib.next(TableId::CIGD)) {
    const CigdRecord row = lib.rec.CIGD;
    lib.clear(TableId::FCT);
    lib.rec.FCT.CNSFCT = row.CNSFCT.clipped();
    const bool invoice = lib.fetch(FCT_FCTLLAVE0);
    lib.clear(TableId::BCU);
    lib.rec.BCU.BANCO = row.BANCO.clipped();
    lib.rec.BCU.SUCURSAL = row.SUCURSAL.clipped();
    const bool branch = lib.fetch(BCU_BCULLAVE);
    seen.push_back(std::string(row.CNSFCT.clipped()) + ":" +
                   (invoice ? std::string(lib.rec.FCT.CUENTA.clipped()) : "-") + ":" +
                   (branch ? std::string(lib.rec.BCU.NOMBRE.clipped()) : "-"));
  }
  // The third row's bank is read with its blanks cut, as the check reads it.
  EXPECT_EQ(seen, (std::vector<std::string>{"F1:UNO:CENTRAL", "F2:-:-", "F3:TRES:CENTRAL"}));
  // The begin; the second row's invoice and branch, which its keys found nothing for; and the
  // third row's invoice, read afresh once the connection has waited since (its branch is the
  // first row's, remembered).
  if (!sqlite()) {
    EXPECT_EQ(conn().round_trips() - before, 4u);
  }
  lib.rollback();
}

TEST_P(DataLibraryTest, NullColumnsReadAsBlankZeroAndEmptyDate) {
  conn().exec_script("INSERT INTO CIG (CNSCIG) VALUES ('1001')");
  SqlDataLibrary lib(conn());
  std::memset(static_cast<void*>(&lib.rec.CIG), 'x', sizeof lib.rec.CIG);
  lib.rec.CIG.CNSCIG = "1001";
  ASSERT_TRUE(lib.fetch(CIG_CIGLLAVE0));

  CigRecord expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.CNSCIG = "1001";
  EXPECT_EQ(std::memcmp(&expected, &lib.rec.CIG, sizeof expected), 0);

  conn().exec_script("INSERT INTO RRU (MENSAJE) VALUES (NULL)");
  ASSERT_TRUE(lib.sql(TableId::RRU, "SELECT * FROM RRU") == 0);
  std::memset(static_cast<void*>(&lib.rec.RRU), 'x', sizeof lib.rec.RRU);
  ASSERT_TRUE(lib.next(TableId::RRU));
  EXPECT_TRUE(lib.rec.RRU.MENSAJE.blank());  // padded text: blanks, not zeros
  EXPECT_EQ(lib.rec.RRU.MENSAJE.view().find('\0'), std::string_view::npos);
  EXPECT_EQ(Date{lib.rec.RRU.FECHA.date}, 0);
  EXPECT_EQ(Time{lib.rec.RRU.FECHA.time}, 0);
}

TEST_P(DataLibraryTest, TextCrossesAsUtf8AndComesBackInWindows1252) {
  struct Case {
    std::string utf8;  // as the database keeps it
  };
  const Case cases[] = {{"Descripción"}, {"ñandú"}, {"€ 1.000"}, {"¡Pagado! ÁÉÍÓÚ Ü"}};
  SqlDataLibrary lib(conn());
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "T" + std::to_string(++n);
    lib.clear(TableId::PRO);
    lib.rec.PRO.IDTERCERO = id;
    lib.rec.PRO.RAZONSOCIAL = w1252(c.utf8);
    lib.add(TableId::PRO);
    ASSERT_EQ(lib.error_text(), "");

    const Value key[] = {id};
    auto rows = conn().query("SELECT RAZONSOCIAL FROM PRO WHERE IDTERCERO = $1", key);
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->text(0), c.utf8);

    lib.clear(TableId::PRO);
    lib.rec.PRO.IDTERCERO = id;
    ASSERT_TRUE(lib.fetch(PRO_PROLLAVE));
    EXPECT_EQ(lib.rec.PRO.RAZONSOCIAL.str(), w1252(c.utf8));
  }
}

TEST_P(DataLibraryTest, WhatWindows1252CannotHoldReadsAsQuestionMarksAndLongTextIsCut) {
  std::string enes;  // 200 characters, 400 bytes in UTF-8: fits the field once converted
  for (int i = 0; i < 200; ++i) enes += "ñ";
  const Value v1[] = {std::string("L1"), std::string("Łódź 漢字 😀")};
  conn().execute("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ($1, $2)", v1);
  const Value v2[] = {std::string("L2"), enes};
  conn().execute("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ($1, $2)", v2);
  SqlDataLibrary lib(conn());

  lib.clear(TableId::PRO);
  lib.rec.PRO.IDTERCERO = "L1";
  ASSERT_TRUE(lib.fetch(PRO_PROLLAVE));
  EXPECT_EQ(lib.rec.PRO.RAZONSOCIAL.str(),
            "?\xF3"
            "d? ?? ?");

  lib.rec.PRO.IDTERCERO = "L2";
  ASSERT_TRUE(lib.fetch(PRO_PROLLAVE));
  EXPECT_EQ(lib.rec.PRO.RAZONSOCIAL.str(), std::string(200, '\xF1'));

  if (sqlite()) {  // PostgreSQL refuses a value wider than its column
    const std::string longer(250, 'A');
    const Value v3[] = {std::string("L3"), longer};
    conn().execute("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL) VALUES ($1, $2)", v3);
    lib.rec.PRO.IDTERCERO = "L3";
    ASSERT_TRUE(lib.fetch(PRO_PROLLAVE));
    EXPECT_EQ(lib.rec.PRO.RAZONSOCIAL.str(), longer.substr(0, 200));
  }
}

TEST_P(DataLibraryTest, DatesAreIsoTextAndTheEmptyDateIsNull) {
  SqlDataLibrary lib(conn());
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1";
  lib.rec.CIG.FECHA_PAGO.value = date_from_ymd(2026, 12, 15);
  lib.add(TableId::CIG);
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "2";
  lib.add(TableId::CIG);
  ASSERT_EQ(lib.error_text(), "");

  auto rows = conn().query("SELECT CNSCIG, FECHA_PAGO FROM CIG ORDER BY CNSCIG");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->text(1), "2026-12-15");
  ASSERT_TRUE(rows->next());
  EXPECT_TRUE(rows->is_null(1));
  rows.reset();

  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1";
  ASSERT_TRUE(lib.fetch(CIG_CIGLLAVE0));
  EXPECT_EQ(Date{lib.rec.CIG.FECHA_PAGO.value}, date_from_ymd(2026, 12, 15));

  if (sqlite()) {
    conn().exec_script("INSERT INTO CIG (CNSCIG, FECHA_PAGO) VALUES ('3', 'mañana')");
    lib.rec.CIG.CNSCIG = "3";
    lib.rec.CIG.FECHA_PAGO.value = 77;
    ASSERT_TRUE(lib.fetch(CIG_CIGLLAVE0));
    EXPECT_EQ(Date{lib.rec.CIG.FECHA_PAGO.value}, 0);
  }
}

TEST_P(DataLibraryTest, PassThroughFillsTheBufferByColumnNameAndKeepsTheLastRow) {
  conn().exec_script(
      "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, BANCO, VALOR) VALUES "
      "('1001', 'F2', 'FE-2', '007', 20.5), ('1001', 'F1', 'FE-1', '001', 10.25), "
      "('1002', 'F3', 'FE-3', '051', 30)");
  SqlDataLibrary lib(conn());
  ASSERT_EQ(lib.sql(TableId::CIGD,
                    "SELECT * FROM CIGD  WHERE CIGD.CNSCIG = '1001' ORDER BY "
                    "CIGD.CNSCIG,CIGD.CNSFCT   "),
            0);
  std::vector<std::string> seen;
  while (lib.next(TableId::CIGD)) seen.push_back(lib.rec.CIGD.CNSFCT.str());
  EXPECT_EQ(seen, (std::vector<std::string>{"F1", "F2"}));
  EXPECT_EQ(lib.rec.CIGD.BANCO.str(), "007");
  EXPECT_EQ(double{lib.rec.CIGD.VALOR}, 20.5);
  EXPECT_FALSE(lib.next(TableId::CIGD));

  // Columns in another order, some left out: by name, the missing ones blank.
  ASSERT_EQ(lib.sql(TableId::CIGD, "SELECT VALOR, cnsfct FROM CIGD WHERE CNSCIG = '1002'"), 0);
  ASSERT_TRUE(lib.next(TableId::CIGD));
  EXPECT_EQ(lib.rec.CIGD.CNSFCT.str(), "F3");
  EXPECT_EQ(double{lib.rec.CIGD.VALOR}, 30.0);
  EXPECT_TRUE(lib.rec.CIGD.BANCO.blank());
}

TEST_P(DataLibraryTest, RejectedStatementGivesTheDatabaseTextAndLeavesTheTransactionUsable) {
  SqlDataLibrary lib(conn());
  EXPECT_NE(lib.sql(TableId::CIGD, "SELECT * FROM CIGD  WHERE CIGD.NOPE = '1'"), 0);
  const std::string text = lib.error_text();
  EXPECT_NE(upper(text).find("NOPE"), std::string::npos) << text;
  EXPECT_FALSE(lib.next(TableId::CIGD));

  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1001";
  lib.add(TableId::CIG);
  EXPECT_NE(lib.sql(TableId::MCH, "SELECT * FROM MCH WHERE MCH.MCPCNS = 'x' AND"), 0);
  EXPECT_FALSE(lib.error_text().empty());
  // The order's work before the failed statement is still there and commits.
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1001";
  EXPECT_TRUE(lib.fetch(CIG_CIGLLAVE0));
  EXPECT_TRUE(lib.commit()) << lib.error_text();
  EXPECT_EQ(count(conn(), "CIG"), 1);
}

// Every field of an accounting line, set to a value of its own, full width.
MchRecord full_line(int seed) {
  MchRecord r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  int i = 0;
  for (const FieldDesc& f : table_desc(TableId::MCH).fields) {
    char* p = reinterpret_cast<char*>(&r) + f.offset;
    ++i;
    switch (f.kind) {
      case FieldKind::kText:
      case FieldKind::kPText: {
        const std::size_t n = f.kind == FieldKind::kText ? f.size - 1 : f.size;
        for (std::size_t k = 0; k < n; ++k)
          p[k] = k == 0 ? static_cast<char>('A' + (i + seed) % 26)
                        : (k % 7 == 3 ? '\xF1' : static_cast<char>('a' + (k + seed) % 26));
        break;
      }
      case FieldKind::kReal: {
        const double v = (seed % 2 ? -1 : 1) * (123456789.01 + i * 0.1 + seed);
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case FieldKind::kLong: {
        const std::int32_t v = 2000000000 - i - seed;
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case FieldKind::kShort: {
        const std::int16_t v = static_cast<std::int16_t>(-30000 + i + seed);
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case FieldKind::kByte:
        *p = static_cast<char>(200 + seed);
        break;
      case FieldKind::kCalendarDate: {
        const Date d = date_from_ymd(2026, 12, 1 + (i + seed) % 28);
        std::memcpy(p, &d, sizeof d);
        break;
      }
      case FieldKind::kStamp: {
        const Stamp s{date_from_ymd(2026, 11, 2 + seed), ((13 * 60 + i) * 60 + 7) * 100 + 42 + 1};
        std::memcpy(p, &s, sizeof s);
        break;
      }
    }
  }
  r.MCPCNS = "1001";
  return r;
}

TEST_P(DataLibraryTest, AccountingLinesComeBackWhole) {
  SqlDataLibrary lib(conn());
  const MchRecord lines[] = {full_line(0), full_line(1)};
  for (const MchRecord& l : lines) {
    lib.rec.MCH = l;
    lib.add(TableId::MCH);
    ASSERT_EQ(lib.error_text(), "");
  }
  ASSERT_EQ(lib.sql(TableId::MCH, "SELECT * FROM MCH WHERE MCH.MCPCNS = '1001'"), 0);
  std::vector<MchRecord> read;
  while (lib.next(TableId::MCH)) read.push_back(lib.rec.MCH);
  ASSERT_EQ(read.size(), 2u);
  // The statement sets no order: match by a field that differs.
  if (read[0].VALOR != lines[0].VALOR) std::swap(read[0], read[1]);
  for (int k = 0; k < 2; ++k) {
    static_assert(sizeof(MchRecord) == 1218);
    EXPECT_EQ(std::memcmp(&read[k], &lines[k], sizeof(MchRecord)), 0) << "line " << k;
    for (const FieldDesc& f : table_desc(TableId::MCH).fields)
      EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&read[k]) + f.offset,
                            reinterpret_cast<const char*>(&lines[k]) + f.offset, f.size),
                0)
          << "line " << k << " field " << f.column;
  }
}

TEST_P(DataLibraryTest, ErrorLogRowsSurviveTheRollbackInTheOrderFound) {
  SqlDataLibrary lib(conn());
  lib.set_origin("cajero", "KPL52");
  auto other = open();

  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  lib.clear(TableId::RRU);
  lib.rec.RRU.MENSAJE = "ERROR PRIMERO";
  lib.add(TableId::RRU);
  lib.clear(TableId::CIG);
  lib.rec.CIG.CNSCIG = "1001";
  lib.add(TableId::CIG);
  lib.log_error(w1252("ERROR SEGUNDO con tilde: Descripción"));
  lib.rec.RRU.MENSAJE = "ERROR TERCERO";
  lib.add(TableId::RRU);
  lib.rollback();

  EXPECT_EQ(count(*other, "CIG"), 0);
  const auto rows = read_error_log(*other);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].message, "ERROR PRIMERO");
  EXPECT_EQ(rows[1].message, "ERROR SEGUNDO con tilde: Descripción");
  EXPECT_EQ(rows[2].message, "ERROR TERCERO");
  EXPECT_LT(rows[0].id, rows[1].id);
  EXPECT_LT(rows[1].id, rows[2].id);
  EXPECT_EQ(rows[0].user, "cajero");
  EXPECT_EQ(rows[0].process, "KPL52");
  EXPECT_EQ(rows[0].stamp.size(), 19u) << rows[0].stamp;

  // After a commit too, and at once when no transaction is open.
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  lib.log_error("ERROR CUARTO");
  EXPECT_TRUE(lib.commit());
  lib.log_error("ERROR QUINTO");
  EXPECT_EQ(log_messages(*other),
            (std::vector<std::string>{"ERROR PRIMERO", "ERROR SEGUNDO con tilde: Descripción",
                                      "ERROR TERCERO", "ERROR CUARTO", "ERROR QUINTO"}));
  EXPECT_EQ(lib.logged_messages().size(), 5u);
  EXPECT_EQ(lib.waiting_log_rows(), 0u);
}

TEST_P(DataLibraryTest, ErrorLogRowsSurviveAFailedCommit) {
  // A constraint checked only at commit makes the commit fail.
  if (sqlite()) conn().exec_script("PRAGMA foreign_keys = ON");
  conn().exec_script(
      "CREATE TABLE PARENT_T (ID INTEGER PRIMARY KEY);"
      "CREATE TABLE CHILD_T (PID INTEGER REFERENCES PARENT_T (ID) DEFERRABLE INITIALLY "
      "DEFERRED)");
  SqlDataLibrary lib(conn());
  ASSERT_TRUE(lib.begin(kPostingTables, 1));
  conn().execute("INSERT INTO CHILD_T (PID) VALUES (7)");
  lib.log_error("ERROR ANTES DEL COMMIT");
  EXPECT_FALSE(lib.commit());
  EXPECT_FALSE(lib.error_text().empty());
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(count(conn(), "CHILD_T"), 0);
  EXPECT_EQ(log_messages(conn()), std::vector<std::string>{"ERROR ANTES DEL COMMIT"});
}

TEST_P(DataLibraryTest, AnotherWriterMakesTheWaitRunOutAndNoLogRowIsLost) {
  conn().exec_script("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGRESOS', 'CE', 1)");
  auto other = open();
  other->begin(std::chrono::milliseconds(0));
  other->execute("UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = 'EGRESOS'");

  SqlDataLibrary lib(conn());
  const auto start = std::chrono::steady_clock::now();
  if (sqlite()) {
    // One writer at a time: the transaction cannot even begin.
    EXPECT_FALSE(lib.begin(kPostingTables, 1));
    EXPECT_FALSE(lib.error_text().empty());
    // With no transaction open the row is written at once, which cannot be done either: it
    // waits for the next write.
    lib.log_error("ERROR MIENTRAS OTRO ESCRIBE");
    EXPECT_EQ(lib.waiting_log_rows(), 1u);
  } else {
    // Row locks: the transaction begins, and the locked row is waited for within the limit.
    ASSERT_TRUE(lib.begin(kPostingTables, 1));
    try {
      lib.connection().execute(
          "UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = 'EGRESOS'");
      ADD_FAILURE() << "the locked row was had";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::kBusy) << e.what();
    }
    lib.log_error("ERROR MIENTRAS OTRO ESCRIBE");
    lib.rollback();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  RecordProperty(
      "waited_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));

  other->commit();
  EXPECT_TRUE(lib.flush_log());
  EXPECT_EQ(log_messages(conn()), std::vector<std::string>{"ERROR MIENTRAS OTRO ESCRIBE"});
}

TEST_P(DataLibraryTest, OpenUseAndCloseMakeTablesReady) {
  conn().exec_script("DROP TABLE WDUM");
  SqlDataLibrary lib(conn());
  lib.open(TableId::CIG, 0);
  lib.use(TableId::CIGD, 2);
  EXPECT_TRUE(lib.is_open(TableId::CIG));
  EXPECT_TRUE(lib.is_open(TableId::CIGD));
  lib.open(TableId::WDUM, 0);
  EXPECT_FALSE(lib.is_open(TableId::WDUM));
  EXPECT_NE(upper(lib.error_text()).find("WDUM"), std::string::npos) << lib.error_text();
  lib.close(TableId::CIG, 0);
  EXPECT_FALSE(lib.is_open(TableId::CIG));
}

INSTANTIATE_TEST_SUITE_P(Databases, DataLibraryTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
