// The output files reach their names whole or not at all, and never through a link.
#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace kpl52::files {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kpl52-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& file, const std::string& bytes) const {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The names in the folder, sorted.
  std::string listing() const {
    std::set<std::string> sorted;
    for (const auto& e : fs::directory_iterator(dir)) sorted.insert(e.path().filename().string());
    std::string names;
    for (const std::string& n : sorted) names += n + " ";
    return names;
  }

  fs::path dir;
};

// Until it is committed the old file stands under the name; then the new one, whole.
TEST_F(OutputFileTest, TheNameShowsTheOldFileUntilTheNewOneIsWhole) {
  put(path("pages.wmf"), "old");
  OutputFile out;
  ASSERT_TRUE(out.open(path("pages.wmf")));
  ASSERT_TRUE(out.write("new "));
  ASSERT_TRUE(out.write("pages"));
  EXPECT_EQ(read(path("pages.wmf")), "old");
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(read(path("pages.wmf")), "new pages");
  EXPECT_EQ(listing(), "pages.wmf ");
}

// A link at the name is replaced by the file; what it pointed to is left as it was.
TEST_F(OutputFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
  put(path("target"), "keep");
  fs::create_symlink(path("target"), path("summary.json"));
  EXPECT_NE(check_output(path("summary.json")), "");
  for (const Durability d : {Durability::kWritten, Durability::kOnDisk}) {
    OutputFile out;
    ASSERT_TRUE(out.open(path("summary.json")));
    ASSERT_TRUE(out.write("{}"));
    ASSERT_TRUE(out.commit(d));
    EXPECT_FALSE(fs::is_symlink(path("summary.json")));
    EXPECT_EQ(read(path("summary.json")), "{}");
    EXPECT_EQ(read(path("target")), "keep");
    fs::remove(path("summary.json"));
    fs::create_symlink(path("target"), path("summary.json"));
  }
}

// A file given up, or one that cannot take its name, leaves the name as it was and nothing
// behind in the folder.
TEST_F(OutputFileTest, WhatIsNotCommittedLeavesNothingBehind) {
  put(path("a.csv"), "old");
  {
    OutputFile out;
    ASSERT_TRUE(out.open(path("a.csv")));
    ASSERT_TRUE(out.write("half"));
  }
  fs::create_directory(path("folder"));
  OutputFile out;
  ASSERT_TRUE(out.open(path("folder")));
  ASSERT_TRUE(out.write("x"));
  EXPECT_FALSE(out.commit(Durability::kOnDisk));
  EXPECT_EQ(out.error().rfind(path("folder") + ": ", 0), 0u) << out.error();
  EXPECT_EQ(read(path("a.csv")), "old");
  EXPECT_EQ(listing(), "a.csv folder ");
}

TEST_F(OutputFileTest, AWholeFileOrTheReasonItIsNot) {
  for (const Durability d : {Durability::kWritten, Durability::kOnDisk}) {
    std::string error;
    EXPECT_TRUE(write_file(path("bank.csv"), "account,cheque\r\n", error, d)) << error;
    EXPECT_EQ(read(path("bank.csv")), "account,cheque\r\n");
    EXPECT_FALSE(write_file(path("missing/bank.csv"), "x", error, d));
    EXPECT_EQ(error.rfind(path("missing/bank.csv") + ": ", 0), 0u) << error;
  }
}

// A finished page image put under its output name shares its bytes without writing them again
// and, like any output, replaces a link planted at that name instead of writing through it.
TEST_F(OutputFileTest, ALinkedCopyGetsItsNameAndNeverWritesThroughALink) {
  fs::create_directories(dir / "out");
  put(path("page.wmf"), "page bytes");
  put(path("victim"), "not the run's");
  fs::create_symlink(dir / "victim", dir / "out/EG002.wmf");
  for (const char* name : {"out/EG001.wmf", "out/EG002.wmf"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(link_file(path("page.wmf"), path(name), error)) << error;
    EXPECT_FALSE(fs::is_symlink(dir / name));
    EXPECT_EQ(read(path(name)), "page bytes");
  }
  EXPECT_EQ(read(path("victim")), "not the run's");
  // The source gone, the copies stay; nothing else is left beside them.
  fs::remove(dir / "page.wmf");
  EXPECT_EQ(read(path("out/EG001.wmf")), "page bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);

  std::string error;
  EXPECT_FALSE(link_file(path("missing.wmf"), path("out/EG003.wmf"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir / "out/EG003.wmf"));
}

}  // namespace
}  // namespace kpl52::files
