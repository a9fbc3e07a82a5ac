// Page export and preview with the real plain-text file driver: numbered page copies, the index
// file to the byte, the preview calls, printing on request, and the "Archivo" file.
#include "output/page_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine_report.h"
#include "host/globals.h"
#include "output/voucher_report.h"
#include "platform/report/temp_folder.h"
#include "platform/services/work_file.h"

namespace kpl52::output {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each "\r\n" as it is on disk, which the index comparisons need. A file that
// cannot be opened reads as empty text, just like an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed before
// the function returns and the export can open the file at once.
void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The work file with a log of the operations made on it.
class LoggedFile : public TextFile {
 public:
  // Each operation is logged before it is passed on, so the log shows what was asked for even when
  // the real file then reports an error. The queries (name, error code, size) are passed on
  // without a log entry, and so the expected logs don't list them.
  void set_name(std::string_view name) override {
    log.push_back("name " + std::string(name));
    file.set_name(name);
  }
  const std::string& name() const override { return file.name(); }
  void open(FileAccess access) override {
    // Every access other than kReadDenyAll is logged as a write.
    log.push_back(access == FileAccess::kReadDenyAll ? "open read" : "open write");
    file.open(access);
  }
  int error_code() const override { return file.error_code(); }
  void close() override {
    log.push_back("close");
    file.close();
  }
  void remove() override {
    log.push_back("remove");
    file.remove();
  }
  void create() override {
    log.push_back("create");
    file.create();
  }
  void add(std::string_view line) override {
    log.push_back("add " + std::string(line));
    file.add(line);
  }
  long long bytes() override { return file.bytes(); }
  void copy_to(std::string_view new_name) override {
    log.push_back("copy " + std::string(new_name));
    file.copy_to(new_name);
  }

  services::WorkFile file;
  std::vector<std::string> log;
};

// The preview component: records how it is called and gives the user's answer.
class RecordedPreview : public PreviewComponent {
 public:
  void init(Queue<PreviewImage>& pages) override {
    // Logs how many pages the queue holds at the moment of the call, which shows whether the last
    // page was ended before the preview started.
    calls.push_back("init " + std::to_string(pages.records()));
  }
  void set_option(int option, bool on) override {
    calls.push_back("option " + std::to_string(option) + (on ? " on" : " off"));
  }
  std::uint8_t display(int zoom, int first, int across, int down) override {
    calls.push_back("display " + std::to_string(zoom) + " " + std::to_string(first) + " " +
                    std::to_string(across) + " " + std::to_string(down));
    return answer;
  }
  void dispose() override { calls.push_back("dispose"); }

  // Zero declines the print; the tests treat any other value as consent.
  std::uint8_t answer = 0;
  std::vector<std::string> calls;
};

class PageExport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<report::TempFolder>("kpl52-export-test-");
    base = folder->path() + "/EG";
    QVT.TMPFILE = base;
    QVT.DESTINO = "Email";
    w = std::make_unique<WorkAreas>();
    report = std::make_unique<support::EngineReport>(voucher_report_definition());
    // The work areas must exist before this, as the cells are taken from them and the next call
    // hands the engine a pointer to their page queue. They are also declared before the report, so
    // they are destroyed after it.
    report->open(voucher_report_cells(*w));
    // No block queue is given, so only whole pages are collected.
    report->set_preview(&w->PREVIEW, nullptr);
  }
  void TearDown() override {
    report->close();
    // QVT is global and would carry this test's folder and destination into the next one.
    QVT = Qvt{};
  }

  // Prints `blocks` voucher blocks, each with its own payee.
  void print(int blocks) {
    for (int i = 1; i <= blocks; ++i) {
      w->LOC.RAZONSOCIAL = "PROVEEDOR " + std::to_string(i);
      report->print_band();
    }
  }
  // The last argument is a result: the export overwrites the flag with the user's answer.
  void run_export() { page_export(*w, *report, preview, file, print_after_preview); }
  std::string name(const std::string& suffix) const { return base + suffix; }
  // Loads the entry into the queue's record buffer and so overwrites it. A position past the end
  // leaves the buffer alone, and the name read before it would come back again.
  std::string page_image(std::size_t position) {
    w->PREVIEW.get(position);
    return std::string(w->PREVIEW.rec.FILENAME.clipped());
  }

  support::BuffersOnly data;
  std::unique_ptr<report::TempFolder> folder;
  std::string base;
  std::unique_ptr<WorkAreas> w;
  std::unique_ptr<support::EngineReport> report;
  RecordedPreview preview;
  LoggedFile file;
  bool print_after_preview = true;
};

const std::string kHeader =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

TEST_F(PageExport, ThreePagesForEmailGiveThreeCopiesAndAnIndexOfFourLines) {
  EXPECT_EQ(kHeader.size(), 71u);
  print(7);  // three blocks a page: pages of 3, 3 and 1, the last ended here
  run_export();
  // The engine turns the two full pages by itself, without passing through this counter. The one
  // call counted is the export's own, which closes the page holding the seventh block.
  EXPECT_EQ(report->end_pages, 1);
  ASSERT_EQ(w->PREVIEW.records(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const std::string copy = name("00" + std::to_string(n) + ".wmf");
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(read_file(copy), read_file(page_image(n))) << "copies keep the page byte for byte";
  }
  EXPECT_FALSE(fs::exists(name("004.wmf")));
  EXPECT_EQ(read_file(name(".wqv")),
            kHeader + "\r\n" + base + "001.wmf\r\n" + base + "002.wmf\r\n" + base + "003.wmf\r\n");
}

TEST_F(PageExport, WritesTheIndexThroughTheWorkFileInItsOrder) {
  print(1);
  run_export();
  // Only the last ten operations are compared, because the work on the page images comes first and
  // is not pinned here. The index is removed and created anew before it is opened for its lines,
  // so nothing of an older index is left in it.
  const std::vector<std::string> tail(file.log.end() - 10, file.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"name " + name(".wqv"), "open write", "close", "remove",
                                            "create", "close", "open write", "add " + kHeader,
                                            "add " + name("001.wmf"), "close"}));
}

TEST_F(PageExport, TrailingBlanksOfTheTemporaryNameAreRemoved) {
  QVT.TMPFILE = base + "     ";  // the field is blank-padded to 60
  print(1);
  run_export();
  EXPECT_TRUE(fs::exists(base + "001.wmf"));
  EXPECT_TRUE(fs::exists(base + ".wqv"));
  EXPECT_EQ(read_file(base + ".wqv"), kHeader + "\r\n" + base + "001.wmf\r\n");
}

TEST_F(PageExport, MetaFileAndEmailCountInAnyCase) {
  for (const char* destination : {"MetaFile", "METAFILE", "metafile", "EMAIL", "eMaIl"}) {
    // Removes what the previous destination left, so that each spelling has to produce its own
    // files.
    fs::remove(name("001.wmf"));
    fs::remove(name(".wqv"));
    QVT.DESTINO = destination;
    w->PREVIEW.free();
    w->PREVIEW.rec.FILENAME = "";
    // One finished page from an earlier print.
    print(1);
    report->end_page();
    run_export();
    EXPECT_TRUE(fs::exists(name("001.wmf"))) << destination;
    EXPECT_TRUE(fs::exists(name(".wqv"))) << destination;
  }
}

TEST_F(PageExport, EmptyOrMissingPageImagesAreSkippedAndTakeNoNumber) {
  print(9);  // three pages
  report->end_page();
  ASSERT_EQ(w->PREVIEW.records(), 3u);
  // The names are copied out now, since each lookup reuses the same record buffer and the export
  // reads the queue too.
  const std::string first = page_image(1), second = page_image(2), third = page_image(3);
  write_file(second, "");  // the second page image is empty
  // A fourth entry names a file that is not there.
  w->PREVIEW.rec.FILENAME = folder->path() + "/gone.wmf";
  w->PREVIEW.add();
  run_export();
  EXPECT_EQ(read_file(name("001.wmf")), read_file(first));
  // Numbers count the copies made, not the queue positions: page three becomes 002 because the
  // empty second page used none.
  EXPECT_EQ(read_file(name("002.wmf")), read_file(third));
  EXPECT_FALSE(fs::exists(name("003.wmf")));
  EXPECT_EQ(read_file(name(".wqv")),
            kHeader + "\r\n" + base + "001.wmf\r\n" + base + "002.wmf\r\n");
}

TEST_F(PageExport, NoPageMeansNoCopyAndNoIndexAndAnEarlierIndexStays) {
  write_file(name(".wqv"), "an earlier run's index\r\n");
  run_export();
  // Ending a page without blocks adds no image, so there is nothing to list and the index is not
  // even opened anew.
  EXPECT_TRUE(w->PREVIEW.records() == 0);
  EXPECT_FALSE(fs::exists(name("001.wmf")));
  EXPECT_EQ(read_file(name(".wqv")), "an earlier run's index\r\n");
}

TEST_F(PageExport, CopiesOfAnEarlierLongerRunAreLeftAloneAndUnlisted) {
  write_file(name("004.wmf"), "page four of an earlier run");
  write_file(name(".wqv"), kHeader + "\r\nold1\r\nold2\r\nold3\r\nold4\r\nold5\r\n");
  print(9);
  run_export();
  EXPECT_EQ(read_file(name("004.wmf")), "page four of an earlier run");
  // The old index had six lines and the new one has four. Comparing the whole file shows that no
  // old line survives at its end.
  EXPECT_EQ(read_file(name(".wqv")),
            kHeader + "\r\n" + base + "001.wmf\r\n" + base + "002.wmf\r\n" + base + "003.wmf\r\n");
}

TEST_F(PageExport, ArchivoAndPrinterDestinationsExportNothing) {
  for (const char* destination : {"Archivo", "ARCHIVO", "Disco", "cheques", ""}) {
    QVT.DESTINO = destination;
    file.log.clear();
    // The queue is not emptied between destinations, so there are pages to export each time and
    // the missing files are due to the destination alone.
    print(1);
    run_export();
    EXPECT_FALSE(fs::exists(name("001.wmf"))) << destination;
    EXPECT_FALSE(fs::exists(name(".wqv"))) << destination;
    const bool archivo = equal_nocase(destination, "Archivo");
    // Only "Archivo" touches the work file: it closes the file opened at the start.
    EXPECT_EQ(file.log, archivo ? std::vector<std::string>{"close"} : std::vector<std::string>{})
        << destination;
  }
}

TEST_F(PageExport, ThePreviewIsShownForEveryDestinationAndDecidesThePrint) {
  for (const char* destination : {"Email", "MetaFile", "Archivo", "Disco", "cheques"}) {
    // 1 and 7 must act alike: the answer is tested for being nonzero, not for one value.
    for (std::uint8_t answer : {0, 1, 7}) {
      QVT.DESTINO = destination;
      preview.calls.clear();
      preview.answer = answer;
      report->flushes = 0;
      print(1);
      run_export();
      // Pages pile up over the fifteen passes, so the expected count is read from the queue
      // instead of being written out.
      EXPECT_EQ(preview.calls, (std::vector<std::string>{
                                   "init " + std::to_string(w->PREVIEW.records()), "option 1 on",
                                   "option 2 on", "display 0 1 1 1", "dispose"}))
          << destination;
      // Checked after each answer, because the flag keeps its value between passes and a run that
      // failed to set it would show the previous one.
      EXPECT_EQ(print_after_preview, answer != 0);
      EXPECT_EQ(report->flushes, answer != 0 ? 1 : 0) << destination;
    }
  }
}

TEST(PageCopyName, HasThreeDigitsAndMoreOnlyPastNineHundredNinetyNine) {
  QVT.TMPFILE = "C:\\TEMP\\EG";
  const struct {
    long page;
    const char* name;
  } cases[] = {{1, "C:\\TEMP\\EG001.wmf"},
               {12, "C:\\TEMP\\EG012.wmf"},
               {999, "C:\\TEMP\\EG999.wmf"},
               {1000, "C:\\TEMP\\EG1000.wmf"}};
  // The number is filled up to three digits but never cut to them: 12 gives 012, while 1000 keeps
  // all four.
  for (const auto& c : cases) EXPECT_EQ(page_copy_name(c.page), c.name);
  // This test has no fixture to put the global back, so it does so itself.
  QVT = Qvt{};
}

}  // namespace
}  // namespace kpl52::output
