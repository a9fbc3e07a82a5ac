// The small company of the end-to-end tests runs clean: every order printed and posted.
#include "books.h"

#include <gtest/gtest.h>

#include <memory>

namespace kpl52::e2e {
namespace {

class Books : public ::testing::TestWithParam<Backend> {};

TEST_P(Books, EveryOrderOfTheSmallCompanyIsPrintedAndPosted) {
  Scratch scratch;
  TestDatabase database(GetParam(), scratch);
  // A skip or failure raised while the database is set up leaves only the function that raised it,
  // so the test body has to stop here itself.
  if (IsSkipped() || HasFailure()) return;
  std::vector<std::string> args = {"init"};
  for (const auto& a : database.args()) args.push_back(a);
  ASSERT_EQ(kpl52(args, scratch.dir()).exit_code, 0);
  {
    // The inner block closes this connection before the program starts, so the run does not meet a
    // database still held open by the test.
    auto db = database.open();
    open_books(*db, database.user());
    add_supplier(*db, {"800100", "Papelería Ñandú S.A.S.", "ventas@nandu.example"});
    add_order(*db, {"1", "800100", "2026-12-15", {{"FE-1", 1000, 0, 1000}}, "Pago total", ""});
    add_order(*db,
              {"2", "800100", "2026-12-15", {{"FE-2", 500, 0, 200}, {"FE-3", 50, 0, 50}}, "", ""});
  }
  args = {"run"};
  for (const auto& a : database.args()) args.push_back(a);
  for (const char* a : {"--select", "1,2", "--dest", "MetaFile", "--tmpfile", "out/EG",
                        "--no-print", "--summary-json", "s.json"})
    args.push_back(a);
  const Result r = kpl52(args, scratch.dir());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  EXPECT_TRUE(s["log"].empty()) << s["log"].dump();
  ASSERT_EQ(s["orders"].size(), 2u);
  EXPECT_EQ(s["orders"][0]["status"], "printed");
  // The voucher is the prefix CE joined to the next number, 1001. The first order also takes
  // cheque 5001, which leaves 5002 for the second.
  EXPECT_EQ(s["orders"][0]["voucher"], "CE1001");
  EXPECT_EQ(s["orders"][1]["cheque"], "5002");
  auto db = database.open();
  // There is one posting per order, not per invoice: the second order pays two invoices and still
  // adds one row. Two vouchers move the numbering from 1001 to 1003.
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), 2);
  EXPECT_EQ(db->value("SELECT SIGUIENTE FROM CBTN"), "1003");
}

// Runs the test once for each backend in kBackends, with the backend's label in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, Books, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
