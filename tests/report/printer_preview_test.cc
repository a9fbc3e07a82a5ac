/*
 * Runs a small sample report through to real files and checks what comes out on paper or on
 * screen. The shared fixture prints four bands in preview mode, which leaves page image names in a
 * queue; the tests then either flush that queue to a printer or pass the names to a preview.
 * Results are judged from the outside: the PDF and PNG files left in a temporary folder, the
 * arguments a client script received, and the output of pdftotext, pdfinfo and qpdf, which must be
 * installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/preview.h"
#include "platform/report/printer.h"
#include "platform/report/report_engine.h"
#include "platform/report/temp_folder.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

using namespace testing;

// Starts each test with a finished two-page report waiting in the queue. The folder is declared
// first, so it is destroyed after the engine and the cells.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<TempFolder>("kpl52-print-test-");
    // Filled in before any band is printed, because the print-to-file test searches the PDF for
    // this text.
    std::strcpy(cells.payee, "PROVEEDOR DE PRUEBA");
    engine.open(cells.cells());
    engine.set_preview(&queue);
    // Four bands make two page images; later tests rely on queue[0] and queue[1] and on a page
    // count of 2.
    for (int i = 0; i < 4; ++i) engine.print_band();
    engine.end_page();
    // A stand-in for the CUPS client that records its arguments, one per line.
    client = path("lp");
    // The sixth argument is the PDF, after -d, the device, -n, the copies and --. It is copied
    // while the client runs, so the test need not know how long the printer keeps its own file.
    write_file(client, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                           path("lp.args") + "\ncp \"$6\" " + path("lp.pdf") + "\n");
    // Without the execute bit the script could not be started as a program.
    chmod(client.c_str(), 0755);
  }

  std::string path(const std::string& name) const { return folder->path() + "/" + name; }

  std::unique_ptr<TempFolder> folder;
  SampleCells cells;
  ReportEngine engine{sample_definition()};
  std::vector<std::string> queue;
  std::string client;
};

TEST_F(PrintingTest, PrintToFileWritesThePdfToTheFileName) {
  // The settings are the device, whether to print to a file, that file's name and the number of
  // copies.
  Printer printer({"cheques", true, path("DISCO"), 2});
  engine.set_printer(&printer);
  ASSERT_TRUE(engine.flush_preview()) << printer.last_error();
  const std::string pdf = read_file(path("DISCO"));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(run({"pdftotext", path("DISCO"), "-"}).out.find("PROVEEDOR DE PRUEBA"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("lp.args"))) << "print to file must not use CUPS";
}

TEST_F(PrintingTest, CupsPrintingPassesDeviceAndCopiesAsArgumentsWithoutAShell) {
  // A device name full of shell syntax reaches the client as one argument.
  const std::string device = "cheques; touch " + path("injected") + " $(id)";
  Printer printer({device, false, "", 3});
  printer.set_client(client);
  engine.set_printer(&printer);
  ASSERT_TRUE(engine.flush_preview()) << printer.last_error();
  const std::string args = read_file(path("lp.args"));
  std::vector<std::string> lines;
  // Takes the text before each newline: in "-d\ncheques\n" the first newline is at 2, giving "-d",
  // and the next search starts at 3. Text after the last newline would be dropped, but the script
  // ends each argument with one.
  for (std::size_t at = 0, nl; (nl = args.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(args.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 6u) << args;
  EXPECT_EQ(lines[0], "-d");
  EXPECT_EQ(lines[1], device);
  EXPECT_EQ(lines[2], "-n");
  EXPECT_EQ(lines[3], "3");
  EXPECT_EQ(lines[4], "--");
  EXPECT_EQ(lines[5].front(), '/');
  // This file would exist if a shell had interpreted the device name and run its touch command.
  EXPECT_FALSE(std::filesystem::exists(path("injected")));
  EXPECT_EQ(read_file(path("lp.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(PrintingTest, FailuresAreReportedNotHidden) {
  struct Case {
    PrinterSettings settings;
    std::string client;
  };
  const std::vector<Case> cases = {
      {{"", false, "", 1}, "lp"},                           // no device
      {{"cheques", false, "", 1}, path("no-such-lp")},      // client missing
      {{"cheques", false, "", 1}, "false"},                 // client fails
      {{"cheques", true, "", 1}, "lp"},                     // print to file without a name
      {{"cheques", true, path("no/such/dir/x"), 1}, "lp"},  // unwritable file
  };
  // One engine serves all the cases, so a failed flush must leave it able to report the next
  // printer's failure too.
  for (const auto& c : cases) {
    Printer printer(c.settings);
    printer.set_client(c.client);
    engine.set_printer(&printer);
    EXPECT_FALSE(engine.flush_preview()) << c.settings.device << " " << c.client;
    EXPECT_FALSE(printer.last_error().empty());
  }
}

TEST_F(PrintingTest, AReportOutsidePreviewPrintsItsPagesWhenItCloses) {
  // Needs its own engine, since the fixture's is already in preview mode; without a queue the
  // pages go to the printer set here.
  ReportEngine direct(sample_definition());
  SampleCells c;
  direct.open(c.cells());
  Printer printer({"", true, path("direct.pdf"), 1});
  direct.set_printer(&printer);
  direct.print_band();
  direct.end_page();
  direct.close();
  EXPECT_EQ(read_file(path("direct.pdf")).substr(0, 5), "%PDF-");
  // In preview mode closing prints nothing.
  Printer other({"", true, path("preview.pdf"), 1});
  engine.set_printer(&other);
  engine.close();
  EXPECT_FALSE(std::filesystem::exists(path("preview.pdf")));
}

class PreviewTest : public PrintingTest {
 protected:
  // Takes one preview from init to dispose and returns the answer of display: 1 to print, 0 not
  // to. The settings come by value because the path and the tell hook are filled in before they
  // are moved into the preview. Results are appended to told, so repeated calls in one test
  // accumulate.
  std::uint8_t show(PreviewSettings settings, const std::vector<std::string>& pages) {
    settings.pdf_path = path("preview.pdf");
    settings.tell = [this](const PreviewResult& r) { told.push_back(r); };
    Preview preview(std::move(settings));
    preview.init(PageSource::of(pages));
    preview.set_option(Preview::Option::kAllowPrint, true);
    preview.set_option(Preview::Option::kAllPages, true);
    const std::uint8_t answer = preview.display(0, 1, 1, 1);
    preview.dispose();
    return answer;
  }
  std::vector<PreviewResult> told;
};

TEST_F(PreviewTest, AsksOnlyThroughTheTerminalHookAndObeysAPresetAnswer) {
  struct Case {
    std::optional<bool> answer;
    std::optional<bool> terminal;  // none: no terminal attached
    std::uint8_t print;
    bool asked;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0, false},  // batch without answer: no print
      {std::nullopt, true, 1, true},           // the user says yes
      {std::nullopt, false, 0, true},          // the user says no
      {true, std::nullopt, 1, false},          // --print
      {false, true, 0, false},                 // --no-print, even on a terminal
      {true, false, 1, false},                 // --print wins over asking
  };
  for (const auto& c : cases) {
    PreviewSettings settings;
    settings.answer = c.answer;
    bool asked = false;
    // With no terminal the hook stays unset, which differs from a hook that answers no: both give
    // 0, but only the second counts as asked.
    if (c.terminal) {
      settings.ask = [&asked, &c] {
        asked = true;
        return *c.terminal;
      };
    }
    EXPECT_EQ(show(settings, queue), c.print);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(PreviewTest, WritesThePagesAsOnePdfAndTellsWhere) {
  PreviewSettings settings;
  settings.png = true;
  show(settings, queue);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].pdf, path("preview.pdf"));
  EXPECT_EQ(told[0].pages, 2u);
  // The image names come from the PDF's name: preview.pdf gives preview-001.png for page 1.
  EXPECT_EQ(told[0].png,
            (std::vector<std::string>{path("preview-001.png"), path("preview-002.png")}));
  // A PNG file starts with one non-text byte, so the letters are read from offset 1.
  for (const auto& png : told[0].png) EXPECT_EQ(read_file(png).substr(1, 3), "PNG");
  EXPECT_EQ(run({"qpdf", "--check", path("preview.pdf")}).status, 0);
}

TEST_F(PreviewTest, SkipsMissingAndEmptyPageImages) {
  write_file(path("empty.wmf"), "");
  write_file(path("junk.wmf"), "not a metafile");
  // Five names, two usable: queue[0] is still found despite its trailing blanks, and queue[1]
  // follows the bad ones. The empty, missing and junk files make up the three skipped, and the
  // print answer stays 1.
  const std::vector<std::string> pages = {queue[0] + "   ", path("empty.wmf"), path("missing.wmf"),
                                          path("junk.wmf"), queue[1]};
  PreviewSettings settings;
  settings.answer = true;
  EXPECT_EQ(show(settings, pages), 1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].pages, 2u);
  EXPECT_EQ(told[0].skipped.size(), 3u);
  const std::string info = run({"pdfinfo", path("preview.pdf")}).out;
  EXPECT_NE(info.find("Pages:"), std::string::npos);
  // pdfinfo pads the value after its label, so the label and the line ending in 2 are looked for
  // separately.
  EXPECT_NE(info.find(" 2\n"), std::string::npos) << info;
}

// The pages drawn as they ended are what the page images read back draw, word for word and in
// place; the preview takes them only when every page image it is to show is there, and draws
// what is there otherwise.
TEST_F(PreviewTest, TakesThePagesDrawnAsTheyEndedOnlyWhenEveryPageIsThere) {
  for (const bool page_missing : {false, true}) {
    SampleCells c;
    std::strcpy(c.payee, "PROVEEDOR DIBUJADO");
    ReportEngine drawing{sample_definition()};
    drawing.open(c.cells());
    std::vector<std::string> pages;
    drawing.set_preview(&pages);
    // Switched on before the first band, so that both pages are drawn as they end.
    drawing.draw_pages_as_they_end(true);
    for (int i = 0; i < 4; ++i) drawing.print_band();
    drawing.end_page();
    ASSERT_EQ(pages.size(), 2u);
    // The reference PDF is made while both page images still exist; the next line may remove the
    // first.
    drawing.render_pdf(path("read-back.pdf"));
    if (page_missing) std::filesystem::remove(pages[0]);
    std::string drawn;
    PreviewSettings settings;
    settings.pdf_path = path("preview.pdf");
    settings.tell = [this](const PreviewResult& r) { told.push_back(r); };
    Preview preview(std::move(settings));
    PageSource source = PageSource::of(pages);
    // Keeps the file name the preview receives, so the test can tell that the hook was called and
    // that the file is gone afterwards.
    source.drawn = [&] { return drawn = drawing.drawn_pages(); };
    preview.init(source);
    preview.set_option(Preview::Option::kAllPages, true);
    preview.display(0, 1, 1, 1);
    ASSERT_FALSE(drawn.empty());
    EXPECT_FALSE(std::filesystem::exists(drawn)) << "the drawn pages are taken or removed";
    ASSERT_FALSE(told.empty());
    // Both rounds add to told, so the latest result is the last one: 2 pages first, then 1 once
    // pages[0] is removed.
    EXPECT_EQ(told.back().pages, page_missing ? 1u : 2u);
    EXPECT_EQ(run({"qpdf", "--check", path("preview.pdf")}).status, 0);
    // Compared only in the complete round, as read-back.pdf holds two pages in both.
    if (!page_missing) {
      const std::vector<Word> shown = pdf_words(path("preview.pdf"));
      const std::vector<Word> read_back = pdf_words(path("read-back.pdf"));
      ASSERT_EQ(shown.size(), read_back.size());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, read_back[i].text);
        EXPECT_EQ(shown[i].page, read_back[i].page);
        EXPECT_NEAR(shown[i].x_min, read_back[i].x_min, 0.01) << shown[i].text;
        EXPECT_NEAR(shown[i].y_min, read_back[i].y_min, 0.01) << shown[i].text;
      }
      EXPECT_NE(read_file(path("preview.pdf")).find("%PDF-"), std::string::npos);
    }
    drawing.close();
  }
}

// A preset yes does not force printing when there are no pages: the answer is 0, and the result is
// still told once, with an empty PDF name and no file written.
TEST_F(PreviewTest, NothingToShowMeansNothingToPrint) {
  PreviewSettings settings;
  settings.answer = true;
  EXPECT_EQ(show(settings, {}), 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].pdf.empty());
  EXPECT_FALSE(std::filesystem::exists(path("preview.pdf")));
}

}  // namespace
}  // namespace kpl52::report
