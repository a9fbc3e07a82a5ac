// The one line the command writes when it cannot go on.
#pragma once

#include <string>

namespace kpl52::app {

// "kpl52: <message>" on standard error, as one line: a driver's message of several lines is
// joined.
void fail(const std::string& message);

}  // namespace kpl52::app
