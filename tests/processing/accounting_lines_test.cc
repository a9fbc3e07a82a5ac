/*
 * Runs accounting_lines over a real SQLite database and checks the voucher lines it leaves in the
 * LOC arrays, the text in LOC:CBTE_CNT and the error log. A table of cases supplies rows for MCH,
 * lines already waiting in QMCH and invoices in QFCT, and one parameterized test plays them. The
 * Database has to come first, then the reference rows, then prepared, which fetches the order from
 * those rows into the records behind DATA(). Separate tests cover the statement text, a statement
 * the database rejects, and more lines than the voucher shows.
 */
#include "processing/accounting_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/data.h"
#include "run_database.h"

namespace kpl52::processing {
namespace {

using support::Database;
using support::q;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Accounts 1106, 1107 and 2201 to 2204 are absent, so lines on them have no name to find. 1105
// exists in both companies under different names, so a lookup by account alone would show.
// prepared fetches CIG '7' and CIGT 'G1'; without these rows it fails.
constexpr const char* kAccounts = R"sql(
  INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES
    ('01', '1105', 'Caja general'),
    ('01', '1110', 'Bancos nacionales'),
    ('01', '2205', 'Proveedores nacionales'),
    ('02', '1105', 'Caja de la otra compania'),
    ('01', '123456789012345678901234567890', 'Nombre de cuenta de cuarenta caracteres.');
  INSERT INTO CIG (CNSCIG, IDTERCERO) VALUES ('7', 'P1');
  INSERT INTO CIGT (CNSCIGT, IDTERCERO) VALUES ('G1', 'P9');
)sql";

struct Line {
  std::string tipo, cuenta;
  double valor = 0;
  std::string ref = "", ccosto = "", compania = "01", comprobante = "CB1", documento = "7";
  // The order number the statement selects by. prepared loads order 7 for kind N, so a line given
  // "8" must not be shown.
  std::string mcpcns = "7";
};

// number is matched with a line's ref. Paid in full, compared in cents, reads CANCELA FAC; less
// than that reads ABONO A FAC. 0.1 + 0.2 and 0.3 differ as doubles but are both 30 cents, while
// 100.01 against 100.00 is 10001 to 10000.
struct Invoice {
  std::string number;
  double total = 0, paid = 0;
};

// Values after cutting: a 30-digit account shows its first 16 digits, ABCDEFG shows ABCD, and a
// 40-character name keeps 29 characters, the last one a blank. The name is still found under the
// uncut account.
struct Shown {
  std::string cuenta;
  double valor;
  std::string ccosto, description;
};

// With posted empty, accounting_lines reads the rows of MCH; otherwise it uses the posted lines
// and leaves MCH unread.
struct Case {
  const char* name;
  std::string kind = "N";
  std::vector<Line> stored = {};  // rows of MCH
  std::vector<Line> posted = {};  // left in QMCH by the posting
  std::vector<Invoice> invoices = {};
  std::vector<Shown> shown = {};  // entries 1.. of the line arrays
  std::string cbte = "";          // LOC:CBTE_CNT
};

// Lines are expected by tipo, then cuenta, whatever the order of insertion: C 1110 comes before D
// 1105. cbte joins voucher and document of the first line and ends at 20 characters:
// EG000123456789 and ORDEN-77777 give "EG000123456789 - ORD" (14 + 3 + 3). A matching invoice wins
// over the account name, as 2205 with ref 1005 shows; a ref without an invoice, like 7777, falls
// back to the account lookup.
const Case kCases[] = {
    {.name = "no lines at all", .stored = {}, .posted = {}, .invoices = {}, .shown = {}},
    {.name = "stored lines sorted by type then account",
     .stored = {{.tipo = "D", .cuenta = "2205", .valor = 70},
                {.tipo = "C", .cuenta = "1110", .valor = 100},
                {.tipo = "D", .cuenta = "1105", .valor = 30},
                {.tipo = "D", .cuenta = "2205", .valor = 5, .mcpcns = "8"}},
     .posted = {},
     .invoices = {},
     .shown = {{"1110", 100, "", "Bancos nacionales"},
               {"1105", 30, "", "Caja general"},
               {"2205", 70, "", "Proveedores nacionales"}},
     .cbte = "CB1 - 7"},
    {.name = "lines left by the posting are used and sorted, none read",
     .stored = {{.tipo = "A", .cuenta = "1105", .valor = 1, .comprobante = "OLD"}},
     .posted = {{.tipo = "D", .cuenta = "2205", .valor = 70, .comprobante = "EG9"},
                {.tipo = "C", .cuenta = "1110", .valor = 70, .comprobante = "EG9"}},
     .invoices = {},
     .shown = {{"1110", 70, "", "Bancos nacionales"}, {"2205", 70, "", "Proveedores nacionales"}},
     .cbte = "EG9 - 7"},
    {.name = "paid off and partly paid invoices, compared in cents",
     .stored = {{.tipo = "D", .cuenta = "2201", .valor = 100, .ref = "1001"},
                {.tipo = "D", .cuenta = "2202", .valor = 40, .ref = "1002"},
                {.tipo = "D", .cuenta = "2203", .valor = 1, .ref = "1003"},
                {.tipo = "D", .cuenta = "2204", .valor = 1, .ref = "1004"},
                {.tipo = "D", .cuenta = "2205", .valor = 1, .ref = "1005"}},
     .posted = {},
     .invoices = {{"1001", 100.00, 100.00},
                  {"1002", 100.00, 60.00},
                  {"1003", 0.1 + 0.2, 0.3},
                  {"1004", 100.004, 100.00},
                  {"1005", 100.01, 100.00}},
     .shown = {{"2201", 100, "", "CANCELA FAC 1001"},
               {"2202", 40, "", "ABONO A FAC 1002"},
               {"2203", 1, "", "CANCELA FAC 1003"},
               {"2204", 1, "", "CANCELA FAC 1004"},
               {"2205", 1, "", "ABONO A FAC 1005"}},
     .cbte = "CB1 - 7"},
    {.name = "account name by company and account; a missing account never shows another's",
     .stored = {{.tipo = "D", .cuenta = "1105", .valor = 1},
                {.tipo = "D", .cuenta = "1106", .valor = 2},
                {.tipo = "D", .cuenta = "1107", .valor = 3, .ref = "7777"},
                {.tipo = "E", .cuenta = "1105", .valor = 4, .compania = "02"}},
     .posted = {},
     .invoices = {{"1001", 100, 0}},
     .shown = {{"1105", 1, "", "Caja general"},
               {"1106", 2, "", "CUENTA NO ENCONTRADA"},
               {"1107", 3, "", "CUENTA NO ENCONTRADA"},
               {"1105", 4, "", "Caja de la otra compania"}},
     .cbte = "CB1 - 7"},
    {.name = "fields cut to what the voucher holds",
     .stored = {{.tipo = "D",
                 .cuenta = "123456789012345678901234567890",
                 .valor = 12.5,
                 .ccosto = "ABCDEFG",
                 .comprobante = "EG000123456789",
                 .documento = "ORDEN-77777"},
                {.tipo = "D",
                 .cuenta = "2201",
                 .valor = 1,
                 .ref = "12345678901234567890",
                 .comprobante = "X",
                 .documento = "Y"}},
     .posted = {},
     .invoices = {{"1234567890123456", 5, 5}},
     .shown = {{"1234567890123456", 12.5, "ABCD", "Nombre de cuenta de cuarenta "},
               {"2201", 1, "", "CANCELA FAC 1234567890123456"}},
     .cbte = "EG000123456789 - ORD"},
    {.name = "global order reads the lines under its own number",
     .kind = "G",
     .stored = {{.tipo = "C", .cuenta = "1110", .valor = 9, .documento = "G1", .mcpcns = "G1"},
                {.tipo = "C", .cuenta = "1105", .valor = 8}},
     .posted = {},
     .invoices = {},
     .shown = {{"1110", 9, "", "Bancos nacionales"}},
     .cbte = "CB1 - G1"},
};

// q turns each text into a quoted literal; to_string writes the amount with six decimals, 12.5 as
// 12.500000. No lines give an empty string.
std::string insert_lines(const std::vector<Line>& lines) {
  std::string sql;
  for (const Line& l : lines) {
    sql +=
        "INSERT INTO MCH (MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, CUENTA, VALOR, TIPO, "
        "REFERENCIA2, CCOSTO) VALUES (" +
        q(l.mcpcns) + "," + q(l.compania) + "," + q(l.comprobante) + "," + q(l.documento) + "," +
        q(l.cuenta) + "," + std::to_string(l.valor) + "," + q(l.tipo) + "," + q(l.ref) + "," +
        q(l.ccosto) + ");\n";
  }
  return sql;
}

// The work areas as the loop leaves them for this step: the order loaded, the invoices of the
// detail check, the lines of the posting, the arrays blank.
std::unique_ptr<WorkAreas> prepared(const Case& c) {
  auto w = std::make_unique<WorkAreas>();
  DataLibrary& data = DATA();
  w->ENTRY.TIPO = c.kind;
  // Both records are cleared whatever the kind, so the one that is not fetched holds no order.
  data.clear(TableId::CIG);
  data.clear(TableId::CIGT);
  if (c.kind == "N") {
    data.rec.CIG.CNSCIG = "7";
    // EXPECT_TRUE, because ASSERT_TRUE returns without a value and does not compile in a function
    // that returns a pointer.
    EXPECT_TRUE(data.fetch(CIG_CIGLLAVE0));
  } else {
    data.rec.CIGT.CNSCIGT = "G1";
    EXPECT_TRUE(data.fetch(CIGT_CIGTLLAVE0));
  }
  for (const Invoice& i : c.invoices) {
    w->QFCT.rec = QfctEntry{};
    w->QFCT.rec.N_FACTURA = i.number;
    w->QFCT.rec.VR_TOTAL = i.total;
    w->QFCT.rec.ACUM_PAG = i.paid;
    w->QFCT.add();
  }
  for (const Line& l : c.posted) {
    w->QMCH.rec = QmchEntry{};
    w->QMCH.rec.MCPCNS = l.mcpcns;
    w->QMCH.rec.COMPANIA = l.compania;
    w->QMCH.rec.COMPROBANTE = l.comprobante;
    w->QMCH.rec.DOCUMENTO = l.documento;
    w->QMCH.rec.CUENTA = l.cuenta;
    w->QMCH.rec.VALOR = l.valor;
    w->QMCH.rec.TIPO = l.tipo;
    w->QMCH.rec.REFERENCIA2 = l.ref;
    w->QMCH.rec.CCOSTO = l.ccosto;
    w->QMCH.add();
  }
  return w;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AccountingLines : public ::testing::TestWithParam<Case> {};

TEST_P(AccountingLines, FillsTheVoucherLines) {
  const Case& c = GetParam();
  Database db;
  db.exec(kAccounts);
  db.exec(insert_lines(c.stored));
  auto w = prepared(c);
  // A marker: building a statement overwrites FILTRADO, so this text survives only where none was
  // built.
  w->LOC.FILTRADO = "untouched";

  accounting_lines(*w);

  EXPECT_THAT(db.logged(), ElementsAre());
  // Goes through 30 entries, not just the expected ones, so a line written beyond the end of shown
  // fails too.
  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    if (i < c.shown.size()) {
      EXPECT_EQ(w->LOC.CUENTA[i].clipped(), c.shown[i].cuenta);
      EXPECT_EQ(w->LOC.VR_CUENTA[i], c.shown[i].valor);
      EXPECT_EQ(w->LOC.CCOSTO[i].view(), c.shown[i].ccosto);
      EXPECT_EQ(w->LOC.DCS_FCT[i].view(), c.shown[i].description);
    } else {
      EXPECT_TRUE(w->LOC.CUENTA[i].blank());
      EXPECT_EQ(w->LOC.VR_CUENTA[i], 0);
      EXPECT_TRUE(w->LOC.CCOSTO[i].blank());
      EXPECT_TRUE(w->LOC.DCS_FCT[i].blank());
    }
  }
  EXPECT_EQ(w->LOC.CBTE_CNT.view(), c.cbte);
  if (!c.posted.empty()) {
    EXPECT_EQ(w->LOC.FILTRADO.view(), "untouched");
    EXPECT_EQ(w->QMCH.records(), c.posted.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, AccountingLines, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           // GoogleTest wants letters, digits and underscores in a test name, so
                           // "no lines at all" becomes no_lines_at_all. Case names must still
                           // differ after the replacement.
                           std::string n = test.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(AccountingLinesStatement, TextAndTheOrderNumberAsOneLiteral) {
  Database db;
  db.exec(kAccounts);
  db.exec("INSERT INTO CIG (CNSCIG) VALUES ('1'' OR ''1''=''1');");
  db.exec(insert_lines({{.tipo = "D", .cuenta = "1105", .valor = 1}}));
  auto w = prepared({.name = ""});
  // Replaces the order 7 loaded by prepared. Pasted in unquoted, this text would make the
  // condition true for every row and bring in the line of order 7; as one literal it matches none.
  DATA().rec.CIG.CNSCIG = "1' OR '1'='1";
  accounting_lines(*w);
  EXPECT_EQ(w->LOC.FILTRADO.view(), "SELECT * FROM MCH WHERE MCH.MCPCNS = '1'' OR ''1''=''1'");
  EXPECT_EQ(w->QMCH.records(), 0u);
  EXPECT_TRUE(w->LOC.CUENTA[0].blank());
}

TEST(AccountingLinesStatement, RejectedStatementLogsOnceAndLeavesTheOrderSound) {
  Database db;
  db.exec(kAccounts);
  db.exec("ALTER TABLE MCH RENAME TO MCH_OLD");
  auto w = prepared({.name = ""});
  w->LOC.ERROR = 0;

  accounting_lines(*w);

  const std::string driver = db.data().error_text();
  EXPECT_THAT(driver, HasSubstr("no such table"));
  EXPECT_THAT(
      db.logged(),
      ElementsAre("ERROR EN SENTENCIA SQL SELECT * FROM MCH WHERE MCH.MCPCNS = '7' " + driver));
  // A rejected statement is logged but does not mark the order as failed, unlike in detail_check.
  EXPECT_EQ(w->LOC.ERROR, 0);
  EXPECT_EQ(w->QMCH.records(), 0u);
  EXPECT_TRUE(w->LOC.CBTE_CNT.blank());
}

TEST(AccountingLinesShown, ThirtyLinesFillTheFirstTwentyFour) {
  Database db;
  db.exec(kAccounts);
  std::vector<Line> lines;
  // Inserted from A30 down to A01, so the result depends on the sort. The two-digit padding makes
  // text order equal to number order, A02 before A10.
  for (int i = 30; i >= 1; --i) {
    char account[8];
    std::snprintf(account, sizeof account, "A%02d", i);
    lines.push_back({.tipo = "D", .cuenta = account, .valor = static_cast<double>(i)});
  }
  db.exec(insert_lines(lines));
  auto w = prepared({.name = ""});

  accounting_lines(*w);

  // The queue keeps all 30 lines; only the filling of the arrays stops at 24.
  EXPECT_EQ(w->QMCH.records(), 30u);
  for (std::size_t i = 0; i < 24; ++i) {
    char account[8];
    std::snprintf(account, sizeof account, "A%02zu", i + 1);
    EXPECT_EQ(w->LOC.CUENTA[i].clipped(), account);
    EXPECT_EQ(w->LOC.VR_CUENTA[i], static_cast<double>(i + 1));
  }
  for (std::size_t i = 24; i < 30; ++i) {
    EXPECT_TRUE(w->LOC.CUENTA[i].blank());
    EXPECT_EQ(w->LOC.VR_CUENTA[i], 0);
    EXPECT_TRUE(w->LOC.DCS_FCT[i].blank());
  }
}

}  // namespace
}  // namespace kpl52::processing
