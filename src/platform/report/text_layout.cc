#include "platform/report/text_layout.h"

#include <cmath>

namespace kpl52::report {

int line_height(const Font& font, FontLibrary& fonts) {
  return static_cast<int>(std::lround(fonts.line(font, font.em_height()).height()));
}

Size item_size(const TextItem& item, FontLibrary& fonts) {
  if (item.size) return *item.size;
  const double width = fonts.width(item.font, item.font.em_height(), item.text);
  return {static_cast<int>(std::lround(width)) + item.inset, line_height(item.font, fonts)};
}

std::vector<std::string> wrap_text(const std::string& text, const Font& font, double width,
                                   FontLibrary& fonts) {
  const double em = font.em_height();
  const auto fits = [&](const std::string& s) { return fonts.width(font, em, s) <= width; };
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  // Each pass lengthens the line, closes it, or cuts a piece off a long word.
  while (i < text.size()) {
    // The next word with the blanks in front of it.
    std::size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    while (j < text.size() && text[j] != ' ') ++j;
    std::string candidate = line + text.substr(i, j - i);
    if (fits(candidate)) {
      line = std::move(candidate);
      i = j;
      continue;
    }
    // i still stands before the word, so once its leading blanks are skipped the word is tried
    // again on an empty line.
    if (!line.empty()) {
      lines.push_back(line);
      line.clear();
      while (i < text.size() && text[i] == ' ') ++i;
      continue;
    }
    // A word wider than the box: as many characters as fit, at least one.
    std::size_t k = i + 1;
    while (k < j && fits(text.substr(i, k + 1 - i))) ++k;
    lines.push_back(text.substr(i, k - i));
    // The remainder of the word goes round again as an ordinary word, so later words can join its
    // last piece.
    i = k;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<TextRun> lay_out(const TextItem& item, FontLibrary& fonts) {
  std::vector<TextRun> runs;
  if (item.text.empty()) return runs;
  const Size size = item_size(item, fonts);
  int x = item.x + item.inset;
  if (item.align == Align::kRight) x = item.x + size.width - item.inset;
  if (item.align == Align::kCentre) x = item.x + size.width / 2;

  const Rect box{item.x, item.y, item.x + size.width, item.y + size.height};
  if (!item.text_box) {
    // A text wider than its box is cut at the box; one that fits is drawn as it is.
    std::optional<Rect> cut;
    const double room = size.width - (item.align == Align::kCentre ? 0.0 : item.inset);
    if (item.size && fonts.width(item.font, item.font.em_height(), item.text) > room + 0.5)
      cut = box;
    runs.push_back({x, item.y, item.align, item.text, &item.font, cut});
    return runs;
  }
  const int step = line_height(item.font, fonts);
  int y = item.y;
  for (auto& line : wrap_text(item.text, item.font, size.width - 2.0 * item.inset, fonts)) {
    // The lines that fit whole; the first one whatever the box's height.
    if (y >= box.bottom || (y > item.y && y + step > box.bottom)) break;
    runs.push_back({x, y, item.align, std::move(line), &item.font, box});
    y += step;
  }
  return runs;
}

}  // namespace kpl52::report
