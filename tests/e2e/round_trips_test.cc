// How many times a run waits for the PostgreSQL server for each order, by kind of order: the
// reads said before an order's transaction begins must be the reads its steps then make, and
// the posting's batches stay as few as they are. A drift between the two leaves the books right
// and costs a wait per order, which only this count shows. Counted in the trace of the real
// binary's statements (pg_round_trips.c) for the second of three orders of one kind: the round
// trips from its transaction's begin to the next order's.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "order_books.h"

namespace kpl52::e2e {
namespace {

struct RoundTrips {
  const char* name;
  // Three entries of the generated books' selection (line numbers from 1).
  std::vector<int> entries;
  // Round trips per order when the run posts: one of them, once the order has committed, holds
  // its printing lock and reads the cheque just handed out (print_lock.h), in a session of its
  // own.
  long with_posting;
  long without_posting;  // when the same orders, posted, are printed again without posting
};

const RoundTrips kRoundTrips[] = {
    {"PaymentOrder", {2, 4, 6}, 5, 5},
    {"GlobalOrder", {50, 75, 100}, 6, 5},
};

class RoundTripsPerOrder : public ::testing::TestWithParam<RoundTrips> {
 protected:
  // The server's round trips for the second order of one run over the entries.
  long second_order(const TestDatabase& db, const std::vector<std::string>& selection,
                    const std::vector<int>& entries, const char* posting, const std::string& tag) {
    const std::string sel = scratch_.path(tag + ".sel"), trace = scratch_.path(tag + ".trace");
    {
      std::ofstream out(sel);
      for (const int e : entries) out << selection[static_cast<std::size_t>(e - 1)] << "\n";
    }
    std::vector<std::string> args = {"run"};
    for (const std::string& a : db.args()) args.push_back(a);
    for (const std::string& a :
         {std::string("--select"), "@" + sel, std::string("--dest"), std::string("MetaFile"),
          std::string("--tmpfile"), tag, std::string(posting), std::string("--no-print")})
      args.push_back(a);
    const Result r = kpl52(args, scratch_.path("."),
                           {"LD_PRELOAD=" PG_ROUND_TRIPS_LIB, "KPL52_PG_TRACE=" + trace,
                            "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // An order's transaction begins with its wait limit and its reads in one pipeline: "BEGIN"
    // alone, then the limit.
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int begins = 0;
    long round_trips = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "BEGIN" && i + 1 < lines.size() &&
          lines[i + 1].starts_with("SET LOCAL lock_timeout"))
        ++begins;
      if (begins == 2 && lines[i] == "--") ++round_trips;
    }
    EXPECT_EQ(begins, 3) << "one begin with its reads for each order";
    return round_trips;
  }

  Scratch scratch_;
};

TEST_P(RoundTripsPerOrder, AreAsFewAsTheStepsNeed) {
  const RoundTrips& c = GetParam();
  TestDatabase db(Backend::kPostgres, scratch_);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure()) return;
  {
    const auto conn = db::open_postgres(db.where());
    kpl52::support::generate_order_books(*conn, db.user(), scratch_.path("books.sel"), 100);
  }
  std::vector<std::string> selection;
  {
    std::ifstream in(scratch_.path("books.sel"));
    for (std::string line; std::getline(in, line);) selection.push_back(line);
  }
  EXPECT_EQ(second_order(db, selection, c.entries, "--post", "post"), c.with_posting);
  EXPECT_EQ(second_order(db, selection, c.entries, "--no-post", "again"), c.without_posting);
}

std::string case_name(const ::testing::TestParamInfo<RoundTrips>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTripsPerOrder, ::testing::ValuesIn(kRoundTrips), case_name);

}  // namespace
}  // namespace kpl52::e2e
