#include "platform/terminal/progress_window.h"

#include <cstdio>

#include "platform/encoding/cp1252.h"
#include "platform/terminal/terminal.h"

namespace kpl52::terminal {

TerminalProgressWindow::TerminalProgressWindow(bool draw) : draw_(draw) {}

TerminalProgressWindow::~TerminalProgressWindow() { close(); }

void TerminalProgressWindow::open() { opened_ = true; }

void TerminalProgressWindow::set_title(std::string_view title) { title_ = title; }

void TerminalProgressWindow::set_progress(int control, std::uint8_t value) {
  if (control == 1) thermometer_ = value > 100 ? 100 : value;
}

void TerminalProgressWindow::set_text(int control, std::string_view text) {
  if (control == 2) user_text_ = text;
  if (control == 3) percent_text_ = text;
}

void TerminalProgressWindow::display() {
  if (!opened_) return;
  ++redraws_;
  if (!draw_) return;
  constexpr int kWidth = 30;
  const int filled = thermometer_ * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const std::string line =
      encoding::utf8_from_cp1252(title_ + " [" + bar + "] " + percent_text_ + "  " + user_text_);
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
  line_in_place(true);
}

void TerminalProgressWindow::close() {
  if (drawn_) end_line_in_place();
  drawn_ = false;
}

}  // namespace kpl52::terminal
