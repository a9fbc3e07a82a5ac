/*
 * Keeps the state of the run's progress display and shows it as one terminal line, as channel
 * events, or both. The setters only store values; display sends them out, and does nothing until
 * open has been called. draw joins the estimate of orders_text and the layout of progress_line
 * into a line that replaces the one before. close ends that line, and the destructor calls it too.
 */
#include "platform/terminal/progress_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/messages.h"
#include "platform/encoding/cp1252.h"
#include "platform/terminal/event_channel.h"
#include "platform/terminal/terminal.h"

namespace kpl52::terminal {

std::string orders_text(int in_hand, int total, std::chrono::steady_clock::duration elapsed) {
  if (total <= 0 || in_hand <= 0) return {};
  // The run's texts are Windows-1252, the catalogue's UTF-8.
  std::string text = encoding::cp1252_from_utf8(kpl52::say(_("order %d of %d"), in_hand, total));
  const int done = in_hand - 1;
  // The first order has no finished one to average, and past the total nothing is left to
  // estimate.
  if (done <= 0 || in_hand > total) return text;
  const double per_order = std::chrono::duration<double>(elapsed).count() / done;
  // The order in hand counts as still to do. On order 3 of 10 after 60 s, 2 are done at 30 s each,
  // so 8 remain: 240 s, shown as 4:00.
  const long left = std::lround(per_order * (total - done));
  char clock[32];
  if (left >= 3600) {
    // For 3725 s this gives 1:02:05.
    std::snprintf(clock, sizeof clock, "%ld:%02ld:%02ld", left / 3600, left / 60 % 60, left % 60);
  } else {
    std::snprintf(clock, sizeof clock, "%ld:%02ld", left / 60, left % 60);
  }
  return encoding::cp1252_from_utf8(
      kpl52::say(_("%s · %s left"), encoding::utf8_from_cp1252(text).c_str(), clock));
}

std::string progress_line(const std::string& title, std::uint8_t thermometer,
                          const std::string& percent_text, const std::string& user_text,
                          const std::string& orders, std::size_t width) {
  constexpr int kBar = 20;
  // Whole cells only: 57 gives 57 * 20 / 100 = 11 marks and 9 dots. The cap at 100 keeps the count
  // of dots from going below zero.
  const int filled = (thermometer > 100 ? 100 : thermometer) * kBar / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBar - filled), '.');
  const std::string texts = percent_text + "  " + user_text + (orders.empty() ? "" : "  " + orders);
  // What does not fit goes first: the bar (the percentage says as much), then the title.
  for (std::string line : {title + " [" + bar + "] " + texts, title + "  " + texts}) {
    // Windows-1252 has one byte per character, so size() is the width shown; draw converts to
    // UTF-8 only after the line has been fitted.
    if (line.size() <= width) return line;
  }
  return texts.substr(0, width);
}

TerminalProgressWindow::TerminalProgressWindow(bool draw) : draw_(draw) {}

void TerminalProgressWindow::set_orders(int in_hand, int total) {
  in_hand_ = in_hand;
  total_ = total;
  // Set once, so the time per order is measured from the first order and leaves out the
  // preparation before it.
  if (in_hand >= 1 && !first_order_) first_order_ = std::chrono::steady_clock::now();
}

TerminalProgressWindow::~TerminalProgressWindow() { TerminalProgressWindow::close(); }

void TerminalProgressWindow::open() { opened_ = true; }

void TerminalProgressWindow::set_title(std::string_view title) { title_ = title; }

void TerminalProgressWindow::set_progress(int control, std::uint8_t value) {
  if (control == 1) thermometer_ = value > 100 ? 100 : value;
}

void TerminalProgressWindow::set_text(int control, std::string_view text) {
  if (control == 2) user_text_ = text;
  if (control == 3) percent_text_ = text;
}

std::string finished_percent_text(const std::string& percent_text) {
  const std::size_t sign = percent_text.find('%');
  if (sign == std::string::npos) return percent_text;
  // Replaces everything before the sign and keeps the rest: "97% done" becomes "100% done".
  return "100" + percent_text.substr(sign);
}

void TerminalProgressWindow::display() {
  if (!opened_) return;
  ++redraws_;
  if (event_channel_open()) {
    const auto elapsed = first_order_ ? std::chrono::steady_clock::now() - *first_order_
                                      : std::chrono::steady_clock::duration::zero();
    tell_progress(thermometer_, in_hand_, total_, user_text_, percent_text_,
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  if (!draw_) return;
  draw(thermometer_, percent_text_);
}

void TerminalProgressWindow::draw(std::uint8_t thermometer, const std::string& percent_text) {
  const auto elapsed = first_order_ ? std::chrono::steady_clock::now() - *first_order_
                                    : std::chrono::steady_clock::duration::zero();
  // Within the terminal's width, so that the line never wraps and is redrawn in place.
  const std::string line = encoding::utf8_from_cp1252(progress_line(
      title_, thermometer, percent_text, user_text_, orders_text(in_hand_, total_, elapsed),
      static_cast<std::size_t>(std::max(columns() - 1, 1))));
  // Returns to the start of the line and erases it, so a shorter text leaves no tail of a longer
  // one.
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
  line_in_place(true);
}

void TerminalProgressWindow::close() {
  // The run's thermometer counts against a fixed total; the line a finished loop leaves on the
  // terminal says it is done.
  if (drawn_ && total_ > 0 && in_hand_ >= total_) draw(100, finished_percent_text(percent_text_));
  if (drawn_) end_line_in_place();
  // Makes a second close, such as the destructor's after an explicit one, print nothing.
  drawn_ = false;
}

}  // namespace kpl52::terminal
