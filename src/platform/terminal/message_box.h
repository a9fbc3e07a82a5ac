// A modal message box on the terminal: caption and text on standard error, then waiting for
// Enter, but only when both standard input and standard error are a terminal: a run in a
// script, or with its messages going to a file, never waits.
#pragma once

#include <string_view>

#include "host/services.h"

namespace kpl52::terminal {

// `about`, when not empty, is a line of its own below the text (the order a box is about); the
// caption and text are shown exactly as given.
void message_box(std::string_view text, std::string_view caption, MessageIcon icon,
                 std::string_view about = {});

}  // namespace kpl52::terminal
