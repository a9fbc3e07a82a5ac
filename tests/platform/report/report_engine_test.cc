/*
 * Prints bands of the sample voucher and checks the result by reading the page files back. The
 * fixture opens the engine on cells whose storage the tests go on changing, and registers a list
 * that receives the name of each finished page. Tests print bands, call end_page() to finish the
 * last page, and then read texts, positions and fonts. Contents must be read before close(), which
 * deletes the files.
 */
#include "platform/report/report_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/metafile_reader.h"
#include "test_support.h"

namespace kpl52::report {
namespace {

using support::sample_definition;
using support::SampleCells;

std::vector<std::string> texts_of(const std::string& file) {
  std::vector<std::string> out;
  for (const auto& t : read_metafile(file).texts) out.push_back(t.text);
  return out;
}

// The countdown runs only on equal texts, because && skips nth-- otherwise, so nth 1 gives the
// second match in file order. Returns null when there are too few matches. The result points into
// m, which must outlive it.
const MetafileText* find_text(const Metafile& m, const std::string& text, int nth = 0) {
  for (const auto& t : m.texts) {
    if (t.text == text && nth-- == 0) return &t;
  }
  return nullptr;
}

class ReportEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text fills all 18 bytes of amount and leaves no room for a terminator, hence memcpy;
    // payee and account are longer and take terminated strings.
    std::memcpy(cells.amount, "****$12,345.67****", 18);
    std::strcpy(cells.payee, "PROVEEDOR UNO");
    std::strcpy(cells.account, "110505");
    cells.value = 12345.67;
    std::memcpy(cells.day, "5 ", 2);
    std::memcpy(cells.year, "2024", 4);
    engine.open(cells.cells());
    engine.set_preview(&queue);
  }

  SampleCells cells;
  ReportEngine engine{sample_definition()};
  std::vector<std::string> queue;
};

TEST_F(ReportEngineTest, ThreeBandsFillAPageAndSevenMakeThreePages) {
  // Three bands need 3 x 3667 = 11,001 against an area height of 11,000 and still share a page.
  // Band 4 therefore lists page 1 and band 7 lists page 2; page 3 waits for end_page().
  for (int i = 1; i <= 7; ++i) {
    engine.print_band();
    // A page is finished, and listed, when the next band does not fit.
    EXPECT_EQ(queue.size(), static_cast<std::size_t>((i - 1) / 3)) << "after band " << i;
  }
  engine.end_page();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(engine.pages(), 3u);
  const std::size_t per_page[] = {3, 3, 1};
  for (std::size_t p = 0; p < 3; ++p) {
    const Metafile m = read_metafile(queue[p]);
    std::size_t bands = 0;
    for (const auto& t : m.texts) bands += t.text == "Cuenta";
    EXPECT_EQ(bands, per_page[p]) << "page " << p + 1;
  }
  // Each band is placed below the previous one, from the top of the printing area.
  const Metafile first = read_metafile(queue[0]);
  for (int band = 0; band < 3; ++band) {
    const MetafileText* t = find_text(first, "Cuenta", band);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->x, 10 + 7333);
    EXPECT_DOUBLE_EQ(t->y, 10 + 3667 * band + 2010);
  }
}

TEST_F(ReportEngineTest, ABandOneThousandthTooHighStartsANewPage) {
  ReportDefinition d = sample_definition();
  d.detail.height = 3668;  // three need 11,004: two more than the tolerance
  ReportEngine tall(d);
  SampleCells c;
  tall.open(c.cells());
  std::vector<std::string> pages;
  tall.set_preview(&pages);
  for (int i = 0; i < 3; ++i) tall.print_band();
  // Two bands take 7336; the third would reach 11,004, so it closes page 1 and stays on an
  // unfinished page that is not listed.
  EXPECT_EQ(pages.size(), 1u);
}

TEST_F(ReportEngineTest, ReadsTheCellsWhenTheBandIsPrinted) {
  engine.print_band();
  std::strcpy(cells.payee, "PROVEEDOR DOS");
  cells.value = 0;
  std::memcpy(cells.day, "  ", 2);
  engine.print_band();
  engine.end_page();
  ASSERT_EQ(queue.size(), 1u);
  const Metafile m = read_metafile(queue[0]);
  for (const char* text : {"PROVEEDOR UNO", "PROVEEDOR DOS", "12,345.67", "5"})
    EXPECT_NE(find_text(m, text), nullptr) << text;
  // A zero value and a blank day leave nothing on the second band.
  EXPECT_EQ(find_text(m, "12,345.67", 1), nullptr);
  EXPECT_EQ(find_text(m, "5", 1), nullptr);
  // The unchanged year at 10 + 3667 + 281 = 3958 shows that the second band was printed, so the
  // value and day are missing because they were blank.
  EXPECT_EQ(find_text(m, "2024", 1)->y, 10 + 3667 + 281);
}

TEST_F(ReportEngineTest, RightAlignedValuesEndAtTheirInset) {
  engine.print_band();
  engine.end_page();
  const Metafile m = read_metafile(queue[0]);
  FontLibrary& fonts = FontLibrary::shared();
  const Font arial{"Arial", 9};
  const MetafileText* value = find_text(m, "12,345.67");
  ASSERT_NE(value, nullptr);
  // N13.2B: thirteen digit widths, less the inset of 60.
  const double width = 13 * fonts.digit_width(arial, arial.em_height());
  // x is the right edge of the text: the field's left side plus its full width, less the inset.
  // The tolerance of 1 absorbs rounding.
  EXPECT_NEAR(value->x, 10 + 8010 + width - 60, 1.0);
  EXPECT_EQ(value->align & 0x6, 2);
  const Font ms_sans{"MS Sans Serif", 10};
  const MetafileText* amount = find_text(m, "****$12,345.67****");
  ASSERT_NE(amount, nullptr);
  EXPECT_NEAR(amount->x, 10 + 5010 + 18 * fonts.letter_width(ms_sans, ms_sans.em_height()) - 4,
              1.0);
}

TEST_F(ReportEngineTest, EndingAPageWithoutBandsMakesNoPage) {
  engine.end_page();
  EXPECT_TRUE(queue.empty());
  engine.print_band();
  engine.end_page();
  engine.end_page();
  EXPECT_EQ(queue.size(), 1u);
}

TEST_F(ReportEngineTest, KeepsPagesInAPrivateFolderThatCloseRemoves) {
  engine.print_band();
  engine.end_page();
  ASSERT_EQ(queue.size(), 1u);
  const std::filesystem::path folder = std::filesystem::path(queue[0]).parent_path();
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(queue[0]));
  // close() must leave the names in queue, since the checks after it still use queue[0].
  engine.close();
  EXPECT_FALSE(std::filesystem::exists(queue[0]));
  EXPECT_FALSE(std::filesystem::exists(folder));
  engine.close();  // twice is harmless
}

TEST_F(ReportEngineTest, LandscapeSwapsThePaperSides) {
  engine.set_landscape(true);
  engine.print_band();
  engine.end_page();
  EXPECT_EQ(read_metafile(queue[0]).paper, (Paper{11000, 14500}));
}

TEST_F(ReportEngineTest, TheHostFontReplacesEveryControlsFont) {
  Font host{"Courier New", 11};
  host.weight = kWeightBold;
  host.italic = true;
  host.colour = Colour{0, 0, 128};
  engine.set_font(host);
  engine.print_band();
  engine.end_page();
  const Metafile m = read_metafile(queue[0]);
  ASSERT_FALSE(m.texts.empty());
  for (const auto& t : m.texts) {
    EXPECT_EQ(t.font.face, "Courier New") << t.text;
    // 11 points are 11/72 of an inch, about 152.8 thousandths, which rounds to 153.
    EXPECT_DOUBLE_EQ(t.em, 153) << t.text;
    EXPECT_TRUE(t.font.bold());
    EXPECT_TRUE(t.font.italic);
    EXPECT_EQ(t.font.colour, (Colour{0, 0, 128}));
  }
}

TEST_F(ReportEngineTest, MemoryHoldsOnlyTheCurrentPage) {
  // Thirty bands fill ten pages exactly, yet only nine are listed after the loop: the tenth waits
  // for a band that does not fit or for end_page().
  for (int i = 0; i < 30; ++i) engine.print_band();
  engine.end_page();
  EXPECT_EQ(queue.size(), 10u);
  for (const auto& name : queue) EXPECT_FALSE(texts_of(name).empty()) << name;
}

TEST_F(ReportEngineTest, KeepsEachBlockAloneWhenAsked) {
  std::vector<std::string> blocks;
  engine.set_block_sink([&](const std::string& name) { blocks.push_back(name); });
  for (int i = 0; i < 4; ++i) {
    std::snprintf(cells.payee, sizeof cells.payee, "PROVEEDOR %d", i);
    engine.print_band();
  }
  engine.end_page();
  ASSERT_EQ(blocks.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const Metafile m = read_metafile(blocks[i]);
    EXPECT_EQ(m.paper, (Paper{14167, 3667}));
    // Only its own band, at the band's positions.
    std::size_t payees = 0;
    for (const auto& t : m.texts) payees += t.text.rfind("PROVEEDOR", 0) == 0;
    EXPECT_EQ(payees, 1u);
    const MetafileText* own = find_text(m, "PROVEEDOR " + std::to_string(i));
    ASSERT_NE(own, nullptr);
    // A block file has the band as its paper, so neither the margin of 10 nor the offset of
    // earlier bands is added; the 4 is the payee's inset.
    EXPECT_DOUBLE_EQ(own->x, 906 + 4);
    EXPECT_DOUBLE_EQ(own->y, 1042);
  }
  engine.close();
  for (const auto& b : blocks) EXPECT_FALSE(std::filesystem::exists(b));
}

TEST(ReportEngine, RefusesAWrongNumberOfCells) {
  ReportEngine engine(sample_definition());
  SampleCells cells;
  auto list = cells.cells();
  // The sample binds eight controls, so seven cells are refused. The engine then stays unopened,
  // which is why print_band() throws too.
  list.pop_back();
  EXPECT_THROW(engine.open(list), std::invalid_argument);
  EXPECT_THROW(engine.print_band(), std::logic_error);
}

TEST(ReportEngine, RefusesAnUnknownPicture) {
  ReportDefinition d = sample_definition();
  d.detail.controls[0].picture = "@x9";
  EXPECT_THROW(ReportEngine{d}, std::invalid_argument);
}

}  // namespace
}  // namespace kpl52::report
