// The cheque run through the real kpl52 binary on crafted books, in a SQLite file and on a
// PostgreSQL server: the error log, the voucher pages as pdftotext reads them, the payment
// notices in the outbox, the run summary, and the books afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "loop_books.h"

namespace kpl52 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each test gets its own scratch folder and its own database on the backend given as the
// parameter, set up by the real binary and then filled with the crafted books. A test drives the
// binary through run(), which hands back the JSON summary, and compares that with what pages(),
// error_log() and books() find afterwards. Runs of one test share the database and the folder, so
// a later run sees what an earlier one posted, and each needs its own tag to keep its files apart.
// Orders refused by a run are an expected result here, visible in the summary and the log.
class CheckRun : public ::testing::TestWithParam<e2e::Backend> {
 protected:
  // The order matters: init runs first, then the crafted books go in, then the rows that depend on
  // the test's user. A failed init ends SetUp at the fatal assertion, and gtest then skips the
  // test body, so no test runs on half-made books.
  void SetUp() override {
    database_ = std::make_unique<e2e::TestDatabase>(GetParam(), scratch_);
    std::vector<std::string> init = {"init"};
    for (const std::string& a : database_->args()) init.push_back(a);
    const e2e::Result made = e2e::kpl52(init, scratch_.dir().string());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::unique_ptr<e2e::Db> db = database_->open();
    db->exec(support::kBooks);
    // The process is granted to the very user the run connects as. The two VSV settings are
    // upserted because their keys may already be present; a plain insert would then break on the
    // duplicate key.
    db->exec("INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('" + database_->user() +
             "', 'CXP', 'KPL52');"
             "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES "
             "('RPT:AutoEmail', '0', '', 'Numerica'), "
             "('RPT:DirEnviaPago', 'pagos@example.com', '', 'Alfanumerica') "
             "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR;");
  }

  // One run; `select` as the command line takes it.
  nlohmann::json run(const std::string& select, const std::string& switch_, const std::string& tag,
                     const std::string& dest = "Archivo") {
    // The tag names both the summary and the voucher pages, so using one twice in a test would mix
    // the files of two runs.
    const std::string summary = scratch_.path(tag + ".json");
    std::vector<std::string> args = {"run"};
    for (const std::string& a : database_->args()) args.push_back(a);
    for (const std::string& a :
         {std::string("--select"), select, std::string("--dest"), dest, std::string("--tmpfile"),
          tag, switch_, std::string("--no-print"), std::string("--summary-json"), summary})
      args.push_back(a);
    // The exit code is checked with EXPECT, not ASSERT: gtest's fatal assertions only compile in
    // functions returning void, and this one returns the summary.
    const e2e::Result r = e2e::kpl52(args, scratch_.dir().string());
    // 1 when the run refused an order, which the callers check by its status.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.err;
    return e2e::read_json(summary);
  }

  // The voucher pages of a run, as text.
  std::string pages(const std::string& tag) {
    const std::string pdf = scratch_.path(tag + "-preview.pdf");
    // A run that made no pages gives an empty text, so the caller's check for a wanted text fails
    // there with its own message.
    if (!std::filesystem::exists(pdf)) return {};
    // With -layout the columns stay side by side as on the page, and the final "-" sends the text
    // to standard output, where r.out picks it up.
    const e2e::Result r =
        e2e::run_program({"pdftotext", "-layout", pdf, "-"}, scratch_.dir().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  // A snapshot of what a posting changes: movements, their line count and the next voucher and
  // cheque numbers. The defaulted comparison covers each member, so one EXPECT_EQ shows that a run
  // left all of them alone.
  struct Books {
    std::vector<std::string> movements;
    long long lines;
    std::string next_voucher, next_cheque;
    bool operator==(const Books&) const = default;
  };
  // Reads over a fresh connection after the run has ended, so only committed rows count. The
  // movements are sorted to make two snapshots comparable; the two counters are read without a
  // condition, which is definite only while CBTN and BCT hold one row each.
  Books books() {
    const std::unique_ptr<e2e::Db> db = database_->open();
    return {db->column("SELECT MCPCNS || '|' || COMPROBANTE FROM MCP ORDER BY COMPROBANTE"),
            db->count("SELECT COUNT(*) FROM MCH"), db->value("SELECT SIGUIENTE FROM CBTN"),
            db->value("SELECT SIG_CHEQUE FROM BCT")};
  }
  // The log accumulates over the runs of a test; ordering by ID gives the messages in the order of
  // their numbers.
  std::vector<std::string> error_log() {
    return database_->open()->column("SELECT MENSAJE FROM RRU ORDER BY ID");
  }

  static std::vector<std::string> texts(const nlohmann::json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.get<std::string>());
    return out;
  }

  // Declared before database_ on purpose: members are destroyed in reverse order, so the database
  // goes before the folder it was given.
  e2e::Scratch scratch_;
  std::unique_ptr<e2e::TestDatabase> database_;
};

// Plain numbers are single orders and the G: prefix marks a global one. The last item contains
// quotes and must be taken as one order number: pasted into a quoted SQL condition it would match
// every row.
constexpr const char* kMixedSelection = "1,2,3,4,5,6,G:G10,11,1' OR '1'='1";

TEST_P(CheckRun, MixedRunPrintsTheGoodOrdersAndLogsEveryFaultInOrder) {
  const nlohmann::json s = run(kMixedSelection, "--post", "mixed", "Email");

  // The response is 1 even though several orders of the selection were refused.
  EXPECT_EQ(s["response"], 1);
  EXPECT_THAT(texts(s["log"]), ElementsAreArray(support::kMixedLog));
  EXPECT_THAT(error_log(), ElementsAreArray(support::kMixedLog));

  // Orders 2, 3 and 4 fail between 1 and 5, yet 5 gets EG1002 and 5002: a refused order uses up no
  // voucher or cheque number.
  std::vector<std::string> printed;
  for (const auto& o : s["orders"]) {
    if (o["status"] == "printed") {
      printed.push_back(o["number"].get<std::string>() + "|" + o["voucher"].get<std::string>() +
                        "|" + o["cheque"].get<std::string>());
    }
  }
  EXPECT_THAT(printed, ElementsAre("1|EG1001|5001", "5|EG1002|5002", "G10|EG1003|5003"));

  // What the voucher pages show.
  const std::string text = pages("mixed");
  for (const char* shown : {"*** Otro Beneficiario **********", "EG1001 - 1", "CANCELA FAC 1001",
                            "ABONO A FAC 1002", "EG1002 - 5", "EG1003 - G10", "CANCELA FAC 1009"})
    EXPECT_THAT(text, HasSubstr(shown));
  // Checked after the wanted texts, since an empty page text would pass this line by itself.
  EXPECT_THAT(text, Not(HasSubstr("20,000,000,000")));

  // One notice per printed order, each with the voucher its block shows.
  std::vector<std::string> notices;
  for (const auto& e : s["emails"]) {
    notices.push_back(e["to"].get<std::string>() + "|" + e["subject"].get<std::string>());
  }
  EXPECT_THAT(notices, ElementsAre("uno@example.com|Pago de Facturas con Comprobante No. EG1001",
                                   "dos@example.com|Pago de Facturas con Comprobante No. EG1002",
                                   "dos@example.com|Pago de Facturas con Comprobante No. EG1003"));

  // The books: the good orders committed, nothing of the failed ones.
  const Books b = books();
  EXPECT_THAT(b.movements, ElementsAre("1|EG1001", "5|EG1002", "G10|EG1003"));
  // Order 1 has three lines, order 5 a debit and a credit, and G10 three debits and one credit.
  // The G10 lines balance in cents: 1000 + 2000 + 3000 = 6000.
  EXPECT_EQ(b.lines, 3 + 2 + 4);
  EXPECT_EQ(b.next_voucher, "1004");
  EXPECT_EQ(b.next_cheque, "5004");
  const std::unique_ptr<e2e::Db> db = database_->open();
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE MCPCNS NOT IN ('1', '5', 'G10')"), 0);
  // The global order over orders 7, 7 and 9: one movement, each member carrying its voucher.
  EXPECT_THAT(db->column("SELECT TIPO || ' ' || COALESCE(REFERENCIA2, '') || ' ' || "
                         "CAST(ROUND(VALOR * 100) AS INTEGER) FROM MCH WHERE MCPCNS = 'G10' "
                         "ORDER BY TIPO, REFERENCIA2"),
              ElementsAre("C  6000", "D 1007 1000", "D 1008 2000", "D 1009 3000"));
  EXPECT_THAT(db->column("SELECT CNSCIG || '|' || N_CBTE FROM CIG WHERE CNSCIG IN ('7', '9') "
                         "ORDER BY CNSCIG"),
              ElementsAre("7|EG1003", "9|EG1003"));
  // DISTINCT reduces the lines of the global order to one value, so a line with another cheque
  // would show up as a second element.
  EXPECT_THAT(db->column("SELECT DISTINCT N_CHEQUE FROM CIGD WHERE CNSCIGT = 'G10'"),
              ElementsAre("5003"));
  // Refused orders keep no voucher; COALESCE lets NULL and empty count alike. The numbers sort as
  // text, hence 11 before 6.
  EXPECT_THAT(db->column("SELECT CNSCIG || '|' || COALESCE(N_CBTE, '') FROM CIG WHERE CNSCIG IN "
                         "('6', '11') ORDER BY CNSCIG"),
              ElementsAre("11|", "6|"));
}

TEST_P(CheckRun, SecondRunWithPostingRefusesWhatIsPosted) {
  run(kMixedSelection, "--post", "first");
  const Books before = books();
  // The first run has already logged its own faults, so the second is measured by the growth: four
  // refusals, four rows.
  const std::size_t logged = error_log().size();

  // Order 7 was never posted alone; it is refused because G10 includes it.
  const nlohmann::json s = run("1,G:G10,7,5", "--post", "second");

  EXPECT_THAT(texts(s["log"]),
              ElementsAre("ERROR CONTABILIZACION ORDEN 1 YA CONTABILIZADA",
                          "ERROR CONTABILIZACION ORDEN GLOBAL G10 YA CONTABILIZADA",
                          "ERROR CONTABILIZACION ORDEN 7 YA CONTABILIZADA EN LA ORDEN GLOBAL G10",
                          "ERROR CONTABILIZACION ORDEN 5 YA CONTABILIZADA"));
  EXPECT_EQ(error_log().size(), logged + 4);
  for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "failed") << o.dump();
  // Equal snapshots also show that the refusals moved neither counter.
  EXPECT_EQ(books(), before);
}

TEST_P(CheckRun, RunWithoutPostingReprintsFromTheStoredLines) {
  // Posts first, so that the second run has stored lines to print from.
  run(kMixedSelection, "--post", "first");
  const Books before = books();

  const nlohmann::json s = run("1,G:G10", "--no-post", "reprint");

  // The same two orders would be refused with --post; without it they pass with no message.
  EXPECT_THAT(texts(s["log"]), IsEmpty());
  const std::string text = pages("reprint");
  for (const char* shown : {"EG1001 - 1", "CANCELA FAC 1001", "ABONO A FAC 1002",
                            "Bancos nacionales", "EG1003 - G10", "CANCELA FAC 1007"})
    EXPECT_THAT(text, HasSubstr(shown));
  std::vector<std::string> printed;
  for (const auto& o : s["orders"]) {
    printed.push_back(o["status"].get<std::string>() + "|" + o["voucher"].get<std::string>() + "|" +
                      o["cheque"].get<std::string>());
  }
  // "Archivo" without printing: posted before, and not printed by this run either.
  EXPECT_THAT(printed, ElementsAre("posted|EG1001|5001", "posted|EG1003|5003"));
  EXPECT_EQ(books(), before);
}

// The posting writes texts as they stand in the order, whatever bytes they hold: among them the
// byte sequences that once stood for numbers the server was to fill in.
TEST_P(CheckRun, TextsOfTheOrderArePostedAsTheyStand) {
  // A \x escape takes in as many hex digits as follow, so these rely on the next character being
  // none, as k and Y are. A letter from a to f there would change the byte.
  const std::string invoice = "X\x01kpl52c\x01Y", supplier = "P\x01kpl52v\x01",
                    payee = "B\x01kpl52a\x01\x01kpl52v\x01\x01kpl52c\x01";
  {
    // The inner block closes this connection before the binary starts on the same books.
    const std::unique_ptr<e2e::Db> db = database_->open();
    db->exec("INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, BANCO) VALUES ('" + supplier +
             "', 'Proveedor " + invoice + "', '01')");
    db->exec("UPDATE CIG SET IDTERCERO = '" + supplier + "', OTRO_BENEF = '1', BENEFICIARIO = '" +
             payee + "' WHERE CNSCIG = '5'");
    // The invoice number is changed in the invoice and in the order's line alike, so the two still
    // agree.
    db->exec("UPDATE FCT SET N_FACTURA = '" + invoice + "' WHERE CNSFCT = 'F5'");
    db->exec("UPDATE CIGD SET N_FACTURA = '" + invoice + "' WHERE CNSCIG = '5'");
  }
  const nlohmann::json s = run("5", "--post", "marks");
  ASSERT_EQ(s["orders"][0]["status"], "posted");  // "Archivo", not printed

  const std::unique_ptr<e2e::Db> db = database_->open();
  EXPECT_THAT(
      db->rows("SELECT TIPO, IDTERCERO, REFERENCIA2, DETALLE, COMPROBANTE, N_CHEQUE "
               "FROM MCH WHERE MCPCNS = '5' ORDER BY TIPO DESC"),
      ElementsAre(ElementsAre("D", supplier, invoice, "PAGO FACTURA " + invoice, "EG1001", "5001"),
                  ElementsAre("C", supplier, "", "EGRESO EG1001 CHEQUE 5001", "EG1001", "5001")));
  // The cheque goes to the order's other payee, while the movement lines above keep the supplier.
  EXPECT_THAT(db->column("SELECT BENEFICIARIO FROM CHQ WHERE ORDEN = '5'"), ElementsAre(payee));
  EXPECT_THAT(db->column("SELECT COMPROBANTE || '|' || N_CHEQUE FROM MCP WHERE MCPCNS = '5'"),
              ElementsAre("EG1001|5001"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckRun, e2e::kBackends, e2e::backend_name);

}  // namespace
}  // namespace kpl52
