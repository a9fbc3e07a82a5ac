// The cheque register over both databases: the printings of a long run's blocks.
#include "platform/db/cheque_register.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

class ChequeRegisterTest : public DatabaseTest {};

// More blocks than one batch holds, one of them a cheque the register does not have: every
// other block gets its printing, on its own cheque, with its page and block.
TEST_P(ChequeRegisterTest, EveryBlockOfALongRunGetsItsPrinting) {
  constexpr int kBlocks = 70;
  std::vector<PrintedCheque> blocks;
  for (int i = 1; i <= kBlocks; ++i) {
    ChequeIssue issue;
    issue.order = std::to_string(1000 + i);
    issue.voucher = "CE" + std::to_string(i);
    issue.cheque = {"001", "01", "100-1", std::to_string(5000 + i)};
    issue.cents = Cents::from_count(std::int64_t{100} * i);
    issue.payment_date = "2026-12-24";
    issue.user = "tester";
    issue.payee = "Proveedor";
    if (i != 40) record_issue(conn(), issue);
    blocks.push_back({issue.voucher, issue.cheque.number, (i + 2) / 3, i});
  }
  record_printings(conn(), blocks, "corrida-1", "tester", "MetaFile", std::chrono::seconds(1));

  auto rows = conn().query(
      "SELECT C.N_CHEQUE, I.PAGINA, I.BLOQUE, I.CLASE FROM CHQI I JOIN CHQ C ON C.ID = I.CHQ_ID "
      "ORDER BY I.BLOQUE");
  std::vector<std::string> seen;
  while (rows->next())
    seen.push_back(rows->text(0) + " " + rows->text(1) + " " + rows->text(2) + " " + rows->text(3));
  std::vector<std::string> expected;
  for (int i = 1; i <= kBlocks; ++i)
    if (i != 40)
      expected.push_back(std::to_string(5000 + i) + " " + std::to_string((i + 2) / 3) + " " +
                         std::to_string(i) + " original");
  EXPECT_EQ(seen, expected);

  // Printed again, by whichever run: a reprint of each.
  record_printings(conn(), std::span(blocks).first(3), "corrida-2", "tester", "Disco",
                   std::chrono::seconds(1));
  auto again = conn().query(
      "SELECT C.N_CHEQUE, I.CLASE FROM CHQI I JOIN CHQ C ON C.ID = I.CHQ_ID WHERE "
      "I.CORRIDA = 'corrida-2' ORDER BY I.BLOQUE");
  std::vector<std::string> reprinted;
  while (again->next()) reprinted.push_back(again->text(0) + " " + again->text(1));
  EXPECT_EQ(reprinted, (std::vector<std::string>{"5001 reprint", "5002 reprint", "5003 reprint"}));
}

// A printing the database refuses records none of the run's: the caller is told why.
TEST_P(ChequeRegisterTest, APrintingRefusedRecordsNone) {
  ChequeIssue issue;
  issue.order = "1001";
  issue.voucher = "CE1";
  issue.cheque = {"001", "01", "100-1", "5001"};
  issue.payment_date = "2026-12-24";
  record_issue(conn(), issue);
  std::vector<PrintedCheque> blocks;
  for (int i = 1; i <= 40; ++i) blocks.push_back({"CE1", "5001", 1, i});
  // Block 35, in the second batch, is refused.
  conn().exec_script(sqlite() ? "CREATE TRIGGER ONE_BLOCK BEFORE INSERT ON CHQI WHEN "
                                "NEW.BLOQUE >= 35 BEGIN SELECT RAISE(ABORT, 'bloque'); END"
                              : "ALTER TABLE CHQI ADD CONSTRAINT ONE_BLOCK CHECK (BLOQUE < 35)");
  EXPECT_THROW(
      record_printings(conn(), blocks, "corrida-1", "tester", "MetaFile", std::chrono::seconds(1)),
      DbError);
  auto rows = conn().query("SELECT COUNT(*) FROM CHQI");
  ASSERT_TRUE(rows->next());
  EXPECT_EQ(rows->integer(0), 0);
  EXPECT_FALSE(conn().in_transaction());
}

INSTANTIATE_TEST_SUITE_P(Databases, ChequeRegisterTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
