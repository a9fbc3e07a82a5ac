// Text from the books as the commands print it: one stored row is one printed line.
//
// A control character (C0, DEL, and C1 as UTF-8) is written as an escape: "\n", "\r", "\t", and
// "\x1b" (two lowercase hex digits) for the others, "\u009b" for C1 ones; so a line break, a
// tab or a terminal's escape sequence stored in a reason or a name shows as what it is and never
// starts a line, moves a column or drives the terminal. Everything else is left as it is.
#pragma once

#include <string>
#include <string_view>

namespace kpl52::app {

std::string printable(std::string_view utf8);

}  // namespace kpl52::app
