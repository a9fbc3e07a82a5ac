// The run's error log: one RRU row per failure, of which only the message text is set.
//
// The data library keeps these rows whatever becomes of the order's transaction, in the order
// they were added; adding one has no failure path.
#pragma once

#include <string_view>

namespace kpl52 {

void log_error(std::string_view text);

}  // namespace kpl52
