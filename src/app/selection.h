// The selection of orders: a comma list of entries, or @FILE with one entry a line. An entry is
// ORDER (a payment order, kind "N") or KIND:ORDER with the kind flag as the host stores it.
// In a file, blank lines and lines starting with "#" are skipped, and a "#" after a blank ends
// an entry's line with a remark ("1001  # PAPELERIA").
#pragma once

#include <stdexcept>
#include <string>

#include "host/queues.h"

namespace kpl52::app {

class SelectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first control character of a UTF-8 text (C0, DEL or C1), or -1.
int control_character(const std::string& utf8);

// Entries in UTF-8 as given; stored in Windows-1252, into the queue, which is emptied first.
void parse_selection(const std::string& list, SelectionQueue& into);

}  // namespace kpl52::app
