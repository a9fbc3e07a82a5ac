// The calibration page through the real binary: each control's name stands where the voucher
// layout puts the control, moved by the printer's offsets; the offsets are written on it; a
// printer takes it on the layout's paper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cups_test_server.h"
#include "e2e.h"
#include "tools.h"

namespace kpl52::e2e {
namespace {

namespace fs = std::filesystem;
using kpl52::support::have_tool;

// One word of the text as pdftotext places it on the paper. Pages count from 1, so 0 marks a word
// whose page was never set.
struct Word {
  std::string text;
  double x = 0, y = 0;  // top left, in points
  int page = 0;
};

// Reads the number after name=" in one line of markup: the 2 skips the equals sign and the opening
// quote, and atof stops at the closing quote. A missing attribute gives -1, outside any position
// the test expects.
double attribute(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name + "=\"");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 2);
}

// Takes the words from pdftotext's bounding box output, which puts each page tag and each word
// element on a line of its own. Text stays escaped as in the markup, so a name holding an
// ampersand would not match as written; the names sought here hold none.
std::vector<Word> words_of(const std::string& pdf) {
  const Result r = run_program({"pdftotext", "-bbox", pdf, "-"}, "/");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Word> words;
  std::istringstream lines(r.out);
  int page = 0;
  for (std::string line; std::getline(lines, line);) {
    // A page's tag comes before its words, so counting tags gives each word its page.
    if (line.find("<page ") != std::string::npos) ++page;
    const std::size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const std::size_t text = line.find('>', open);
    const std::size_t close = line.find("</word>", text);
    words.push_back({line.substr(text + 1, close - text - 1), attribute(line, "xMin"),
                     attribute(line, "yMin"), page});
  }
  return words;
}

// The n-th word (from 0) that reads `text`.
const Word* find(const std::vector<Word>& words, const std::string& text, int n = 0) {
  // The count n drops only on a match, because the right side of && is not evaluated otherwise.
  // The whole word must be equal, so ?VLRNET does not also count ?VLRNET:2. The pointer lives only
  // as long as the vector.
  for (const Word& w : words)
    if (w.text == text && n-- == 0) return &w;
  return nullptr;
}

TEST(Align, EachControlStandsWhereTheLayoutPutsItMovedByThePrintersOffsets) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  Scratch scratch;
  std::ofstream(scratch.path("moved.toml")) << "[printer]\noffset_x = 250\noffset_y = -120\n";
  // The printer's own table sets offset_x alone, so offset_y must still come from the general
  // table: -75 and -120 are expected together.
  std::ofstream(scratch.path("own.toml"))
      << "[printer]\ndevice = \"cheques\"\noffset_x = 250\noffset_y = -120\n"
         "[printer.cheques]\noffset_x = -75\n";
  struct Case {
    std::string config;  // empty: none
    int x, y;            // thousandths of an inch
  } cases[] = {{"", 0, 0}, {"moved.toml", 250, -120}, {"own.toml", -75, -120}};
  // Controls of the layout at (x, y) of the block; the block at (10, 10) of the paper, 3,667
  // high; a name is written 4 thousandths inside its outline.
  struct Control {
    std::string name;
    int x, y;
  } controls[] = {{"?LOC:N_CBTE", 7438, 271},
                  {"?VLRNET", 5010, 698},
                  {"?VLRNET:2", 4969, 2990},
                  {"?ANO_1", 3573, 698},
                  {"?LOC:RAZONSOCIAL", 906, 1042},
                  {"?STRING39", 7750, 1656},
                  {"?LOC:CUENTA_PRO:2", 8594, 1281},
                  {"?LOC:DCS_FCT_4", 9469, 2646},  // right of the value column's 18 characters
                  {"?LOC:OBSERVACIONES_2", 7469, 3125},
                  {"?GLO:USUARIO", 7646, 3281}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"align", "--dest", "Disco", "--tmpfile", "out/align.pdf"};
    if (!c.config.empty()) args.insert(args.end(), {"--config", c.config});
    // Each case starts with an empty directory, so a PDF left by the case before cannot pass for
    // this one's.
    fs::remove_all(scratch.path("out"));
    fs::create_directories(scratch.path("out"));
    const Result r = kpl52(args, scratch.dir());
    ASSERT_EQ(r.exit_code, 0) << c.config << ": " << r.err;
    const std::string pdf = scratch.path("out/align.pdf");
    const std::string info = run_program({"pdfinfo", pdf}, "/").out;
    // 1044 x 792 points is 14.5 x 11 inches, and three blocks of 3,667 thousandths fill the 11.
    EXPECT_NE(info.find("Page size:       1044 x 792 pts"), std::string::npos) << info;
    const std::vector<Word> words = words_of(pdf);
    for (const Control& k : controls) {
      for (int block = 0; block < 3; ++block) {
        // The same name occurs once in each block, so its n-th occurrence is taken as the one in
        // block n, from the top down.
        const Word* w = find(words, k.name, block);
        ASSERT_NE(w, nullptr) << k.name << " in block " << block + 1 << " of " << c.config;
        // A thousandth of an inch is 0.072 points. With moved.toml, ?VLRNET belongs at (10 + 5010
        // + 4 + 250) * 0.072 = 379.73 points.
        EXPECT_NEAR(w->x, (10 + k.x + 4 + c.x) * 0.072, 0.3) << k.name << " " << c.config;
        // Each further block adds 3,667: for ?VLRNET in the second block with moved.toml, (10 +
        // 3667 + 698 + 4 - 120) * 0.072 = 306.65 points.
        EXPECT_NEAR(w->y, (10 + 3667 * block + k.y + 4 + c.y) * 0.072, 0.5)
            << k.name << " block " << block + 1 << " " << c.config;
      }
      // Index 3 asks for a fourth occurrence. The search covers the whole document, so a second
      // page would fail here too.
      EXPECT_EQ(find(words, k.name, 3), nullptr) << "three blocks a page";
    }
    // The offsets are written on the page.
    const std::string text = run_program({"pdftotext", pdf, "-"}, "/").out;
    EXPECT_NE(
        text.find("offset_x = " + std::to_string(c.x) + ", offset_y = " + std::to_string(c.y)),
        std::string::npos)
        << text;
    EXPECT_NE(r.out.find("out/align.pdf"), std::string::npos) << r.out;
  }
}

TEST(Align, APrinterTakesThePageOnTheLayoutsPaperAndAnUnknownOneIsRefused) {
  const auto& cups = kpl52::support::CupsTestServer::get();
  // Without a test server the test is skipped, unless the tools are required; then their absence
  // is a failure.
  if (cups.server().empty()) {
    if (kpl52::support::tools_required()) FAIL() << cups.problem();
    GTEST_SKIP() << cups.problem();
  }
  Scratch scratch;
  // Temporary files are directed into the scratch directory, so that the scan at the end of the
  // test can see one left behind.
  const std::vector<std::string> env = {"CUPS_SERVER=" + cups.server(),
                                        "TMPDIR=" + scratch.path(".")};
  // A misspelled printer must end with exit code 64 and a message listing the queues that do
  // exist.
  Result r = kpl52({"align", "--dest", "cheqes"}, scratch.dir(), env);
  EXPECT_EQ(r.exit_code, 64) << r.err;
  EXPECT_NE(r.err.find("--dest cheqes: no such printer; CUPS knows " + cups.fixed() + ", " +
                       cups.queue()),
            std::string::npos)
      << r.err;
  // This queue exists but takes no jobs, so the failure comes from CUPS and has a different exit
  // code from an unknown name.
  r = kpl52({"align", "--dest", cups.rejecting()}, scratch.dir(), env);
  EXPECT_EQ(r.exit_code, 73) << r.err;
  EXPECT_NE(r.err.find("CUPS refused the job"), std::string::npos) << r.err;

  // Only offset_y is set, in the queue's own table; offset_x must come out as its default, 0.
  std::ofstream(scratch.path("kpl52.toml"))
      << "[printer]\ndevice = \"" << cups.queue() << "\"\n[printer." << cups.queue()
      << "]\noffset_y = 40\n";
  r = kpl52({"align", "--config", "kpl52.toml"}, scratch.dir(), env);  // the configured printer
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string says = "calibration page sent to " + cups.queue() + " as job ";
  const std::size_t at = r.out.find(says);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("offset_x = 0, offset_y = 40"), std::string::npos) << r.out;
  // The job number follows the sentence directly, and atoi stops at the first character that is
  // not a digit.
  const int job = std::atoi(r.out.c_str() + at + says.size());
  const auto held = cups.job_attributes(job);
  // Scaling to fit would move every control away from its measured place, so the job must ask for
  // none. A missing attribute becomes an empty string and fails the comparison instead of
  // throwing.
  EXPECT_EQ(held.count("print-scaling") ? held.at("print-scaling") : "", "none");
  const std::string pdf = cups.wait_for_pdf(job);
  ASSERT_FALSE(pdf.empty()) << "the queue made no PDF of job " << job;
  // Without pdfinfo only the paper size goes unchecked; the rest of the test still counts.
  if (have_tool("pdfinfo")) {
    const std::string info = run_program({"pdfinfo", pdf}, "/").out;
    EXPECT_NE(info.find("Page size:       1044 x 792 pts"), std::string::npos) << info;
  }
  // The page's private file is gone.
  for (const auto& e : fs::directory_iterator(scratch.dir()))
    EXPECT_EQ(e.path().filename().string().rfind("kpl52-align-", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace kpl52::e2e
