// kpl52 align: one calibration page, to line the cheque printer up with the cheque stock. It
// shows the voucher layout's blocks and controls at their places, a ruler, and the printer's
// offsets, and is drawn moved by those offsets, as the run's printed pages are.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"

namespace kpl52::app {

struct AlignOptions {
  std::string destination;  // a CUPS printer, or Disco; empty: [printer] device, else Disco
  std::string tmpfile;      // Disco: the PDF written; empty: KPL52-align.pdf
};

int align_command(const AlignOptions& options, const Config& config);

// Adds `align` and its options to `app`.
void add_align(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
