/*
 * Text is Windows-1252 inside the program and UTF-8 on the terminal, so output and typed answers
 * are converted here, and one shared flag tells whether a redrawn line must first be closed with a
 * newline.
 */
#include "platform/terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/encoding/cp1252.h"

namespace kpl52::terminal {

namespace {
bool g_line_in_place = false;
}  // namespace

void end_line_in_place() {
  if (g_line_in_place) std::fputc('\n', stderr);
  // Cleared here so that a second call adds no blank line.
  g_line_in_place = false;
}

void line_in_place(bool drawn) { g_line_in_place = drawn; }

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool output_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void say(std::string_view line) {
  end_line_in_place();
  const std::string text = encoding::utf8_from_cp1252(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> ask(std::string_view prompt) {
  if (!input_is_terminal()) return std::nullopt;
  end_line_in_place();
  const std::string text = encoding::utf8_from_cp1252(prompt);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::string answer;
  // Pressing Enter alone still answers, with an empty string; only ended or failed input gives
  // nothing.
  if (!std::getline(std::cin, answer)) return std::nullopt;
  return encoding::cp1252_from_utf8(answer);
}

}  // namespace kpl52::terminal
