// A database whose disk fills up in the middle of a run: the loop ends at the first order the
// database refuses, in one line that says which orders were not processed, and with a non-zero
// exit status; nothing after it is attempted (no line for every order left), the books stay
// whole, and a run over the same selection where there is room finishes the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "office.h"

namespace kpl52::concurrency {
namespace {

namespace fs = std::filesystem;
using e2e::Backend;

constexpr int kOrders = 3000;
constexpr int kFaultyEvery = 10;
constexpr std::uintmax_t kRoom = 1024 * 1024;  // what the disk holds beyond the database

TEST(DatabaseFull, TheLoopEndsAtTheFirstRefusedWriteAndTheRestIsLeftForAnotherRun) {
  FixtureSpec company;
  company.orders = kOrders;
  company.faulty_every = kFaultyEvery;
  Office office(Backend::kSqlite, company);
  ASSERT_TRUE(office.ready());
  const auto selection = plain_orders(office.company());
  office.db()->value("PRAGMA wal_checkpoint(TRUNCATE)");

  const fs::path disk = office.scratch().dir() / "disk";
  fs::create_directories(disk);
  const std::uintmax_t size =
      (fs::file_size(office.database().where()) + kRoom + 4095) / 4096 * 4096;
  const e2e::Result mount = e2e::run_program(
      {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(size), "tmpfs", disk.string()}, "/");
  if (mount.exit_code != 0) {
    GTEST_SKIP() << "mounting a small tmpfs was refused on this machine (" << mount.err
                 << "): the full-disk database case cannot run";
  }
  struct Unmount {
    std::string dir;
    ~Unmount() { e2e::run_program({"umount", "-l", dir}, "/"); }
  } unmount{disk.string()};
  const fs::path db_file = disk / "payables.db";
  fs::copy_file(office.database().where(), db_file);

  const fs::path dir = office.scratch().dir() / "clerk";
  fs::create_directories(dir);
  {
    std::ofstream sel(dir / "selection");
    for (const auto& e : selection) sel << e << "\n";
  }
  ChildProcess run({KPL52_BIN, "run", "--db", db_file.string(), "--select",
                    "@" + (dir / "selection").string(), "--dest", "MetaFile", "--tmpfile", "EG",
                    "--no-print", "--summary-json", (dir / "summary.json").string()},
                   dir.string(), (dir / "out").string(), (dir / "err").string());
  run.wait(std::chrono::seconds(300));
  const std::string err = e2e::read_file((dir / "err").string());
  EXPECT_EQ(run.exit_code(), 69) << err;
  EXPECT_NE(err.find("the database stopped taking writes"), std::string::npos) << err;
  EXPECT_NE(err.find("were not processed: run the same selection again"), std::string::npos) << err;
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 6) << err;

  // The books on the full disk: a prefix of the sound orders posted in full, the rest untouched.
  const auto summary = nlohmann::json::parse(e2e::read_file((dir / "summary.json").string()));
  const std::size_t tried = summary["orders"].size();
  EXPECT_GT(tried, 0u);
  EXPECT_LT(tried, selection.size()) << "the disk did not fill up during the run";
  {
    e2e::Db db(db_file.string());
    const Ledger ledger = read_ledger(db, office.company());
    for (const auto& p : ledger.problems) ADD_FAILURE() << p;
    for (std::size_t i = tried; i < selection.size(); ++i)
      EXPECT_EQ(ledger.voucher.count(selection[i]), 0u) << selection[i] << " after the stop";
    for (std::size_t i = 0; i + 1 < tried; ++i) {
      const bool sound = !is_faulty(office.company(), selection[i]);
      EXPECT_EQ(ledger.voucher.count(selection[i]), sound ? 1u : 0u) << selection[i];
    }
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
  }

  // Where there is room, the same selection finishes the rest.
  const fs::path roomy = office.scratch().dir() / "roomy.db";
  for (const char* suffix : {"", "-wal"}) {
    if (fs::exists(db_file.string() + suffix))
      fs::copy_file(db_file.string() + suffix, roomy.string() + suffix);
  }
  ChildProcess rerun(
      {KPL52_BIN, "run", "--db", roomy.string(), "--select", "@" + (dir / "selection").string(),
       "--dest", "MetaFile", "--tmpfile", "R", "--no-print"},
      dir.string(), (dir / "out2").string(), (dir / "err2").string());
  rerun.wait(std::chrono::seconds(600));
  // 1 when the selection holds an order that the run refuses by design.
  const bool refused = std::any_of(selection.begin(), selection.end(), [&](const std::string& o) {
    return is_faulty(office.company(), o);
  });
  EXPECT_EQ(rerun.exit_code(), refused ? 1 : 0) << e2e::read_file((dir / "err2").string());
  e2e::Db db(roomy.string());
  const Ledger after = read_ledger(db, office.company());
  for (const auto& p : after.problems) ADD_FAILURE() << "after the rerun: " << p;
  for (const std::string& o : selection)
    EXPECT_EQ(after.voucher.count(o), is_faulty(office.company(), o) ? 0u : 1u) << o;
}

}  // namespace
}  // namespace kpl52::concurrency
