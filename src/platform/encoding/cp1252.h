// Windows-1252 <-> UTF-8, at the boundaries where the run's single-byte text meets the database,
// the PDF, the e-mail and the JSON summary.
#pragma once

#include <string>
#include <string_view>

namespace kpl52::encoding {

std::string utf8_from_cp1252(std::string_view cp1252);
// A character that Windows-1252 cannot hold becomes "?"; a malformed byte sequence too.
std::string cp1252_from_utf8(std::string_view utf8);

}  // namespace kpl52::encoding
