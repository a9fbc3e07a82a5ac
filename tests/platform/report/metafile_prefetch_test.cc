/*
 * Checks that pages read ahead of their use come out in the order of their names, that the end is
 * an empty result which stays empty, and that a file which cannot be read throws at its own place.
 * The fixture writes numbered metafiles into a temporary folder and hands their names to
 * MetafilePrefetch through a callable that returns an empty string once the list runs out.
 */
#include "platform/report/metafile_prefetch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/metafile_writer.h"
#include "platform/report/temp_folder.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

// Pages numbered in their one text, written as metafiles into a folder of their own; the page
// named in `broken` is a file that is no metafile.
class Prefetch : public ::testing::Test {
 protected:
  std::vector<std::string> write_pages(int count, int broken = 0) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) {
      names.push_back(folder_.path() + "/page" + std::to_string(n) + ".wmf");
      Page page;
      page.items.push_back({100, 100, std::nullopt, "page " + std::to_string(n), Font{}});
      if (n == broken) {
        support::write_file(names.back(), "not a metafile");
      } else {
        write_metafile(page, names.back(), FontLibrary::shared());
      }
    }
    return names;
  }
  // The callable holds `names` by reference, so the vector must outlive the prefetch; the tests
  // declare it first for that reason. The position is the closure's own state, hence `mutable`.
  static std::function<std::string()> in_turn(const std::vector<std::string>& names) {
    return [&names, next = std::size_t{0}]() mutable {
      return next < names.size() ? names[next++] : std::string();
    };
  }

  TempFolder folder_{"kpl52-prefetch-test-"};
};

TEST_F(Prefetch, GivesEveryPageInOrderThenNone) {
  const std::vector<std::string> names = write_pages(40);
  MetafilePrefetch pages(in_turn(names));
  for (int n = 1; n <= 40; ++n) {
    const std::optional<Metafile> page = pages.next();
    ASSERT_TRUE(page) << "page " << n;
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_EQ(page->texts[0].text, "page " + std::to_string(n));
  }
  EXPECT_FALSE(pages.next());
  EXPECT_FALSE(pages.next());
}

// Pages 1 to 20 must still come out, even if page 21 was met earlier while reading ahead. After
// the throw the nine pages behind it are not given.
TEST_F(Prefetch, AFileThatCannotBeReadFailsAtItsPlaceAndEndsTheReading) {
  const std::vector<std::string> names = write_pages(30, 21);
  MetafilePrefetch pages(in_turn(names));
  for (int n = 1; n <= 20; ++n) ASSERT_TRUE(pages.next()) << "page " << n;
  EXPECT_THROW(pages.next(), std::runtime_error);
  EXPECT_FALSE(pages.next());
}

TEST_F(Prefetch, StopsWhenLeftWithPagesUntaken) {
  const std::vector<std::string> names = write_pages(60);
  MetafilePrefetch pages(in_turn(names));
  ASSERT_TRUE(pages.next());
  // Leaving the scope must not wait for the pages nobody takes.
}

}  // namespace
}  // namespace kpl52::report
