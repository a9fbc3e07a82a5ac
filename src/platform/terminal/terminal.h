// The user's terminal: message boxes, the progress window, questions. Output goes to standard
// error, so standard output stays free for what a caller pipes on; questions are asked only
// when standard input is a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kpl52::terminal {

bool input_is_terminal();
bool output_is_terminal();  // standard error
int columns();              // the width of standard error's terminal; 80 when it cannot tell

// A line being redrawn in place (the progress window) is ended before anything else is
// written below it.
void line_in_place(bool drawn);
void end_line_in_place();

// Writes one line (Windows-1252 text, shown as UTF-8) to standard error.
void say(std::string_view cp1252_line);

// Asks a question on the terminal; nothing when no terminal is attached or input ended.
std::optional<std::string> ask(std::string_view cp1252_prompt);

}  // namespace kpl52::terminal
