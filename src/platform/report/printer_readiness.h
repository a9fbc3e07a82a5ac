// Whether a CUPS printer can take the run's cheques now, asked before anything is posted: a
// queue that refuses jobs, or whose paper is not the layout's, is found while the cheque
// numbers are still unused.
#pragma once

#include <string>

#include "platform/report/page.h"

namespace kpl52::report {

struct Readiness {
  bool ready = false;
  // When not ready: why, in one line naming the printer (its state and its own message, or the
  // paper it offers), UTF-8.
  std::string problem;
};

// Asks the CUPS server about the printer (or class) `name`: it must be accepting jobs and not
// stopped, and, when `check_media` is on, one of the media it supports must be `paper` (either
// way round, to a tenth of a millimetre), or a custom range must cover it. A server that cannot
// be asked gives not ready with CUPS's reason.
Readiness printer_readiness(const std::string& name, const Paper& paper, bool check_media);

}  // namespace kpl52::report
