// How a test's failure message shows cents: the amount as the books write it ("1234.56").
#pragma once

#include <ostream>

#include "host/money.h"

namespace kpl52 {

inline void PrintTo(Cents cents, std::ostream* out) { *out << cents_text(cents); }

}  // namespace kpl52
