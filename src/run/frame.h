// The frame of one run: its progress and exit state, the progress window, the voucher report and
// the preview object, and the thermometer update that the order loop calls once per order found.
// One run at a time per thread; the steps reach the current run's frame through FRAME().
#pragma once

#include <string_view>

#include "host/queues.h"
#include "host/report.h"
#include "host/window.h"

namespace kpl52 {

struct Frame {
  Long local_response = 0;  // 1 once the order loop has returned
  bool tables_opened = false;
  Long selected = 0;        // entries of GLO:QGCIG, taken once before the loop
  Long expected_total = 0;  // the thermometer's fixed basis: 500
  Long processed = 0;       // calls of the thermometer update so far
  Long percentage = 0;
  Byte thermometer = 0;
  bool print_after_preview = true;
  ProgressWindow* window = nullptr;
  Report* report = nullptr;
  PreviewComponent* preview = nullptr;
  // Each printed voucher block alone, in print order: what a payment notice attaches, so that a
  // supplier receives only its own voucher and never the other blocks of the same page.
  Queue<PreviewImage> BLOCKS;
};

// Control numbers of the progress window.
inline constexpr int PROGRESS_THERMOMETER = 1;
inline constexpr int PROGRESS_USERSTRING = 2;
inline constexpr int PROGRESS_PCTTEXT = 3;
inline constexpr int PROGRESS_CANCEL = 4;

Frame& FRAME();

// One more order found: advances the thermometer on its fixed basis of 500.
void thermometer_update();

}  // namespace kpl52
