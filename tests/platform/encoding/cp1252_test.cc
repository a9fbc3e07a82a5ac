// Windows-1252 and UTF-8 at the run's boundaries: every character of the code page comes back as
// it went, and what the code page cannot hold, or what is no UTF-8, becomes "?".
#include "platform/encoding/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace kpl52::encoding {
namespace {

TEST(Cp1252, CharactersOfTheCodePageAsUtf8) {
  const struct {
    std::string cp1252, utf8;
  } cases[] = {
      {"ABC 09", "ABC 09"},
      {"\x80", "\u20AC"},                      // euro sign
      {"\x8A\x9A\x9F", "\u0160\u0161\u0178"},  // S and s with caron, Y with diaeresis
      {"\x91\x92\x93\x94", "\u2018\u2019\u201C\u201D"},
      {"COMPA\xD1\xCD"
       "A",
       "COMPA\u00D1\u00CDA"},  // the letters of the system's texts
      {"\xA0\xFF", "\u00A0\u00FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8_from_cp1252(c.cp1252), c.utf8);
    EXPECT_EQ(cp1252_from_utf8(c.utf8), c.cp1252);
  }
}

TEST(Cp1252, EveryDefinedByteComesBack) {
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    SCOPED_TRACE(b);
    EXPECT_EQ(cp1252_from_utf8(utf8_from_cp1252(one)), undefined ? "?" : one);
  }
}

TEST(Cp1252, WhatTheCodePageCannotHoldOrIsNoUtf8BecomesAQuestionMark) {
  const struct {
    const char* name;
    std::string utf8, cp1252;
  } cases[] = {
      {"a character outside the code page", "a\u4E2Db", "a?b"},
      {"a character beyond the basic plane", "\U0001F600", "?"},
      {"a lead byte at the end", "ab\xC3", "ab?"},
      {"a lead byte without its continuation",
       "\xC3"
       "A",
       "?A"},
      {"a continuation byte alone", "\x80", "?"},
      {"an overlong NUL", std::string("\xC0\x80", 2), "??"},
      {"an overlong quote in three bytes", "\xE0\x80\xA7", "???"},
      {"an overlong letter in four bytes", "\xF0\x80\x81\x81", "????"},
      {"a surrogate", "\xED\xA0\x80", "???"},
      {"beyond the last code point", "\xF4\x90\x80\x80", "????"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cp1252_from_utf8(c.utf8), c.cp1252);
  }
}

}  // namespace
}  // namespace kpl52::encoding
