/*
 * Turns a layout's face name, weight and italic flag into an installed font through fontconfig,
 * and measures that font with cairo. A measuring call goes through metrics(), which gets the cairo
 * face from resolve() by way of face(), builds a scaled font and fills a table of advances from
 * which later widths are summed. Results stay in faces_ and measured_ until the library is
 * destroyed, so a font once resolved or measured is not looked up in fontconfig or cairo again.
 * Hinting is off both when measuring and in the options given to drawings, so that the two agree.
 */
#include "platform/report/font_library.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <memory>
#include <stdexcept>

#include "host/messages.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::report {
namespace {

struct Substitute {
  const char* face;
  const char* family;
};

// Consulted only when fontconfig answers with a family other than the face asked for; names are
// compared without regard to case.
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

// The caller owns the pattern returned, which may be null. Fontconfig gives the nearest font it
// has, not only an exact one, so the caller must compare families to learn whether the face is
// installed. Weights come in on the OpenType scale, where 400 is regular, and are converted to
// fontconfig's own.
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

// Reads the first family name only, and copies it so that it outlives the pattern; a null pattern
// or one without a family gives an empty string.
std::string family_of(FcPattern* pattern) {
  FcChar8* family = nullptr;
  if (pattern && FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
    return reinterpret_cast<const char*>(family);
  }
  return {};
}

}  // namespace

FontLibrary::~FontLibrary() {
  // FontMetrics holds raw cairo pointers and frees nothing itself, so its scaled fonts are
  // released here.
  for (auto& m : measured_) cairo_scaled_font_destroy(m.metrics->scaled);
  for (auto& resolved : faces_) cairo_font_face_destroy(resolved.face);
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

// The reference points into faces_ and is good only until the next face is added, so face() and
// family() copy the member they need at once.
const FontLibrary::Resolved& FontLibrary::resolve(const std::string& name, int weight,
                                                  bool italic) {
  for (const Resolved& r : faces_) {
    if (r.weight == weight && r.italic == italic && r.name == name) return r;
  }

  FcPattern* matched = match(name, weight, italic);
  // A different family means that the face is not installed. If Tahoma comes back as some other
  // family, Liberation Sans is tried, and taken only if fontconfig really has it; otherwise the
  // first match stays.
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
  if (!matched) throw std::runtime_error(say(_("no font matches face %s"), name.c_str()));
  // Outlines stay unhinted: pages are drawn at many scales and must keep one layout.
  FcPatternDel(matched, FC_HINTING);
  FcPatternAddBool(matched, FC_HINTING, FcFalse);
  Resolved resolved;
  resolved.name = name;
  resolved.weight = weight;
  resolved.italic = italic;
  resolved.family = family_of(matched);
  resolved.face = cairo_ft_font_face_create_for_pattern(matched);
  FcPatternDestroy(matched);
  // A face that fails to load is not stored, so the next request for it tries again.
  if (cairo_font_face_status(resolved.face) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(say(_("cannot load font for face %s"), name.c_str()));
  }
  faces_.push_back(std::move(resolved));
  return faces_.back();
}

cairo_font_face_t* FontLibrary::face(const std::string& name, int weight, bool italic) {
  return resolve(name, weight, italic).face;
}

std::string FontLibrary::family(const std::string& name, int weight, bool italic) {
  return resolve(name, weight, italic).family;
}

// These are the same options metrics() measures with; if they differed, drawn text would no longer
// have the widths the layout was computed from.
void FontLibrary::apply_options(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The em is compared exactly, so each distinct size gets its own entry. Entries hold their
// FontMetrics through a pointer, so the reference returned stays good when measured_ grows, for as
// long as the library lives.
const FontMetrics& FontLibrary::metrics(const Font& font, double em) {
  const auto same = [&](const Measured& m) {
    return m.metrics->em == em && m.weight == font.weight && m.italic == font.italic &&
           m.name == font.face;
  };
  // The size check covers the first call, when last_ is 0 and measured_ is still empty.
  if (last_ < measured_.size() && same(measured_[last_])) return *measured_[last_].metrics;
  for (std::size_t i = 0; i < measured_.size(); ++i) {
    if (same(measured_[i])) {
      last_ = i;
      return *measured_[i].metrics;
    }
  }
  cairo_matrix_t matrix;
  // With the em as the font matrix and an identity device, every extent and advance comes out in
  // the unit of `em`.
  cairo_matrix_init_scale(&matrix, em, em);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_face_t* face_of_font = face(font.face, font.weight, font.italic);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(face_of_font, &matrix, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(sf);
    throw std::runtime_error(say(_("cannot scale font %s"), font.face.c_str()));
  }
  auto m = std::make_unique<FontMetrics>();
  m->face = face_of_font;
  m->scaled = sf;
  m->em = em;
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(sf, &extents);
  // The line height is ascent plus descent; the separate height that cairo reports is not used.
  m->line = {extents.ascent, extents.descent};
  // Each byte as cairo would draw it within a text: its glyph and the glyph's advance.
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string utf8 = encoding::utf8_from_cp1252(std::string_view(&byte, 1));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(sf, 0, 0, utf8.c_str(), static_cast<int>(utf8.size()),
                                         &glyphs, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
      cairo_text_extents_t te;
      cairo_scaled_font_glyph_extents(sf, glyphs, 1, &te);
      m->glyph[b] = glyphs[0].index;
      m->advance[b] = te.x_advance;
    }
    cairo_glyph_free(glyphs);
  }
  measured_.push_back({font.face, font.weight, font.italic, std::move(m)});
  last_ = measured_.size() - 1;
  return *measured_.back().metrics;
}

LineMetrics FontLibrary::line(const Font& font, double em) { return metrics(font, em).line; }

// Empty text returns before the font is resolved, so it cannot throw for a missing face.
double FontLibrary::width(const Font& font, double em, std::string_view text) {
  if (text.empty()) return 0;
  return metrics(font, em).width(text);
}

double FontLibrary::digit_width(const Font& font, double em) { return width(font, em, "0"); }

// The mean counts each letter once, whatever its frequency in real text: if the 26 letters add up
// to 130 units, the result is 5.
double FontLibrary::letter_width(const Font& font, double em) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  return width(font, em, kLetters) / static_cast<double>(kLetters.size());
}

}  // namespace kpl52::report
