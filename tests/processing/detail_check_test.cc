/*
 * Runs detail_check over a real SQLite database with one order loaded, and checks what the detail
 * rows of CIGD leave behind. Rows that pass go into QFCT and QCIG and can fill LOC:N_CHEQUE and
 * the DTO fields; a row that fails adds one text to the error log and sets LOC:ERROR. Each test
 * creates the Database and inserts the reference rows before load_order, which fetches the order
 * from them, and only then calls detail_check. Further tests cover the statement text, a rejected
 * statement, the fields of an invoice entry and the row left in the CIGD buffer.
 */
#include "processing/detail_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/data.h"
#include "run_database.h"

namespace kpl52::processing {
namespace {

using support::Database;
using support::q;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Payment forms, banks, branches, invoices and orders every case starts from.
constexpr const char* kReference = R"sql(
  INSERT INTO FPF (FORMAPAGO, TIPO) VALUES ('CH', 'C'), ('CHM', 'c'), ('EF', 'E');
  INSERT INTO BCO (BANCO, NOMBRE) VALUES ('01', 'Banco Uno'), ('02', 'Banco Dos');
  INSERT INTO BCU (BANCO, SUCURSAL) VALUES ('01', 'CENTRO'), ('01', 'NORTE'), ('02', 'CENTRO');
  INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI) VALUES
    ('F1', '1001', 100, 0, 'EMP1', 'CI1'), ('F2', '1002', 200, 50, 'EMP2', 'CI2'),
    ('F3', '1003', 300, 300, '', ''), ('F4', '1004', 400, 0, '', '');
  INSERT INTO CIG (CNSCIG, IDTERCERO, VR_NETO) VALUES ('7', 'P1', 0), ('8', 'P1', 0),
    ('9', 'P2', 0), ('1'' OR ''1''=''1', 'P3', 0);
  INSERT INTO CIGT (CNSCIGT, IDTERCERO, VR_NETO) VALUES ('G1', 'P9', 0), ('G2', 'P9', 0);
)sql";

// The defaults pass the form, bank and branch checks against kReference, so a case names only what
// it changes. When the invoice is missing the log quotes n_factura: F99 with 9999 logs 9999.
// global ties the row to a global order and is blank for plain ones.
struct Row {
  std::string cnscig, cnsfct, n_factura;
  std::string form = "CH", bank = "01", branch = "CENTRO", account = "123", cheque = "";
  std::string table = "EGR", global = "";
};

// order must be one of the numbers in kReference, or load_order fails. kind is compared exactly,
// so "n" means a global order. The bank, branch, account, table and cheque expectations stay blank
// unless some row passes.
struct Case {
  const char* name;
  std::string kind;   // "N": payment order; anything else: global order
  std::string order;  // CIG or CIGT number
  std::vector<Row> rows = {};
  std::vector<std::string> log = {};       // error-log texts, in order
  std::vector<std::string> invoices = {};  // QFCT:N_FACTURA, in order
  // Each order appears once: the G1 rows are read as 7/F1, 7/F2, 9/F3 and give 7 and 9, while the
  // row of G2 is left out.
  std::vector<std::string> orders = {};    // QCIG:CNSCIG, in order
  Long error = 0;
  // Holds 16 characters at most, so 12345678901234567890 is expected as 1234567890123456.
  std::string cheque = "";  // LOC:N_CHEQUE, trailing blanks removed
  // form_type is TIPO of FPF as stored: the cheque check ignores case, but a "c" is not turned
  // into "C".
  std::string bank = "", branch = "", account = "", table = "", form_type = "";
};

// A row stops at its first failed check, and the form comes before the bank: form XX with bank 99
// logs the form alone. Later rows are still checked, but ERROR stays 1. In the case of the first
// non-blank values, row 1 fails on bank 09, so its cheque 4000 is ignored; row 2 gives bank 01 and
// branch CENTRO but no account, cheque or table; row 3 adds 456, 6000 and EGR2, while its bank 02
// comes too late.
const Case kCases[] = {
    {.name = "no detail rows",
     .kind = "N",
     .order = "7",
     .rows = {},
     .log = {},
     .invoices = {},
     .orders = {}},
    {.name = "two sound rows",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .cheque = "5001"},
              {.cnscig = "7", .cnsfct = "F2", .n_factura = "1002", .cheque = "5002"}},
     .log = {},
     .invoices = {"1001", "1002"},
     .orders = {"7"},
     .cheque = "5001",
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
    {.name = "payment form missing",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .form = "XX", .bank = "99"}},
     .log = {"ERROR FORMA DE PAGO XX NO ENCONTRADA"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "payment form not a cheque",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .form = "EF"}},
     .log = {"ERROR FORMA DE PAGO EF NO ES CHEQUE"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "cheque type in lower case passes, kept as stored",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .form = "CHM"}},
     .log = {},
     .invoices = {"1001"},
     .orders = {"7"},
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "c"},
    {.name = "unknown bank on the second of three rows",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001"},
              {.cnscig = "7", .cnsfct = "F2", .n_factura = "1002", .bank = "09"},
              {.cnscig = "7", .cnsfct = "F3", .n_factura = "1003"}},
     .log = {"ERROR BANCO 09 NO ENCONTRADO"},
     .invoices = {"1001", "1003"},
     .orders = {"7"},
     .error = 1,
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
    {.name = "unknown branch",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .branch = "SUR"}},
     .log = {"ERROR BANCO 01 Y SUCURSAL SUR NO ENCONTRADO"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "missing invoice quotes the invoice number, not the consecutive",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F99", .n_factura = "9999"}},
     .log = {"ERROR COMPROMISO 9999 NO ENCONTRADA"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "first failing check only: missing form never also logs the bank",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7",
               .cnsfct = "F99",
               .n_factura = "9999",
               .form = "XX",
               .bank = "09",
               .branch = "SUR"}},
     .log = {"ERROR FORMA DE PAGO XX NO ENCONTRADA"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "every failing row logged once, in the order of the rows",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .branch = "SUR"},
              {.cnscig = "7", .cnsfct = "F2", .n_factura = "1002", .form = "EF"},
              {.cnscig = "7", .cnsfct = "F9", .n_factura = "9999"}},
     .log = {"ERROR BANCO 01 Y SUCURSAL SUR NO ENCONTRADO", "ERROR FORMA DE PAGO EF NO ES CHEQUE",
             "ERROR COMPROMISO 9999 NO ENCONTRADA"},
     .invoices = {},
     .orders = {},
     .error = 1},
    {.name = "first non-blank values win, each on its own; failing rows give none",
     .kind = "N",
     .order = "7",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .bank = "09", .cheque = "4000"},
              {.cnscig = "7",
               .cnsfct = "F2",
               .n_factura = "1002",
               .account = "",
               .cheque = "",
               .table = ""},
              {.cnscig = "7",
               .cnsfct = "F3",
               .n_factura = "1003",
               .bank = "02",
               .account = "456",
               .cheque = "6000",
               .table = "EGR2"}},
     .log = {"ERROR BANCO 09 NO ENCONTRADO"},
     .invoices = {"1002", "1003"},
     .orders = {"7"},
     .error = 1,
     .cheque = "6000",
     .bank = "01",
     .branch = "CENTRO",
     .account = "456",
     .table = "EGR2",
     .form_type = "C"},
    {.name = "a cheque number of 20 characters keeps its first 16",
     .kind = "N",
     .order = "7",
     .rows =
         {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .cheque = "12345678901234567890"}},
     .log = {},
     .invoices = {"1001"},
     .orders = {"7"},
     .cheque = "1234567890123456",
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
    {.name = "global order over orders 7, 7 and 9",
     .kind = "G",
     .order = "G1",
     .rows = {{.cnscig = "9", .cnsfct = "F3", .n_factura = "1003", .global = "G1"},
              {.cnscig = "7", .cnsfct = "F2", .n_factura = "1002", .global = "G1"},
              {.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .global = "G1"},
              {.cnscig = "8", .cnsfct = "F4", .n_factura = "1004", .global = "G2"}},
     .log = {},
     .invoices = {"1001", "1002", "1003"},
     .orders = {"7", "9"},
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
    {.name = "a kind flag of lower-case n is a global order",
     .kind = "n",
     .order = "G1",
     .rows = {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .global = "G1"}},
     .log = {},
     .invoices = {"1001"},
     .orders = {"7"},
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
    {.name = "an order number holding quotes is one order number",
     .kind = "N",
     .order = "1' OR '1'='1",
     .rows = {{.cnscig = "1' OR '1'='1", .cnsfct = "F4", .n_factura = "1004"},
              {.cnscig = "7", .cnsfct = "F1", .n_factura = "1001"},
              {.cnscig = "9", .cnsfct = "F2", .n_factura = "1002"}},
     .log = {},
     .invoices = {"1004"},
     .orders = {"1' OR '1'='1"},
     .bank = "01",
     .branch = "CENTRO",
     .account = "123",
     .table = "EGR",
     .form_type = "C"},
};

// GoogleTest finds this overload through the namespace of Case and prints the name in its messages
// instead of the raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DetailCheck : public ::testing::TestWithParam<Case> {};

// Loads the order as the loop does: the CIG record, or the CIGT record with CIG cleared.
void load_order(WorkAreas& w, const Case& c) {
  DataLibrary& data = DATA();
  w.ENTRY.CNSCIG = c.order;
  w.ENTRY.TIPO = c.kind;
  // Cleared for both kinds, so a global order loaded after a plain one finds no order number left
  // over.
  data.clear(TableId::CIG);
  if (c.kind == "N") {
    data.rec.CIG.CNSCIG = c.order;
    // ASSERT_TRUE needs a function returning void and ends only this helper; the calling test goes
    // on with the failure recorded.
    ASSERT_TRUE(data.fetch(CIG_CIGLLAVE0));
  } else {
    data.clear(TableId::CIGT);
    data.rec.CIGT.CNSCIGT = c.order;
    ASSERT_TRUE(data.fetch(CIGT_CIGTLLAVE0));
  }
}

// Rows go in as the case lists them; the order in which they are read comes from the statement's
// ORDER BY. The case whose order number holds quotes relies on q to store it unchanged.
std::string insert_rows(const std::vector<Row>& rows) {
  std::string sql;
  for (const Row& r : rows) {
    sql +=
        "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
        "N_CHEQUE, TABLACNS, CNSCIGT) VALUES (" +
        q(r.cnscig) + "," + q(r.cnsfct) + "," + q(r.n_factura) + "," + q(r.form) + "," + q(r.bank) +
        "," + q(r.branch) + "," + q(r.account) + "," + q(r.cheque) + "," + q(r.table) + "," +
        q(r.global) + ");\n";
  }
  return sql;
}

TEST_P(DetailCheck, LogsCollectsAndFills) {
  const Case& c = GetParam();
  Database db;
  db.exec(kReference);
  db.exec(insert_rows(c.rows));
  auto w = std::make_unique<WorkAreas>();
  load_order(*w, c);

  detail_check(*w);

  // The whole log is compared in order, so a second text for the same row fails just as a missing
  // one does.
  EXPECT_THAT(db.logged(), ElementsAreArray(c.log));
  std::vector<std::string> invoices, orders;
  // Only the numbers are compared here; the other fields of an entry are checked in
  // DetailCheckInvoices.
  for (const QfctEntry& e : w->QFCT.entries()) invoices.emplace_back(e.N_FACTURA.view());
  for (const QcigEntry& e : w->QCIG.entries()) orders.emplace_back(e.CNSCIG.view());
  EXPECT_THAT(invoices, ElementsAreArray(c.invoices));
  EXPECT_THAT(orders, ElementsAreArray(c.orders));
  EXPECT_EQ(w->LOC.ERROR, c.error);
  EXPECT_EQ(w->LOC.N_CHEQUE.clipped(), c.cheque);
  EXPECT_EQ(w->DTO.BANCO.view(), c.bank);
  EXPECT_EQ(w->DTO.SUCURSAL.view(), c.branch);
  EXPECT_EQ(w->DTO.CTA_BCO.view(), c.account);
  EXPECT_EQ(w->DTO.TABLACNS.view(), c.table);
  EXPECT_EQ(w->DTO.EGRESOBCO.view(), c.form_type);
}

INSTANTIATE_TEST_SUITE_P(Rows, DetailCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           std::string n = test.param.name;
                           // Blanks and punctuation are not accepted in a GoogleTest name, so
                           // "unknown branch" becomes unknown_branch. The cast matters because
                           // isalnum is undefined for a negative char.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The statement as the database and the log see it: two blanks before WHERE, the order number
// as a quoted literal, the detail rows' order.
TEST(DetailCheckStatement, TextOfPlainAndGlobalOrders) {
  Database db;
  db.exec(kReference);
  auto w = std::make_unique<WorkAreas>();
  // There are no detail rows in this test; the statement is built and kept in FILTRADO all the
  // same.
  load_order(*w, {.name = "", .kind = "N", .order = "1' OR '1'='1"});
  detail_check(*w);
  EXPECT_EQ(w->LOC.FILTRADO.view(),
            "SELECT * FROM CIGD  WHERE CIGD.CNSCIG = '1'' OR ''1''=''1' "
            "ORDER BY CIGD.CNSCIG,CIGD.CNSFCT");
  // Uses the same work areas again, so the second text must fully replace the first. For a global
  // order the column changes from CNSCIG to CNSCIGT, and the ordering stays.
  load_order(*w, {.name = "", .kind = "G", .order = "G1"});
  detail_check(*w);
  EXPECT_EQ(w->LOC.FILTRADO.view(),
            "SELECT * FROM CIGD  WHERE CIGD.CNSCIGT = 'G1' ORDER BY CIGD.CNSCIG,CIGD.CNSFCT");
}

TEST(DetailCheckStatement, RejectedStatementLogsOnceAndChecksNoRow) {
  Database db;
  db.exec(kReference);
  db.exec(insert_rows({{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001"}}));
  // The row inserted above would pass every check, so the empty queues below show that it was
  // never read.
  db.exec("ALTER TABLE CIGD RENAME TO CIGD_OLD");
  auto w = std::make_unique<WorkAreas>();
  load_order(*w, {.name = "", .kind = "N", .order = "7"});

  detail_check(*w);

  // Taken from the data library after the call, so the exact log text can be compared without
  // fixing the driver's full wording here.
  const std::string driver = db.data().error_text();
  EXPECT_THAT(driver, HasSubstr("no such table"));
  EXPECT_THAT(db.logged(), ElementsAreArray({"ERROR EN SENTENCIA SQL SELECT * FROM CIGD  WHERE "
                                             "CIGD.CNSCIG = '7' ORDER BY CIGD.CNSCIG,CIGD.CNSFCT " +
                                             driver}));
  // No row could be checked, so the order counts as failed; accounting_lines leaves ERROR at 0
  // when its own statement is rejected.
  EXPECT_EQ(w->LOC.ERROR, 1);
  EXPECT_EQ(w->QFCT.records(), 0u);
  EXPECT_EQ(w->QCIG.records(), 0u);
}

// A passing row's invoice entry carries the order, the invoice and the supplier of the order.
TEST(DetailCheckInvoices, EntryFields) {
  Database db;
  db.exec(kReference);
  db.exec(insert_rows({{.cnscig = "7", .cnsfct = "F2", .n_factura = "1002"}}));
  auto w = std::make_unique<WorkAreas>();
  load_order(*w, {.name = "", .kind = "N", .order = "7"});
  detail_check(*w);
  // ASSERT ends the test if the queue is empty, before entries()[0] would reach for an entry that
  // does not exist.
  ASSERT_EQ(w->QFCT.records(), 1u);
  const QfctEntry& e = w->QFCT.entries()[0];
  EXPECT_EQ(e.CNSCIG.view(), "7");
  EXPECT_EQ(e.CNSFCT.view(), "F2");
  EXPECT_EQ(e.N_FACTURA.view(), "1002");
  // P1 is stored with order 7 in CIG, not with the invoice; the amounts 200 and 50, EMP2 and CI2
  // below come from invoice F2 in FCT.
  EXPECT_EQ(e.IDTERCERO.view(), "P1");
  EXPECT_EQ(e.VR_TOTAL, 200);
  EXPECT_EQ(e.ACUM_PAG, 50);
  EXPECT_EQ(e.EMPLEADO.view(), "EMP2");
  EXPECT_EQ(e.COMPROBANTEI.view(), "CI2");
}

// The bank the cheque is drawn on is the last row read; an order without rows leaves none,
// never the previous order's.
TEST(DetailCheckInvoices, LastRowStaysInTheBufferAndNoRowsLeaveItBlank) {
  Database db;
  db.exec(kReference);
  // F2 sorts after F1, so bank 02 and account 222 are what the CIGD record ends with. The DTO
  // fields follow the opposite rule and keep the first non-blank values, here 01 and 111.
  db.exec(insert_rows(
      {{.cnscig = "7", .cnsfct = "F1", .n_factura = "1001", .account = "111"},
       {.cnscig = "7", .cnsfct = "F2", .n_factura = "1002", .bank = "02", .account = "222"}}));
  auto w = std::make_unique<WorkAreas>();
  load_order(*w, {.name = "", .kind = "N", .order = "7"});
  detail_check(*w);
  EXPECT_EQ(DATA().rec.CIGD.BANCO.view(), "02");
  EXPECT_EQ(DATA().rec.CIGD.CTA_BCO.view(), "222");

  // Order 9 has no detail rows. With the same work areas and records in use, 02 and 222 would
  // still be there if the buffer were not blanked.
  load_order(*w, {.name = "", .kind = "N", .order = "9"});
  detail_check(*w);
  EXPECT_TRUE(DATA().rec.CIGD.BANCO.blank());
  EXPECT_TRUE(DATA().rec.CIGD.CTA_BCO.blank());
}

}  // namespace
}  // namespace kpl52::processing
