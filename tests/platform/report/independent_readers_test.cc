// The pages as other programs read them: every metafile opens in wmf2svg with all its texts,
// LibreOffice draws each text where its control stands, to scale, and the PDF passes qpdf and
// shows its texts to pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/encoding/cp1252.h"
#include "platform/report/report_engine.h"
#include "platform/report/temp_folder.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

using namespace support;

constexpr int kArea = 10;  // printing area origin
constexpr int kBand = 3667;

// Where a text of the sample report must stand: its anchor (left end, or right end for a
// right-aligned control) and the top of its line, in thousandths of an inch on the page.
struct Expected {
  std::string text;  // Windows-1252; one word for matching
  bool right = false;
  double x = 0;
  double y = 0;
};

class PagesOfTheSampleReport : public ::testing::Test {
 protected:
  static constexpr int kBands = 4;  // two pages: three bands and one

  void SetUp() override {
    folder = std::make_unique<TempFolder>("kpl52-report-test-");
    engine.open(cells.cells());
    engine.set_preview(&queue);
    FontLibrary& fonts = FontLibrary::shared();
    const Font ms_sans{"MS Sans Serif", 10};
    const Font arial{"Arial", 9};
    const double amount_width = 18 * fonts.letter_width(ms_sans, ms_sans.em_height());
    const double value_width = 13 * fonts.digit_width(arial, arial.em_height());
    for (int band = 0; band < kBands; ++band) {
      std::memset(cells.amount, ' ', 18);
      const std::string amount = "****$1" + std::to_string(band) + ",345.67****";
      std::memcpy(cells.amount, amount.data(), amount.size());
      std::snprintf(cells.payee, sizeof cells.payee,
                    "PROVEEDOR%d T\xC9"
                    "CNICO LTDA",
                    band);
      std::snprintf(cells.account, sizeof cells.account, "11050%d0100", band);
      cells.value = 1000 * (band + 1) + 0.5;
      std::memcpy(cells.day, band == 0 ? "5 " : "12", 2);
      std::memcpy(cells.year, "2024", 4);
      std::snprintf(cells.bank_line, sizeof cells.bank_line, "%-100s",
                    ("ABC12345" + std::to_string(band) + " - BANCO DE PRUEBA").c_str());
      std::snprintf(cells.description, sizeof cells.description, "FACTURA%d ENERO", band);
      engine.print_band();

      const int page_band = band % 3;
      const double top = kArea + kBand * page_band;
      char value[32];
      std::snprintf(value, sizeof value, "%d,000.50", band + 1);
      auto& page = expected[band / 3];
      page.push_back({amount, true, kArea + 5010 + amount_width - 4, top + 698});
      page.push_back({"PROVEEDOR" + std::to_string(band), false, kArea + 906 + 4, top + 1042});
      page.push_back({"Cuenta", false, kArea + 7333.0, top + 2010});
      page.push_back({"Descripci\xF3n", false, kArea + 9417.0, top + 2000});
      page.push_back({"Banco", false, kArea + 7823.0, top + 958});
      page.push_back({cells.account, false, kArea + 7333.0, top + 2188});
      page.push_back({value, true, kArea + 8010 + value_width - 60, top + 2188});
      page.push_back({band == 0 ? "5" : "12", false, kArea + 9656.0, top + 281});
      page.push_back({"2024", false, kArea + 8958.0, top + 281});
      page.push_back({"ABC12345" + std::to_string(band), false, kArea + 8594.0, top + 1281});
      page.push_back({"FACTURA" + std::to_string(band), false, kArea + 9094.0, top + 2188});
    }
    engine.end_page();
    ASSERT_EQ(queue.size(), 2u);
  }

  std::string path(const std::string& name) const { return folder->path() + "/" + name; }

  SampleCells cells;
  ReportEngine engine{sample_definition()};
  std::vector<std::string> queue;
  std::unique_ptr<TempFolder> folder;
  std::map<int, std::vector<Expected>> expected;  // by page index
};

TEST_F(PagesOfTheSampleReport, EveryPageOpensInWmf2svgWithAllItsTexts) {
  if (!have_tool("wmf2svg")) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
  for (std::size_t p = 0; p < queue.size(); ++p) {
    const std::string svg = path("page" + std::to_string(p) + ".svg");
    ASSERT_EQ(run({"wmf2svg", "-o", svg, queue[p]}).status, 0) << queue[p];
    const std::vector<std::string> texts = svg_texts(read_file(svg));
    std::string all;
    for (const auto& t : texts) all += t + "\n";
    for (const auto& e : expected[p]) {
      EXPECT_NE(all.find(e.text), std::string::npos)
          << "page " << p + 1 << " lacks " << e.text << "\n"
          << all;
    }
    // Whole texts, not only words: the payee with its accented letter (Windows-1252 byte).
    EXPECT_NE(all.find("T\xC9"
                       "CNICO LTDA"),
              std::string::npos);
  }
}

// Matches the expected anchors against the words a PDF shows and fits one scale and offset
// (x' = s x + ox, y' = s y + oy). Returns the largest deviation from the fit, in thousandths.
struct Fit {
  double scale = 0;
  double worst_x = 0;
  double worst_y = 0;
  int matched = 0;
};

Fit fit_words(const std::vector<Expected>& expected, const std::vector<Word>& words, int page) {
  std::vector<std::pair<double, double>> xs, ys;  // (expected, observed in points)
  std::map<std::string, int> seen;
  for (const auto& e : expected) {
    const std::string utf8 = encoding::utf8_from_cp1252(e.text);
    int nth = seen[utf8]++;
    const Word* found = nullptr;
    for (const auto& w : words) {
      if (w.page == page && w.text == utf8 && nth-- == 0) {
        found = &w;
        break;
      }
    }
    EXPECT_NE(found, nullptr) << "no word " << utf8 << " on page " << page;
    if (!found) continue;
    xs.emplace_back(e.x, e.right ? found->x_max : found->x_min);
    ys.emplace_back(e.y, found->y_min);
  }
  Fit fit;
  fit.matched = static_cast<int>(xs.size());
  if (xs.size() < 2) return fit;
  // Least squares for the scale with separate offsets for x and y.
  const auto mean = [](const auto& v, bool second) {
    double s = 0;
    for (const auto& p : v) s += second ? p.second : p.first;
    return s / v.size();
  };
  const double mx = mean(xs, false), mxo = mean(xs, true);
  const double my = mean(ys, false), myo = mean(ys, true);
  double num = 0, den = 0;
  for (const auto& [e, o] : xs) {
    num += (e - mx) * (o - mxo);
    den += (e - mx) * (e - mx);
  }
  for (const auto& [e, o] : ys) {
    num += (e - my) * (o - myo);
    den += (e - my) * (e - my);
  }
  fit.scale = num / den;
  const double ox = mxo - fit.scale * mx, oy = myo - fit.scale * my;
  for (const auto& [e, o] : xs)
    fit.worst_x = std::max(fit.worst_x, std::fabs((o - ox) / fit.scale - e));
  for (const auto& [e, o] : ys)
    fit.worst_y = std::max(fit.worst_y, std::fabs((o - oy) / fit.scale - e));
  return fit;
}

TEST_F(PagesOfTheSampleReport, LibreOfficeDrawsEachTextWhereItsControlStands) {
  if (!have_tool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  // One conversion of the first page only: LibreOffice is slow to start.
  const std::string profile = "file://" + path("lo-profile");
  const std::string out = path("lo");
  const std::string wmf = path("page1.wmf");
  write_file(wmf, read_file(queue[0]));
  ASSERT_EQ(run({"soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                 "--outdir", out, wmf},
                {"HOME=" + path("home")})
                .status,
            0);
  const std::vector<Word> words = pdf_words(out + "/page1.pdf");
  ASSERT_FALSE(words.empty());
  const Fit fit = fit_words(expected[0], words, 1);
  EXPECT_EQ(fit.matched, static_cast<int>(expected[0].size()));
  EXPECT_GT(fit.scale, 0);
  // To scale: one scale for both axes places every text within a few thousandths of an inch.
  EXPECT_LT(fit.worst_x, 15) << "scale " << fit.scale;
  EXPECT_LT(fit.worst_y, 25) << "scale " << fit.scale;
  std::printf("LibreOffice: scale %.5f pt per thousandth, worst x %.1f, worst y %.1f\n", fit.scale,
              fit.worst_x, fit.worst_y);
}

TEST_F(PagesOfTheSampleReport, ThePdfPassesQpdfAndShowsItsTextsInPlace) {
  const std::string pdf = path("pages.pdf");
  engine.render_pdf(pdf);
  if (have_tool("qpdf")) {
    EXPECT_EQ(run({"qpdf", "--check", pdf}).status, 0);
  }
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string layout = run({"pdftotext", "-layout", pdf, "-"}).out;
  for (const auto& [page, list] : expected) {
    for (const auto& e : list) {
      EXPECT_NE(layout.find(encoding::utf8_from_cp1252(e.text)), std::string::npos) << e.text;
    }
  }
  EXPECT_NE(layout.find("PROVEEDOR0 TÉCNICO LTDA"), std::string::npos);
  const std::vector<Word> words = pdf_words(pdf);
  for (int page = 1; page <= 2; ++page) {
    const Fit fit = fit_words(expected[page - 1], words, page);
    EXPECT_EQ(fit.matched, static_cast<int>(expected[page - 1].size()));
    EXPECT_NEAR(fit.scale, 0.072, 0.0005);  // points per thousandth of an inch
    EXPECT_LT(fit.worst_x, 3);
    EXPECT_LT(fit.worst_y, 10);
    std::printf("PDF page %d: scale %.5f, worst x %.1f, worst y %.1f\n", page, fit.scale,
                fit.worst_x, fit.worst_y);
  }
  const Output info = run({"pdfinfo", pdf});
  const auto field = [&](const std::string& name) {
    const std::size_t at = info.out.find(name + ":");
    if (at == std::string::npos) return std::string();
    const std::size_t start = info.out.find_first_not_of(' ', at + name.size() + 1);
    return info.out.substr(start, info.out.find('\n', start) - start);
  };
  EXPECT_EQ(field("Pages"), "2") << info.out;
  EXPECT_EQ(field("Page size"), "1044 x 792 pts") << info.out;
}

TEST_F(PagesOfTheSampleReport, PngImagesHaveThePaperSize) {
  const auto names = engine.render_png(path("page"), 100);
  ASSERT_EQ(names.size(), 2u);
  const std::string png = read_file(names[0]);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 1450);
  EXPECT_EQ(be32(20), 1100);
}

}  // namespace
}  // namespace kpl52::report
