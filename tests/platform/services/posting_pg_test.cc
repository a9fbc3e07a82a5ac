// Two runs posting at the same time on one PostgreSQL database: an order is never paid twice,
// numbers are never given out twice, and the run that loses is told why. On the test PostgreSQL
// server (pg_test_server.h); skipped without one, unless KPL52_PG_REQUIRED=1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/data.h"
#include "pg_test_server.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"
#include "platform/db/schema.h"
#include "platform/services/posting.h"
#include "processing/order_loop.h"

namespace kpl52 {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBooks = R"sql(
  INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO) VALUES
    ('7', 'P2', '2024-03-07', 30), ('9', 'P2', '2024-03-07', 30);
  INSERT INTO CIGT (CNSCIGT, IDTERCERO, FECHA_PAGO, VR_NETO) VALUES ('G10', 'P2', '2024-03-10', 60);
  INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, BANCO, SUCURSAL, CTA_BCO, TABLACNS, CNSCIGT, VALOR)
    VALUES ('7', 'F7', '1007', '01', 'CENTRO', '123', 'EGR', 'G10', 10),
           ('7', 'F8', '1008', '01', 'CENTRO', '123', 'EGR', 'G10', 20),
           ('9', 'F9', '1009', '01', 'CENTRO', '123', 'EGR', 'G10', 30);
  INSERT INTO FCT (CNSFCT, N_FACTURA, VR_TOTAL, CUENTA, COMPANIA) VALUES
    ('F7', '1007', 10, '2205', '01'), ('F8', '1008', 20, '2205', '01'),
    ('F9', '1009', 30, '2205', '01');
  INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES
    ('01', 'CENTRO', '123', '1110', 5001);
  INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGR', 'EG', 1001);
)sql";

// A database of the suite's own on the test PostgreSQL server, its schema made afresh for each
// test.
class PostgresPosting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    support::PgTestServer& server = support::PgTestServer::get();
    if (server.conninfo().empty()) {
      problem_ = new std::string(server.problem());
      return;
    }
    name_ = new std::string("kpl52_posting_" + std::to_string(::getpid()));
    const auto admin = db::open_postgres(server.conninfo());
    admin->exec_script("DROP DATABASE IF EXISTS " + *name_ + " WITH (FORCE)");
    admin->exec_script("CREATE DATABASE " + *name_ + " ENCODING 'UTF8' TEMPLATE template0");
    conninfo_ = new std::string(server.conninfo() + " dbname=" + *name_);
  }
  static void TearDownTestSuite() {
    if (name_ != nullptr) {
      try {
        db::open_postgres(support::PgTestServer::get().conninfo())
            ->exec_script("DROP DATABASE IF EXISTS " + *name_ + " WITH (FORCE)");
      } catch (const db::DbError& e) {
        std::fprintf(stderr, "dropping %s failed: %s\n", name_->c_str(), e.what());
      }
    }
    delete conninfo_;
    delete name_;
    delete problem_;
    conninfo_ = name_ = problem_ = nullptr;
  }

  void SetUp() override {
    if (conninfo_ == nullptr) {
      const char* required = std::getenv("KPL52_PG_REQUIRED");
      if (required != nullptr && std::string(required) == "1")
        FAIL() << "PostgreSQL is required (KPL52_PG_REQUIRED=1) and no server could be had: "
               << *problem_;
      GTEST_SKIP() << "no PostgreSQL server (" << *problem_ << ")";
    }
    admin_ = db::open_postgres(*conninfo_);
    admin_->exec_script("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
    db::create_schema(*admin_);
    admin_->exec_script(kBooks);
  }

  std::string value(const std::string& sql) {
    auto rows = admin_->query(sql);
    return rows->next() ? rows->text(0) : std::string();
  }

  static std::string* conninfo_;
  static std::string* name_;
  static std::string* problem_;
  std::unique_ptr<db::Connection> admin_;
};

std::string* PostgresPosting::conninfo_ = nullptr;
std::string* PostgresPosting::name_ = nullptr;
std::string* PostgresPosting::problem_ = nullptr;

// The bank account and numbering table the detail check leaves for the books' orders.
Dto bank_account_dto() {
  Dto dto;
  dto.BANCO = "01";
  dto.SUCURSAL = "CENTRO";
  dto.CTA_BCO = "123";
  dto.TABLACNS = "EGR";
  return dto;
}

// Order 7 as the order loop holds it when it posts it: its transaction begun, the order read.
bool order_7_read(db::SqlDataLibrary& data) {
  if (!data.begin(processing::kOrderTables, 1)) return false;
  data.clear(TableId::CIG);
  data.rec.CIG.CNSCIG = "7";
  return data.fetch(CIG_CIGLLAVE0);
}

// What the posting gives back: its result, the two numbers and each line, as
// "COMPROBANTE|N_CHEQUE|CUENTA|DETALLE".
struct Posted {
  Byte result = 255;
  std::string voucher, cheque;
  std::vector<std::string> lines;
};

Posted post_order_7(db::SqlDataLibrary& data) {
  Queue<QcigEntry> qcig;
  Queue<QmchEntry> qmch;
  Dto dto = bank_account_dto();
  Posted p;
  p.result = services::post_order(data, qcig, qmch, dto, {"01", "tester", "N"});
  p.voucher = dto.N_CBTE.clipped();
  p.cheque = dto.N_CHEQUE.clipped();
  for (std::size_t i = 1; i <= qmch.records(); ++i) {
    qmch.get(i);
    const QmchEntry& l = qmch.rec;
    p.lines.push_back(std::string(l.COMPROBANTE.clipped()) + "|" +
                      std::string(l.N_CHEQUE.clipped()) + "|" + std::string(l.CUENTA.clipped()) +
                      "|" + std::string(l.DETALLE.clipped()));
  }
  std::sort(p.lines.begin(), p.lines.end());
  return p;
}

struct Attempt {
  Byte result = 255;
  std::string voucher;
  std::vector<std::string> log;
  bool committed = false;
};

// One run posting one order on its own connection: it waits for `go`, posts, tells `posted`,
// keeps its transaction open for `hold`, and commits.
Attempt post_on_own_connection(const std::string& conninfo, const std::string& kind,
                               const std::string& order, std::vector<std::string> members,
                               std::shared_future<void> go, std::promise<void>* posted,
                               std::chrono::milliseconds hold) {
  Attempt a;
  auto conn = db::open_postgres(conninfo);
  db::SqlDataLibrary data(*conn);
  install_data_library(&data);
  go.wait();
  if (!data.begin(processing::kOrderTables, 1)) {
    a.log.push_back("begin failed: " + data.error_text());
    if (posted) posted->set_value();
    return a;
  }
  data.clear(TableId::CIG);
  data.clear(TableId::CIGT);
  if (kind == "N") {
    data.rec.CIG.CNSCIG = order;
    data.fetch(CIG_CIGLLAVE0);
  } else {
    data.rec.CIGT.CNSCIGT = order;
    data.fetch(CIGT_CIGTLLAVE0);
  }
  Queue<QcigEntry> qcig;
  for (const std::string& m : members) {
    qcig.rec.CNSCIG = m;
    qcig.add();
  }
  Queue<QmchEntry> qmch;
  Dto dto = bank_account_dto();
  a.result = services::post_order(data, qcig, qmch, dto, {"01", "tester", kind});
  a.voucher = dto.N_CBTE.str();
  if (posted) posted->set_value();
  std::this_thread::sleep_for(hold);
  a.committed = data.commit();
  a.log = data.logged_messages();
  install_data_library(nullptr);
  return a;
}

// The first run posts and holds its transaction; the second starts posting meanwhile.
std::pair<Attempt, Attempt> race(const std::string& conninfo,
                                 std::array<std::string, 2> first_order,
                                 std::vector<std::string> first_members,
                                 std::array<std::string, 2> second_order,
                                 std::vector<std::string> second_members,
                                 std::chrono::milliseconds hold) {
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  std::promise<void> first_posted;
  std::future<void> first_done = first_posted.get_future();
  auto first = std::async(std::launch::async, post_on_own_connection, conninfo, first_order[0],
                          first_order[1], first_members, started, &first_posted, hold);
  go.set_value();
  first_done.wait();
  std::promise<void> go_second;
  go_second.set_value();
  auto second =
      std::async(std::launch::async, post_on_own_connection, conninfo, second_order[0],
                 second_order[1], second_members, go_second.get_future().share(), nullptr, 0ms);
  return {first.get(), second.get()};
}

// The name of the bank's ledger account, which the voucher shows beside the credit line, is
// read with the posting's writes: the run's read of it after the posting waits for no one, and
// gives what the database holds. Any other read still goes to the server.
TEST_F(PostgresPosting, TheBankAccountsNameComesWithTheWrites) {
  admin_->exec_script(
      "INSERT INTO CUE (COMPANIA, CUENTA, NOMBRE) VALUES ('01', '1110', 'Bancos nacionales'),"
      "  ('01', '2205', 'Proveedores nacionales')");
  auto conn = db::open_postgres(*conninfo_);
  db::SqlDataLibrary data(*conn);
  install_data_library(&data);
  ASSERT_TRUE(order_7_read(data));
  ASSERT_EQ(post_order_7(data).result, 0) << ::testing::PrintToString(data.logged_messages());
  const std::uint64_t after_posting = conn->round_trips();
  const auto name = [&](const char* account) {
    data.clear(TableId::CUE);
    data.rec.CUE.COMPANIA = "01";
    data.rec.CUE.CUENTA = account;
    return data.fetch(CUE_CUELLAVE) ? std::string(data.rec.CUE.NOMBRE.clipped()) : "-";
  };
  EXPECT_EQ(name("1110"), "Bancos nacionales");
  EXPECT_EQ(conn->round_trips(), after_posting);
  EXPECT_EQ(name("2205"), "Proveedores nacionales");
  EXPECT_GT(conn->round_trips(), after_posting);
  EXPECT_TRUE(data.commit()) << data.error_text();
  install_data_library(nullptr);
}

// A posting told that nothing after it can end the order commits the order's transaction in the
// same wait as its writes; the order loop's commit then only says how that went. A number the
// books hold already stops the writes before that commit, and is named as before.
struct CommitWithWrites {
  const char* name;
  std::string setup;
  Byte result;
  const char* text;          // the refusal logged; empty for none
  const char* commit_error;  // what the failed commit says, in part; empty when it commits
};

constexpr const char* kChequeUsed =
    "INSERT INTO MCP (MCPCNS, COMPROBANTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE) "
    "VALUES ('3', 'EG77', '01', 'CENTRO', '123', '5001')";
constexpr const char* kChequeUsedText =
    "ERROR CONTABILIZACION ORDEN 7 CHEQUE 5001 YA USADO EN LA CUENTA BANCARIA 01/CENTRO/123 POR "
    "LA ORDEN 3";

const CommitWithWrites kCommitWithWrites[] = {
    {"posted", "", 0, "", ""},
    {"cheque used", kChequeUsed, 5, kChequeUsedText, ""},
    {"voucher used",
     "INSERT INTO MCP (MCPCNS, COMPROBANTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE) "
     "VALUES ('3', 'EG1001', '01', 'CENTRO', '123', '77')",
     5, "ERROR CONTABILIZACION ORDEN 7 COMPROBANTE EG1001 YA USADO POR LA ORDEN 3", ""},
    // The counters' own refusals, and a used cheque named before a voucher that cannot be had.
    {"bank account missing", "DELETE FROM BCT", 2,
     "ERROR CONTABILIZACION ORDEN 7 CUENTA BANCARIA 01/CENTRO/123 NO ENCONTRADA", ""},
    {"no ledger account", "UPDATE BCT SET CUENTA = NULL", 2,
     "ERROR CONTABILIZACION ORDEN 7 CUENTA BANCARIA 01/CENTRO/123 SIN CUENTA CONTABLE", ""},
    {"no next cheque", "UPDATE BCT SET SIG_CHEQUE = NULL", 2,
     "ERROR CONTABILIZACION ORDEN 7 CUENTA BANCARIA 01/CENTRO/123 SIN NUMERO DE CHEQUE SIGUIENTE",
     ""},
    {"numbering table missing", "DELETE FROM CBTN", 2,
     "ERROR CONTABILIZACION ORDEN 7 TABLA DE NUMERACION EGR NO ENCONTRADA", ""},
    {"next voucher not valid", "UPDATE CBTN SET SIGUIENTE = -1", 2,
     "ERROR CONTABILIZACION ORDEN 7 TABLA DE NUMERACION EGR NUMERO SIGUIENTE -1 NO VALIDO", ""},
    {"voucher too long", "UPDATE CBTN SET PREFIJO = 'EGRESOS-24', SIGUIENTE = 12345678", 2,
     "ERROR CONTABILIZACION ORDEN 7 COMPROBANTE EGRESOS-2412345678 EXCEDE 16 CARACTERES", ""},
    {"cheque used, numbering table missing", std::string("DELETE FROM CBTN; ") + kChequeUsed, 5,
     kChequeUsedText, ""},
    {"commit refused",
     "CREATE FUNCTION closed() RETURNS trigger LANGUAGE plpgsql AS "
     "$$ BEGIN RAISE EXCEPTION 'libro cerrado'; END $$; "
     "CREATE CONSTRAINT TRIGGER closed AFTER INSERT ON MCH DEFERRABLE INITIALLY DEFERRED "
     "FOR EACH ROW EXECUTE FUNCTION closed()",
     0, "", "libro cerrado"},
};

TEST_F(PostgresPosting, TheOrdersCommitGoesWithTheWritesWhenNothingCanEndItAfter) {
  for (const CommitWithWrites& c : kCommitWithWrites) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (!c.setup.empty()) admin_->exec_script(c.setup);
    const bool posted = c.result == 0 && *c.commit_error == '\0';
    auto conn = db::open_postgres(*conninfo_);
    db::SqlDataLibrary data(*conn);
    install_data_library(&data);
    const std::string counters = value("SELECT COALESCE(MAX(SIGUIENTE), -1) FROM CBTN") + " " +
                                 value("SELECT COALESCE(MAX(SIG_CHEQUE), -1) FROM BCT");
    ASSERT_TRUE(order_7_read(data));
    data.may_commit_with_posting();
    const Posted p = post_order_7(data);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(data.logged_messages(),
              *c.text == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    // What the posting committed is in the books before the order loop's commit.
    EXPECT_EQ(value("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '7'"), posted ? "1" : "0");
    const std::uint64_t before_commit = conn->round_trips();
    EXPECT_EQ(data.commit(), *c.commit_error == '\0');
    EXPECT_THAT(data.error_text(), ::testing::HasSubstr(c.commit_error));
    if (c.result == 0) {
      EXPECT_EQ(conn->round_trips(), before_commit);
    }
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_EQ(value("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '7'"), posted ? "1" : "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM MCH"), posted ? "3" : "0");
    EXPECT_EQ(value("SELECT COALESCE(MAX(SIGUIENTE), -1) FROM CBTN") + " " +
                  value("SELECT COALESCE(MAX(SIG_CHEQUE), -1) FROM BCT"),
              posted ? "1002 5002" : counters);
    EXPECT_EQ(value("SELECT COALESCE(N_CBTE, '') FROM CIG WHERE CNSCIG = '7'"),
              posted ? "EG1001" : "");
    EXPECT_EQ(value("SELECT COALESCE(MAX(N_CHEQUE), '') FROM CIGD WHERE CNSCIG = '7'"),
              posted ? "5001" : "");
    if (posted) {
      // The numbers the run prints are those the books and the register hold.
      EXPECT_EQ(p.voucher, "EG1001");
      EXPECT_EQ(p.cheque, "5001");
      auto stored = admin_->query(
          "SELECT COMPROBANTE || '|' || N_CHEQUE || '|' || CUENTA || '|' || DETALLE FROM MCH "
          "ORDER BY 1");
      std::vector<std::string> lines;
      while (stored->next()) lines.push_back(stored->text(0));
      EXPECT_EQ(p.lines, lines);
      EXPECT_THAT(lines, ::testing::Contains("EG1001|5001|1110|EGRESO EG1001 CHEQUE 5001"));
      EXPECT_EQ(value("SELECT N_CBTE || ' ' || N_CHEQUE FROM CHQ"), "EG1001 5001");
    }
    install_data_library(nullptr);
  }
}

TEST_F(PostgresPosting, SameOrderPostedByTwoRunsAtOncePaysOnce) {
  const auto [a, b] = race(*conninfo_, {"N", "7"}, {"7"}, {"N", "7"}, {"7"}, 300ms);
  EXPECT_EQ(a.result, 0);
  EXPECT_TRUE(a.committed);
  EXPECT_EQ(a.voucher, "EG1001");
  EXPECT_EQ(b.result, 1);
  EXPECT_TRUE(b.committed);
  EXPECT_THAT(b.log, ::testing::ElementsAre("ERROR CONTABILIZACION ORDEN 7 YA CONTABILIZADA"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM MCP"), "1");
  EXPECT_EQ(value("SELECT SIGUIENTE FROM CBTN"), "1002");
  EXPECT_EQ(value("SELECT SIG_CHEQUE FROM BCT"), "5002");
}

TEST_F(PostgresPosting, MemberPostedWhileItsGlobalOrderIsBeingPosted) {
  const auto [a, b] = race(*conninfo_, {"G", "G10"}, {"7", "9"}, {"N", "7"}, {"7"}, 300ms);
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(b.result, 1);
  EXPECT_THAT(b.log, ::testing::ElementsAre(
                         "ERROR CONTABILIZACION ORDEN 7 YA CONTABILIZADA EN LA ORDEN GLOBAL G10"));
  EXPECT_EQ(value("SELECT MCPCNS FROM MCP"), "G10");
  EXPECT_EQ(value("SELECT COUNT(*) FROM MCH"), "4");
}

TEST_F(PostgresPosting, GlobalOrderWhileAMemberIsBeingPosted) {
  const auto [a, b] = race(*conninfo_, {"N", "9"}, {"9"}, {"G", "G10"}, {"7", "9"}, 300ms);
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(b.result, 1);
  EXPECT_THAT(b.log,
              ::testing::ElementsAre(
                  "ERROR CONTABILIZACION ORDEN GLOBAL G10 INCLUYE LA ORDEN 9 YA CONTABILIZADA"));
  EXPECT_EQ(value("SELECT MCPCNS FROM MCP"), "9");
}

// A run that holds the order longer than the other's wait limit: the other gives up with a
// clear reason, and its transaction stays usable (its commit succeeds, with nothing posted).
TEST_F(PostgresPosting, LockNotHadWithinTheWaitLimit) {
  const auto [a, b] = race(*conninfo_, {"N", "7"}, {"7"}, {"N", "7"}, {"7"}, 2500ms);
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(b.result, 4);
  EXPECT_TRUE(b.committed);
  EXPECT_THAT(b.log,
              ::testing::ElementsAre("ERROR CONTABILIZACION ORDEN 7 BLOQUEADA POR OTRO PROCESO"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM MCP"), "1");
  EXPECT_EQ(value("SELECT SIGUIENTE FROM CBTN"), "1002");
}

}  // namespace
}  // namespace kpl52
