// The run's own steps (KPL52), in this process over a real SQLite file: how it ends before the
// order loop (no right, no device, nothing selected), the tables it opens and closes, and how it
// tells its host that it ended.
#include "run/kpl52.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "loop_books.h"
#include "run_database.h"
#include "run_harness.h"

namespace kpl52::run {
namespace {

using support::Database;
using support::RunOptions;
using support::RunOutcome;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The tables the run opened, told the data library it uses, and closed.
struct TableCounts : db::DataEvents {
  void opened(TableId) override { ++open; }
  void used(TableId) override { ++use; }
  void closed(TableId) override { ++close; }
  int open = 0, use = 0, close = 0;
};

struct Ended {
  RunOutcome run;
  TableCounts tables;
};

Ended run_over(Database& db, const std::vector<std::pair<std::string, std::string>>& selection,
               const RunOptions& options) {
  Ended e;
  db.data().observe(&e.tables);
  e.run = support::run_kpl52(db, selection, options);
  db.data().observe(nullptr);
  return e;
}

// Each way out before the loop: nothing is shown, posted or logged, GLOBALRESPONSE is 2, and
// the tables are closed exactly when they were opened.
TEST(Run, EndsBeforeTheLoopWithResponseTwo) {
  const struct {
    const char* name;
    RunOptions options;
    std::vector<std::pair<std::string, std::string>> selection;
    std::vector<std::string> messages;
    int opened, used;
  } cases[] = {
      {"the user holds no right", {.right = false}, {{"N", "1"}}, {}, 0, 0},
      {"the device choice is cancelled", {.device_chosen = false}, {{"N", "1"}}, {}, 11, 20},
      {"nothing is selected", {}, {}, {"No existen Comprobantes para Generar"}, 11, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Database db;
    db.exec(support::kBooks);
    const Ended e = run_over(db, c.selection, c.options);
    EXPECT_EQ(e.run.response, 2);
    EXPECT_THAT(e.run.messages, ElementsAreArray(c.messages));
    EXPECT_EQ(e.tables.open, c.opened);
    EXPECT_EQ(e.tables.use, c.used);
    EXPECT_EQ(e.tables.close, c.opened);
    EXPECT_EQ(e.run.thermometer_redraws, 0);  // the progress window was never shown
    EXPECT_THAT(e.run.bands, IsEmpty());
    EXPECT_THAT(e.run.log, IsEmpty());
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM MCP"), 0);
    for (const std::string& key : e.run.parameters) EXPECT_NE(key.substr(0, 4), "CIG:") << key;
  }
}

// A loop that ran to its end answers 1, even when every order failed, and closes what it opened.
TEST(Run, ALoopRunToItsEndAnswersOne) {
  for (const auto& selection : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"N", "1"}, {"N", "5"}}, {{"N", "2"}, {"N", "3"}}}) {
    Database db;
    db.exec(support::kBooks);
    const Ended e = run_over(db, selection, {});
    EXPECT_EQ(e.run.response, 1);
    EXPECT_EQ(e.tables.open, 11);
    EXPECT_EQ(e.tables.close, 11);
    EXPECT_GE(e.run.thermometer_redraws, 1);  // the progress window was shown
  }
}

// "Archivo", in any case, leaves an empty file under the outputs' name with ".qvt", in place of
// an earlier one; no other destination makes it.
TEST(Run, ArchivoLeavesAnEmptyFileUnderTheOutputsName) {
  const struct {
    const char* destination;
    bool made;
  } cases[] = {{"Archivo", true}, {"ARCHIVO", true}, {"MetaFile", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    Database db;
    db.exec(support::kBooks);
    const std::string earlier = (std::filesystem::path(db.path()).parent_path() / "EG.qvt");
    std::ofstream(earlier) << "an earlier run's file";
    const RunOutcome run = support::run_kpl52(db, {{"N", "1"}}, {.destination = c.destination});
    ASSERT_EQ(run.tmpfile + ".qvt", earlier);
    EXPECT_EQ(run.response, 1);
    EXPECT_EQ(std::filesystem::file_size(earlier), c.made ? 0u : 21u);
  }
}

}  // namespace
}  // namespace kpl52::run
