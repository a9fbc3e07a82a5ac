// The order loop inside the whole run (KPL52), in this process, over a real SQLite file: what
// the error log, the printed bands, the progress window, the payment notices and the books show
// afterwards.
#include "processing/order_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_books.h"
#include "platform/db/connection.h"
#include "run_database.h"
#include "run_harness.h"

namespace kpl52::processing {
namespace {

using support::kBooks;
using support::kMixed;
using support::kMixedLog;

using support::Database;
using support::RunOutcome;
using support::shows;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

// What stands in the books: movements, lines, counters, the numbers stored on the orders.
struct Books {
  std::vector<std::string> movements;  // MCPCNS|COMPROBANTE
  long long lines;
  std::string next_voucher, next_cheque;
};

Books books(Database& db) {
  return {db.column("SELECT MCPCNS || '|' || COMPROBANTE FROM MCP ORDER BY COMPROBANTE"),
          db.count("SELECT COUNT(*) FROM MCH"), db.column("SELECT SIGUIENTE FROM CBTN").at(0),
          db.column("SELECT SIG_CHEQUE FROM BCT").at(0)};
}

std::vector<std::string> stored_log(Database& db) {
  EXPECT_TRUE(db.data().flush_log());
  return db.column("SELECT MENSAJE FROM RRU ORDER BY ID");
}

TEST(OrderLoop, MixedRunCommitsTheGoodOrdersAndLeavesNoTraceOfTheOthers) {
  Database db;
  db.exec(kBooks);

  const RunOutcome run = support::run_kpl52(db, kMixed);

  EXPECT_EQ(run.response, 1);
  EXPECT_THAT(run.log, ElementsAreArray(kMixedLog));
  EXPECT_THAT(stored_log(db), ElementsAreArray(kMixedLog));

  // Orders 1 and 5 and the global order G10, numbered in that order.
  ASSERT_EQ(run.bands.size(), 3u);
  // Each text stands in a cell of its band.
  EXPECT_THAT(run.bands[0],
              IsSupersetOf({"EG1001", "5001", "*** Otro Beneficiario **********", "Proveedor Uno",
                            "123 - BANCO UNO - CUENTA CORRIENTE", "Banco Uno", "EG1001 - 1",
                            "Pago de marzo",
                            // Lines by type, then account: the bank's credit,
                            // then the debits in the order written.
                            "Bancos nacionales", "CANCELA FAC 1001", "ABONO A FAC 1002"}));
  EXPECT_THAT(run.bands[1], IsSupersetOf({"EG1002", "5002"}));
  EXPECT_THAT(run.bands[2], IsSupersetOf({"EG1003", "5003", "EG1003 - G10", "CANCELA FAC 1007"}));

  // One notice per printed order, attaching its own block, with the voucher it shows.
  ASSERT_EQ(run.notices.size(), 3u);
  EXPECT_EQ(run.notices[0].to, "uno@example.com");
  EXPECT_EQ(run.notices[0].subject, "Pago de Facturas con Comprobante No. EG1001");
  EXPECT_THAT(run.notices[0].attachment, ::testing::EndsWith("-cbte001.wmf"));
  EXPECT_EQ(run.notices[1].subject, "Pago de Facturas con Comprobante No. EG1002");
  EXPECT_THAT(run.notices[1].attachment, ::testing::EndsWith("-cbte002.wmf"));
  EXPECT_EQ(run.notices[2].to, "dos@example.com");
  EXPECT_EQ(run.notices[2].subject, "Pago de Facturas con Comprobante No. EG1003");
  EXPECT_THAT(run.notices[2].attachment, ::testing::EndsWith("-cbte003.wmf"));

  // The books: three movements, their lines, the counters advanced three times, the numbers on
  // the orders; nothing of orders 6 and 11, although both were posted before they failed.
  const Books b = books(db);
  EXPECT_THAT(b.movements, ElementsAre("1|EG1001", "5|EG1002", "G10|EG1003"));
  EXPECT_EQ(b.lines, 3 + 2 + 4);
  EXPECT_EQ(b.next_voucher, "1004");
  EXPECT_EQ(b.next_cheque, "5004");
  EXPECT_THAT(db.column("SELECT CNSCIG || '|' || COALESCE(N_CBTE, '') FROM CIG WHERE CNSCIG IN "
                        "('1','5','6','7','9','11') ORDER BY CAST(CNSCIG AS INTEGER)"),
              ElementsAre("1|EG1001", "5|EG1002", "6|", "7|EG1003", "9|EG1003", "11|"));
  EXPECT_THAT(db.column("SELECT N_CBTE FROM CIGT"), ElementsAre("EG1003"));
  EXPECT_THAT(db.column("SELECT CNSCIG || '|' || COALESCE(N_CHEQUE, '') FROM CIGD WHERE CNSCIG "
                        "IN ('1','6','7','9','11') ORDER BY CAST(CNSCIG AS INTEGER), CNSFCT"),
              ElementsAre("1|5001", "1|5001", "6|", "7|5003", "7|5003", "9|5003", "11|"));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCH WHERE MCPCNS IN ('6', '11')"), 0);
}

TEST(OrderLoop, SecondRunWithPostingRefusesThePostedOrders) {
  Database db;
  db.exec(kBooks);
  support::run_kpl52(db, {{"N", "1"}, {"N", "5"}, {"G", "G10"}});
  const Books before = books(db);

  const RunOutcome again = support::run_kpl52(db, {{"N", "1"}, {"G", "G10"}, {"N", "7"}});

  EXPECT_THAT(again.log,
              ElementsAre("ERROR CONTABILIZACION ORDEN 1 YA CONTABILIZADA",
                          "ERROR CONTABILIZACION ORDEN GLOBAL G10 YA CONTABILIZADA",
                          "ERROR CONTABILIZACION ORDEN 7 YA CONTABILIZADA EN LA ORDEN GLOBAL G10"));
  EXPECT_THAT(again.bands, IsEmpty());
  EXPECT_THAT(again.notices, IsEmpty());
  const Books after = books(db);
  EXPECT_EQ(after.movements, before.movements);
  EXPECT_EQ(after.lines, before.lines);
  EXPECT_EQ(after.next_voucher, before.next_voucher);
  EXPECT_EQ(after.next_cheque, before.next_cheque);
}

TEST(OrderLoop, RunWithoutPostingReprintsFromTheStoredLines) {
  Database db;
  db.exec(kBooks);
  support::run_kpl52(db, {{"N", "1"}, {"G", "G10"}});
  const Books before = books(db);

  const RunOutcome reprint = support::run_kpl52(db, {{"N", "1"}, {"G", "G10"}}, {.post = false});

  EXPECT_THAT(reprint.log, IsEmpty());
  ASSERT_EQ(reprint.bands.size(), 2u);
  EXPECT_THAT(reprint.bands[0], IsSupersetOf({"EG1001", "5001", "EG1001 - 1", "Bancos nacionales",
                                              "CANCELA FAC 1001", "ABONO A FAC 1002"}));
  EXPECT_THAT(reprint.bands[1], IsSupersetOf({"EG1002", "5002", "EG1002 - G10"}));
  EXPECT_EQ(reprint.notices.at(1).subject, "Pago de Facturas con Comprobante No. EG1002");
  const Books after = books(db);
  EXPECT_EQ(after.movements, before.movements);
  EXPECT_EQ(after.lines, before.lines);
  EXPECT_EQ(after.next_voucher, before.next_voucher);
  EXPECT_EQ(after.next_cheque, before.next_cheque);
}

// The payee line and the supplier's account line, without posting.
struct Payee {
  const char* order;
  std::string payee, account;
};

TEST(OrderLoop, PayeeAndAccountTexts) {
  const Payee kPayees[] = {
      {"1", "*** Otro Beneficiario **********", "123 - BANCO UNO - CUENTA CORRIENTE"},
      {"5", "*** Proveedor Dos **********", "BANCO DOS - CUENTA DE AHORRO"},
      {"13", "*** Proveedor Tres **********", "456 - Banco Uno"},
      {"14", "*** Proveedor Cuatro **********", ""},
  };
  Database db;
  db.exec(kBooks);
  // Numbered by the payables application: printed without posting.
  db.exec("UPDATE CIG SET N_CBTE = 'PA-' || CNSCIG");
  std::vector<std::pair<std::string, std::string>> selection;
  for (const Payee& p : kPayees) selection.emplace_back("N", p.order);

  const RunOutcome run = support::run_kpl52(db, selection, {.post = false});

  ASSERT_EQ(run.bands.size(), std::size(kPayees));
  for (std::size_t i = 0; i < std::size(kPayees); ++i) {
    SCOPED_TRACE(kPayees[i].order);
    EXPECT_TRUE(shows(run.bands[i], kPayees[i].payee));
    // The bank account line sits right after the cheque number; an empty one is blank.
    EXPECT_TRUE(kPayees[i].account.empty() || shows(run.bands[i], kPayees[i].account));
  }
  EXPECT_FALSE(shows(run.bands[1], "Otro Beneficiario"));
  // Without posting the voucher shows the order's own numbers: the first non-blank cheque.
  EXPECT_TRUE(shows(run.bands[2], "C-13"));
  EXPECT_TRUE(shows(run.bands[3], "Banco Dos"));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCP"), 0);
}

TEST(OrderLoop, ProgressCountsFoundOrdersOnly) {
  Database db;
  db.exec(kBooks);
  db.exec("UPDATE CIG SET N_CBTE = 'PA-' || CNSCIG");
  const RunOutcome run =
      support::run_kpl52(db, {{"N", "13"}, {"N", "2"}, {"N", "14"}, {"N", "15"}}, {.post = false});
  EXPECT_THAT(run.progress,
              ElementsAre("Generando Cheques 25", "Generando Cheques 50", "Generando Cheques 75"));
  EXPECT_EQ(run.bands.size(), 3u);
}

// Without posting, a cheque is printed only for an order that carries a voucher number (its own,
// or its global order's) or has a posting behind it (its own movement or its global order's).
TEST(OrderLoop, WithoutPostingOnlyANumberOrAPostingLetsTheChequePrint) {
  struct Case {
    const char* name;
    const char* kind;
    const char* order;
    const char* books;  // what the payables application left
    bool printed;
  } cases[] = {
      {"no number, no posting", "N", "5", "", false},
      {"its own number", "N", "5", "UPDATE CIG SET N_CBTE = 'PA-5' WHERE CNSCIG = '5'", true},
      {"its own posting", "N", "5", "INSERT INTO MCP (MCPCNS, COMPANIA) VALUES ('5', '01')", true},
      {"member, no number anywhere", "N", "7", "", false},
      {"member with a posting of its own", "N", "7",
       "INSERT INTO MCP (MCPCNS, COMPANIA) VALUES ('7', '01')", true},
      {"global order, nothing", "G", "G10", "", false},
      {"global order posted", "G", "G10", "INSERT INTO MCP (MCPCNS, COMPANIA) VALUES ('G10', '01')",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.exec(kBooks);
    if (*c.books != '\0') db.exec(c.books);
    const RunOutcome run = support::run_kpl52(db, {{c.kind, c.order}}, {.post = false});
    EXPECT_EQ(run.bands.size(), c.printed ? 1u : 0u);
    if (c.printed) {
      EXPECT_THAT(run.log, IsEmpty());
    } else {
      EXPECT_THAT(run.log,
                  ElementsAre(std::string(*c.kind == 'N' ? "ORDEN " : "ORDEN GLOBAL ") + c.order +
                              " SIN COMPROBANTE NI CONTABILIZACION: NO SE IMPRIME EL "
                              "CHEQUE"));
      EXPECT_THAT(run.notices, IsEmpty());
    }
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCH"), 0);
  }
}

// One cheque, one block: a member of a numbered or posted global order prints only through it;
// alone it is refused, naming the global order.
TEST(OrderLoop, WithoutPostingAMemberOfAPostedGlobalOrderIsRefusedAlone) {
  const struct {
    const char* name;
    const char* order;
    const char* books;
  } cases[] = {
      {"member of a numbered global order", "7", "UPDATE CIGT SET N_CBTE = 'PA-G10'"},
      {"member of a posted global order", "9",
       "INSERT INTO MCP (MCPCNS, COMPANIA) VALUES ('G10', '01')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.exec(kBooks);
    db.exec(c.books);
    const RunOutcome run = support::run_kpl52(db, {{"N", c.order}, {"G", "G10"}}, {.post = false});
    EXPECT_EQ(run.bands.size(), 1u);
    EXPECT_THAT(run.log, ElementsAre(std::string("ERROR ORDEN ") + c.order +
                                     " PAGADA EN LA ORDEN GLOBAL G10: SE IMPRIME SOLO CON LA "
                                     "ORDEN GLOBAL G:G10"));
  }
}

// An entry repeated in one selection is processed once; each later copy is refused, naming it.
TEST(OrderLoop, ARepeatedEntryIsProcessedOnce) {
  Database db;
  db.exec(kBooks);
  db.exec("UPDATE CIG SET N_CBTE = 'PA-' || CNSCIG");
  db.exec("UPDATE CIGT SET N_CBTE = 'PA-G10'");
  const RunOutcome run = support::run_kpl52(
      db, {{"N", "1"}, {"G", "G10"}, {"N", "1"}, {"X", "G10"}, {"N", "1   "}, {"N", "01"}},
      {.post = false});
  EXPECT_EQ(run.bands.size(), 2u);
  EXPECT_THAT(run.log, ElementsAre("ERROR ENTRADA REPETIDA 1", "ERROR ENTRADA REPETIDA X:G10",
                                   "ERROR ENTRADA REPETIDA 1",
                                   "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 01"));
}

TEST(OrderLoop, NoOrderFoundPrintsNothing) {
  Database db;
  db.exec(kBooks);
  const RunOutcome run = support::run_kpl52(db, {{"N", "20"}, {"G", "21"}, {"n", "1"}});
  EXPECT_EQ(run.response, 1);
  EXPECT_THAT(run.log, ElementsAre("ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 20",
                                   "ERROR ORDEN GLOBAL NO ENCONTRADA PARA CONSECUTIVO 21",
                                   "ERROR ORDEN GLOBAL NO ENCONTRADA PARA CONSECUTIVO 1"));
  EXPECT_THAT(run.bands, IsEmpty());
  EXPECT_THAT(run.notices, IsEmpty());
  EXPECT_THAT(run.progress, IsEmpty());
}

// Another writer holds the database beyond the wait limit: each order is skipped with its
// reason, and the rows reach the log once the database is free again.
TEST(OrderLoop, TransactionThatCannotBeBegunSkipsTheOrder) {
  Database db;
  db.exec(kBooks);
  db.exec(
      "INSERT INTO VSV (CLAVE, VALOR) VALUES ('CIG:NRO_EGRESO', '1'), ('MCH:Cbte_Bco', '0'), "
      "('Mch:Detalle', '0'), ('CIG:Rpt_Liquidacion', '0'), ('CIG:Rpt_FCT', '0'), "
      "('RPT:AutoEmail', '1'), ('RPT:DirEnviaPago', 'pagos@example.com') "
      "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  auto other = db::open_sqlite(db.path());
  other->begin(std::chrono::milliseconds(1000));
  other->execute("UPDATE CBTN SET SIGUIENTE = SIGUIENTE");

  const RunOutcome run = support::run_kpl52(db, {{"N", "1"}, {"N", "5"}});

  ASSERT_EQ(run.log.size(), 2u);
  EXPECT_THAT(run.log[0], StartsWith("ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO 1 "));
  EXPECT_THAT(run.log[1], StartsWith("ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO 5 "));
  EXPECT_GT(run.log[0].size(),
            std::string("ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO 1 ").size());
  EXPECT_THAT(run.bands, IsEmpty());
  EXPECT_THAT(run.progress, IsEmpty());

  other->rollback();
  EXPECT_THAT(stored_log(db), ElementsAreArray(run.log));
  EXPECT_EQ(books(db).next_voucher, "1001");
}

// A commit the database refuses: the order is not printed, its reason is logged, and the run
// goes on with the next order.
TEST(OrderLoop, CommitThatFailsPrintsNothing) {
  Database db;
  db.exec(kBooks);
  db.exec(
      "PRAGMA foreign_keys = ON;"
      "CREATE TABLE HOLD (ID INTEGER PRIMARY KEY);"
      "CREATE TABLE NEEDS (H INTEGER REFERENCES HOLD(ID) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER refuse_5 AFTER INSERT ON MCP WHEN NEW.MCPCNS = '5' "
      "BEGIN INSERT INTO NEEDS VALUES (99); END;");

  const RunOutcome run = support::run_kpl52(db, {{"N", "5"}, {"N", "1"}});

  ASSERT_EQ(run.log.size(), 1u);
  EXPECT_THAT(run.log[0], StartsWith("ERROR TRANSACCION NO CONFIRMADA PARA CONSECUTIVO 5 "));
  ASSERT_EQ(run.bands.size(), 1u);
  EXPECT_TRUE(shows(run.bands[0], "*** Otro Beneficiario **********"));
  ASSERT_EQ(run.notices.size(), 1u);
  EXPECT_THAT(run.notices[0].attachment, ::testing::EndsWith("-cbte001.wmf"));
  // Order 5 took the first numbers and gave them back with its rollback.
  EXPECT_THAT(books(db).movements, ElementsAre("1|EG1001"));
  EXPECT_EQ(books(db).next_cheque, "5002");
}

TEST(OrderLoop, RunParametersAreCreatedWithTheirTexts) {
  Database db;
  db.exec(kBooks);
  support::run_kpl52(db, {{"N", "20"}});
  EXPECT_THAT(db.column("SELECT CLAVE || '|' || VALOR || '|' || DESCRIPCION || '|' || TIPO FROM "
                        "VSV WHERE CLAVE LIKE 'CIG:%' OR CLAVE LIKE 'M%' ORDER BY rowid"),
              ElementsAre("CIG:NRO_EGRESO|1|Forma de generar nro egreso|Numerica",
                          "MCH:Cbte_Bco|0|Contabilizar Egresos por Comporbante de Cuenta "
                          "Bancaria|Numerica",
                          "Mch:Detalle|0|Detalle de Contabilización por el Tercero|Numerica",
                          "CIG:Rpt_Liquidacion|0|Imprimir en Egreso Liquidación de "
                          "Conocimientos Economicos|Numerica",
                          "CIG:Rpt_FCT|0|Imprimir en Egreso Cancelación de Factura|Numerica"));
}

}  // namespace
}  // namespace kpl52::processing
