// The progress window drawn on the terminal: a title, a thermometer and two text lines, redrawn
// on standard error only when the run asks and only when standard error is a terminal. It
// remembers what it shows, for the run's summary.
#pragma once

#include <cstdint>
#include <string>

#include "host/window.h"

namespace kpl52::terminal {

class TerminalProgressWindow : public ProgressWindow {
 public:
  explicit TerminalProgressWindow(bool draw);
  ~TerminalProgressWindow() override;

  void open() override;
  void set_title(std::string_view title) override;
  void set_progress(int control, std::uint8_t value) override;
  void set_text(int control, std::string_view text) override;
  void display() override;
  void close() override;

  bool was_opened() const { return opened_; }
  const std::string& title() const { return title_; }
  std::uint8_t thermometer() const { return thermometer_; }
  const std::string& user_text() const { return user_text_; }
  const std::string& percent_text() const { return percent_text_; }
  int redraws() const { return redraws_; }

 private:
  bool draw_;
  bool opened_ = false;
  bool drawn_ = false;
  std::string title_ = "Report Progress...";
  std::uint8_t thermometer_ = 0;
  std::string user_text_;
  std::string percent_text_;
  int redraws_ = 0;
};

}  // namespace kpl52::terminal
