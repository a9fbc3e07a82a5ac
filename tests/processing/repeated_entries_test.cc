// The orders a run has taken up: an entry naming one again (the same kind, the same number as
// the run looks it up) is a repeat, however the numbers of a long run fall into ranges.
#include "processing/repeated_entries.h"

#include <gtest/gtest.h>

namespace kpl52::processing {
namespace {

TEST(RepeatedEntries, AnOrderIsTakenUpOncePerKind) {
  RepeatedEntries taken;
  const std::string nines = std::string(40, '9');
  const std::string long_number = nines + "1";  // 41 characters ...
  const struct {
    bool payment_order;
    const char* number;
    bool taken;
  } steps[] = {
      {true, "5", true},    {true, "5", false},
      {false, "5", true},    // a global order 5 too
      {true, "5  ", false},  // trailing blanks
      {true, "05", true},    // another number
      {true, "4", true},    {true, "6", true},
      {true, "8", true},  // ranges 4-6 and 8
      {true, "7", true},    {true, "4", false},
      {true, "8", false},  // joined into 4-8
      {true, "A-1", true},  {true, "A-1", false},
      {false, "A-1", true}, {true, long_number.c_str(), true},
  };
  for (const auto& s : steps) EXPECT_EQ(taken.take(s.payment_order, s.number), s.taken) << s.number;
  // ... looked up by the first 40.
  EXPECT_FALSE(taken.take(true, nines + "2"));
  EXPECT_FALSE(taken.take(true, nines));
}

TEST(RepeatedEntries, ALongRangeIsTakenUpInOrderAndBackwards) {
  RepeatedEntries taken;
  for (int n = 100000; n < 200000; ++n) ASSERT_TRUE(taken.take(true, std::to_string(n)));
  for (int n = 99999; n >= 90000; --n) ASSERT_TRUE(taken.take(true, std::to_string(n)));
  for (int n = 90000; n < 200000; n += 997) ASSERT_FALSE(taken.take(true, std::to_string(n)));
  EXPECT_TRUE(taken.take(true, "200000"));
}

}  // namespace
}  // namespace kpl52::processing
