// How an order ended once its outputs are known, decided in one place (block_status), and the
// selection of what a run leaves to print, written from it: the orders unprinted or posted, each
// once, as the run's selection reads them back.
#include "platform/services/pending_selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/services/block_delivery.h"

namespace kpl52::services {
namespace {

namespace fs = std::filesystem;

PlacedBlock placed(const char* number, const char* kind, int page, int block) {
  PlacedBlock b;
  b.number = number;
  b.kind = kind;
  b.page = page;
  b.block = block;
  return b;
}

TEST(BlockStatus, EachDestinationAndAnswerGivesOneStatus) {
  struct Case {
    const char* name;
    const char* destination;
    bool print_asked, printed;
    bool page_copied;
    OrderStatus status;
  } cases[] = {
      {"Disco printed", "Disco", true, true, false, OrderStatus::kPrinted},
      {"Disco declined", "Disco", false, false, false, OrderStatus::kPosted},
      {"printer declined", "cheques", false, false, false, OrderStatus::kPosted},
      {"Archivo declined", "Archivo", false, false, false, OrderStatus::kPosted},
      {"printer refused the job", "cheques", true, false, false, OrderStatus::kUnprinted},
      {"MetaFile copied, not printed", "MetaFile", false, false, true, OrderStatus::kPrinted},
      {"MetaFile not copied", "MetaFile", false, false, false, OrderStatus::kUnprinted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord r;
    r.destination = c.destination;
    r.page_blocks = {1};
    r.page_copied = {static_cast<std::uint8_t>(c.page_copied ? 1 : 0)};
    r.index_written = true;
    if (c.print_asked) r.print_result(c.printed, "rechazado");
    EXPECT_EQ(block_status(r, 1, 1), c.status);
    EXPECT_EQ(block_status(r, 0, 0), OrderStatus::kUnprinted);  // on no page
    settle_deliveries(r);
    EXPECT_EQ(r.declined, c.status == OrderStatus::kPosted ? 1 : 0);
    EXPECT_EQ(r.unprinted, c.status == OrderStatus::kUnprinted ? 1 : 0);
  }
}

TEST(PendingSelection, HoldsTheOrdersLeftToPrintAsTheirEntries) {
  const fs::path dir = fs::temp_directory_path() / ("kpl52-pending-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "EG-pendientes.sel").string();
  RunRecord r;
  r.destination = "cheques";
  r.page_blocks = {2, 1};
  r.print_result(false, "sin papel");  // the job was refused: every block unprinted
  r.placed.push_back(placed("1001", "N", 1, 1));
  r.placed.push_back(placed("2001", "G", 1, 2));
  r.placed.push_back(placed("1:2", "N", 2, 3));  // reads back only with its kind
  r.placed.push_back(placed("#7", "N", 0, 0));   // committed, on no page
  EXPECT_TRUE(reserve_pending_selection(path, 500).empty());
  EXPECT_TRUE(fs::exists(path + ".reserva"));
  settle_deliveries(r);
  write_pending_selection(r, path, "corrida-1");
  EXPECT_EQ(r.pending, 4);
  EXPECT_EQ(r.pending_file, path);
  EXPECT_FALSE(fs::exists(path + ".reserva"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "# kpl52 run corrida-1: the orders it did not print\n"
            "1001  # unprinted\n"
            "G:2001  # unprinted\n"
            "N:1:2  # unprinted\n"
            "N:#7  # unprinted\n");

  // Printed since: a run that leaves nothing removes it.
  RunRecord done;
  done.destination = "MetaFile";
  done.page_blocks = {1};
  done.page_copied = {1};
  done.index_written = true;
  done.placed.push_back(placed("1001", "N", 1, 1));
  settle_deliveries(done);
  write_pending_selection(done, path, "corrida-2");
  EXPECT_EQ(done.pending, 0);
  EXPECT_TRUE(done.pending_file.empty());
  EXPECT_FALSE(fs::exists(path));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kpl52::services
