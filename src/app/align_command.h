// kpl52 align: one calibration page, to line the cheque printer up with the cheque stock. It
// shows the voucher layout's blocks and controls at their places, a ruler, and the printer's
// offsets, and is drawn moved by those offsets, as the run's printed pages are.
#pragma once

#include <string>

#include "app/config.h"

namespace kpl52::app {

struct AlignOptions {
  std::string destination;  // a CUPS printer, or Disco; empty: [printer] device, else Disco
  std::string tmpfile;      // Disco: the PDF written; empty: KPL52-align.pdf
};

int align_command(const AlignOptions& options, const Config& config);

}  // namespace kpl52::app
