// The pass-through's statements come as text, the values written into them as quoted literals
// (FNSQLFMT), so each order brings a new text to prepare. Compared with a quoted literal, a value
// is taken out of the text and bound as a parameter instead: the statement's text then stays
// the same from one order to the next and is prepared once, while the statement the run logs
// and shows keeps its text as written.
//
// Only a plain literal that directly follows "=" is taken out ('...' with doubled quotes inside);
// literals after any other operator, with a prefix (E'...', X'...') or a type name (DATE '...'),
// inside quoted names, dollar-quoted text or comments stay where they are. A statement that
// already has parameters, or whose quotes do not close, is left as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kpl52::db {

struct LiteralParameters {
  std::string sql;                  // the statement with $1, $2, ... for the values taken out
  std::vector<std::string> values;  // the values, unquoted, in order
};

LiteralParameters take_literal_parameters(std::string_view sql);

}  // namespace kpl52::db
