// The frame of the current run as its steps share it: the progress window, the voucher report,
// the preview object, the print-after-preview flag, the images of the printed blocks, and the
// thermometer update that the order loop calls once per order found.
//
// The run's entry implements it and installs it for the calling thread for as long as the run
// lasts; the steps reach it through FRAME(). One run at a time per thread.
#pragma once

#include "host/queues.h"
#include "host/report.h"
#include "host/window.h"

namespace kpl52 {

class Frame {
 public:
  virtual ~Frame() = default;

  // One more order found: advances the thermometer on its fixed basis.
  virtual void thermometer_update() = 0;

  ProgressWindow* window = nullptr;     // the progress window, open from the loop's start
  Report* report = nullptr;             // the voucher report, in preview mode during the loop
  PreviewComponent* preview = nullptr;  // the print-preview object shown after the loop
  bool print_after_preview = true;      // set by the preview: print the kept pages
  // Each printed voucher block alone, in print order: what a payment notice attaches, so that a
  // supplier receives only its own voucher and never the other blocks of the same page.
  Queue<PreviewImage> BLOCKS;
};

// The calling thread's current run frame.
Frame& FRAME();
// Makes `frame` the calling thread's current one (nullptr: none) and returns the one before.
Frame* install_frame(Frame* frame);

// The thermometer update of the current run.
inline void thermometer_update() { FRAME().thermometer_update(); }

}  // namespace kpl52
