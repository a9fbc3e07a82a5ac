// The host's posting (CONT_CIG) over a real SQLite database, inside a transaction of the data
// library as the order loop opens it.
#include "platform/services/posting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/data.h"
#include "processing/order_loop.h"
#include "run_database.h"

namespace kpl52 {
namespace {

using support::Database;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The amounts tie up, and the tests rely on it. Order 7 is worth 300, the sum of its details F1
// (100) and F2 (200). Orders 8 (100) and 9 (50) are joined by CNSCIGT in global order G1, worth
// 150. Order 9 has no payment date and invoice F1 a blank company, so both cases go through a
// successful posting. The first numbers given out are voucher EG1001 and cheque 5001. A changed
// amount here turns a good posting into a refusal with result 3.
constexpr const char* kBooks = R"sql(
  INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES
    ('7', 'P1', '2024-03-05', 300, '01'), ('8', 'P2', '2024-04-01', 100, '01'),
    ('9', 'P2', NULL, 50, '01');
  INSERT INTO CIGT (CNSCIGT, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES
    ('G1', 'P2', '2024-05-06', 150, '01');
  INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, BANCO, SUCURSAL, CTA_BCO, TABLACNS, CNSCIGT, VALOR)
    VALUES ('7', 'F1', '1001', '01', 'CENTRO', '123', 'EGR', '', 100),
           ('7', 'F2', '1002', '01', 'CENTRO', '123', 'EGR', '', 200),
           ('8', 'F3', '1003', '01', 'CENTRO', '123', 'EGR', 'G1', 100),
           ('9', 'F4', '1004', '01', 'CENTRO', '123', 'EGR', 'G1', 50);
  INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, CUENTA, COMPANIA) VALUES
    ('F1', '1001', 100, '2205', ''), ('F2', '1002', 200, '2210', '01'),
    ('F3', '1003', 100, '2205', '01'), ('F4', '1004', 50, '2205', '01');
  INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES
    ('01', 'CENTRO', '123', '1110', 5001);
  INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGR', 'EG', 1001);
)sql";

// What one call of post() gave back. The result starts at 255, a value no test expects, so a
// result that was never set cannot pass for 0, the success.
struct Posted {
  Byte result = 255;
  std::string voucher, cheque;
  std::vector<QmchEntry> lines;
};

// Posts one order as the loop does: transaction begun, order in the buffers, QCIG and DTO
// from the detail check; then commits, whatever the posting said, so that what the posting left
// behind can be seen.
// `left_in_cig`: a payment order that stands in the CIG buffer beside a global order.
Posted post(std::string_view kind, std::string_view order, std::vector<std::string> members,
            std::string_view table = "EGR", std::string_view account = "123",
            std::string_view left_in_cig = "") {
  // DATA() takes no argument, so the calling test must have created its Database before it calls
  // this helper.
  DataLibrary& data = DATA();
  EXPECT_TRUE(data.begin(processing::kOrderTables, 1));
  // Both buffers are emptied because a test may post several orders in a row: after order 7, a
  // call for G1 would otherwise still find 7 in the CIG buffer.
  data.clear(TableId::CIG);
  data.clear(TableId::CIGT);
  // Only an exact "N" loads a payment order. Any other kind, "n" included, is looked up among the
  // global orders.
  if (kind == "N") {
    data.rec.CIG.CNSCIG = order;
    EXPECT_TRUE(data.fetch(CIG_CIGLLAVE0));
  } else {
    data.rec.CIGT.CNSCIGT = order;
    EXPECT_TRUE(data.fetch(CIGT_CIGTLLAVE0));
  }
  // This comes after the clearing and after the global order's fetch, so that both buffers are
  // filled when the posting starts.
  if (!left_in_cig.empty()) {
    data.rec.CIG.CNSCIG = left_in_cig;
    EXPECT_TRUE(data.fetch(CIG_CIGLLAVE0));
  }
  Queue<QcigEntry> qcig;
  // An empty member list leaves the queue empty, which is how the "no detail rows" case reaches
  // the posting.
  for (const std::string& m : members) {
    qcig.rec.CNSCIG = m;
    qcig.add();
  }
  Queue<QmchEntry> qmch;
  Dto dto;
  dto.GEN_EGRESO = 1;
  dto.BANCO = "01";
  dto.SUCURSAL = "CENTRO";
  dto.CTA_BCO = account;
  dto.TABLACNS = table;
  dto.EGRESOBCO = "C";
  Posted p;
  // The cast is unchecked: the library behind DATA() has to be the SQL one. The posting hands its
  // results back through its arguments, the lines in qmch and the two numbers in dto, and the
  // return value tells only whether and why it refused.
  p.result = services::post_order(static_cast<db::SqlDataLibrary&>(data), qcig, qmch, dto,
                                  {"01", "tester", std::string(kind)});
  p.voucher = dto.N_CBTE.str();
  p.cheque = dto.N_CHEQUE.str();
  p.lines.assign(qmch.entries().begin(), qmch.entries().end());
  EXPECT_TRUE(data.commit());
  return p;
}

// Counters and what stands in the books.
struct Books {
  std::vector<std::string> movements;  // MCP: MCPCNS|COMPROBANTE|DOCUMENTO|FECHA|VALOR
  long long lines;
  std::string next_voucher, next_cheque;
};

// Reads the state afresh on each call, so two calls around a posting can be compared. COALESCE is
// needed because in SQL a NULL date would turn the whole joined text into NULL. The at(0) calls
// throw if the 'EGR' counter row or the bank account row is gone, so a setup may change those rows
// but not delete them.
Books books(Database& db) {
  return {db.column("SELECT MCPCNS || '|' || COMPROBANTE || '|' || DOCUMENTO || '|' || "
                    "COALESCE(FECHA, '') || '|' || VALOR FROM MCP ORDER BY MCPCNS"),
          db.count("SELECT COUNT(*) FROM MCH"),
          db.column("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = 'EGR'").at(0),
          db.column("SELECT SIG_CHEQUE FROM BCT").at(0)};
}

// Flattens a line to one text so that a mismatch shows every compared field at once.
// std::to_string prints six decimals, hence 100.000000 in the expected texts.
std::string describe(const QmchEntry& l) {
  return std::string(l.TIPO.view()) + " " + std::string(l.COMPANIA.view()) + " " +
         std::string(l.CUENTA.view()) + " " + std::to_string(double{l.VALOR}) +
         " ref=" + std::string(l.REFERENCIA2.view()) + " " + std::string(l.COMPROBANTE.view()) +
         " - " + std::string(l.DOCUMENTO.view()) + " mcp=" + std::string(l.MCPCNS.view()) +
         " ch=" + std::string(l.N_CHEQUE.view());
}

// Follows order 7 from end to end: one debit per invoice on that invoice's own account (100 on
// 2205, 200 on 2210), then one credit of their sum, 300, on the bank's account 1110. The debit for
// F1 carries company 01 although the invoice's own company is blank.
TEST(Posting, PaymentOrderNumbersWritesAndReturnsItsLines) {
  Database db;
  db.exec(kBooks);

  const Posted p = post("N", "7", {"7"});

  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.voucher, "EG1001");
  EXPECT_EQ(p.cheque, "5001");
  std::vector<std::string> lines;
  for (const QmchEntry& l : p.lines) lines.push_back(describe(l));
  EXPECT_THAT(lines, ElementsAre("D 01 2205 100.000000 ref=1001 EG1001 - 7 mcp=7 ch=5001",
                                 "D 01 2210 200.000000 ref=1002 EG1001 - 7 mcp=7 ch=5001",
                                 "C 01 1110 300.000000 ref= EG1001 - 7 mcp=7 ch=5001"));
  // ElementsAre() without arguments matches only an empty log.
  EXPECT_THAT(db.logged(), ElementsAre());
  const Books b = books(db);
  EXPECT_THAT(b.movements, ElementsAre("7|EG1001|7|2024-03-05|300.0"));
  EXPECT_EQ(b.lines, 3);
  EXPECT_EQ(b.next_voucher, "1002");
  EXPECT_EQ(b.next_cheque, "5002");
  EXPECT_THAT(db.column("SELECT N_CBTE FROM CIG ORDER BY CNSCIG"), ElementsAre("EG1001", "", ""));
  // The rows come as 7/F1, 7/F2, 8/F3, 9/F4: both details of the paid order get the cheque, those
  // of the other orders stay blank.
  EXPECT_THAT(db.column("SELECT N_CHEQUE FROM CIGD ORDER BY CNSCIG, CNSFCT"),
              ElementsAre("5001", "5001", "", ""));
  // The stored lines read back as the posting returned them.
  EXPECT_THAT(db.column("SELECT TIPO || ' ' || CUENTA || ' ' || VALOR || ' ' || FECHACTABLE || "
                        "' ' || ANO || MES || DIA || ' ' || IDTERCERO || ' ' || N_CHEQUE FROM MCH "
                        "ORDER BY TIPO, CUENTA"),
              ElementsAre("C 1110 300.0 2024-03-05 20240305 P1 5001",
                          "D 2205 100.0 2024-03-05 20240305 P1 5001",
                          "D 2210 200.0 2024-03-05 20240305 P1 5001"));
}

// The two members give a debit each, 100 and 50, but share a single credit of 150, so three lines
// and not four. The movement takes its date from the global order, 2024-05-06, and not from order
// 8 (2024-04-01) or order 9, which has none.
TEST(Posting, GlobalOrderIsOneMovementUnderItsOwnNumber) {
  Database db;
  db.exec(kBooks);

  const Posted p = post("G", "G1", {"8", "9"});

  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.voucher, "EG1001");
  ASSERT_EQ(p.lines.size(), 3u);
  EXPECT_EQ(p.lines[2].TIPO.view(), "C");
  EXPECT_EQ(double{p.lines[2].VALOR}, 150);
  const Books b = books(db);
  EXPECT_THAT(b.movements, ElementsAre("G1|EG1001|G1|2024-05-06|150.0"));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCH WHERE MCPCNS = 'G1'"), 3);
  // The one voucher number is stored on the global order and on each of its members. The refusals
  // of a member posted alone after its global order, and of the reverse, are tested below.
  EXPECT_THAT(db.column("SELECT N_CBTE FROM CIGT"), ElementsAre("EG1001"));
  EXPECT_THAT(db.column("SELECT N_CBTE FROM CIG ORDER BY CNSCIG"),
              ElementsAre("", "EG1001", "EG1001"));
  EXPECT_THAT(db.column("SELECT N_CHEQUE FROM CIGD ORDER BY CNSCIG, CNSFCT"),
              ElementsAre("", "", "5001", "5001"));
}

// The order's kind is its selection's, whatever the record buffers hold: a global order (any
// flag but "N") is posted as one movement under its own number even while one of its members
// stands in the payment order's buffer.
TEST(Posting, TheSelectedKindDecidesWhatIsPosted) {
  // Each kind gets a new Database, since G1 can be posted only once in the same books.
  for (const char* kind : {"G", "n"}) {
    SCOPED_TRACE(kind);
    Database db;
    db.exec(kBooks);

    const Posted p = post(kind, "G1", {"8", "9"}, "EGR", "123", "8");

    EXPECT_EQ(p.result, 0);
    EXPECT_THAT(books(db).movements, ElementsAre("G1|EG1001|G1|2024-05-06|150.0"));
    EXPECT_THAT(db.column("SELECT N_CBTE FROM CIGT"), ElementsAre("EG1001"));
  }
}

// Every refusal: the reason in the log, a non-zero result, no number given out, and nothing of
// the posting left in the books even though the transaction around it was committed.
struct Refusal {
  // One refusal case. The steps run in a fixed order: setup, then the earlier postings, then the
  // order under test with the given kind, members, table and account. The defaults describe a
  // valid posting's table and account, so a case names only what it breaks.
  const char* name;
  std::string setup = "";                               // SQL run on the books first
  std::vector<std::array<std::string, 2>> before = {};  // orders posted first: kind, number
  std::string kind = "", order = "";
  std::vector<std::string> members = {};
  std::string table = "EGR", account = "123";
  Byte result = 0;
  std::string text = "";
};

const Refusal kRefusals[] = {
    {.name = "posted twice",
     .before = {{"N", "7"}},
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 1,
     .text = "ERROR CONTABILIZACION ORDEN 7 YA CONTABILIZADA"},
    {.name = "payment order inside a posted global order",
     .before = {{"G", "G1"}},
     .kind = "N",
     .order = "8",
     .members = {"8"},
     .result = 1,
     .text = "ERROR CONTABILIZACION ORDEN 8 YA CONTABILIZADA EN LA ORDEN GLOBAL G1"},
    {.name = "global order with a posted member",
     .before = {{"N", "9"}},
     .kind = "G",
     .order = "G1",
     .members = {"8", "9"},
     .result = 1,
     .text = "ERROR CONTABILIZACION ORDEN GLOBAL G1 INCLUYE LA ORDEN 9 YA CONTABILIZADA"},
    {.name = "global order posted twice",
     .before = {{"G", "G1"}},
     .kind = "G",
     .order = "G1",
     .members = {"8", "9"},
     .result = 1,
     .text = "ERROR CONTABILIZACION ORDEN GLOBAL G1 YA CONTABILIZADA"},
    {.name = "no detail rows",
     .setup = "DELETE FROM CIGD WHERE CNSCIG = '7'",
     .kind = "N",
     .order = "7",
     .members = {},
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 SIN DETALLE DE PAGO"},
    {.name = "no numbering table",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .table = "",
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 SIN TABLA DE NUMERACION"},
    {.name = "numbering table missing",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .table = "OTRA",
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 TABLA DE NUMERACION OTRA NO ENCONTRADA"},
    {.name = "voucher number too long",
     .setup = "UPDATE CBTN SET PREFIJO = 'EGRESOS-2024-' ",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 COMPROBANTE EGRESOS-2024-1001 EXCEDE 16 CARACTERES"},
    {.name = "bank account missing",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .account = "999",
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 CUENTA BANCARIA 01/CENTRO/999 NO ENCONTRADA"},
    {.name = "bank account without ledger account",
     .setup = "UPDATE BCT SET CUENTA = NULL",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 CUENTA BANCARIA 01/CENTRO/123 SIN CUENTA CONTABLE"},
    {.name = "invoice missing",
     .setup = "DELETE FROM FCT WHERE CNSFCT = 'F2'",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 FACTURA F2 NO ENCONTRADA"},
    {.name = "invoice without payables account",
     .setup = "UPDATE FCT SET CUENTA = '' WHERE CNSFCT = 'F2'",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 2,
     .text = "ERROR CONTABILIZACION ORDEN 7 FACTURA 1002 SIN CUENTA POR PAGAR"},
    {.name = "detail does not add up to the order",
     .setup = "UPDATE CIGD SET VALOR = 199.99 WHERE CNSFCT = 'F2'",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 3,
     .text = "ERROR CONTABILIZACION ORDEN 7 VALOR PAGADO 299.99 DISTINTO DEL VALOR DE LA ORDEN "
             "300.00"},
    {.name = "nothing to pay",
     .setup = "UPDATE CIGD SET VALOR = 0; UPDATE CIG SET VR_NETO = 0",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 3,
     .text = "ERROR CONTABILIZACION ORDEN 7 SIN VALOR A PAGAR"},
    {.name = "database failure",
     .setup = "CREATE TRIGGER closed BEFORE INSERT ON MCH BEGIN SELECT RAISE(ABORT, 'libro "
              "cerrado'); END",
     .kind = "N",
     .order = "7",
     .members = {"7"},
     .result = 4,
     .text = "ERROR CONTABILIZACION ORDEN 7 ERROR DE BASE DE DATOS libro cerrado"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it a failure would print the parameter's raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PostingRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PostingRefusal, LogsWhyAndLeavesNothing) {
  const Refusal& c = GetParam();
  Database db;
  db.exec(kBooks);
  if (!c.setup.empty()) db.exec(c.setup);
  // The earlier postings must succeed, or the refusal under test would have another cause. A
  // global order is always posted with members 8 and 9, which fits G1 alone.
  for (const auto& [kind, order] : c.before) {
    ASSERT_EQ(
        post(kind, order,
             kind == "N" ? std::vector<std::string>{order} : std::vector<std::string>{"8", "9"})
            .result,
        0);
  }
  // The snapshots are taken after the setup and the earlier postings, so what those wrote is not
  // held against the refused order.
  const Books b0 = books(db);
  const auto vouchers0 = db.column("SELECT COALESCE(N_CBTE, '') FROM CIG ORDER BY CNSCIG");
  // The two rows of order 7 tie in this sort, which does no harm: they carry the same cheque
  // number, or none.
  const auto cheques0 = db.column("SELECT COALESCE(N_CHEQUE, '') FROM CIGD ORDER BY CNSCIG");
  const std::size_t logged0 = db.logged().size();

  const Posted p = post(c.kind, c.order, c.members, c.table, c.account);

  EXPECT_EQ(p.result, c.result);
  EXPECT_EQ(p.voucher, "");
  EXPECT_EQ(p.cheque, "");
  EXPECT_TRUE(p.lines.empty());
  // Exactly one new log row per refusal. The assertion also stops the test before back() is called
  // on an empty log.
  ASSERT_EQ(db.logged().size(), logged0 + 1);
  EXPECT_EQ(db.logged().back(), c.text);
  const Books b = books(db);
  EXPECT_EQ(b.movements, b0.movements);
  EXPECT_EQ(b.lines, b0.lines);
  EXPECT_EQ(b.next_voucher, b0.next_voucher);
  EXPECT_EQ(b.next_cheque, b0.next_cheque);
  EXPECT_EQ(db.column("SELECT COALESCE(N_CBTE, '') FROM CIG ORDER BY CNSCIG"), vouchers0);
  EXPECT_EQ(db.column("SELECT COALESCE(N_CHEQUE, '') FROM CIGD ORDER BY CNSCIG"), cheques0);
}

// The function turns each case name into a test name. GoogleTest needs those to be unique, so two
// cases may not differ only in punctuation or spaces.
INSTANTIATE_TEST_SUITE_P(Posting, PostingRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& test) {
                           std::string n = test.param.name;
                           // "posted twice" becomes "posted_twice", since a space is not valid in
                           // a test name. The cast matters because std::isalnum is undefined for
                           // negative char values.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// No begin() is called here and both queues are empty. The expected result is 4, not the 2 of an
// order without details, so the transaction has to be checked before the details.
TEST(Posting, OutsideATransactionPostsNothing) {
  Database db;
  db.exec(kBooks);
  DataLibrary& data = DATA();
  data.clear(TableId::CIG);
  // The number is set without a fetch: the log text needs only the order's number.
  data.rec.CIG.CNSCIG = "7";
  Queue<QcigEntry> qcig;
  Queue<QmchEntry> qmch;
  Dto dto;
  dto.TABLACNS = "EGR";
  EXPECT_EQ(services::post_order(static_cast<db::SqlDataLibrary&>(data), qcig, qmch, dto,
                                 {"01", "tester", "N"}),
            4);
  EXPECT_THAT(db.logged(), ElementsAre("ERROR CONTABILIZACION ORDEN 7 FUERA DE TRANSACCION"));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCP"), 0);
}

// Numbers follow each other across orders, and a refused order in between takes none.
TEST(Posting, NumbersAreConsecutiveAcrossOrders) {
  // Had the refused second posting of order 7 advanced the counters, G1 would get EG1003 and
  // cheque 5003 instead of EG1002 and 5002.
  Database db;
  db.exec(kBooks);
  EXPECT_EQ(post("N", "7", {"7"}).voucher, "EG1001");
  EXPECT_EQ(post("N", "7", {"7"}).result, 1);
  const Posted g = post("G", "G1", {"8", "9"});
  EXPECT_EQ(g.voucher, "EG1002");
  EXPECT_EQ(g.cheque, "5002");
}

}  // namespace
}  // namespace kpl52
