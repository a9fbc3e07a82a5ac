/*
 * Lays out a small sample report in preview mode, which leaves its pages as image files in a
 * queue, and then sends that queue down two paths. One goes through a Printer, by flush_preview(),
 * to a PDF file or to a CUPS test server; the other goes through a Preview, which writes one PDF,
 * reports it through a callback and answers whether to print. The results are judged by outside
 * programs such as pdftotext, pdfinfo and qpdf. Tests that need CUPS skip themselves, or stop
 * early, when no server is there.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cups_test_server.h"
#include "platform/report/preview.h"
#include "platform/report/printer.h"
#include "platform/report/report_engine.h"
#include "platform/report/temp_folder.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

using namespace support;

// Gives each test an engine in preview mode with two finished pages waiting in the queue. A test
// then attaches a Printer with set_printer() and calls flush_preview(), which may be repeated with
// another printer because the page images stay in place.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<TempFolder>("kpl52-print-test-");
    std::strcpy(cells.payee, "PROVEEDOR DE PRUEBA");
    engine.open(cells.cells());
    engine.set_preview(&queue);
    // Four bands make two pages. By the sizes given in test_support.h a third band does not fit on
    // a page: 3 x 3,667 is 11,001, one more than the paper's 11,000. end_page() closes the second
    // page, which the bands alone leave open.
    for (int i = 0; i < 4; ++i) engine.print_band();
    engine.end_page();
  }

  std::string path(const std::string& name) const { return folder->path() + "/" + name; }

  // The CUPS server of the tests, reached through CUPS_SERVER; null when there is none.
  const kpl52::support::CupsTestServer* cups() {
    // Where the tools are required, a missing server is recorded as a failure here, so the
    // caller's skip cannot hide it. Elsewhere the caller just gets null.
    const auto& server = kpl52::support::CupsTestServer::get();
    if (server.server().empty()) {
      if (kpl52::support::tools_required()) ADD_FAILURE() << server.problem();
      return nullptr;
    }
    // The variable stays set for the rest of the process, so a test calls cups() before it prints
    // to a queue.
    setenv("CUPS_SERVER", server.server().c_str(), 1);
    return &server;
  }

  // The box of what is drawn on page 1 of a PDF, rendered at 50 dots per inch: left, top,
  // right, bottom in pixels (the outlines of a PDF queue's output carry no text to read).
  std::optional<std::array<int, 4>> ink_box(const std::string& pdf) {
    const std::string base = path("ink");
    // With -singlefile pdftoppm adds no page number to the name, so the image is exactly base plus
    // ".png".
    if (run({"pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, base})
            .status != 0)
      return std::nullopt;
    cairo_surface_t* image = cairo_image_surface_create_from_png((base + ".png").c_str());
    std::optional<std::array<int, 4>> box;
    // cairo hands back a surface object even when the file cannot be read, with the error in its
    // status. It must be destroyed in that case too, and the box then stays empty.
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(image);
      const int w = cairo_image_surface_get_width(image);
      const int h = cairo_image_surface_get_height(image);
      const int stride = cairo_image_surface_get_stride(image);
      const unsigned char* data = cairo_image_surface_get_data(image);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // Rows are stride bytes apart, which may be more than w * 4. memcpy reads the four bytes
          // as one native integer without an aliasing cast, so the shift below finds green on
          // either byte order.
          std::uint32_t px;
          std::memcpy(&px, data + y * stride + x * 4, 4);
          const int g = (px >> 8) & 0xFF;  // green: dark wherever something is drawn
          if (g > 128) continue;
          // The first dark pixel starts the box as a single point and later ones widen it, so
          // right and bottom are inclusive. A blank page leaves no box rather than an empty one.
          if (!box) box = std::array<int, 4>{x, y, x, y};
          (*box)[0] = std::min((*box)[0], x);
          (*box)[1] = std::min((*box)[1], y);
          (*box)[2] = std::max((*box)[2], x);
          (*box)[3] = std::max((*box)[3], y);
        }
      }
    }
    cairo_surface_destroy(image);
    return box;
  }

  // Where the payee's first word stands on page `page` of a PDF, in points.
  std::optional<Word> payee_on(const std::string& pdf, int page = 1) {
    // The same payee stands in several bands of a page; the first match in pdftotext's order is
    // taken, so two PDFs of the same layout give the same occurrence.
    for (const Word& w : pdf_words(pdf)) {
      if (w.text == "PROVEEDOR" && w.page == page) return w;
    }
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the engine goes before the cells it was opened on,
  // and the folder with the page files goes last.
  std::unique_ptr<TempFolder> folder;
  SampleCells cells;
  ReportEngine engine{sample_definition()};
  std::vector<std::string> queue;
};

TEST_F(PrintingTest, PrintToFileWritesThePdfToTheFileName) {
  // The settings are, in order: device, print to file, file name, copies. With print to file set,
  // the device need not exist, so this test runs without CUPS.
  Printer printer({"cheques", true, path("DISCO"), 2});
  engine.set_printer(&printer);
  ASSERT_TRUE(engine.flush_preview()) << printer.last_error();
  const std::string pdf = read_file(path("DISCO"));
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(run({"pdftotext", path("DISCO"), "-"}).out.find("PROVEEDOR DE PRUEBA"),
            std::string::npos);
  EXPECT_FALSE(printer.sent_to_cups());
  EXPECT_EQ(printer.job_id(), 0);
}

TEST_F(PrintingTest, TheMediaNamesThePaperInInches) {
  // Width comes first, so the same sheet turned gives another name, and trailing zeros are
  // dropped: 14500 becomes 14.5 and 11000 becomes 11, while 8268 keeps its three decimals.
  const struct {
    int width, height;  // thousandths of an inch
    const char* media;
  } cases[] = {{14500, 11000, "Custom.14.5x11in"},
               {11000, 14500, "Custom.11x14.5in"},
               {8500, 11000, "Custom.8.5x11in"},
               {8268, 11693, "Custom.8.268x11.693in"}};
  for (const auto& c : cases) EXPECT_EQ(cups_media({c.width, c.height}), c.media);
}

TEST_F(PrintingTest, OffsetsMoveWhatIsPrintedOnlyAndEachPrinterMayHaveItsOwn) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  struct Case {
    std::string device;
    Offset expected;
  };
  PrinterOffsets offsets;
  offsets.all = {500, -250};
  offsets.by_device["cheques"] = {-100, 1000};
  // The case without a device must come first: it keeps the default offsets, and its output is the
  // baseline for the others. A device's own offset replaces the general one and is not added to
  // it: "cheques" moves by -100 across, not by 400.
  const Case cases[] = {{"", {0, 0}}, {"otra", {500, -250}}, {"cheques", {-100, 1000}}};
  std::optional<Word> laid_out;
  for (const Case& c : cases) {
    PrinterSettings settings{c.device, true, path("disco-" + c.device + ".pdf"), 1};
    if (!c.device.empty()) settings.offsets = offsets;
    Printer printer(settings);
    EXPECT_EQ(printer.offset(), c.expected);
    engine.set_printer(&printer);
    ASSERT_TRUE(engine.flush_preview()) << printer.last_error();
    const std::optional<Word> at = payee_on(settings.file_name);
    ASSERT_TRUE(at) << settings.file_name;
    if (!laid_out) laid_out = at;
    // Offsets are thousandths of an inch and the words are measured in points, so one unit is
    // 0.072 points. For "otra", 500 gives 36 points to the right and -250 gives 18 points up.
    EXPECT_NEAR(at->x_min - laid_out->x_min, c.expected.x * 0.072, 0.05) << c.device;
    EXPECT_NEAR(at->y_min - laid_out->y_min, c.expected.y * 0.072, 0.05) << c.device;
  }
  // The page images stay as laid out.
  const std::string image = read_file(queue[0]);
  // The device "otra" has no entry of its own, so this run is shifted by the general offset; the
  // page image must come out of it byte for byte as before.
  Printer shifted({"otra", true, path("again.pdf"), 1, "KPL52", offsets});
  engine.set_printer(&shifted);
  ASSERT_TRUE(engine.flush_preview());
  EXPECT_EQ(read_file(queue[0]), image);
}

TEST_F(PrintingTest, ACupsJobCarriesTitlePaperNoScalingAndCopies) {
  const auto* server = cups();
  if (!server) GTEST_SKIP() << "no CUPS server for the tests";
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  Printer printer({server->queue(), false, "", 2, "KPL52 CE1001 - CE1004"});
  engine.set_printer(&printer);
  ASSERT_TRUE(engine.flush_preview()) << printer.last_error();
  EXPECT_TRUE(printer.sent_to_cups());
  ASSERT_GT(printer.job_id(), 0);
  // The server works on the job after flush_preview() has returned, so its PDF has to be waited
  // for by job number.
  const std::string pdf = server->wait_for_pdf(printer.job_id());
  ASSERT_FALSE(pdf.empty()) << "the queue made no PDF of job " << printer.job_id();
  const std::string info = run({"pdfinfo", pdf}).out;
  // 14.5 x 11 inches, neither shrunk onto the queue's A4 nor turned.
  EXPECT_NE(info.find("Page size:       1044 x 792 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("KPL52 CE1001 - CE1004"), std::string::npos) << info;
  // What the job asked for, as the server holds it.
  const auto job = server->job_attributes(printer.job_id());
  EXPECT_EQ(job.count("job-name") ? job.at("job-name") : "", "KPL52 CE1001 - CE1004");
  EXPECT_EQ(job.count("copies") ? job.at("copies") : "", "2");
  EXPECT_EQ(job.count("print-scaling") ? job.at("print-scaling") : "", "none");
  // The document went as what it is, a PDF, not as bytes for the queue to guess at.
  EXPECT_EQ(job.count("document-format-supplied") ? job.at("document-format-supplied") : "",
            "application/pdf");
  // What was drawn lands where it was laid out: neither scaled nor moved.
  if (have_tool("pdftoppm")) {
    // The same pages printed to a file serve as the reference for where the ink belongs.
    Printer disco({"", true, path("disco.pdf"), 1});
    engine.set_printer(&disco);
    ASSERT_TRUE(engine.flush_preview());
    const auto printed = ink_box(pdf);
    const auto laid_out = ink_box(path("disco.pdf"));
    ASSERT_TRUE(printed && laid_out);
    // At 50 dots per inch two pixels are 0.04 inch, which leaves room for rounding when the page
    // is drawn but not for shrinking it onto A4.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*printed)[i], (*laid_out)[i], 2) << i;
  }
  // The PDF itself asks a viewer that prints it not to scale it, as qpdf reads its catalog.
  if (have_tool("qpdf")) {
    Printer disco({"", true, path("unscaled.pdf"), 1});
    engine.set_printer(&disco);
    ASSERT_TRUE(engine.flush_preview());
    EXPECT_EQ(run({"qpdf", "--check", path("unscaled.pdf")}).status, 0);
    const std::string json = run({"qpdf", "--json", path("unscaled.pdf")}).out;
    EXPECT_NE(json.find("\"/PrintScaling\": \"/None\""), std::string::npos) << json.substr(0, 2000);
  }
}

TEST_F(PrintingTest, ALandscapePageIsPrintedOnLandscapePaper) {
  const auto* server = cups();
  if (!server) GTEST_SKIP() << "no CUPS server for the tests";
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  // The fixture's pages are already laid out, so turning the paper needs an engine of its own,
  // with landscape set before its first band is printed.
  ReportEngine landscape(sample_definition());
  SampleCells c;
  landscape.open(c.cells());
  landscape.set_landscape(true);
  std::vector<std::string> pages;
  landscape.set_preview(&pages);
  landscape.print_band();
  landscape.end_page();
  Printer printer({server->queue(), false, "", 1});
  landscape.set_printer(&printer);
  ASSERT_TRUE(landscape.flush_preview()) << printer.last_error();
  const std::string pdf = server->wait_for_pdf(printer.job_id());
  ASSERT_FALSE(pdf.empty());
  const std::string info = run({"pdfinfo", pdf}).out;
  // The sample paper is wider than high, so turning it makes it upright: 11 x 14.5 inches, which
  // is 792 x 1044 points.
  EXPECT_NE(info.find("Page size:       792 x 1044 pts"), std::string::npos) << info;
}

TEST_F(PrintingTest, FailuresAreReportedNotHidden) {
  // Called before the cases so that the unknown printer is looked up on the test server when there
  // is one. The four cases hold without a server as well.
  const auto* server = cups();
  const std::vector<PrinterSettings> cases = {
      {"", false, "", 1},                           // no device
      {"kpl52-no-such-printer", false, "", 1},      // unknown to CUPS (or no CUPS at all)
      {"cheques", true, "", 1},                     // print to file without a name
      {"cheques", true, path("no/such/dir/x"), 1},  // unwritable file
  };
  for (const auto& c : cases) {
    Printer printer(c);
    engine.set_printer(&printer);
    EXPECT_FALSE(engine.flush_preview()) << c.device;
    EXPECT_FALSE(printer.last_error().empty());
    EXPECT_EQ(printer.job_id(), 0);
  }
  // Without a server the test ends here and passes on the four cases above; what follows needs
  // real queues.
  if (!server) return;
  Printer out_of_service({server->rejecting(), false, "", 1});
  engine.set_printer(&out_of_service);
  EXPECT_FALSE(engine.flush_preview());
  EXPECT_NE(out_of_service.last_error().find("CUPS refused the job"), std::string::npos)
      << out_of_service.last_error();
  EXPECT_EQ(out_of_service.job_id(), 0);
  const KnownPrinters known = known_printers();
  EXPECT_EQ(known.error, "");
  EXPECT_EQ(known.names,
            (std::vector<std::string>{server->fixed(), server->queue(), server->rejecting()}));
  EXPECT_TRUE(printer_is_known(server->queue(), known));
  EXPECT_TRUE(printer_is_known("KPL52PDF", known)) << "CUPS names ignore case";
  // A name one letter short must not match, so the comparison ignores case but takes the whole
  // name.
  EXPECT_FALSE(printer_is_known("kpl52pd", known));
}

TEST_F(PrintingTest, AReportOutsidePreviewPrintsItsPagesWhenItCloses) {
  // No preview queue is set on this engine, so close() itself sends the finished page to the
  // printer. The printer must therefore be attached before close().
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
  // Runs a whole preview over the given page files, from init() to dispose(), and returns
  // display()'s answer: 1 to print, 0 not to. The PDF path and the callback are overwritten here,
  // so a test sets just the other fields.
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
  // Results pile up over several runs within one test, since show() does not clear them.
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
    // Without a terminal the hook stays unset, which is how the preview knows that there is nobody
    // to ask. The lambda may hold references because show() is done with it before they go out of
    // scope.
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
  EXPECT_EQ(told[0].png,
            (std::vector<std::string>{path("preview-001.png"), path("preview-002.png")}));
  // A PNG file begins with the byte 0x89, and the letters follow it.
  for (const auto& png : told[0].png) EXPECT_EQ(read_file(png).substr(1, 3), "PNG");
  EXPECT_EQ(run({"qpdf", "--check", path("preview.pdf")}).status, 0);
}

TEST_F(PreviewTest, SkipsMissingAndEmptyPageImages) {
  write_file(path("empty.wmf"), "");
  write_file(path("junk.wmf"), "not a metafile");
  // The first name has blanks after it and must still be found. Two of the five pages are
  // therefore shown, and the empty, missing and unreadable ones are reported as skipped.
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
    // Must be switched on before the bands are printed, because the pages are drawn while they
    // end. That is why this test does not use the fixture's engine.
    drawing.draw_pages_as_they_end(true);
    for (int i = 0; i < 4; ++i) drawing.print_band();
    drawing.end_page();
    ASSERT_EQ(pages.size(), 2u);
    // The reference is made from the page images, so it has to be written before the first of them
    // is removed below.
    drawing.render_pdf(path("read-back.pdf"));
    if (page_missing) std::filesystem::remove(pages[0]);
    std::string drawn;
    PreviewSettings settings;
    settings.pdf_path = path("preview.pdf");
    settings.tell = [this](const PreviewResult& r) { told.push_back(r); };
    Preview preview(std::move(settings));
    PageSource source = PageSource::of(pages);
    // The hook keeps a copy of the path it hands over, so the test can check afterwards what
    // became of that file. It refers to the engine, which must stay alive until display() has
    // returned.
    source.drawn = [&] { return drawn = drawing.drawn_pages(); };
    preview.init(source);
    preview.set_option(Preview::Option::kAllPages, true);
    preview.display(0, 1, 1, 1);
    // This holds in both passes: the preview asks for the drawn file even when a page image is
    // missing, and the file must be gone afterwards whether it was used or not.
    ASSERT_FALSE(drawn.empty());
    EXPECT_FALSE(std::filesystem::exists(drawn)) << "the drawn pages are taken or removed";
    ASSERT_FALSE(told.empty());
    // The last result is the one of this pass, as told still holds the earlier one. With the first
    // image removed, just the second page is shown.
    EXPECT_EQ(told.back().pages, page_missing ? 1u : 2u);
    EXPECT_EQ(run({"qpdf", "--check", path("preview.pdf")}).status, 0);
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

TEST_F(PreviewTest, NothingToShowMeansNothingToPrint) {
  PreviewSettings settings;
  settings.answer = true;
  // The preset yes does not count when there are no pages: the answer is 0. The callback still
  // runs once, with an empty PDF path, so the caller learns that nothing was written.
  EXPECT_EQ(show(settings, {}), 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].pdf.empty());
  EXPECT_FALSE(std::filesystem::exists(path("preview.pdf")));
}

}  // namespace
}  // namespace kpl52::report
