// A modal message box on the terminal: caption and text on standard error, then waiting for
// Enter, but only when a terminal is attached.
#pragma once

#include <string_view>

#include "host/services.h"

namespace kpl52::terminal {

void message_box(std::string_view text, std::string_view caption, MessageIcon icon);

}  // namespace kpl52::terminal
