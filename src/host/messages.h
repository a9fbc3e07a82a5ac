// The clerk's language: every line the run and the commands print is looked up in the message
// catalogue "kpl52" (English message identifiers, one catalogue per language under po/). The
// system's own texts (the RRU messages, the message boxes, the progress texts and the report's
// captions) are written as they stand and never pass through here.
#pragma once

#include <libintl.h>

#include <string>

namespace kpl52 {

inline constexpr const char* kMessageDomain = "kpl52";

// The clerk's wording of an English message; the message itself when the catalogue has none.
__attribute__((format_arg(1))) inline const char* _(const char* message) {
  return dgettext(kMessageDomain, message);
}

// The clerk's wording of a count: the form its number takes in the clerk's language ("1 page",
// "2 pages"; "1 impresa", "2 impresas").
__attribute__((format_arg(1), format_arg(2))) inline const char* n_(const char* singular,
                                                                    const char* plural,
                                                                    unsigned long n) {
  return dngettext(kMessageDomain, singular, plural, n);
}

// A message marked for the catalogue where it is defined and translated where it is printed.
constexpr const char* N_(const char* message) { return message; }

// A translated printf format filled in, e.g. say(_("%s: cannot be written"), file.c_str()).
__attribute__((format(printf, 1, 2))) std::string say(const char* format, ...);

}  // namespace kpl52
