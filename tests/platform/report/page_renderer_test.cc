#include "platform/report/page_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/report/temp_folder.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

using support::have_tool;

MetafileText text(double x, double y, std::string s, const char* face = "Tahoma") {
  MetafileText t;
  t.x = x;
  t.y = y;
  t.text = std::move(s);
  t.font = Font{face, 9};
  t.em = t.font.em_height();
  return t;
}

// A page of captions every page repeats and values of its own. Pages 4 and 5 lose one caption
// and change another, page 6 has all its captions back, page 7 is a smaller sheet.
Metafile page(int n) {
  Metafile m;
  m.paper = {14500, 11000};
  const char* captions[] = {
      "Banco Gira:", "Cbte Contable:", "Nit:",          "Cheque Nro:", "Cuenta", "Valor",
      "CP",          "Descripci\xF3n", "Beneficiario:", "Otro:"};
  for (int i = 0; i < 10; ++i) {
    if ((n == 4 || n == 5) && i == 2) continue;
    std::string caption = captions[i];
    if ((n == 4 || n == 5) && i == 5) caption = "Importe";
    m.texts.push_back(text(7000 + 150 * i, 500 + 180 * i, caption, i % 2 ? "Arial" : "Tahoma"));
  }
  m.texts.push_back(text(9000, 500, "CE-" + std::to_string(n)));
  m.texts.push_back(text(9000, 700, std::to_string(1000 * n) + ",00", "Garamond"));
  if (n == 7) m.paper = {8500, 11000};
  return m;
}

std::vector<support::Word> words_of(const std::vector<support::Word>& all, int page) {
  std::vector<support::Word> out;
  for (const auto& w : all) {
    if (w.page == page) out.push_back(w);
  }
  return out;
}

// The texts that pages share are drawn once and shown on each page that has them all; what a
// reader finds on every page is what it finds on that page drawn alone, at the same places.
TEST(PdfDocument, PagesThatShareTextsReadAsEachPageDrawnAlone) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempFolder folder("kpl52-renderer-test-");
  const std::string pdf = folder.path() + "/pages.pdf";
  {
    PdfDocument document(pdf);
    for (int n = 1; n <= 7; ++n) document.add_page(page(n));
    document.finish();
  }
  if (have_tool("qpdf")) {
    EXPECT_EQ(support::run({"qpdf", "--check", pdf}).status, 0);
  }
  const std::vector<support::Word> words = support::pdf_words(pdf);
  for (int n = 1; n <= 7; ++n) {
    const std::string alone = folder.path() + "/page" + std::to_string(n) + ".pdf";
    PdfDocument one(alone);
    one.add_page(page(n));
    one.finish();
    const std::vector<support::Word> expected = support::pdf_words(alone);
    const std::vector<support::Word> found = words_of(words, n);
    ASSERT_EQ(found.size(), expected.size()) << "page " << n;
    ASSERT_FALSE(found.empty());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].text, expected[i].text) << "page " << n;
      EXPECT_NEAR(found[i].x_min, expected[i].x_min, 0.01) << found[i].text << ", page " << n;
      EXPECT_NEAR(found[i].y_min, expected[i].y_min, 0.01) << found[i].text << ", page " << n;
      EXPECT_NEAR(found[i].x_max, expected[i].x_max, 0.01) << found[i].text << ", page " << n;
    }
  }
}

}  // namespace
}  // namespace kpl52::report
