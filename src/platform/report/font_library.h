// Real font metrics and faces through fontconfig and cairo (FreeType).
//
// The layouts name Windows faces (Tahoma, MS Sans Serif, Garamond, Arial). When a face is not
// installed, a metric-compatible or close substitute is used: the sans-serif faces become
// Liberation Sans, Garamond and Times New Roman become Liberation Serif, Courier New becomes
// Liberation Mono; any other missing face is whatever fontconfig matches for it. The metafiles
// keep the layout's face names, so that a reader that has the real faces uses them.
#pragma once

#include <cairo.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/page.h"

namespace kpl52::report {

struct LineMetrics {
  double ascent = 0;   // from the top of the line to the baseline
  double descent = 0;  // from the baseline to the bottom of the line
  double height() const { return ascent + descent; }
};

// One font at one em height, measured once: its line, and for each Windows-1252 byte the glyph
// that draws it and its advance. A text's advance is the sum of its bytes'
// advances, added in order as cairo adds them, so it is the width cairo measures for the text.
struct FontMetrics {
  cairo_font_face_t* face = nullptr;
  cairo_scaled_font_t* scaled = nullptr;  // at this em, on an identity device
  double em = 0;
  LineMetrics line;
  std::array<unsigned long, 256> glyph{};
  std::array<double, 256> advance{};

  double width(std::string_view cp1252) const {
    double x = 0;
    for (const char c : cp1252) x += advance[static_cast<unsigned char>(c)];
    return x;
  }
};

class FontLibrary {
 public:
  FontLibrary() = default;
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The one library of the process.
  static FontLibrary& shared();

  // The cairo face that draws a layout face; owned by the library.
  cairo_font_face_t* face(const std::string& name, int weight, bool italic);
  // The installed family that serves a layout face.
  std::string family(const std::string& name, int weight, bool italic);

  // The measured font: face, weight and italic of `font` at `em`; owned by the library.
  const FontMetrics& metrics(const Font& font, double em);
  // Metrics for a font whose em is `em` units high (any unit: results are in the same unit).
  LineMetrics line(const Font& font, double em);
  // Advance width of a Windows-1252 text.
  double width(const Font& font, double em, std::string_view text);
  // Average width of one character position: the digit width for numbers, the mean of the
  // lower-case letters for texts.
  double digit_width(const Font& font, double em);
  double letter_width(const Font& font, double em);

  // Font options that keep metrics linear (no hinting), as every drawing uses them.
  static void apply_options(cairo_t* cr);

 private:
  struct Resolved {
    std::string name;
    int weight = 0;
    bool italic = false;
    cairo_font_face_t* face = nullptr;
    std::string family;
  };
  struct Measured {
    std::string name;
    int weight = 0;
    bool italic = false;
    std::unique_ptr<FontMetrics> metrics;
  };
  const Resolved& resolve(const std::string& name, int weight, bool italic);

  // A handful of faces and sizes serve a report: looked up in order, the last one used first.
  std::vector<Resolved> faces_;
  std::vector<Measured> measured_;
  std::size_t last_ = 0;
};

}  // namespace kpl52::report
