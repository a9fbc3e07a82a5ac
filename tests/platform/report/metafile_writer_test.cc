/*
 * Builds pages in memory, turns them into metafile bytes and checks those bytes in two ways. One
 * is a walk over the raw records with its own offsets and function codes, so a mistake shared by
 * the writer and the reader would still show. The other is parse_metafile, whose result is
 * compared with the page and with what the writer reports having written. Tests that follow fonts,
 * alignment or colour replay the records in file order, since each setting holds for the texts
 * after it until it is changed.
 */
#include "platform/report/metafile_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/report/metafile_reader.h"
#include "platform/report/text_layout.h"

namespace kpl52::report {
namespace {

// A walk over the records, written here from the file format alone.
struct Record {
  std::uint16_t function;
  std::string params;  // the bytes after size and function
  // Counts 16-bit words from 0, just after the function code, and reads them as signed: a font
  // height stored as 0xFF83 comes back as -125. The record must be long enough to hold the word
  // asked for.
  int s16(std::size_t word) const {
    return static_cast<std::int16_t>(static_cast<unsigned char>(params[2 * word]) |
                                     static_cast<unsigned char>(params[2 * word + 1]) << 8);
  }
};

// Low byte first. The casts to unsigned char keep a byte of 0x80 or more from spreading its sign
// over the high byte.
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
// Low word first, and widened before the shift so that a high word such as 0x9AC6 does not run
// into the sign bit of an int.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// Starts at byte 40, past the 22-byte placeable header and the 18-byte metafile header. A record's
// size is in 16-bit words and includes its own six bytes of size and function, so a record of 5
// words takes 10 bytes and leaves 4 of parameters.
std::vector<Record> records(const std::string& bytes, std::uint32_t* max_words = nullptr) {
  std::vector<Record> out;
  std::size_t at = 22 + 18;
  std::uint32_t max = 0;
  while (at + 6 <= bytes.size()) {
    const std::uint32_t words = u32(bytes, at);
    EXPECT_GE(words, 3u);
    // A size of 0 would never advance, and one below 3 would make the parameter length wrap round.
    // Stopping here leaves the position short of the end, which the check after the loop reports.
    if (words < 3 || at + words * 2 > bytes.size()) break;
    max = std::max(max, words);
    out.push_back({u16(bytes, at + 4), bytes.substr(at + 6, words * 2 - 6)});
    at += words * 2;
  }
  EXPECT_EQ(at, bytes.size()) << "records must end exactly at the end of the file";
  if (max_words) *max_words = max;
  return out;
}

// The tests refer to these items by index, so their order matters: 1 is bold with its own colour,
// 2 is right-aligned with an inset of 60, 3 is left-aligned with an inset of 4, and 4 is a text
// box too narrow for its text.
Page sample_page() {
  Page page;
  page.paper = {14500, 11000};
  Font tahoma{"Tahoma", 9};
  Font bold = tahoma;
  bold.weight = kWeightBold;
  bold.colour = Colour{0x12, 0x34, 0x56};
  Font arial{"Arial", 10};
  page.items.push_back({7343, 2020, std::nullopt, "Cuenta", tahoma, Align::kLeft, 0, false});
  page.items.push_back({7833, 968, std::nullopt, "Banco Gira:", bold, Align::kLeft, 0, false});
  page.items.push_back({8020, 2198, Size{903, 150}, "1,234.50", arial, Align::kRight, 60, false});
  page.items.push_back(
      {9427, 2010, std::nullopt, "Descripci\xF3n", tahoma, Align::kLeft, 4, false});
  page.items.push_back({8604, 1291, Size{1344, 229},
                        "123456789 - BANCO DE PRUEBA - CUENTA DE AHORRO", tahoma, Align::kLeft, 0,
                        true});
  return page;
}

TEST(MetafileWriter, WritesAPlaceableHeaderInThousandthsOfAnInch) {
  const std::string bytes = metafile_bytes(sample_page(), FontLibrary::shared());
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(u32(bytes, 0), 0x9AC6CDD7u);
  const struct {
    std::size_t offset;
    int value;
    const char* field;
  } placeable[] = {{4, 0, "handle"},     {6, 0, "left"},        {8, 0, "top"},
                   {10, 14500, "right"}, {12, 11000, "bottom"}, {14, 1000, "units per inch"}};
  for (const auto& f : placeable) EXPECT_EQ(u16(bytes, f.offset), f.value) << f.field;
  EXPECT_EQ(u32(bytes, 16), 0u);  // reserved
  std::uint16_t checksum = 0;
  // The checksum is the exclusive or of the ten words before it, bytes 0 to 19.
  for (int i = 0; i < 10; ++i) checksum ^= u16(bytes, 2 * i);
  EXPECT_EQ(u16(bytes, 20), checksum);

  std::uint32_t max_words = 0;
  const auto recs = records(bytes, &max_words);
  EXPECT_EQ(u16(bytes, 22), 1);       // memory metafile
  EXPECT_EQ(u16(bytes, 24), 9);       // header words
  EXPECT_EQ(u16(bytes, 26), 0x0300);  // version
  // The size is in words and leaves out the 22 bytes of the placeable header.
  EXPECT_EQ(u32(bytes, 28), (bytes.size() - 22) / 2);
  EXPECT_EQ(u32(bytes, 34), max_words);
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().function, 0x0000);
  EXPECT_TRUE(recs.back().params.empty());
}

TEST(MetafileWriter, SetsTheMappingAndTransparentText) {
  const auto recs = records(metafile_bytes(sample_page(), FontLibrary::shared()));
  // The order counts too: the window extent has an effect only once the mapping mode allows it.
  // Pairs are stored y first, hence 11000 before 14500.
  const struct {
    int function;
    std::vector<int> params;
    const char* what;
  } first[] = {
      {0x0103, {8}, "mapping mode: anisotropic"},
      {0x020B, {0, 0}, "window origin"},
      {0x020C, {11000, 14500}, "window extent, y first"},
      {0x0102, {1}, "background mode: transparent"},
  };
  ASSERT_GE(recs.size(), std::size(first));
  for (std::size_t i = 0; i < std::size(first); ++i) {
    SCOPED_TRACE(first[i].what);
    EXPECT_EQ(recs[i].function, first[i].function);
    for (std::size_t k = 0; k < first[i].params.size(); ++k)
      EXPECT_EQ(recs[i].s16(k), first[i].params[k]) << "parameter " << k;
  }
}

TEST(MetafileWriter, FontsKeepTheLayoutFacesAndPointSizes) {
  const auto recs = records(metafile_bytes(sample_page(), FontLibrary::shared()));
  std::vector<std::tuple<std::string, int, int>> fonts;  // face, height, weight
  std::set<int> live;
  // No font is selected at the start, so a text drawn before the first selection fails the same
  // check as one drawn with a deleted font.
  int selected = -1;
  int objects = 0;
  for (const auto& r : recs) {
    if (r.function == 0x02FB) {
      // The face follows five 16-bit words and eight single bytes, 18 bytes in all, and ends at a
      // zero byte.
      const std::string face = r.params.substr(18);
      fonts.emplace_back(face.substr(0, face.find('\0')), r.s16(0), r.s16(4));
      // The record that creates a font carries no index. The object takes the lowest free slot, so
      // with 0 and 1 in use and 0 then deleted, the next font is 0 again.
      int slot = 0;
      while (live.count(slot)) ++slot;
      live.insert(slot);
      objects = std::max(objects, slot + 1);
    } else if (r.function == 0x012D) {
      EXPECT_TRUE(live.count(r.s16(0))) << "selects an object that does not exist";
      selected = r.s16(0);
    } else if (r.function == 0x01F0) {
      EXPECT_TRUE(live.count(r.s16(0))) << "deletes an object that does not exist";
      live.erase(r.s16(0));
    } else if (r.function == 0x0A32) {
      EXPECT_TRUE(live.count(selected)) << "text drawn with a deleted font";
    }
  }
  EXPECT_TRUE(live.empty()) << "every font is deleted at the end";
  // Heights are negative because they give the em and not the cell: 9 points are 9 * 1000 / 72 =
  // 125 thousandths, and 10 points round to 139. Five items need four fonts, as the last two share
  // one, while Tahoma is made anew after Arial.
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"Tahoma", -125, 400}, {"Tahoma", -125, 700}, {"Arial", -139, 400}, {"Tahoma", -125, 400}};
  EXPECT_EQ(fonts, expected);
}

TEST(MetafileWriter, PlacesTextExactlyAndAlignsOnTheCellTop) {
  const auto recs = records(metafile_bytes(sample_page(), FontLibrary::shared()));
  struct Drawn {
    int x, y, align, options;
    std::string text;
    std::vector<int> rect;
  };
  std::vector<Drawn> drawn;
  int align = 0;
  // Three entries for five texts: a colour is written only when it changes. Red is in the lowest
  // byte, so 0x12, 0x34, 0x56 reads as 0x563412.
  std::vector<int> colours;
  for (const auto& r : recs) {
    if (r.function == 0x012E) align = r.s16(0);
    if (r.function == 0x0209) colours.push_back(u32(r.params, 0));
    if (r.function != 0x0A32) continue;
    // The text record holds y, x, byte count and options, in that order.
    Drawn d{r.s16(1), r.s16(0), align, r.s16(3), {}, {}};
    // The text starts after those four words, at byte 8, or at byte 16 when option 0x0004 puts a
    // clipping rectangle of four more words before it.
    std::size_t text_at = 8;
    if (d.options & 0x0004) {
      d.rect = {r.s16(4), r.s16(5), r.s16(6), r.s16(7)};
      text_at += 8;
    }
    // The length comes from the count, since records are padded to whole words: the 11 bytes of
    // "Banco Gira:" take 12.
    d.text = r.params.substr(text_at, r.s16(2));
    drawn.push_back(d);
  }
  // The text box's second line, which the box would cut across, is not drawn.
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0].text, "Cuenta");
  EXPECT_EQ(std::make_pair(drawn[0].x, drawn[0].y), std::make_pair(7343, 2020));
  EXPECT_EQ(drawn[0].align, 0);  // left, top
  EXPECT_EQ(drawn[1].text, "Banco Gira:");
  EXPECT_EQ(drawn[2].text, "1,234.50");
  // The anchor of a right-aligned text is the right edge of its cell less the inset: 8020 + 903 -
  // 60 = 8863.
  EXPECT_EQ(std::make_pair(drawn[2].x, drawn[2].y), std::make_pair(8020 + 903 - 60, 2198));
  EXPECT_EQ(drawn[2].align, 2);                // right, top
  EXPECT_EQ(drawn[3].text, "Descripci\xF3n");  // Windows-1252 bytes
  EXPECT_EQ(drawn[3].x, 9427 + 4);
  // The text box: its lines that fit whole, one below the other, each clipped to the box.
  for (std::size_t i = 4; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].options, 0x0004);
    EXPECT_EQ(drawn[i].rect, (std::vector<int>{8604, 1291, 8604 + 1344, 1291 + 229}));
    EXPECT_EQ(drawn[i].x, 8604);
    EXPECT_LT(drawn[i].y, 1291 + 229);
  }
  EXPECT_EQ(drawn[4].y, 1291);
  EXPECT_EQ(drawn[4].text.rfind("123456789", 0), 0u);
  // Colours: the printer's default (black) and the bold caption's own.
  EXPECT_EQ(colours, (std::vector<int>{0x000000, 0x563412, 0x000000}));
}

TEST(MetafileWriter, TextBoxLinesFitTheBoxWidth) {
  FontLibrary& fonts = FontLibrary::shared();
  const Font tahoma{"Tahoma", 9};
  const auto lines =
      wrap_text("123456789 - BANCO DE PRUEBA - CUENTA DE AHORRO", tahoma, 1344, fonts);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(fonts.width(tahoma, tahoma.em_height(), l), 1344.0) << l;
    // Joining with single spaces must give the text back, which shows that wrapping drops only the
    // space at each break.
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, "123456789 - BANCO DE PRUEBA - CUENTA DE AHORRO");
  // A word wider than the box is broken between characters.
  const auto broken = wrap_text(std::string(80, 'W'), tahoma, 1344, fonts);
  EXPECT_GE(broken.size(), 2u);
}

TEST(MetafileReader, ReadsBackWhatTheWriterWrote) {
  const Page page = sample_page();
  const Metafile m = parse_metafile(metafile_bytes(page, FontLibrary::shared()));
  EXPECT_EQ(m.paper, page.paper);
  ASSERT_GE(m.texts.size(), 5u);
  EXPECT_EQ(m.texts[1].text, "Banco Gira:");
  EXPECT_EQ(m.texts[1].font.face, "Tahoma");
  EXPECT_TRUE(m.texts[1].font.bold());
  EXPECT_EQ(m.texts[1].font.colour, (Colour{0x12, 0x34, 0x56}));
  EXPECT_DOUBLE_EQ(m.texts[1].x, 7833);
  // The reader gives the em as a positive number, though the record holds -125.
  EXPECT_DOUBLE_EQ(m.texts[1].em, 125);
  EXPECT_TRUE(m.texts[4].clip.has_value());
}

// What the writer says its bytes hold is what a reader finds in them, for pages that reach the
// edges of the format: a long face name, weights 0 and over 1000, underline and strikeout,
// colours that change and come back, zero bytes and over 8,000 bytes of text, positions past
// what 16 bits hold, and a clipped text box.
TEST(MetafileWriter, WhatItSaysItWroteIsWhatAReaderReads) {
  std::vector<Page> pages = {sample_page()};
  Page edges;
  // Wider than the 32767 a signed 16-bit word can hold.
  edges.paper = {40000, 11000};
  Font long_face{"A face name of more than thirty-one bytes", 12, 0};
  Font heavy{"Garamond", 7, 1200};
  heavy.underline = true;
  heavy.strikeout = true;
  heavy.italic = true;
  heavy.colour = Colour{200, 0, 0};
  Font plain{"Arial", 9};
  // The length is given because a string built from the literal alone would stop at the zero byte.
  edges.items.push_back(
      {10, 10, std::nullopt, std::string("zero\0byte", 9), long_face, Align::kLeft, 0, false});
  edges.items.push_back({35000, -40000, std::nullopt, "far", heavy, Align::kCentre, 0, false});
  edges.items.push_back(
      {100, 200, std::nullopt, std::string(9000, 'x'), plain, Align::kRight, 5, false});
  edges.items.push_back({100, 400, std::nullopt, "again", heavy, Align::kLeft, 0, false});
  edges.items.push_back({8604, 1291, Size{600, 300}, "a text box that wraps onto lines", plain,
                         Align::kLeft, 2, true});
  pages.push_back(edges);
  for (const Page& page : pages) {
    Metafile said;
    // One call fills the report and returns the bytes. The reader is held to that report and not
    // to the page, so a value the format cannot hold may change, as long as both sides agree on
    // the result.
    const Metafile read = parse_metafile(metafile_bytes(page, FontLibrary::shared(), &said));
    EXPECT_EQ(said.paper, read.paper);
    ASSERT_EQ(said.texts.size(), read.texts.size());
    for (std::size_t i = 0; i < read.texts.size(); ++i) {
      const MetafileText& a = said.texts[i];
      const MetafileText& b = read.texts[i];
      // Exact equality, even for positions: the report must hold the values as stored, after any
      // rounding.
      EXPECT_EQ(a.x, b.x) << i;
      EXPECT_EQ(a.y, b.y) << i;
      EXPECT_EQ(a.align, b.align) << i;
      EXPECT_EQ(a.text, b.text) << i;
      EXPECT_EQ(a.font, b.font) << i;
      EXPECT_EQ(a.em, b.em) << i;
      EXPECT_EQ(a.cell_height, b.cell_height) << i;
      EXPECT_EQ(a.clip, b.clip) << i;
    }
  }
}

TEST(MetafileReader, RefusesDataThatIsNotAMetafile) {
  EXPECT_THROW(parse_metafile(""), std::runtime_error);
  // Long enough for both headers, so it is the content that gets refused and not the length.
  EXPECT_THROW(parse_metafile(std::string(64, 'x')), std::runtime_error);
  std::string cut = metafile_bytes(sample_page(), FontLibrary::shared());
  // The closing record has 6 bytes, so losing 10 also cuts into the record before it.
  cut.resize(cut.size() - 10);
  EXPECT_THROW(parse_metafile(cut), std::runtime_error);
}

}  // namespace
}  // namespace kpl52::report
