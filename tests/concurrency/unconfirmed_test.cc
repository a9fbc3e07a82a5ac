// A run whose postings could not be made safe on disk before its cheques left it: the database
// server crashes in the middle of a long run (an immediate restart, on a server of the test's own
// that keeps its durability), or the connection is cut right after the server was sent an
// order's commit. Nothing printed leaves the run; every order is told as the books hold it once
// the server takes the run back: "posted" (to be printed without posting) with the books'
// numbers, or "lost"; none the books hold is "failed" or left among those not processed; the
// next run hands out no number the first one showed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "cutting_proxy.h"
#include "office.h"

namespace kpl52::concurrency {
namespace {

using e2e::Backend;

std::string run_script(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p == nullptr || pclose(p) != 0) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

const std::string kServerScript = std::string(KPL52_SOURCE_DIR) + "/tests/support/pg_server.sh";

// A PostgreSQL server of the test's own that writes its log to the disk as a real one does.
class DurableServer {
 public:
  DurableServer() {
    char dir[] = "/tmp/kpl52-pg-durable-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    conninfo_ = run_script("KPL52_PG_DURABLE=1 sh '" + kServerScript + "' start '" + dir_ + "' " +
                           std::to_string(getpid()) + " 2>&1");
  }
  ~DurableServer() {
    if (!dir_.empty()) run_script("sh '" + kServerScript + "' stop '" + dir_ + "'");
  }
  const std::string& conninfo() const { return conninfo_; }
  // An immediate restart: what is not on disk is gone; returns once it takes sessions again.
  bool crash() const {
    return std::system(("sh '" + kServerScript + "' crash '" + dir_ + "'").c_str()) == 0;
  }

 private:
  std::string dir_;
  std::string conninfo_;
};

// The run's orders as its summary tells them.
std::map<std::string, nlohmann::json> orders_of(const Clerk& clerk) {
  std::map<std::string, nlohmann::json> out;
  if (!clerk.summary.is_object()) return out;
  for (const auto& o : clerk.summary["orders"]) out[o["number"].get<std::string>()] = o;
  return out;
}

// What the run that could not make its postings durable left: no page image, index, preview or
// print file; every order the books hold "posted" with their numbers and amount, none of them
// failed or among those not processed, and each in the selection of what is left to print;
// every other order it posted "lost", and not in it; the last line says how many of each and
// names the selection; exit 73.
void expect_told_as_the_books_hold(const Office& office, const Clerk& clerk, const Ledger& ledger,
                                   e2e::Db& db) {
  EXPECT_EQ(clerk.process->exit_code(), 73) << clerk.err;
  const std::filesystem::path dir = office.scratch().dir() / clerk.name;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string name = f.path().filename().string();
    EXPECT_TRUE(!name.starts_with("EG") || name == "EG-pendientes.sel") << name << " left the run";
  }
  std::map<std::string, std::string> told_pending;
  const auto orders = orders_of(clerk);
  int posted = 0, lost = 0;
  for (const auto& [number, o] : orders) {
    EXPECT_NE(o["status"], "printed") << number;
    const bool held = ledger.voucher.count(number) > 0;
    if (o["status"] == "posted") {
      ++posted;
      told_pending[number] = "posted";
      ASSERT_TRUE(held) << number << " told posted, not in the books";
      EXPECT_EQ(o["voucher"], ledger.voucher.at(number)) << number;
      EXPECT_EQ(o["cheque"], ledger.cheque.at(number)) << number;
      EXPECT_EQ(db.value("SELECT VALOR FROM MCP WHERE MCPCNS = '" + number + "'"),
                db.value("SELECT VR_NETO FROM CIG WHERE CNSCIG = '" + number + "'"))
          << number;
    } else {
      EXPECT_FALSE(held) << number << " is in the books, told " << o["status"];
      if (o["status"] == "lost") ++lost;
    }
  }
  int last_held = 0;
  for (const auto& [number, voucher] : ledger.voucher) {
    EXPECT_TRUE(orders.count(number)) << number << " is in the books, not in the summary";
    if (orders.count(number))
      last_held = std::max(last_held, orders.at(number)["position"].get<int>());
  }
  // Those not processed all come after the last order the books hold.
  const std::size_t from = clerk.err.find("the orders from position ");
  if (from != std::string::npos) {
    EXPECT_GT(std::atoi(clerk.err.c_str() + from + 25), last_held) << clerk.err;
  }
  const std::string last_line = clerk.err.substr(clerk.err.rfind('\n', clerk.err.size() - 2) + 1);
  EXPECT_NE(last_line.find(std::to_string(posted) + " posted"), std::string::npos) << clerk.err;
  EXPECT_NE(last_line.find(std::to_string(lost) + " lost"), std::string::npos) << clerk.err;
  EXPECT_EQ(office.pending(clerk), told_pending);
  if (posted > 0) {
    EXPECT_NE(last_line.find("--no-post --select @" + (dir / "EG-pendientes.sel").string()),
              std::string::npos)
        << clerk.err;
  }
}

// The run without posting over the selection the first run left prints exactly the orders the
// books hold, with the numbers the books gave them.
void expect_pending_selection_prints(Office& office, const Clerk& first, const Ledger& ledger) {
  const std::filesystem::path dir = office.scratch().dir() / first.name;
  const std::filesystem::path out = office.scratch().dir() / "pending";
  std::filesystem::create_directories(out);
  Clerk& pending =
      office.start("pending", {},
                   {"--no-post", "--select", "@" + (dir / "EG-pendientes.sel").string(), "--dest",
                    "MetaFile", "--tmpfile", (out / "EG").string()});
  office.finish(pending, std::chrono::seconds(300));
  EXPECT_EQ(pending.process->exit_code(), 0) << pending.err;
  std::map<std::string, std::pair<std::string, std::string>> held;
  for (const auto& [number, o] : orders_of(first))
    if (o["status"] == "posted")
      held[number] = {ledger.voucher.at(number), ledger.cheque.at(number)};
  EXPECT_EQ(pending.printed(), held);
  for (const auto& [number, o] : orders_of(pending)) EXPECT_EQ(o["status"], "printed") << number;
}

// The next run over the same selection: it hands out none of the numbers the first one showed
// (printed, or posted and held by the books; a lost posting's numbers reached no output and go
// to the next orders), and the books then hold each order once.
void expect_next_run_reuses_no_number(Office& office, const Clerk& first, const Ledger& before,
                                      const std::vector<std::string>& selection) {
  std::set<std::string> told;
  for (const auto& [number, o] : orders_of(first)) {
    if (o["status"] != "posted" && o["status"] != "printed") continue;
    told.insert(o["voucher"].get<std::string>());
    told.insert(o["cheque"].get<std::string>());
  }
  Clerk& next = office.run("next", selection, std::chrono::seconds(600));
  EXPECT_EQ(next.process->exit_code(), next.expected_exit()) << next.err;
  for (const auto& [number, numbers] : next.printed()) {
    EXPECT_FALSE(before.voucher.count(number)) << number << " printed twice";
    EXPECT_FALSE(told.count(numbers.first)) << number << ": voucher " << numbers.first;
    EXPECT_FALSE(told.count(numbers.second)) << number << ": cheque " << numbers.second;
  }
  auto db = office.db();
  const Ledger after = read_ledger(*db, office.company());
  for (const auto& p : after.problems) ADD_FAILURE() << "after the next run: " << p;
  EXPECT_EQ(after.voucher.size(), selection.size());
}

// The server restarts at once (as after a crash) when the run has posted this many orders.
struct CrashMoment {
  const char* name;
  long long posted;
};
const CrashMoment kMoments[] = {{"Early", 100}, {"Midway", 1500}, {"NearTheEnd", 2900}};

class ServerCrash : public ::testing::TestWithParam<CrashMoment> {
 protected:
  static void SetUpTestSuite() { server = new DurableServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static DurableServer* server;
};
DurableServer* ServerCrash::server = nullptr;

TEST_P(ServerCrash, NothingLeavesTheRunThatTheBooksDoNotHold) {
  ASSERT_FALSE(server->conninfo().empty()) << "no server of the test's own";
  FixtureSpec company;
  company.orders = 3000;
  Office office(Backend::kPostgres, company, server->conninfo());
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());
  Clerk& clerk = office.start(
      "clerk", selection,
      {"--dest", "MetaFile", "--tmpfile", (office.scratch().dir() / "clerk" / "EG").string()});
  if (!wait_for_postings(office, *clerk.process, GetParam().posted)) {
    office.finish(clerk, std::chrono::seconds(60));
    GTEST_SKIP() << "the run ended before the server could be restarted under it";
  }
  ASSERT_TRUE(server->crash());
  office.finish(clerk, std::chrono::seconds(120));
  EXPECT_FALSE(clerk.process->killed());

  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  expect_told_as_the_books_hold(office, clerk, ledger, *db);
  expect_pending_selection_prints(office, clerk, ledger);
  expect_next_run_reuses_no_number(office, clerk, ledger, selection);
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerCrash, ::testing::ValuesIn(kMoments),
                         [](const auto& moment) { return std::string(moment.param.name); });

// The connection cut right after the server was sent an order's commit, before the run read its
// answer: once connected again, the run reads from the books whether that order was posted.
TEST(ConnectionCut, AnOrderWhoseCommitWentUnansweredIsToldAsTheBooksHoldIt) {
  FixtureSpec company;
  company.orders = 200;
  Office office(Backend::kPostgres, company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const std::string where = office.database().where();
  const std::size_t at = where.find("port=");
  ASSERT_NE(at, std::string::npos) << where;
  CuttingProxy proxy(std::atoi(where.c_str() + at + 5), 40);
  ASSERT_GT(proxy.port(), 0);
  office.route_runs("port=" + std::to_string(proxy.port()));
  const auto selection = plain_orders(office.company());
  Clerk& clerk = office.start(
      "clerk", selection,
      {"--dest", "MetaFile", "--tmpfile", (office.scratch().dir() / "clerk" / "EG").string()});
  office.finish(clerk, std::chrono::seconds(120));
  ASSERT_TRUE(proxy.cut()) << clerk.err;

  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  expect_told_as_the_books_hold(office, clerk, ledger, *db);
  EXPECT_EQ(clerk.err.find("server closed the connection unexpectedly\n"), std::string::npos);
  // The server had run the commit: the order is posted, and said to be.
  EXPECT_TRUE(proxy.answered());
  if (proxy.answered()) {
    int in_doubt = 0;
    for (const auto& [number, o] : orders_of(clerk))
      in_doubt +=
          o["status"] == "posted" &&
          o.value("reason", "").find("before the server answered its commit") != std::string::npos;
    EXPECT_EQ(in_doubt, 1) << clerk.summary.dump(1);
  }
  office.route_runs("");
  expect_pending_selection_prints(office, clerk, ledger);
  expect_next_run_reuses_no_number(office, clerk, ledger, selection);
}

}  // namespace
}  // namespace kpl52::concurrency
