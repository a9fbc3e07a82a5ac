// Whole numbers from the host's "Numerica" parameter texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/records.h"

namespace kpl52 {

// The text as a whole number (a long): leading blanks, an optional sign, the digits up to the
// first other character (a decimal part is dropped); no digits read as 0. Beyond the range of
// a long the value wraps, so its low bits are always exact.
inline Long whole_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<Long>(value);
}

// The low 8 bits of a whole number: 0 to 255 pass unchanged, 256 gives 0.
inline Byte low_byte(Long value) {
  return static_cast<Byte>(static_cast<std::uint32_t>(value) & 0xFFu);
}

}  // namespace kpl52
