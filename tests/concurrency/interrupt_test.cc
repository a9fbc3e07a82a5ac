// A run interrupted (SIGINT, SIGTERM) in the middle of a few thousand orders: it finishes the
// order in hand, stops, ends its pages, writes the page copies, the index, the preview and the
// summary of what it did, removes its private page folder and says how far it got; the books,
// the index and the summary agree. A second signal ends it at once, the books whole all the same.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "office.h"

namespace kpl52::concurrency {
namespace {

namespace fs = std::filesystem;
using e2e::Backend;

constexpr int kOrders = 3000;
constexpr int kFaultyEvery = 10;
constexpr long long kPostedBeforeTheSignal = 100;
const std::string kIndexHeader =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

// The clerk of a SIGTERM reads Spanish, the other English: the run's last line in either.
struct Signal {
  const char* name;
  int number;
  bool spanish;
};
const Signal kSignals[] = {{"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, true}};
const std::vector<std::string> kSpanish = {"LANG=es_CO.UTF-8",
                                           "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};

class Interrupt : public ::testing::TestWithParam<std::tuple<Backend, Signal>> {
 protected:
  FixtureSpec company() const {
    FixtureSpec c;
    c.orders = kOrders;
    c.faulty_every = kFaultyEvery;
    return c;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The number of orders the run says it processed, from its last line; -1 when it says nothing
// (or says it in the other language).
int processed_of(const std::string& err, std::size_t selected, bool spanish) {
  const std::string tail = spanish
                               ? " de " + std::to_string(selected) + " \xC3\xB3rdenes procesadas"
                               : " of " + std::to_string(selected) + " orders processed";
  const std::string head = spanish ? "kpl52: interrumpida: " : "kpl52: interrupted: ";
  const std::size_t at = err.find(head);
  if (at == std::string::npos || err.find(tail, at) == std::string::npos) return -1;
  return std::atoi(err.c_str() + at + head.size());
}

TEST_P(Interrupt, TheOrderInHandIsFinishedAndWhatWasDoneIsWrittenOut) {
  const auto [backend, signal] = GetParam();
  Office office(backend, company());
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());
  const fs::path temp = office.scratch().dir() / "tmp";
  fs::create_directories(temp);

  std::vector<std::string> env = {"TMPDIR=" + temp.string()};
  if (signal.spanish) env.insert(env.end(), kSpanish.begin(), kSpanish.end());
  Clerk& clerk = office.start("clerk", selection, {"--dest", "MetaFile", "--tmpfile", "EG"}, env);
  ASSERT_TRUE(wait_for_postings(office, *clerk.process, kPostedBeforeTheSignal))
      << "the run ended before it could be interrupted";
  clerk.process->send(signal.number);
  office.finish(clerk, std::chrono::seconds(300));
  EXPECT_FALSE(clerk.process->killed());
  EXPECT_EQ(clerk.process->exit_code(), 128 + signal.number) << clerk.err;

  // "n of m orders processed", n short of m: the loop stopped.
  const int processed = processed_of(clerk.err, selection.size(), signal.spanish);
  ASSERT_GT(processed, 0) << clerk.err;
  EXPECT_LT(processed, kOrders) << clerk.err;

  // The books: every sound order up to the last one processed posted in full, none after it.
  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  for (int i = 0; i < kOrders; ++i) {
    const std::string& o = selection[static_cast<std::size_t>(i)];
    const bool posted_expected = i < processed && !is_faulty(office.company(), o);
    EXPECT_EQ(ledger.voucher.count(o), posted_expected ? 1u : 0u) << o << " at " << i + 1;
  }

  // The summary: the orders processed, each posted one printed with the ledger's numbers.
  ASSERT_TRUE(clerk.summary.is_object()) << "no summary:\n" << clerk.err;
  EXPECT_EQ(clerk.summary["orders"].size(), static_cast<std::size_t>(processed));
  EXPECT_EQ(clerk.summary["unprinted"], 0);
  const auto printed = clerk.printed();
  EXPECT_EQ(printed.size(), ledger.voucher.size());
  for (const auto& [o, numbers] : printed) {
    ASSERT_TRUE(ledger.voucher.count(o)) << o << " printed but not posted";
    EXPECT_EQ(numbers.first, ledger.voucher.at(o)) << o;
    EXPECT_EQ(numbers.second, ledger.cheque.at(o)) << o;
  }

  // The index lists every page of the summary, each copy on disk and not empty.
  const fs::path dir = office.scratch().dir() / "clerk";
  const auto index = lines_of(e2e::read_file((dir / "EG.wqv").string()));
  ASSERT_FALSE(index.empty()) << "no index";
  EXPECT_EQ(index[0], kIndexHeader);
  const int pages = clerk.summary["pages"].get<int>();
  EXPECT_EQ(pages, static_cast<int>((printed.size() + 2) / 3));
  ASSERT_EQ(index.size(), static_cast<std::size_t>(pages) + 1);
  ASSERT_EQ(clerk.summary["page_copies"].size(), static_cast<std::size_t>(pages));
  for (int p = 1; p <= pages; ++p) {
    const std::string name = index[static_cast<std::size_t>(p)];
    EXPECT_EQ(clerk.summary["page_copies"][p - 1], name);
    EXPECT_GT(fs::file_size(dir / name), 0u) << name;
  }
  EXPECT_TRUE(fs::exists(dir / "EG-preview.pdf"));
  // The private page folder went with the run.
  for (const auto& e : fs::directory_iterator(temp)) ADD_FAILURE() << "left: " << e.path();
}

TEST_P(Interrupt, ASecondSignalEndsTheRunAtOnceWithTheBooksWhole) {
  const auto [backend, signal] = GetParam();
  Office office(backend, company());
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());

  Clerk& clerk = office.start("clerk", selection);
  ASSERT_TRUE(wait_for_postings(office, *clerk.process, kPostedBeforeTheSignal))
      << "the run ended before it could be interrupted";
  clerk.process->send(signal.number);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  clerk.process->send(signal.number);
  office.finish(clerk, std::chrono::seconds(300));
  EXPECT_FALSE(clerk.process->killed());
  EXPECT_EQ(clerk.process->exit_code(), 128 + signal.number) << clerk.err;
  office.wait_for_sessions_to_end(std::chrono::seconds(30));

  auto db = office.db();
  const Ledger ledger = read_ledger(*db, office.company());
  for (const auto& p : ledger.problems) ADD_FAILURE() << p;
  EXPECT_LT(ledger.voucher.size(), static_cast<std::size_t>(kOrders));
  if (backend == Backend::kSqlite) {
    EXPECT_EQ(db->value("PRAGMA integrity_check"), "ok");
  }

  // The next run finishes the rest.
  Clerk& rerun = office.run("rerun", selection, std::chrono::seconds(600));
  EXPECT_EQ(rerun.process->exit_code(), rerun.expected_exit()) << rerun.err;
  const Ledger after = read_ledger(*db, office.company());
  for (const auto& p : after.problems) ADD_FAILURE() << "after the rerun: " << p;
  for (const std::string& o : selection)
    EXPECT_EQ(after.voucher.count(o), is_faulty(office.company(), o) ? 0u : 1u) << o;
}

INSTANTIATE_TEST_SUITE_P(Office, Interrupt,
                         ::testing::Combine(e2e::kBackends, ::testing::ValuesIn(kSignals)),
                         e2e::backend_case_name<Signal>);

}  // namespace
}  // namespace kpl52::concurrency
