// Lays out a page's text items as the runs a device draws: a reference point, an alignment
// and, for text boxes, the clip rectangle.
//
// Every run is aligned on the top of its line (the top of the character cell), so that an
// item's position is the top left corner of its first line. A left-aligned text starts at
// x + inset; a right-aligned one ends at x + width - inset; a centred one is centred on
// x + width / 2. A text box breaks its text at blanks (a word wider than the box is broken
// between characters), puts the lines one below the other and clips them to the box; it shows
// the lines that fit whole in it (the first one always), never a line cut across. Another item
// whose text is wider than its box is cut at the box; one that fits is not clipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/report/font_library.h"
#include "platform/report/page.h"

namespace kpl52::report {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct TextRun {
  int x = 0;  // reference point: left end, right end or centre of the text
  int y = 0;  // top of the line
  Align align = Align::kLeft;
  std::string text;  // Windows-1252
  const Font* font = nullptr;
  std::optional<Rect> clip;
};

// The box an item occupies: its size, or for an auto-sized item the width of its text plus
// the inset and the height of one line.
Size item_size(const TextItem& item, FontLibrary& fonts);

// Line height of a font, in thousandths of an inch.
int line_height(const Font& font, FontLibrary& fonts);

std::vector<TextRun> lay_out(const TextItem& item, FontLibrary& fonts);

// Breaks a text into the lines of a box `width` wide.
std::vector<std::string> wrap_text(const std::string& text, const Font& font, double width,
                                   FontLibrary& fonts);

}  // namespace kpl52::report
