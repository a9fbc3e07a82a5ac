// The spool gives back every record as it was added, whether it went to its file or, the file
// refused, stayed in memory.
#include "platform/files/spool.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

namespace kpl52::files {
namespace {

struct Record {
  std::int32_t n;
  char text[13];
};

Record record(int n) {
  Record r{};
  r.n = n;
  std::snprintf(r.text, sizeof r.text, "r%09d", n * 7);
  return r;
}

TEST(Spool, EveryRecordReadsBackAsAddedInAnyOrder) {
  const char* folders[] = {nullptr, "/nonexistent/kpl52-spool"};  // the file; memory only
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  for (const char* folder : folders) {
    SCOPED_TRACE(folder ? folder : "TMPDIR as it is");
    if (folder) setenv("TMPDIR", folder, 1);
    Spool<Record> spool;
    const int n = 3500;  // three blocks in the file and some after them
    for (int i = 0; i < n; ++i) spool.push_back(record(i));
    ASSERT_EQ(spool.size(), static_cast<std::size_t>(n));
    const auto same = [&](int i) {
      const Record r = spool[static_cast<std::size_t>(i)];
      return r.n == i && std::string(r.text) == record(i).text;
    };
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same(i)) << i;
    for (int i = n - 1; i >= 0; i -= 13) EXPECT_TRUE(same(i)) << i;
    spool.clear();
    EXPECT_TRUE(spool.empty());
    spool.push_back(record(5));
    EXPECT_EQ(spool[0].n, 5);
    if (before) {
      setenv("TMPDIR", saved.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
}

}  // namespace
}  // namespace kpl52::files
