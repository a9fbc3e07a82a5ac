// Reads back the placeable Windows metafiles that the report engine writes, so that the
// pages can be drawn again (PDF, PNG) exactly as their metafiles hold them.
//
// The reader understands the records of text output: mapping mode, window origin and extent,
// background mode, text alignment and colour, font creation, selection and deletion, saving
// and restoring the device context, clip rectangles, TextOut and ExtTextOut. Other records are
// skipped. A file that is not a metafile, or whose records run past its end, is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/page.h"
#include "platform/report/text_layout.h"

namespace kpl52::report {

struct MetafileText {
  // In thousandths of an inch from the top left corner of the picture.
  double x = 0;
  double y = 0;
  std::uint16_t align = 0;   // text-alignment flags of the record
  std::string text;          // Windows-1252
  Font font;                 // face, weight, style and colour as recorded
  double em = 0;             // em height, thousandths of an inch; 0: cell height given instead
  double cell_height = 0;    // a positive LOGFONT height: the height of the character cell
  std::optional<Rect> clip;  // thousandths of an inch
};

struct Metafile {
  Paper paper;  // the bounding box, in thousandths of an inch
  std::vector<MetafileText> texts;
};

// Throws std::runtime_error for data that is not a readable placeable metafile.
Metafile parse_metafile(std::string_view bytes);
Metafile read_metafile(const std::string& path);

}  // namespace kpl52::report
