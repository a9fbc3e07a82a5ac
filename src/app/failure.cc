/*
 * Writes the command's error line to standard error, after folding line breaks and tabs into
 * single spaces and trimming the end.
 */
#include "app/failure.h"

#include <cstdio>

namespace kpl52::app {

void fail(const std::string& message) {
  std::string line;
  for (char c : message) {
    if (c == '\n' || c == '\r' || c == '\t') {
      // "a\n\tb" becomes "a b": the tab finds the space already there. Leading breaks add nothing.
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(stderr, "kpl52: %s\n", line.c_str());
}

}  // namespace kpl52::app
