// The page model of the report engine: a sheet of paper holding positioned text items.
//
// All positions and sizes are in thousandths of an inch, measured from the top left corner of
// the paper; a position is the top left corner of the item's box. Texts are Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kpl52::report {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr int kWeightRegular = 400;
inline constexpr int kWeightBold = 700;

struct Font {
  Font() = default;
  Font(std::string face_name, int point_size, int font_weight = kWeightRegular)
      : face(std::move(face_name)), points(point_size), weight(font_weight) {}

  std::string face = "Tahoma";
  int points = 9;
  int weight = kWeightRegular;  // 100 to 900; 700 and more is bold
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  std::optional<Colour> colour;  // none: the printer's default text colour (black)
  friend bool operator==(const Font&, const Font&) = default;

  // Em height in thousandths of an inch: points * 1000 / 72, rounded.
  int em_height() const;
  bool bold() const { return weight >= kWeightBold; }
};

enum class Align { kLeft, kRight, kCentre };

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct TextItem {
  int x = 0;
  int y = 0;
  std::optional<Size> size;  // none: as wide as the text and as high as one line, plus inset
  std::string text;          // Windows-1252
  Font font;
  Align align = Align::kLeft;
  int inset = 0;          // kept between the text and the box edge it is aligned to
  bool text_box = false;  // wraps at word boundaries inside its box, and is clipped to it
};

struct Paper {
  int width = 8500;
  int height = 11000;
  friend bool operator==(const Paper&, const Paper&) = default;
};

struct Page {
  Paper paper;
  std::vector<TextItem> items;
};

}  // namespace kpl52::report
