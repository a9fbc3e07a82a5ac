/*
 * Counts one order per call and redraws the window just when the whole percentage moves: with a
 * basis of 500 that is every fifth order.
 */
#include "run/run_frame.h"

#include <cstdio>

namespace kpl52::run {

void RunFrame::thermometer_update() {
  processed += 1;
  // Once at 100 the count still grows, but nothing more is drawn.
  if (percentage >= 100) return;
  // processed / 500 * 100, whole part, at most 100.
  percentage = processed * 100 / expected_total;
  if (percentage > 100) percentage = 100;
  if (percentage != thermometer) {
    thermometer = static_cast<Byte>(percentage);
    window->set_progress(kProgressThermometer, thermometer);
    char text[32];
    std::snprintf(text, sizeof text, "%3d%% Procesado", static_cast<int>(percentage));
    window->set_text(kProgressPctText, text);
    window->display();
  }
}

}  // namespace kpl52::run
