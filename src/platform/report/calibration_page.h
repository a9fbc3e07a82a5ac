// The calibration page that lines the printer up with the cheque stock: the outlines of the
// blocks a page holds and of every control of the report's band at its place, each named, a
// ruler in tenths of an inch along the top and the left edge of the paper, and the printer's
// offsets written on it. The whole page is drawn moved by those offsets, as the printed pages
// are, so that the clerk adjusts them until the outlines sit on the stock's boxes.
#pragma once

#include <string>
#include <vector>

#include "platform/report/font_library.h"
#include "platform/report/printer.h"
#include "platform/report/report_definition.h"

namespace kpl52::report {

// A control's box in the band, in thousandths of an inch from the band's top left corner.
struct ControlBox {
  std::string name;
  int x = 0;
  int y = 0;
  Size size;
};

struct CalibrationPage {
  PageSetup page;  // the paper and its printing area
  int band_width = 0;
  int band_height = 0;
  std::vector<ControlBox> controls;
  int blocks = 0;                  // bands one page holds
  Offset offset;                   // what the page is moved by
  std::vector<std::string> notes;  // lines written on the page (UTF-8): printer, offsets
};

// The page as one PDF document, in memory; throws std::runtime_error when cairo fails.
std::string calibration_pdf(const CalibrationPage& page,
                            FontLibrary& fonts = FontLibrary::shared());

}  // namespace kpl52::report
