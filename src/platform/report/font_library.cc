#include "platform/report/font_library.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <memory>
#include <stdexcept>

#include "platform/encoding/cp1252.h"

namespace kpl52::report {
namespace {

struct Substitute {
  const char* face;
  const char* family;
};

constexpr Substitute kSubstitutes[] = {
    {"Tahoma", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Garamond", "Liberation Serif"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

FcPattern* match(const std::string& family, int weight, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* matched = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return matched;
}

std::string family_of(FcPattern* pattern) {
  FcChar8* family = nullptr;
  if (pattern && FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
    return reinterpret_cast<const char*>(family);
  }
  return {};
}

}  // namespace

FontLibrary::~FontLibrary() {
  for (auto& [key, font] : scaled_) cairo_scaled_font_destroy(font);
  for (auto& [key, resolved] : faces_) cairo_font_face_destroy(resolved.face);
}

FontLibrary& FontLibrary::shared() {
  // At exit the faces go first, then the caches that cairo and fontconfig keep for the process.
  struct Owner {
    std::unique_ptr<FontLibrary> library = std::make_unique<FontLibrary>();
    ~Owner() {
      library.reset();
      cairo_debug_reset_static_data();
      FcFini();
    }
  };
  static Owner owner;
  return *owner.library;
}

const FontLibrary::Resolved& FontLibrary::resolve(const std::string& name, int weight,
                                                  bool italic) {
  FaceKey key{name, weight, italic};
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;

  FcPattern* matched = match(name, weight, italic);
  if (strcasecmp(family_of(matched).c_str(), name.c_str()) != 0) {
    for (const auto& s : kSubstitutes) {
      if (strcasecmp(s.face, name.c_str()) == 0) {
        FcPattern* other = match(s.family, weight, italic);
        if (other && strcasecmp(family_of(other).c_str(), s.family) == 0) {
          if (matched) FcPatternDestroy(matched);
          matched = other;
        } else if (other) {
          FcPatternDestroy(other);
        }
        break;
      }
    }
  }
  if (!matched) throw std::runtime_error("no font matches face " + name);
  // Outlines stay unhinted: pages are drawn at many scales and must keep one layout.
  FcPatternDel(matched, FC_HINTING);
  FcPatternAddBool(matched, FC_HINTING, FcFalse);
  Resolved resolved;
  resolved.family = family_of(matched);
  resolved.face = cairo_ft_font_face_create_for_pattern(matched);
  FcPatternDestroy(matched);
  if (cairo_font_face_status(resolved.face) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot load font for face " + name);
  }
  return faces_.emplace(std::move(key), std::move(resolved)).first->second;
}

cairo_font_face_t* FontLibrary::face(const std::string& name, int weight, bool italic) {
  return resolve(name, weight, italic).face;
}

std::string FontLibrary::family(const std::string& name, int weight, bool italic) {
  return resolve(name, weight, italic).family;
}

void FontLibrary::apply_options(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

cairo_scaled_font_t* FontLibrary::scaled(const Font& font, double em) {
  auto key = std::make_tuple(font.face, font.weight, font.italic, em);
  auto it = scaled_.find(key);
  if (it != scaled_.end()) return it->second;
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, em, em);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(face(font.face, font.weight, font.italic),
                                                     &matrix, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(sf);
    throw std::runtime_error("cannot scale font " + font.face);
  }
  scaled_.emplace(key, sf);
  return sf;
}

LineMetrics FontLibrary::line(const Font& font, double em) {
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(scaled(font, em), &extents);
  return {extents.ascent, extents.descent};
}

double FontLibrary::width(const Font& font, double em, std::string_view text) {
  if (text.empty()) return 0;
  const std::string utf8 = encoding::utf8_from_cp1252(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled(font, em), utf8.c_str(), &extents);
  return extents.x_advance;
}

double FontLibrary::digit_width(const Font& font, double em) { return width(font, em, "0"); }

double FontLibrary::letter_width(const Font& font, double em) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  return width(font, em, kLetters) / static_cast<double>(kLetters.size());
}

}  // namespace kpl52::report
