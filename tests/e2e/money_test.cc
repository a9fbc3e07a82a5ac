// The books balance to the cent, whatever the data holds: hostile amounts, another company's
// orders and invoices, unset counters, numbers already in the books, an invoice paid twice, a
// cheque to nobody; and each payment notice names its own supplier, amount and voucher. Through
// the real kpl52 binary, the books read back row by row afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "books.h"
#include "e2e.h"
#include "tools.h"

namespace kpl52::e2e {
namespace {

// A byte-for-byte substring search. An empty part is found in any text, so a case that expects
// something on the page must fill it in.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One test's database with the small company of books.h and one supplier, and its runs.
class MoneyRun {
 public:
  // Order matters: init makes the tables, open_books fills in the company, and the supplier comes
  // last. A failed init is recorded by EXPECT without stopping the constructor, so the caller has
  // to look at HasFailure() afterwards.
  MoneyRun(Backend backend, const Scratch& scratch) : scratch_(scratch) {
    database_ = std::make_unique<TestDatabase>(backend, scratch);
    // A return here only leaves the constructor, with the object half built: no tables and no
    // company. Every test therefore repeats this check right after making its MoneyRun.
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure()) return;
    const Result r = kpl52(with_db({"init"}), scratch.dir());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    open_books(*db(), database_->user());
    add_supplier(*db(), {"800100", "Papelería Ñandú S.A.S.", "ventas@nandu.example"});
  }

  Backend backend() const { return database_->backend(); }
  // The caller owns the Db. In books.db()->exec(...) it lives to the end of that statement; a test
  // that reads several results keeps it in a variable.
  std::unique_ptr<Db> db() const { return database_->open(); }

  // A literal of the backend for a real that SQL cannot write as a number.
  std::string real(const std::string& v) const {
    // The result is pasted into the SQL without quotes, so it must be a whole expression of the
    // backend, cast included.
    const bool pg = backend() == Backend::kPostgres;
    // SQLite reads a literal beyond the range of a double as infinity; PostgreSQL takes the quoted
    // name with a cast.
    if (v == "inf") return pg ? "'Infinity'::float8" : "9e999";
    if (v == "-inf") return pg ? "'-Infinity'::float8" : "-9e999";
    if (v == "nan") return pg ? "'NaN'::float8" : "NULL";  // SQLite keeps no NaN
    // An ordinary amount goes through as typed, so 1.005 reaches the database as those digits and
    // not as a C++ double printed back.
    return v;
  }

  // Starts with nothing paid (ACUM_PAG 0). `cns` is the key that detail() refers to, `number` the
  // text that the error log shows; the company can differ from the order's, which the company test
  // relies on.
  void invoice(const std::string& cns, const std::string& number, const std::string& total,
               const std::string& company = "01") {
    db()->exec(
        "INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, ACUM_PAG, EMPLEADO, COMPROBANTEI, CUENTA, "
        "COMPANIA) VALUES (" +
        q(cns) + ", " + q(number) + ", " + real(total) + ", 0, '', '', '22050501', " + q(company) +
        ")");
  }
  // No voucher is the state before posting: tests count the rows with N_CBTE <> '' to find the
  // posted orders. The amount is stored as given, without comparing it to the detail rows, so a
  // test can make the two disagree.
  void order(const std::string& number, const std::string& amount,
             const std::string& company = "01", const std::string& supplier = "800100",
             const std::string& voucher = "") {
    db()->exec(
        "INSERT INTO CIG (CNSCIG, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, OTRO_BENEF, "
        "BENEFICIARIO, OBSERVACIONES, COMPANIA) VALUES (" +
        q(number) + ", " + q(voucher) + ", " + q(supplier) + ", '2026-12-15', " + real(amount) +
        ", '0', '', '', " + q(company) + ")");
  }
  // `table` names the CBTN row that gives the voucher number, and `global` the CIGT order this row
  // belongs to, empty for an order paid alone. The bank account is fixed, so all orders of a test
  // draw cheques from one counter.
  void detail(const std::string& order, const std::string& cns, const std::string& number,
              const std::string& value, const std::string& table = "EGRESOS",
              const std::string& global = "") {
    db()->exec(
        "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, BANCO, SUCURSAL, CTA_BCO, "
        "N_CHEQUE, TABLACNS, CNSCIGT, VALOR) VALUES (" +
        q(order) + ", " + q(cns) + ", " + q(number) + ", 'CH', '001', '0001', '123-456', '', " +
        q(table) + ", " + q(global) + ", " + real(value) + ")");
  }
  // An order paying one invoice of its own in full.
  void simple_order(const std::string& number, const std::string& amount,
                    const std::string& table = "EGRESOS") {
    // The names come from the order number: order 3 pays invoice F3, shown as FE-3. A test that
    // also calls invoice() itself must keep clear of those keys.
    invoice("F" + number, "FE-" + number, amount);
    order(number, amount);
    detail(number, "F" + number, "FE-" + number, amount, table);
  }

  // The connection arguments go at the end, so the subcommand the caller put first stays first.
  std::vector<std::string> with_db(std::vector<std::string> args) const {
    for (const auto& a : database_->args()) args.push_back(a);
    return args;
  }

  Result run(const std::string& selection, const std::string& tag = "",
             const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = with_db({"run"});
    const std::string out = "out" + tag;
    std::filesystem::create_directories(scratch_.path(out));
    for (const std::string& a :
         {std::string("--select"), selection, std::string("--tmpfile"), out + "/EG",
          std::string("--no-print"), std::string("--summary-json"), "s" + tag + ".json"})
      args.push_back(a);
    if (std::find(more.begin(), more.end(), "--dest") == more.end())
      args.insert(args.end(), {"--dest", "MetaFile"});
    if (std::filesystem::exists(scratch_.path("kpl52.toml")))
      args.insert(args.end(), {"--config", "kpl52.toml"});
    args.insert(args.end(), more.begin(), more.end());
    return kpl52(args, scratch_.dir());
  }
  nlohmann::json summary(const std::string& tag = "") const {
    return read_json(scratch_.path("s" + tag + ".json"));
  }
  std::vector<std::string> log() const {
    return db()->column("SELECT MENSAJE FROM RRU ORDER BY ID");
  }

  // Every movement in whole cents and balanced to the cent: its debits add up to its credit
  // and to its MCP value; every line of it carries the movement's company; every voucher and
  // every cheque of a bank account stand once.
  void expect_books_balanced() const {
    auto d = db();
    // The tolerance is for binary fractions: 0.29 * 100 is 28.999999999999996 in doubles, which is
    // still a whole 29 cents, while a stored 0.125 gives 12.5 and is counted.
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM MCH WHERE ABS(VALOR * 100 - ROUND(VALOR * 100)) > "
                       "0.000001"),
              0);
    // Sums are rounded after adding, so a residue such as 0.1 + 0.2 = 0.30000000000000004 is not
    // taken for a difference. Debits and credits are each held against the MCP value, which makes
    // them equal to each other too.
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM MCP M WHERE ROUND(M.VALOR * 100) <> "
                       "(SELECT ROUND(SUM(L.VALOR) * 100) FROM MCH L WHERE L.MCPCNS = M.MCPCNS "
                       "AND L.TIPO = 'D') OR ROUND(M.VALOR * 100) <> (SELECT ROUND(SUM(L.VALOR) * "
                       "100) FROM MCH L WHERE L.MCPCNS = M.MCPCNS AND L.TIPO = 'C')"),
              0);
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM MCH L JOIN MCP M ON M.MCPCNS = L.MCPCNS WHERE "
                       "L.COMPANIA <> M.COMPANIA"),
              0);
    // COUNT(DISTINCT) passes over NULL, so a movement without a voucher breaks the equality just
    // as a repeated one does.
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM MCP"),
              d->count("SELECT COUNT(DISTINCT COMPROBANTE) FROM MCP"));
    // The key is the account and the number together, since two accounts may each have a cheque
    // 5001. A subquery counts it because COUNT(DISTINCT) in SQLite takes a single column.
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM MCP"),
              d->count("SELECT COUNT(*) FROM (SELECT DISTINCT BANCO, SUCURSAL, CTA_BCO, N_CHEQUE "
                       "FROM MCP) C"));
  }

  // Held by reference: the Scratch must outlive this object. The fixtures own it, and the tests'
  // MoneyRun is a local or a later member, destroyed first.
  const Scratch& scratch_;
  std::unique_ptr<TestDatabase> database_;
};

// GoogleTest builds a new fixture for each test, so every test and backend gets its own scratch
// folder and database.
class Money : public ::testing::TestWithParam<Backend> {
 protected:
  Scratch scratch;
};

// --- Hostile amounts. ---

struct Hostile {
  const char* name;
  std::string order;               // CIG.VR_NETO
  std::vector<std::string> rows;   // CIGD.VALOR, one invoice each (FCT.VR_TOTAL the same)
  std::string invoice_total = "";  // FCT.VR_TOTAL of every invoice, when not the row's
  // Posted: the cents of the movement, the debits' cents, the figure and words printed.
  long long cents = -1;
  std::vector<long long> debits = {};
  std::string figure = "", words = "";
  std::string voucher = "";  // the voucher's debit and credit lines, when checked
  // Refused: the error-log text.
  std::string refused = "";
  bool postgres_only = false;
};

const Hostile kHostile[] = {
    {.name = "half_a_cent_of_1_005",
     .order = "1.005",
     .rows = {"1.005"},
     .cents = 101,
     .debits = {101},
     .figure = " 1.01*",
     .words = "UN PESO CON UN CENTAVO"},
    {.name = "half_a_cent_of_2_675",
     .order = "2.675",
     .rows = {"2.675"},
     .cents = 268,
     .debits = {268},
     .figure = " 2.68*",
     .words = "DOS PESOS CON SESENTA Y OCHO CENTAVOS"},
    {.name = "half_a_cent_of_10_075",
     .order = "10.075",
     .rows = {"10.075"},
     .cents = 1008,
     .debits = {1008},
     .figure = " 10.08*",
     .words = "DIEZ PESOS CON OCHO CENTAVOS"},
    {.name = "two_eighths_on_0_26",
     .order = "0.26",
     .rows = {"0.125", "0.125"},
     .cents = 26,
     .debits = {13, 13},
     .figure = " 0.26*",
     .words = "CERO PESOS CON VEINTISÉIS CENTAVOS"},
    {.name = "two_eighths_on_0_25",
     .order = "0.25",
     .rows = {"0.125", "0.125"},
     .refused =
         "ERROR CONTABILIZACION ORDEN 1 VALOR PAGADO 0.26 DISTINTO DEL VALOR DE LA ORDEN 0.25"},
    {.name = "huge_rows",
     .order = "1.00",
     .rows = {"1e300", "1e300", "1.00"},
     .invoice_total = "1.00",
     .refused = "ERROR CONTABILIZACION ORDEN 1 FACTURA FE-1 VALOR 1,000,000,000,000,000,052,"},
    {.name = "infinite_rows",
     .order = "1.00",
     .rows = {"inf", "-inf", "1.00"},
     .invoice_total = "1.00",
     .refused = "ERROR CONTABILIZACION ORDEN 1 FACTURA FE-1 VALOR INFINITO NO VALIDO EN CIGD.VALOR "
                "DE LA ORDEN 1"},
    {.name = "nan_row",
     .order = "1.00",
     .rows = {"nan", "1.00"},
     .invoice_total = "1.00",
     .refused = "ERROR CONTABILIZACION ORDEN 1 FACTURA FE-1 VALOR NO NUMERICO EN CIGD.VALOR DE LA "
                "ORDEN 1",
     .postgres_only = true},
    {.name = "nan_order",
     .order = "nan",
     .rows = {"1.00"},
     .refused = "ERROR VALOR NO NUMERICO EN CIG.VR_NETO PARA CONSECUTIVO 1",
     .postgres_only = true},
    {.name = "infinite_order",
     .order = "-inf",
     .rows = {"1.00"},
     .refused = "ERROR VALOR -INFINITO NO VALIDO EN CIG.VR_NETO PARA CONSECUTIVO 1"},
    {.name = "beyond_the_cheque",
     .order = "1e13",
     .rows = {"1e13"},
     .refused = "ERROR VALOR 10,000,000,000,000.00 NO VALIDO EN CIG.VR_NETO PARA CONSECUTIVO 1"},
    // Posted, and then refused by the cheque it would print: nothing of it stays in the books.
    // The widest amounts a cheque carries: the voucher's lines show them whole, never hashes.
    {.name = "the_widest_on_the_voucher",
     .order = "1999999999.99",
     .rows = {"1999999999.99"},
     .cents = 199999999999,
     .debits = {199999999999},
     .figure = "* 1,999,999,999.99",
     .words = "MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES",
     .voucher = "1,999,999,999.99"},
    {.name = "nine_thousand_millions",
     .order = "9000000000.00",
     .rows = {"9000000000.00"},
     .cents = 900000000000,
     .debits = {900000000000},
     .figure = "* 9,000,000,000.00",
     .words = "NUEVE MIL MILLONES DE PESOS",
     .voucher = "9,000,000,000.00"},
    {.name = "wider_than_the_figure",
     .order = "10000000000.00",
     .rows = {"10000000000.00"},
     .refused = "ERROR VALOR 10,000,000,000.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 1"},
    {.name = "infinite_invoice_total",
     .order = "5.00",
     .rows = {"5.00"},
     .invoice_total = "inf",
     .refused =
         "ERROR COMPROMISO FE-1 VALOR INFINITO NO VALIDO EN FCT.VR_TOTAL PARA CONSECUTIVO 1"},
};

// A fixture of its own because its parameter pairs the backend with a case, where Money takes the
// backend alone.
class HostileAmounts : public ::testing::TestWithParam<std::tuple<Backend, Hostile>> {
 protected:
  Scratch scratch;
};

TEST_P(HostileAmounts, AreBookedInWholeCentsOrRefused) {
  const auto& [backend, c] = GetParam();
  MoneyRun books(backend, scratch);
  if (IsSkipped() || HasFailure()) return;
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    books.invoice("F" + n, "FE-" + n, c.invoice_total.empty() ? c.rows[i] : c.invoice_total);
    books.detail("1", "F" + n, "FE-" + n, c.rows[i]);
  }
  books.order("1", c.order);

  const Result r = books.run("1");
  ASSERT_EQ(r.exit_code, c.cents < 0 ? 1 : 0) << r.err;  // 1: the order was refused
  auto db = books.db();
  if (c.cents < 0) {
    ASSERT_FALSE(books.log().empty());
    EXPECT_TRUE(has(books.log().front(), c.refused)) << books.log().front();
    EXPECT_EQ(books.log().size(), 1u);
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), 0);
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH"), 0);
    EXPECT_EQ(db->value("SELECT SIGUIENTE FROM CBTN"), "1001");
    EXPECT_EQ(books.summary()["orders"][0]["status"], "failed");
    return;
  }
  EXPECT_TRUE(books.log().empty()) << books.log().front();
  EXPECT_EQ(
      db->count("SELECT COUNT(*) FROM MCP WHERE ROUND(VALOR * 100) = " + std::to_string(c.cents)),
      1);
  EXPECT_EQ(db->column("SELECT ROUND(VALOR * 100) FROM MCH WHERE TIPO = 'C'").size(), 1u);
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE TIPO = 'C' AND ROUND(VALOR * 100) = " +
                      std::to_string(c.cents)),
            1);
  std::vector<long long> debits;
  for (const auto& v : db->column("SELECT CAST(ROUND(VALOR * 100) AS BIGINT) FROM MCH WHERE "
                                  "TIPO = 'D' ORDER BY CUENTA"))
    debits.push_back(std::stoll(v));
  EXPECT_EQ(debits, c.debits);
  books.expect_books_balanced();
  // The cheque as printed: the figure and the words name the same cents as the books.
  const auto s = books.summary();
  EXPECT_EQ(s["orders"][0]["status"], "printed");
  EXPECT_DOUBLE_EQ(s["orders"][0]["amount"].get<double>(), static_cast<double>(c.cents) / 100);
  if (!support::have_tool("wmf2svg")) return;
  const std::string page = wmf_texts(scratch.path("out/EG001.wmf"), scratch.dir());
  EXPECT_TRUE(has(page, c.figure)) << page;
  EXPECT_TRUE(has(page, c.words)) << page;
  if (!c.voucher.empty()) {
    // In the cheque's two figures, and on the voucher once for the debit, once for the credit;
    // no column of the page prints hashes.
    std::size_t shown = 0;
    for (std::size_t at = page.find(c.voucher); at != std::string::npos;
         at = page.find(c.voucher, at + 1))
      ++shown;
    EXPECT_EQ(shown, 4u) << page;
    EXPECT_FALSE(has(page, "#")) << page;
  }
}

// Every case on both backends, but NaN on PostgreSQL alone: SQLite keeps no NaN.
std::vector<std::tuple<Backend, Hostile>> hostile_cases() {
  // Thirteen cases, two of them for PostgreSQL alone: 11 tests on SQLite and 13 on PostgreSQL, 24
  // in all.
  std::vector<std::tuple<Backend, Hostile>> out;
  for (const Backend b : {Backend::kSqlite, Backend::kPostgres}) {
    for (const Hostile& h : kHostile) {
      if (!h.postgres_only || b == Backend::kPostgres) out.emplace_back(b, h);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileAmounts, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& param_info) {
                           // The prefix keeps the names unique, since most cases run on both
                           // backends.
                           return std::string(std::get<0>(param_info.param) == Backend::kSqlite
                                                  ? "Sqlite_"
                                                  : "Postgres_") +
                                  std::get<1>(param_info.param).name;
                         });

// --- Company, counters, numbers, invoices, payees. ---

TEST_P(Money, OrdersMembersAndInvoicesOfAnotherCompanyAreRefused) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  std::ofstream(scratch.path("kpl52.toml")) << "company = \"99\"\n";
  books.db()->exec(
      "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('99', '22050501', 'Proveedores')");
  // 1: an order of company 01. 2: an order of 99 paying an invoice of 01. 3: sound, all 99.
  // G: a global order of 99 with a member of 01.
  books.invoice("F1", "FE-1", "10", "99");
  books.order("1", "10", "01");
  books.detail("1", "F1", "FE-1", "10");
  books.invoice("F2", "FE-2", "20", "01");
  books.order("2", "20", "99");
  books.detail("2", "F2", "FE-2", "20");
  books.invoice("F3", "FE-3", "30", "99");
  books.order("3", "30", "99");
  books.detail("3", "F3", "FE-3", "30");
  books.invoice("F4", "FE-4", "40", "99");
  books.invoice("F5", "FE-5", "50", "99");
  books.order("4", "40", "99");
  books.order("5", "50", "01");
  books.detail("4", "F4", "FE-4", "40", "EGRESOS", "G");
  books.detail("5", "F5", "FE-5", "50", "EGRESOS", "G");
  books.db()->exec(
      "INSERT INTO CIGT (CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES ('G', "
      "'', '800100', '2026-12-15', 90, '99')");

  const Result r = books.run("1,2,3,G:G");
  ASSERT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(books.log(),
            (std::vector<std::string>{
                "ERROR CONTABILIZACION ORDEN 1 DE LA COMPAÑIA 01, NO DE LA COMPAÑIA 99",
                "ERROR CONTABILIZACION ORDEN 2 FACTURA FE-2 DE LA COMPAÑIA 01, NO DE LA "
                "COMPAÑIA 99",
                "ERROR CONTABILIZACION ORDEN GLOBAL G INCLUYE LA ORDEN 5 DE LA COMPAÑIA 01, "
                "NO DE LA COMPAÑIA 99"}));
  auto db = books.db();
  EXPECT_EQ(db->column("SELECT MCPCNS || ' ' || COMPANIA FROM MCP"),
            (std::vector<std::string>{"3 99"}));
  EXPECT_EQ(db->column("SELECT DISTINCT COMPANIA FROM MCH"), (std::vector<std::string>{"99"}));
  books.expect_books_balanced();
}

TEST_P(Money, AnUnsetCounterHandsOutNoNumber) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  books.simple_order("1", "10");
  books.simple_order("2", "20");
  books.db()->exec("UPDATE BCT SET SIG_CHEQUE = NULL");
  ASSERT_EQ(books.run("1,2").exit_code, 1);
  books.db()->exec("UPDATE BCT SET SIG_CHEQUE = 5001; UPDATE CBTN SET SIGUIENTE = NULL");
  ASSERT_EQ(books.run("1,2", "b").exit_code, 1);

  EXPECT_EQ(books.log(), (std::vector<std::string>{
                             "ERROR CONTABILIZACION ORDEN 1 CUENTA BANCARIA 001/0001/123-456 SIN "
                             "NUMERO DE CHEQUE SIGUIENTE",
                             "ERROR CONTABILIZACION ORDEN 2 CUENTA BANCARIA 001/0001/123-456 SIN "
                             "NUMERO DE CHEQUE SIGUIENTE",
                             "ERROR CONTABILIZACION ORDEN 1 TABLA DE NUMERACION EGRESOS SIN NUMERO "
                             "SIGUIENTE",
                             "ERROR CONTABILIZACION ORDEN 2 TABLA DE NUMERACION EGRESOS SIN NUMERO "
                             "SIGUIENTE"}));
  auto db = books.db();
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), 0);
  EXPECT_EQ(db->value("SELECT COALESCE(SIGUIENTE, -1) FROM CBTN"), "-1");
  EXPECT_EQ(db->value("SELECT SIG_CHEQUE FROM BCT"), "5001");
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CIG WHERE N_CBTE <> ''"), 0);
}

TEST_P(Money, AVoucherOrChequeNumberAlreadyInTheBooksIsNeverHandedOutAgain) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  // A second numbering table with the same prefix and the same next number.
  books.db()->exec("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('OTRA', 'CE', 1001)");
  books.simple_order("1", "10");
  books.simple_order("2", "20", "OTRA");
  ASSERT_EQ(books.run("1,2").exit_code, 1);
  // The cheque counter set back: the next cheque number is one the books hold.
  books.db()->exec("UPDATE BCT SET SIG_CHEQUE = 5001");
  books.simple_order("3", "30");
  ASSERT_EQ(books.run("3", "b").exit_code, 1);

  EXPECT_EQ(books.log(),
            (std::vector<std::string>{
                "ERROR CONTABILIZACION ORDEN 2 COMPROBANTE CE1001 YA USADO POR LA ORDEN 1",
                "ERROR CONTABILIZACION ORDEN 3 CHEQUE 5001 YA USADO EN LA CUENTA BANCARIA "
                "001/0001/123-456 POR LA ORDEN 1"}));
  auto db = books.db();
  EXPECT_EQ(db->column("SELECT MCPCNS || ' ' || COMPROBANTE || ' ' || N_CHEQUE FROM MCP"),
            (std::vector<std::string>{"1 CE1001 5001"}));
  // The refused postings took no number.
  EXPECT_EQ(db->column("SELECT TABLACNS || ' ' || SIGUIENTE FROM CBTN ORDER BY TABLACNS"),
            (std::vector<std::string>{"EGRESOS 1002", "OTRA 1001"}));
  EXPECT_EQ(db->value("SELECT SIG_CHEQUE FROM BCT"), "5001");
  books.expect_books_balanced();
}

// A cheque number the register holds with no movement behind it (handed out by hand, or by a
// posting the books lost) is refused as a used number, in the posting's words, naming the order
// the register gives it to; the posting takes no number and prints nothing.
TEST_P(Money, AChequeNumberInTheRegisterAloneIsRefusedAsUsed) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  books.db()->exec(
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, ESTADO) VALUES ('N', '9', 'CE999', '001', '0001', '123-456', '5001', 100, "
      "'issued')");
  books.simple_order("1", "10");
  const Result r = books.run("1");
  EXPECT_EQ(books.log(), (std::vector<std::string>{
                             "ERROR CONTABILIZACION ORDEN 1 CHEQUE 5001 YA USADO EN LA CUENTA "
                             "BANCARIA 001/0001/123-456 POR LA ORDEN 9"}))
      << r.err;
  EXPECT_EQ(r.err.find("duplicate key"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("UNIQUE constraint"), std::string::npos) << r.err;
  auto db = books.db();
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), 0);
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CHQ"), 1);
  EXPECT_EQ(db->value("SELECT SIG_CHEQUE FROM BCT"), "5001");
  EXPECT_EQ(db->value("SELECT SIGUIENTE FROM CBTN"), "1001");
}

TEST_P(Money, AnInvoiceIsNeverPaidBeyondItsTotal) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  books.invoice("F9", "FE-9", "100");
  for (const auto& [number, value] :
       {std::pair{"1", "60"}, std::pair{"2", "60"}, std::pair{"3", "40"}, std::pair{"4", "0.01"}}) {
    books.order(number, value);
    books.detail(number, "F9", "FE-9", value);
  }
  ASSERT_EQ(books.run("1,2,3,4").exit_code, 1);
  EXPECT_EQ(
      books.log(),
      (std::vector<std::string>{
          "ERROR CONTABILIZACION ORDEN 2 FACTURA FE-9 VALOR A PAGAR 60.00 EXCEDE EL SALDO "
          "40.00 (TOTAL 100.00, PAGADO 60.00)",
          "ERROR CONTABILIZACION ORDEN 4 FACTURA FE-9 VALOR A PAGAR 0.01 EXCEDE EL SALDO 0.00 "
          "(TOTAL 100.00, PAGADO 100.00)"}));
  EXPECT_EQ(books.db()->column("SELECT MCPCNS FROM MCP ORDER BY MCPCNS"),
            (std::vector<std::string>{"1", "3"}));
  books.expect_books_balanced();
}

TEST_P(Money, NoChequeIsMadeOutToNobody) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  books.db()->exec(
      "INSERT INTO PRO (IDTERCERO, RAZONSOCIAL, NIT, CTA_BCO, EMAIL, BANCO, TIPO_CTA) VALUES "
      "('800900', NULL, '1', '', '', '001', 'D')");
  books.invoice("F1", "FE-1", "10");
  books.order("1", "10", "01", "800900");
  books.detail("1", "F1", "FE-1", "10");
  books.simple_order("2", "20");
  books.db()->exec("UPDATE CIG SET OTRO_BENEF = '1', BENEFICIARIO = '   ' WHERE CNSCIG = '2'");
  books.simple_order("3", "30");

  ASSERT_EQ(books.run("1,2,3").exit_code, 1);
  EXPECT_EQ(books.log(),
            (std::vector<std::string>{"ERROR CHEQUE SIN BENEFICIARIO PARA CONSECUTIVO 1",
                                      "ERROR CHEQUE SIN BENEFICIARIO PARA CONSECUTIVO 2"}));
  EXPECT_EQ(books.db()->column("SELECT MCPCNS FROM MCP"), (std::vector<std::string>{"3"}));
  const auto s = books.summary();
  EXPECT_EQ(s["orders"][0]["status"], "failed");
  EXPECT_EQ(s["orders"][1]["status"], "failed");
  EXPECT_EQ(s["orders"][2]["status"], "printed");
  EXPECT_EQ(s["pages"], 1);
}

// kpl52 init makes the unique indexes on a database made before them, and names the rows that
// keep it from doing so; runs refuse such a database until they are corrected.
TEST_P(Money, InitNamesTheMovementsThatRepeatANumber) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  auto db = books.db();
  // The unique index has to go first, or the insert of two CE500 rows below would be rejected.
  db->exec("DROP INDEX MCP_COMPROBANTE");
  // Marks the database as an earlier schema, which gives init work to do and makes run refuse it.
  db->exec("UPDATE SCHEMA_VERSION SET VERSION = 1");
  db->exec(
      "INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, VALOR) VALUES ('A', '01', "
      "'CE500', 'A', 1), ('B', '01', 'CE500', 'B', 2)");
  const Result init = kpl52(books.with_db({"init"}), scratch.dir());
  EXPECT_EQ(init.exit_code, 65);
  EXPECT_TRUE(has(init.err, "MCP.COMPROBANTE CE500 is carried by the movements A, B")) << init.err;
  books.simple_order("1", "10");
  // The order itself is sound: the run is refused for the state of the database, and its message
  // points to init.
  const Result refused = books.run("1");
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_TRUE(has(refused.err, "kpl52 init")) << refused.err;

  db->exec("UPDATE MCP SET COMPROBANTE = 'CE501' WHERE MCPCNS = 'B'");
  EXPECT_EQ(kpl52(books.with_db({"init"}), scratch.dir()).exit_code, 0);
  ASSERT_EQ(books.run("1").exit_code, 0);
  // The two rows inserted by hand, A and B, and the movement of order 1.
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), 3);
}

// Four runs at once over orders that draw vouchers from two numbering tables with one prefix,
// and over one invoice that each of them would pay past its total: every number stands once,
// the invoice is paid within its total, every movement balances.
TEST_P(Money, FourRunsAtOnceHandOutEveryNumberOnce) {
  MoneyRun books(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  books.db()->exec("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('OTRA', 'CE', 1001)");
  books.invoice("FX", "FE-X", "100");
  std::vector<std::string> selections;
  for (int run = 0; run < 4; ++run) {
    std::string selection;
    for (int k = 0; k < 3; ++k) {
      const std::string n = std::to_string(10 * run + k + 1);
      books.simple_order(n, std::to_string(k + 1) + "00", k % 2 == 0 ? "EGRESOS" : "OTRA");
      selection += n + ",";
    }
    const std::string x = "X" + std::to_string(run);
    books.order(x, "60");
    books.detail(x, "FX", "FE-X", "60", run % 2 == 0 ? "EGRESOS" : "OTRA");
    selections.push_back(selection + x);
  }
  std::vector<std::future<Result>> runs;
  for (int run = 0; run < 4; ++run) {
    runs.push_back(std::async(std::launch::async, [&, run] {
      return books.run(selections[static_cast<std::size_t>(run)], std::to_string(run));
    }));
  }
  for (auto& f : runs) {
    const Result r = f.get();
    EXPECT_EQ(r.exit_code, 1) << r.err;
  }

  auto db = books.db();
  books.expect_books_balanced();
  // At most one payment of 60 on the invoice of 100.
  EXPECT_LE(db->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS LIKE 'X%'"), 1);
  // Every order posted, or refused once for a number already used or for the invoice's
  // balance; the refusals took no number.
  const long long posted = db->count("SELECT COUNT(*) FROM MCP");
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM RRU WHERE MENSAJE NOT LIKE '%YA USADO%' AND MENSAJE "
                      "NOT LIKE '%FACTURA FE-X VALOR A PAGAR 60.00 EXCEDE EL SALDO%'"),
            0)
      << ::testing::PrintToString(books.log());
  EXPECT_EQ(posted + db->count("SELECT COUNT(*) FROM RRU"), 16);
  EXPECT_EQ(std::stoll(db->value("SELECT SIG_CHEQUE FROM BCT")), 5001 + posted);
  EXPECT_EQ(std::stoll(db->value("SELECT SUM(SIGUIENTE) FROM CBTN")), 2002 + posted);
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CIG WHERE N_CBTE <> ''"), posted);
}

INSTANTIATE_TEST_SUITE_P(Backends, Money, kBackends, backend_name);

// --- Payment notices. ---

// The notices of one run for "Email", kept in the outbox (automatic sending off).
class Notices : public ::testing::Test {
 protected:
  void SetUp() override {
    books = std::make_unique<MoneyRun>(Backend::kSqlite, scratch);
    if (IsSkipped() || HasFailure()) return;
    std::ofstream(scratch.path("kpl52.toml")) << "[outbox]\ndir = \"outbox\"\n";
    for (const auto& [key, value] : {std::pair{"RPT:DirEnviaPago", "tesoreria@empresa.example"},
                                     std::pair{"RPT:AutoEmail", "0"}})
      books->db()->exec("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (" + q(key) +
                        ", " + q(value) +
                        ", '', '') ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  }

  // The letters in the outbox, by recipient.
  std::map<std::string, std::string> letters() const {
    // Keyed by the first recipient, so two letters to one address would count as one. The size is
    // a number of addresses.
    std::map<std::string, std::string> out;
    // No folder means no letters yet; the directory iterator would throw on a missing path.
    if (!std::filesystem::exists(scratch.path("outbox"))) return out;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path("outbox"))) {
      if (e.path().extension() != ".eml") continue;
      const auto m = read_eml(e.path().string(), scratch.dir());
      out[m["to"][0].get<std::string>()] = m["body"].get<std::string>();
    }
    // Reading empties the outbox, const or not: the next call sees only the letters of later runs,
    // and a letter can be fetched once.
    std::filesystem::remove_all(scratch.path("outbox"));
    return out;
  }

  // Declared before books, which keeps a reference to it, and so destroyed after it.
  Scratch scratch;
  std::unique_ptr<MoneyRun> books;
};

// Two suppliers whose orders carry the same voucher text: each letter names its own supplier
// and its own amount, those of the voucher block it attaches.
TEST_F(Notices, EachSupplierIsToldItsOwnPayment) {
  if (IsSkipped() || HasFailure()) return;
  add_supplier(*books->db(), {"900001", "ALFA S.A.", "alfa@alfa.example"});
  add_supplier(*books->db(), {"900002", "BETA Ltda.", "beta@beta.example"});
  books->invoice("F1", "FE-1", "1000");
  books->order("1", "1000", "01", "900001", "CE-1");
  books->detail("1", "F1", "FE-1", "1000");
  books->invoice("F2", "FE-2", "2500.5");
  books->order("2", "2500.5", "01", "900002", "CE-1");
  books->detail("2", "F2", "FE-2", "2500.5");
  books->db()->exec("UPDATE CIGD SET N_CHEQUE = '77'");

  const Result r = books->run("2,1", "", {"--dest", "Email", "--no-post"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto got = letters();
  ASSERT_EQ(got.size(), 2u);
  const std::string alfa = got.at("alfa@alfa.example"), beta = got.at("beta@beta.example");
  EXPECT_TRUE(has(alfa, "Señores ALFA S.A.:")) << alfa;
  EXPECT_TRUE(has(alfa, "por un valor de $ 1,000.00, según el comprobante de egreso No. CE-1."))
      << alfa;
  EXPECT_TRUE(has(beta, "Señores BETA Ltda.:")) << beta;
  EXPECT_TRUE(has(beta, "por un valor de $ 2,500.50, según el comprobante de egreso No. CE-1."))
      << beta;
}

// A member of a posted global order reprinted alone is refused: its cheque, which shows the
// global order's amount, prints only through the global order, and no letter goes for it.
TEST_F(Notices, AMemberReprintedAloneIsRefusedAndNoLetterGoes) {
  if (IsSkipped() || HasFailure()) return;
  books->invoice("F18", "FE-18", "11500000");
  books->invoice("F19", "FE-19", "6000000");
  books->order("1018", "11500000");
  books->order("1019", "6000000");
  books->detail("1018", "F18", "FE-18", "11500000", "EGRESOS", "2001");
  books->detail("1019", "F19", "FE-19", "6000000", "EGRESOS", "2001");
  books->db()->exec(
      "INSERT INTO CIGT (CNSCIGT, N_CBTE, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES "
      "('2001', '', '800100', '2026-12-15', 17500000, '01')");
  ASSERT_EQ(books->run("G:2001", "", {"--dest", "Email"}).exit_code, 0);
  const auto global = letters();
  ASSERT_EQ(global.size(), 1u);
  EXPECT_TRUE(has(global.begin()->second,
                  "por un valor de $ 17,500,000.00, según el comprobante de egreso No. CE1001."))
      << global.begin()->second;

  ASSERT_EQ(books->run("1018", "b", {"--dest", "Email", "--no-post"}).exit_code, 1);
  EXPECT_TRUE(letters().empty());
}

}  // namespace
}  // namespace kpl52::e2e
