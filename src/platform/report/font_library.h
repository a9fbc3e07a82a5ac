// Real font metrics and faces through fontconfig and cairo (FreeType).
//
// The layouts name Windows faces (Tahoma, MS Sans Serif, Garamond, Arial). When a face is not
// installed, a metric-compatible or close substitute is used: the sans-serif faces become
// Liberation Sans, Garamond and Times New Roman become Liberation Serif, Courier New becomes
// Liberation Mono; any other missing face is whatever fontconfig matches for it. The metafiles
// keep the layout's face names, so that a reader that has the real faces uses them.
#pragma once

#include <cairo.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/report/page.h"

namespace kpl52::report {

struct LineMetrics {
  double ascent = 0;   // from the top of the line to the baseline
  double descent = 0;  // from the baseline to the bottom of the line
  double height() const { return ascent + descent; }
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
  using FaceKey = std::tuple<std::string, int, bool>;
  struct Resolved {
    cairo_font_face_t* face = nullptr;
    std::string family;
  };
  const Resolved& resolve(const std::string& name, int weight, bool italic);
  cairo_scaled_font_t* scaled(const Font& font, double em);

  std::map<FaceKey, Resolved> faces_;
  std::map<std::tuple<std::string, int, bool, double>, cairo_scaled_font_t*> scaled_;
};

}  // namespace kpl52::report
