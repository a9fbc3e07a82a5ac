// The progress window drawn on the terminal: a title, a thermometer and two text lines, redrawn
// on standard error only when the run asks and only when standard error is a terminal. Beside
// the run's own texts it shows the order in hand of the total and the time left. It remembers
// what it shows, for the run's summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/window.h"

namespace kpl52::terminal {

// "orden 26 de 500" and, once one order is done, the time left at the pace so far
// (" · quedan 1:05", hours as "1:02:05"); empty without a total.
std::string orders_text(int in_hand, int total, std::chrono::steady_clock::duration elapsed);

// The line as drawn (Windows-1252, one character a byte), at most `width` characters: title,
// thermometer bar, the run's two texts and the orders text; the bar, then the title, are left
// out when the whole does not fit, and then the texts are cut.
// The percentage text of a finished loop: the run's text with 100 for its number
// (" 0% Procesado" gives "100% Procesado").
std::string finished_percent_text(const std::string& percent_text);

std::string progress_line(const std::string& title, std::uint8_t thermometer,
                          const std::string& percent_text, const std::string& user_text,
                          const std::string& orders, std::size_t width);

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

  // The order in hand (from 1) and the number of orders of the run, shown at the next redraw.
  void set_orders(int in_hand, int total);

 private:
  void draw(std::uint8_t thermometer, const std::string& percent_text);

  bool draw_;
  bool opened_ = false;
  bool drawn_ = false;
  std::string title_ = "Report Progress...";
  std::uint8_t thermometer_ = 0;
  std::string user_text_;
  std::string percent_text_;
  int redraws_ = 0;
  int in_hand_ = 0;
  int total_ = 0;
  std::optional<std::chrono::steady_clock::time_point> first_order_;  // when order 1 was taken
};

}  // namespace kpl52::terminal
