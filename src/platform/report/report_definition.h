// A report definition as data: the page, and one detail band of positioned text controls,
// each a fixed caption or bound to a cell of the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/page.h"

namespace kpl52::report {

// A cell: a field of the caller's memory that a bound control shows. The engine reads it each
// time the band is printed, so it must stay valid while the report is open.
struct Cell {
  enum class Kind { kText, kReal, kLong, kShort, kByte };
  Kind kind = Kind::kText;
  const void* data = nullptr;
  std::size_t size = 0;  // bytes of a text cell; a zero byte ends the text earlier

  static Cell text(const char* data, std::size_t size) { return {Kind::kText, data, size}; }
  // Any fixed-width text field with a `data` array (text n or padded text n).
  template <typename Field>
  static Cell of(const Field& field) {
    return text(field.data, sizeof field.data);
  }
  static Cell real(const double* v) { return {Kind::kReal, v, sizeof *v}; }
  static Cell whole(const std::int32_t* v) { return {Kind::kLong, v, sizeof *v}; }
  static Cell whole(const std::int16_t* v) { return {Kind::kShort, v, sizeof *v}; }
  static Cell whole(const std::uint8_t* v) { return {Kind::kByte, v, sizeof *v}; }
};

struct Control {
  std::string name;     // e.g. "?LOC:N_CBTE"
  bool bound = true;    // shows the next cell of the binding list; otherwise `caption`
  std::string caption;  // Windows-1252
  std::string picture;  // see picture.h; empty: the value as it is
  int x = 0;
  int y = 0;
  std::optional<Size> size;  // none: auto, from the picture or the caption and the font
  int width = 0;             // without a size: a width of its own, one line high; 0: auto
  Font font;
  Align align = Align::kLeft;
  int inset = 0;
  bool text_box = false;
};

struct Band {
  int width = 0;
  int height = 0;
  std::vector<Control> controls;
};

struct PageSetup {
  Paper paper;
  // The printing area, in page coordinates.
  int area_x = 0;
  int area_y = 0;
  int area_width = 0;
  int area_height = 0;
};

struct ReportDefinition {
  std::string name;
  PageSetup page;
  Band detail;

  std::size_t bound_controls() const;
};

}  // namespace kpl52::report
