// The report engine, the printer and the print-preview component as the run uses them.
//
// A report definition is data: one detail band of positioned controls, each a fixed caption or
// bound to the cell of the run that its name shows: the control ?LOC:N_CBTE, and a second one
// ?LOC:N_CBTE:2, show the cell LOC.N_CBTE; ?VLRNET shows VLRNET.
// Units are thousandths of an inch; a position is the top left corner of the control within the
// band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/queues.h"

namespace kpl52 {

enum class Align : std::uint8_t { kLeft, kRight, kCenter };

// A control's font.
struct FontSpec {
  std::string face;         // the layout's face name, kept in the page images
  int size = 9;             // points
  bool bold = false;        // bold weight
  bool italic = false;      // slanted
  bool underline = false;   // underlined
  std::int32_t color = -1;  // 0x00BBGGRR; -1 is the printer's default text colour
};

enum class ControlKind : std::uint8_t { kCaption, kCell, kTextBox };

// One control of the detail band.
struct ReportControl {
  std::string name;                       // "?VLRNET", "?STRING21"
  ControlKind kind = ControlKind::kCell;  // a fixed caption, a cell, or a cell that wraps
  std::string caption;                    // fixed text of a caption (Windows-1252)
  std::string picture;                    // "s18", "n2b", "N13.2B"; empty for captions, text boxes
  int x = 0, y = 0;                       // top left corner within the band
  int width = 0, height = 0;              // 0: sized by the engine from the text and the font
  FontSpec font;                          // its font
  Align align = Align::kLeft;             // the text's place across the control's width
  int inset = 0;                          // space kept between the control's edge and its text
};

// The whole layout of a report: its paper, the printable area, the band and its controls.
struct ReportDefinition {
  std::string name;                                             // the layout's name
  int paper_width = 0, paper_height = 0;                        // the paper
  int area_x = 0, area_y = 0, area_width = 0, area_height = 0;  // the area bands print in
  int band_width = 0, band_height = 0;                          // one detail band
  int voucher_from = 0;  // where the band's voucher side begins, for a block of it alone
  FontSpec base_font;    // a control's font unless its own
  std::vector<ReportControl> controls;  // the band's controls, in order
};

// A cell that a control shows: the report reads it each time a band is printed.
struct CellRef {
  enum class Type : std::uint8_t { kText, kReal, kWhole };
  std::string_view name;          // "LOC.N_CBTE": what the controls that show it are named after
  Type type = Type::kText;        // what the cell holds
  const void* address = nullptr;  // the cell itself, read at each band
  std::size_t size = 0;           // bytes of a text cell (zero-terminated within or blank-padded)

  template <std::size_t N>
  static CellRef of(std::string_view name, const Text<N>& t) {
    return {name, Type::kText, t.data, N};
  }
  template <std::size_t N>
  static CellRef of(std::string_view name, const PText<N>& t) {
    return {name, Type::kText, t.data, N};
  }
  static CellRef of(std::string_view name, const double& v) {
    return {name, Type::kReal, &v, sizeof v};
  }
  static CellRef of(std::string_view name, const std::int32_t& v) {
    return {name, Type::kWhole, &v, sizeof v};
  }
};

// The font of the host's font choice (QVT:TYPEFACE, QVT:FONTSIZE, QVT:FONTCOLOR,
// QVT:FONTSTYLE). A blank face or a size of 0 keeps each control's own.
struct FontChoice {
  std::string face;        // typeface; blank keeps each control's own
  int size = 0;            // points; 0 keeps each control's own
  std::int32_t color = 0;  // 0x00BBGGRR; -1 is the printer's default text colour
  std::int32_t style = 0;  // weight (100..900; 0 is regular 400) plus the flags below
};
inline constexpr std::int32_t kFontWeightMask = 0x0FFF;
inline constexpr std::int32_t kFontItalic = 0x1000;
inline constexpr std::int32_t kFontUnderline = 0x2000;
inline constexpr std::int32_t kFontStrikeout = 0x4000;

class Report {
 public:
  virtual ~Report() = default;
  // Opens the report with its cells, each shown by the controls named after it.
  virtual void open(std::span<const CellRef> cells) = 0;
  // Gives every control, first to last, this font.
  virtual void set_font(const FontChoice& font) = 0;
  virtual void set_landscape(bool on) = 0;
  // Preview mode: each finished page is kept as a page image file and listed in `pages`; each
  // printed band is also kept as an image of that block alone and listed in `blocks`.
  virtual void set_preview(Queue<PreviewImage>* pages, Queue<PreviewImage>* blocks) = 0;
  // Prints the detail band once from the bound cells.
  virtual void print_band() = 0;
  // The page that carries the band printed last, from 1; 0 when it could not be printed.
  virtual Long band_page() const { return 0; }
  // Finishes the current page, if it holds anything.
  virtual void end_page() = 0;
  // Prints the kept page images on the printer.
  virtual void flush_preview() = 0;
  // Closes the report; the page images it kept are removed.
  virtual void close() = 0;
};

// The runtime's printer object.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual std::string device() const = 0;
  virtual void set_device(std::string_view device) = 0;
  virtual void set_print_to_file(bool on) = 0;
  virtual bool print_to_file() const = 0;
  virtual void set_print_file(std::string_view name) = 0;
  virtual void set_copies(int copies) = 0;
};

// The two yes/no options of the print-preview component.
inline constexpr int kPreviewAllowPrint = 1;  // the user may ask for the pages to be printed
inline constexpr int kPreviewAllPages = 2;    // every page from the first, not one screen only

// The host's print-preview component.
class PreviewComponent {
 public:
  virtual ~PreviewComponent() = default;
  virtual void init(Queue<PreviewImage>& pages) = 0;
  virtual void set_option(int option, bool on) = 0;
  // Shows the pages; non-zero when the user asks for them to be printed. Zoom 0 is the
  // component's own default.
  virtual std::uint8_t display(int zoom, int first_page, int across, int down) = 0;
  // Releases what display kept; the object may be initialised again afterwards.
  virtual void dispose() {}
};

}  // namespace kpl52
