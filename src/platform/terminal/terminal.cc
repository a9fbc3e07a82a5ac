#include "platform/terminal/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/encoding/cp1252.h"

namespace kpl52::terminal {

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool output_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void say(std::string_view line) {
  const std::string text = encoding::utf8_from_cp1252(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> ask(std::string_view prompt) {
  if (!input_is_terminal()) return std::nullopt;
  const std::string text = encoding::utf8_from_cp1252(prompt);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return std::nullopt;
  return encoding::cp1252_from_utf8(answer);
}

}  // namespace kpl52::terminal
