// A run killed outright (SIGKILL) in the middle of its orders, alone or beside another run, and a
// run whose database server session goes away: every order is left either posted in full, with
// its numbers, or untouched; the error log keeps the rows of the orders that had ended; the next
// run over the same selection finishes the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "office.h"

namespace kpl52::concurrency {
namespace {

using e2e::Backend;

constexpr int kOrders = 3000;
constexpr int kFaultyEvery = 10;
// The victim is stopped once this many orders are posted.
constexpr long long kPostedBeforeTheBlow = 100;

// After a single run was stopped: the orders posted are exactly the sound orders up to the last
// one posted (the run went through them in order and lost only the order it was in), and the
// error log holds the reason of every faulty order before that one.
void expect_prefix_posted(const Office& office, const Ledger& ledger) {
  const FixtureSpec& company = office.company();
  const auto orders = plain_orders(company);
  std::size_t last = 0;
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (ledger.voucher.count(orders[i])) last = i + 1;
  EXPECT_GE(last, static_cast<std::size_t>(kPostedBeforeTheBlow));
  EXPECT_LT(last, orders.size()) << "the run was not stopped in the middle";
  const auto log = office.error_log();
  const std::set<std::string> logged(log.begin(), log.end());
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::string& o = orders[i];
    const bool sound = !is_faulty(company, o);
    if (i < last) {
      EXPECT_EQ(ledger.voucher.count(o), sound ? 1u : 0u) << o << " at position " << i + 1;
      if (!sound) {
        EXPECT_TRUE(logged.count(faulty_reason(o))) << "reason of " << o << " lost";
      }
    } else {
      EXPECT_EQ(ledger.voucher.count(o), 0u) << o << " posted after the last order posted";
    }
  }
}

void expect_sound_database(Office& office) {
  if (office.database().backend() != Backend::kSqlite) return;
  EXPECT_EQ(office.db()->value("PRAGMA integrity_check"), "ok");
}

// The next run over the same selection finishes the rest: every sound order is then posted once,
// those posted before are refused as posted, none is printed twice.
void expect_rerun_finishes(Office& office, const Ledger& before,
                           const std::vector<std::string>& selection) {
  const FixtureSpec& company = office.company();
  Clerk& rerun = office.run("rerun", selection, std::chrono::seconds(600));
  EXPECT_EQ(rerun.process->exit_code(), rerun.expected_exit()) << rerun.err;
  auto db = office.db();
  const Ledger after = read_ledger(*db, company);
  for (const auto& p : after.problems) ADD_FAILURE() << "after the rerun: " << p;
  const auto printed = rerun.printed();
  for (const std::string& o : plain_orders(company)) {
    const bool sound = !is_faulty(company, o);
    EXPECT_EQ(after.voucher.count(o), sound ? 1u : 0u) << o;
    if (before.voucher.count(o)) {
      EXPECT_FALSE(printed.count(o)) << o << " printed again";
      EXPECT_EQ(after.voucher.at(o), before.voucher.at(o)) << o;
    } else if (sound) {
      EXPECT_TRUE(printed.count(o)) << o << " left for the rerun and not printed by it";
    }
  }
  const auto log = rerun.log();
  const std::set<std::string> logged(log.begin(), log.end());
  for (const auto& [o, voucher] : before.voucher)
    EXPECT_TRUE(logged.count("ERROR CONTABILIZACION ORDEN " + o + " YA CONTABILIZADA")) << o;
}

struct CrashCase {
  const char* name;
  int runs;  // started together over the same orders; the first is killed
};
const CrashCase kCases[] = {{"AloneKilled", 1}, {"KilledBesideAnother", 2}};

class Crash : public ::testing::TestWithParam<std::tuple<Backend, CrashCase>> {};

TEST_P(Crash, KilledRunLeavesEveryOrderPostedInFullOrUntouched) {
  const auto& [backend, c] = GetParam();
  FixtureSpec company;
  company.orders = kOrders;
  company.faulty_every = kFaultyEvery;
  Office office(backend, company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());

  Clerk& victim = office.start("victim", selection);
  std::vector<Clerk*> others;
  for (int i = 1; i < c.runs; ++i) {
    auto other = selection;
    std::reverse(other.begin(), other.end());
    others.push_back(&office.start("other" + std::to_string(i), other));
  }
  ASSERT_TRUE(wait_for_postings(office, *victim.process, kPostedBeforeTheBlow))
      << "the run ended before it could be stopped in the middle";
  victim.process->kill_now();
  for (Clerk* o : others) {
    office.finish(*o, std::chrono::seconds(600));
    EXPECT_EQ(o->process->exit_code(), o->expected_exit()) << o->err;
  }
  office.wait_for_sessions_to_end(std::chrono::seconds(30));

  expect_sound_database(office);
  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  if (c.runs == 1) expect_prefix_posted(office, ledger);
  expect_rerun_finishes(office, ledger, selection);
}

INSTANTIATE_TEST_SUITE_P(Office, Crash,
                         ::testing::Combine(e2e::kBackends, ::testing::ValuesIn(kCases)),
                         e2e::backend_case_name<CrashCase>);

// The run's server session is ended by the server (as when the server restarts) in the middle of
// the orders: the run ends by itself with the problem named, every order is posted in full or
// untouched, and the next run finishes the rest.
TEST(ServerGoesAway, RunEndsCleanlyAndTheNextRunFinishesTheRest) {
  FixtureSpec company;
  company.orders = kOrders;
  company.faulty_every = kFaultyEvery;
  Office office(Backend::kPostgres, company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());

  Clerk& clerk = office.start("clerk", selection);
  ASSERT_TRUE(wait_for_postings(office, *clerk.process, kPostedBeforeTheBlow))
      << "the run ended before its session could be ended";
  office.db()->exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  office.finish(clerk, std::chrono::seconds(120));
  EXPECT_FALSE(clerk.process->killed());
  EXPECT_LT(clerk.process->exit_code(), 128) << "the run crashed:\n" << clerk.err;
  EXPECT_NE(clerk.err.find("connection"), std::string::npos) << clerk.err;
  // It tells, in one line, that the rest was not processed; its postings were not made safe on
  // disk before the connection went, so nothing printed left it, and its last line says what the
  // books hold of them once the server took it back. Its exit status says its cheques did not
  // print.
  EXPECT_EQ(clerk.process->exit_code(), 73) << clerk.err;
  EXPECT_NE(clerk.err.find("kpl52: PostgreSQL: the connection to the server was lost"),
            std::string::npos)
      << clerk.err;
  EXPECT_EQ(clerk.err.rfind("kpl52: nothing was printed or sent"),
            clerk.err.rfind('\n', clerk.err.size() - 2) + 1)
      << clerk.err;
  // Nothing after it was attempted: a few lines, not one for every order left.
  EXPECT_LE(std::count(clerk.err.begin(), clerk.err.end(), '\n'), 7) << clerk.err;
  EXPECT_NE(clerk.err.find("were not processed"), std::string::npos) << clerk.err;
  office.wait_for_sessions_to_end(std::chrono::seconds(30));

  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  expect_prefix_posted(office, ledger);
  // Every order the run posted is "posted", with the numbers the books gave it, and in the
  // selection of what is left to print.
  std::map<std::string, std::string> status;
  for (const auto& o : clerk.summary["orders"]) status[o["number"]] = o["status"];
  for (const auto& [number, told] : status) EXPECT_NE(told, "printed") << number;
  std::map<std::string, std::string> pending;
  for (const auto& [number, voucher] : ledger.voucher) {
    EXPECT_EQ(status[number], "posted") << number << " is in the books";
    pending[number] = "posted";
  }
  EXPECT_EQ(office.pending(clerk), pending);
  for (const auto& o : clerk.summary["orders"]) {
    const std::string number = o["number"];
    if (o["status"] != "posted") continue;
    ASSERT_TRUE(ledger.voucher.count(number)) << number << " posted, not in the books";
    EXPECT_EQ(o["voucher"], ledger.voucher.at(number)) << number;
    EXPECT_EQ(o["cheque"], ledger.cheque.at(number)) << number;
  }
  expect_rerun_finishes(office, ledger, selection);
}

}  // namespace
}  // namespace kpl52::concurrency
