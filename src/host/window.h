// The progress window as the run drives it: a thermometer and text lines, addressed by control
// number, redrawn only when the run asks.
#pragma once

#include <cstdint>
#include <string_view>

namespace kpl52 {

// Control numbers of the progress window.
inline constexpr int kProgressThermometer = 1;
inline constexpr int kProgressUserString = 2;
inline constexpr int kProgressPctText = 3;
inline constexpr int kProgressCancel = 4;

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void open() = 0;
  virtual void set_title(std::string_view title) = 0;
  // Control 1: the thermometer, 0 to 100.
  virtual void set_progress(int control, std::uint8_t value) = 0;
  // Controls 2 and 3: the text lines.
  virtual void set_text(int control, std::string_view text) = 0;
  virtual void display() = 0;  // redraw
  virtual void close() = 0;
};

}  // namespace kpl52
