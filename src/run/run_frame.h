// The frame of one run: what its steps share (host/frame.h) and its own progress and exit state,
// with the thermometer update that the order loop calls once per order found.
#pragma once

#include "host/frame.h"
#include "host/records.h"

namespace kpl52::run {

class RunFrame : public Frame {
 public:
  // Adds one to the processed count and, when the whole percentage of the expected total
  // changes, shows it on the thermometer and in the percentage text and redraws the window.
  void thermometer_update() override;

  Long local_response = 0;     // 1 once the order loop has returned; handed on by the exit routine
  bool tables_opened = false;  // the exit routine closes the tables only when set
  Long selected = 0;           // entries of GLO:QGCIG, taken once before the loop
  Long expected_total = 0;     // the thermometer's fixed basis: 500
  Long processed = 0;          // calls of the thermometer update so far
  Long percentage = 0;         // last thermometer percentage, 0 to 100
  Byte thermometer = 0;        // the value the thermometer shows
};

}  // namespace kpl52::run
