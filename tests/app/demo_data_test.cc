// The demo company: sound where it should be, faulty exactly where it says, on both databases.
#include "app/demo_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cents_print.h"
#include "host/money.h"
#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

// Each test writes the demo itself, and write_demo throws on a database that already holds orders,
// so a test must start on one without them. The helpers read through the same conn() that
// write_demo was given.
class DemoDataTest : public DatabaseTest {
 protected:
  // Gives -1 when the query returns no row. A COUNT returns a row even over an empty table, so -1
  // cannot be mistaken for a count.
  std::int64_t number(const std::string& sql, std::vector<Value> params = {}) {
    auto rows = conn().query(sql, params);
    return rows->next() ? rows->integer(0) : -1;
  }
  double amount(const std::string& sql, std::vector<Value> params = {}) {
    auto rows = conn().query(sql, params);
    return rows->next() ? rows->real(0) : -1;
  }

  // The first fault the run and the posting would meet in an order, checked in their order:
  // the supplier; per detail row the payment form, its type, the bank, the branch and the
  // invoice; then the posting's: already posted, numbering, bank account, its ledger account.
  std::set<std::string> faults(const std::string& order) {
    const std::vector<Value> key = {order};
    std::set<std::string> out;
    // The join also counts nothing when the order itself is absent, so an unknown order number
    // comes back as "supplier" too.
    if (number("SELECT COUNT(*) FROM CIG G JOIN PRO P ON P.IDTERCERO = G.IDTERCERO "
               "WHERE G.CNSCIG = $1",
               key) == 0)
      return {"supplier"};
    // One row per detail row of the order, one count per check, where 0 is a fault: columns 0 to 4
    // are the row checks, 5 to 7 the posting's. A bank account that exists but names a missing
    // ledger account gives 1 in column 6 and 0 in column 7.
    auto rows = conn().query(
        "SELECT "
        " (SELECT COUNT(*) FROM FPF F WHERE F.FORMAPAGO = D.FORMAPAGO),"
        " (SELECT COUNT(*) FROM FPF F WHERE F.FORMAPAGO = D.FORMAPAGO AND UPPER(F.TIPO) = 'C'),"
        " (SELECT COUNT(*) FROM BCO B WHERE B.BANCO = D.BANCO),"
        " (SELECT COUNT(*) FROM BCU U WHERE U.BANCO = D.BANCO AND U.SUCURSAL = D.SUCURSAL),"
        " (SELECT COUNT(*) FROM FCT F WHERE F.CNSFCT = D.CNSFCT),"
        " (SELECT COUNT(*) FROM CBTN N WHERE N.TABLACNS = D.TABLACNS),"
        " (SELECT COUNT(*) FROM BCT T WHERE T.BANCO = D.BANCO AND T.SUCURSAL = D.SUCURSAL"
        "    AND T.CTA_BCO = D.CTA_BCO),"
        " (SELECT COUNT(*) FROM BCT T JOIN CUE C ON C.CUENTA = T.CUENTA WHERE T.BANCO = D.BANCO"
        "    AND T.SUCURSAL = D.SUCURSAL AND T.CTA_BCO = D.CTA_BCO)"
        " FROM CIGD D WHERE D.CNSCIG = $1 ORDER BY D.CNSFCT",
        key);
    // Entry i names column i, and entry i of posting_checks names column 5 + i, so a change to the
    // SELECT list must be matched here.
    const char* const row_checks[] = {"form", "not a cheque", "bank", "branch", "invoice"};
    const char* const posting_checks[] = {"numbering", "bank account", "ledger account"};
    std::vector<std::string> posting;
    while (rows->next()) {
      // A row reports its first zero alone. A missing payment form makes columns 0 and 1 both
      // zero, yet order 1014 yields just "form".
      bool row_ok = true;
      for (int i = 0; i < 5 && row_ok; ++i)
        if (rows->integer(i) == 0) {
          out.insert(row_checks[i]);
          row_ok = false;
        }
      // Tried on rows that passed the five checks above. Without a bank account column 7 is zero
      // as well, but the break leaves "bank account" alone, as for order 1010.
      for (int i = 0; i < 3 && row_ok; ++i)
        if (rows->integer(5 + i) == 0) {
          posting.push_back(posting_checks[i]);
          break;
        }
    }
    // One faulty row outranks the posting faults gathered from the order's other rows, which are
    // dropped here.
    if (!out.empty()) return out;
    // For an order already posted, the numbering and bank account faults no longer count. What
    // matters instead is whether a posted line names an account that CUE lacks for that line's
    // company; order 1008 shows both faults.
    if (number("SELECT COUNT(*) FROM MCP WHERE MCPCNS = $1", key) > 0) {
      out.insert("posted");
      if (number("SELECT COUNT(*) FROM MCH M WHERE M.MCPCNS = $1 AND NOT EXISTS "
                 "(SELECT 1 FROM CUE C WHERE C.COMPANIA = M.COMPANIA AND C.CUENTA = M.CUENTA)",
                 key) > 0)
        out.insert("line account");
      return out;
    }
    out.insert(posting.begin(), posting.end());
    return out;
  }
};

// An empty set means a sound order. Whole sets are compared, so an extra fault fails the test just
// as a missing one does.
TEST_P(DemoDataTest, EveryFaultIsWhereTheDemoSaysAndTheRestIsSound) {
  app::write_demo(conn(), "cajero", "CXP", "01");
  const std::map<std::string, std::set<std::string>> expected = {
      {"1001", {}},
      {"1002", {}},
      {"1003", {}},
      {"1004", {}},
      {"1005", {}},
      {"1006", {"ledger account"}},
      {"1007", {}},
      {"1008", {"posted", "line account"}},
      {"1009", {}},
      {"1010", {"bank account"}},
      {"1011", {"numbering"}},
      {"1012", {"invoice"}},
      {"1013", {"supplier"}},
      {"1014", {"form"}},
      {"1015", {"not a cheque"}},
      {"1016", {"bank"}},
      {"1017", {"branch"}},
      {"1018", {}},
      {"1019", {}},
      {"1020", {}},
      {"1021", {}},
      {"1022", {}},
      {"1023", {}},
  };
  // Without this count an order outside the table would go unnoticed, and so would a missing 1013,
  // for which faults() answers "supplier" either way.
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIG"), static_cast<std::int64_t>(expected.size()));
  for (const auto& [order, f] : expected) EXPECT_EQ(faults(order), f) << "order " << order;
}

TEST_P(DemoDataTest, TheSelectionHoldsOrdersGlobalOrdersAndOneThatDoesNotExist) {
  const auto selection = app::write_demo(conn(), "cajero", "CXP", "01");
  std::vector<std::string> expected;
  for (int n = 1001; n <= 1017; ++n) expected.push_back(std::to_string(n));
  expected.insert(expected.end(), {"G:2001", "G:2002", "G:2003", "9999"});
  EXPECT_EQ(selection, expected);

  EXPECT_EQ(number("SELECT COUNT(*) FROM CIG WHERE CNSCIG = '9999'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIGT WHERE CNSCIGT = '9999'"), 0);
  // The members of the global orders are paid only through them.
  auto members =
      conn().query("SELECT DISTINCT CNSCIG FROM CIGD WHERE CNSCIGT IS NOT NULL AND CNSCIGT <> ''");
  std::set<std::string> member_set;
  while (members->next()) member_set.insert(members->text(0));
  EXPECT_EQ(member_set, (std::set<std::string>{"1018", "1019", "1020", "1021", "1022", "1023"}));
  // A member that was also selected by itself would be taken up twice, once alone and once through
  // its global order.
  for (const std::string& m : member_set)
    EXPECT_EQ(std::count(selection.begin(), selection.end(), m), 0) << m;
  // Each global order pays several orders; 2001 pays one of them twice (two invoices).
  for (const char* g : {"2001", "2002", "2003"}) {
    // DISTINCT is needed because an order may have several rows: those of 2001 are 1018, 1018 and
    // 1019, which count as two orders.
    const std::vector<Value> key = {std::string(g)};
    EXPECT_GE(number("SELECT COUNT(DISTINCT CNSCIG) FROM CIGD WHERE CNSCIGT = $1", key), 2) << g;
  }
  auto rows = conn().query("SELECT CNSCIG FROM CIGD WHERE CNSCIGT = '2001' ORDER BY CNSCIG");
  std::vector<std::string> order_rows;
  while (rows->next()) order_rows.push_back(rows->text(0));
  EXPECT_EQ(order_rows, (std::vector<std::string>{"1018", "1018", "1019"}));
}

TEST_P(DemoDataTest, AmountsAddUpAndFitTheCheque) {
  app::write_demo(conn(), "cajero", "CXP", "01");
  // The sums are floating point, so they are compared within a tenth of a cent: rounding noise
  // passes, a difference of one cent does not.
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIG G WHERE ABS(G.VR_NETO - "
                   "(SELECT SUM(D.VALOR) FROM CIGD D WHERE D.CNSCIG = G.CNSCIG)) > 0.001"),
            0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIGT G WHERE ABS(G.VR_NETO - "
                   "(SELECT SUM(D.VALOR) FROM CIGD D WHERE D.CNSCIGT = G.CNSCIGT)) > 0.001"),
            0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIGT"), 3);
  EXPECT_LT(amount("SELECT MAX(VR_NETO) FROM CIG"), 1e9);
  EXPECT_GE(amount("SELECT MIN(VR_NETO) FROM CIG"), 10000);
  EXPECT_GE(amount("SELECT MAX(VR_NETO) FROM CIG"), 100000000);
  // 99,999,999,999 cents are 999,999,999.99, one cent below the 1e9 limit checked above.
  EXPECT_EQ(money_cents(amount("SELECT VR_NETO FROM CIG WHERE CNSCIG = '1007'")),
            Cents::from_count(99999999999));
  // Some invoices are paid off by their order, some only in part.
  EXPECT_GT(number("SELECT COUNT(*) FROM FCT WHERE ACUM_PAG = VR_TOTAL"), 0);
  EXPECT_GT(number("SELECT COUNT(*) FROM FCT WHERE ACUM_PAG < VR_TOTAL"), 0);
  // NULL needs its own test: in SQL a comparison with it is not true, so an order without a
  // payment date would slip past both bounds.
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIG WHERE FECHA_PAGO < '2026-12-01' OR "
                   "FECHA_PAGO > '2026-12-31' OR FECHA_PAGO IS NULL"),
            0);
}

TEST_P(DemoDataTest, TextsAreThoseOfAColombianPayablesOffice) {
  app::write_demo(conn(), "cajero", "CXP", "01");
  EXPECT_GE(number("SELECT COUNT(*) FROM PRO"), 12);
  EXPECT_EQ(number("SELECT COUNT(*) FROM PRO WHERE RAZONSOCIAL = 'JOSÉ ÁNGEL MUÑOZ PEÑA'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM PRO WHERE EMAIL LIKE '%@%;%@%'"), 1);
  EXPECT_GE(number("SELECT COUNT(*) FROM PRO WHERE EMAIL = ''"), 2);
  for (const char* type : {"D", "S"}) {
    const std::vector<Value> v = {std::string(type)};
    EXPECT_GT(number("SELECT COUNT(*) FROM PRO WHERE TIPO_CTA = $1", v), 0) << type;
  }
  EXPECT_GT(number("SELECT COUNT(*) FROM PRO WHERE TIPO_CTA NOT IN ('D', 'S')"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM FPF WHERE FORMAPAGO = 'CH' AND TIPO = 'C'"), 1);
  // This lower-case type still counts as a cheque in faults(), which compares UPPER(TIPO).
  EXPECT_EQ(number("SELECT COUNT(*) FROM FPF WHERE TIPO = 'c'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM FPF WHERE FORMAPAGO = 'TR' AND TIPO = 'T'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM CBTN WHERE TABLACNS = 'EGRESOS' AND PREFIJO = 'CE' AND "
                   "SIGUIENTE = 1001"),
            1);
  const std::vector<Value> crlf = {std::string("%\r\n%")};
  EXPECT_GE(number("SELECT COUNT(*) FROM CIG WHERE OBSERVACIONES LIKE $1", crlf), 5);
  EXPECT_EQ(number("SELECT COUNT(*) FROM CIG WHERE OTRO_BENEF = '1' AND BENEFICIARIO <> ''"), 1);
  EXPECT_GT(number("SELECT COUNT(*) FROM CUE WHERE COMPANIA = '01' AND CUENTA LIKE '2205%'"), 0);
  EXPECT_GT(number("SELECT COUNT(*) FROM CUE WHERE COMPANIA = '01' AND CUENTA LIKE '1110%'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM FCT WHERE COMPANIA <> '01'"), 0);
}

TEST_P(DemoDataTest, TheUserMayRunTheProcessAndTheRunParametersAreLeftAsInitWroteThem) {
  // Must be read before the demo is written, or the comparison below could not show rows that
  // write_demo added or removed.
  const auto parameters = number("SELECT COUNT(*) FROM VSV");
  app::write_demo(conn(), "cajero", "CXP", "01");
  EXPECT_EQ(number("SELECT COUNT(*) FROM USP WHERE USUARIO = 'cajero' AND APLICACION = 'CXP' "
                   "AND PROCESO = 'KPL52'"),
            1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM VSV"), parameters);
  EXPECT_EQ(number("SELECT COUNT(*) FROM VSV WHERE VALOR <> '' AND CLAVE = 'RPT:DirEnviaPago'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM RRU"), 0);
}

TEST_P(DemoDataTest, ADatabaseWithOrdersIsLeftAlone) {
  app::write_demo(conn(), "cajero", "CXP", "01");
  const auto pro = number("SELECT COUNT(*) FROM PRO");
  // The second call names another user, so a right written before the refusal would show up as a
  // second row in USP.
  EXPECT_THROW(app::write_demo(conn(), "otro", "CXP", "01"), DbError);
  EXPECT_EQ(number("SELECT COUNT(*) FROM PRO"), pro);
  EXPECT_EQ(number("SELECT COUNT(*) FROM USP"), 1);
  EXPECT_FALSE(conn().in_transaction());
}

// Runs every test above twice, once on SQLite and once on PostgreSQL, with the database in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Databases, DemoDataTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
