// Several clerks run their cheques at once over overlapping selections, on one SQLite file and on
// one PostgreSQL server. Every order is posted once and only once: the other runs' attempts fail
// cleanly with their reason in the error log, no run waits longer than the wait limit of each
// order, and voucher and cheque numbers are never handed out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "office.h"

namespace kpl52::concurrency {
namespace {

using e2e::Backend;

// How a run that did not post an entry may say why.
bool clean_reason(const std::string& message) {
  static const char* const kAccepted[] = {
      " YA CONTABILIZADA",                                // another run posted it first
      "ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO ",  // not begun within the wait limit
      " BLOQUEADA POR OTRO PROCESO",                      // a lock not had within the wait limit
      "ERROR FORMA DE PAGO X",                            // the fixture's faulty orders
  };
  for (const char* a : kAccepted)
    if (message.find(a) != std::string::npos) return true;
  return false;
}

std::string value_of(const std::map<std::string, std::string>& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? std::string("(not posted)") : it->second;
}

struct Scenario {
  const char* name;
  FixtureSpec company;
  // The selections of the runs started together.
  std::vector<std::vector<std::string>> (*selections)(const FixtureSpec&);
};

std::vector<std::string> slice(const std::vector<std::string>& v, std::size_t from,
                               std::size_t to) {
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

std::vector<std::string> reversed(std::vector<std::string> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

FixtureSpec spec_of(int orders, int faulty_every, int globals) {
  FixtureSpec s;
  s.orders = orders;
  s.faulty_every = faulty_every;
  s.globals = globals;
  return s;
}

const Scenario kScenarios[] = {
    {"FourRunsOverTheSameOrders", spec_of(60, 7, 0),
     [](const FixtureSpec& s) {
       const auto all = plain_orders(s);
       return std::vector<std::vector<std::string>>{all, all, all, all};
     }},
    {"OverlappingRangesInOppositeDirections", spec_of(90, 9, 0),
     [](const FixtureSpec& s) {
       const auto all = plain_orders(s);
       std::vector<std::string> every_third;
       for (std::size_t i = 0; i < all.size(); i += 3) every_third.push_back(all[i]);
       return std::vector<std::vector<std::string>>{slice(all, 0, 60), reversed(slice(all, 30, 90)),
                                                    every_third};
     }},
    {"GlobalOrdersAgainstTheirMembersAlone", spec_of(10, 0, 15),
     [](const FixtureSpec& s) {
       std::vector<std::string> members;
       for (const auto& [g, ms] : global_members(s))
         members.insert(members.end(), ms.begin(), ms.end());
       const auto globals = as_global(global_orders(s));
       auto mixed = globals;
       mixed.insert(mixed.end(), members.begin(), members.end());
       return std::vector<std::vector<std::string>>{globals, reversed(members), reversed(mixed)};
     }},
};

class ConcurrentRuns : public ::testing::TestWithParam<std::tuple<Backend, Scenario>> {};

TEST_P(ConcurrentRuns, EveryOrderIsPostedOnceAndEveryOtherAttemptFailsCleanly) {
  const auto& [backend, scenario] = GetParam();
  Office office(backend, scenario.company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const FixtureSpec& company = office.company();

  std::vector<Clerk*> clerks;
  const auto selections = scenario.selections(company);
  for (std::size_t i = 0; i < selections.size(); ++i)
    clerks.push_back(&office.start("clerk" + std::to_string(i + 1), selections[i]));
  for (Clerk* c : clerks) office.finish(*c, std::chrono::seconds(600));

  for (Clerk* c : clerks) {
    SCOPED_TRACE(c->name);
    ASSERT_TRUE(c->summary.is_object()) << c->err;
    EXPECT_EQ(c->process->exit_code(), c->expected_exit()) << c->err;
    // Each order waits at most one second for the others; the bound is generous on purpose.
    EXPECT_LT(c->process->seconds(), 30.0 + 2.0 * static_cast<double>(c->entries.size()))
        << "the run waited far longer than the wait limit of its orders";
    EXPECT_EQ(c->summary["orders"].size(), c->entries.size());
    for (const std::string& m : c->log())
      EXPECT_TRUE(clean_reason(m)) << "an attempt failed for an unexpected reason: " << m;
    for (const std::string& f : c->failed()) {
      const auto log = c->log();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                              [&](const std::string& m) { return names(m, f) && clean_reason(m); }))
          << "entry " << f << " failed without its reason in the log";
    }
  }

  // The error log holds exactly what the runs logged.
  std::multiset<std::string> logged;
  for (Clerk* c : clerks)
    for (const auto& m : c->log()) logged.insert(m);
  const auto rru = office.error_log();
  EXPECT_EQ(std::multiset<std::string>(rru.begin(), rru.end()), logged);

  // The ledger after the concurrent runs: whatever is posted is posted in full, once.
  auto db = office.db();
  Ledger ledger = read_ledger(*db, company);
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  // Each posting was printed by exactly one run, with the numbers the ledger holds.
  std::map<std::string, int> printed_by;
  for (Clerk* c : clerks) {
    for (const auto& [number, numbers] : c->printed()) {
      ++printed_by[number];
      EXPECT_EQ(numbers.first, value_of(ledger.voucher, number)) << number << " in " << c->name;
      EXPECT_EQ(numbers.second, value_of(ledger.cheque, number)) << number << " in " << c->name;
    }
  }
  for (const auto& [number, voucher] : ledger.voucher)
    EXPECT_EQ(printed_by[number], 1) << number << " posted as " << voucher;

  // A last run over everything posts what the wait limit left behind, and nothing twice.
  std::vector<std::string> everything;
  for (const auto& s : selections) everything.insert(everything.end(), s.begin(), s.end());
  Clerk& last = office.run("last", everything, std::chrono::seconds(600));
  EXPECT_EQ(last.process->exit_code(), last.expected_exit()) << last.err;
  for (const auto& [number, numbers] : last.printed())
    EXPECT_FALSE(ledger.voucher.count(number)) << number << " posted a second time";
  ledger = read_ledger(*db, company);
  for (const auto& p : ledger.problems) ADD_FAILURE() << "after the last run: " << p;
  std::set<std::string> selected(everything.begin(), everything.end());
  for (const std::string& o : plain_orders(company)) {
    if (!selected.count(o)) continue;
    EXPECT_EQ(ledger.voucher.count(o), is_faulty(company, o) ? 0u : 1u) << o;
  }
  for (const auto& [g, members] : global_members(company)) {
    for (const auto& m : members) {
      if (!selected.count(m) && !selected.count("G:" + g)) continue;
      EXPECT_EQ(ledger.voucher.count(m) + ledger.voucher.count(g), 1u)
          << m << " of global order " << g << " is paid once";
    }
  }
}

// Clerks whose selections do not overlap never keep each other from an order: each run posts
// every order of its own, however many write to the database at once (each holds it only for
// the moments of one order).
class DisjointRuns : public ::testing::TestWithParam<Backend> {};

TEST_P(DisjointRuns, EachRunPostsEveryOrderOfItsOwn) {
  constexpr int kRuns = 6;
  constexpr int kPerRun = 1000;
  Office office(GetParam(), spec_of(kRuns * kPerRun, 0, 0));
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const auto all = plain_orders(office.company());
  std::vector<Clerk*> clerks;
  for (int k = 0; k < kRuns; ++k)
    clerks.push_back(
        &office.start("clerk" + std::to_string(k + 1), slice(all, k * kPerRun, (k + 1) * kPerRun)));
  for (Clerk* c : clerks) office.finish(*c, std::chrono::seconds(600));
  for (Clerk* c : clerks) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(c->process->exit_code(), 0) << c->err;
    EXPECT_EQ(c->printed().size(), c->entries.size());
    EXPECT_EQ(c->log(), std::vector<std::string>());
  }
  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  EXPECT_EQ(ledger.voucher.size(), all.size());
}

INSTANTIATE_TEST_SUITE_P(Office, DisjointRuns, e2e::kBackends, e2e::backend_name);

INSTANTIATE_TEST_SUITE_P(Office, ConcurrentRuns,
                         ::testing::Combine(e2e::kBackends, ::testing::ValuesIn(kScenarios)),
                         e2e::backend_case_name<Scenario>);

}  // namespace
}  // namespace kpl52::concurrency
