// Values of a statement that the server works out itself, in the statement's own transaction,
// instead of values the caller binds: a text value that holds a mark goes out as the mark's SQL
// expression, the text around the mark bound as values of their own. The statement's text stays
// the same from one call to the next, so it is prepared once.
#pragma once

#include <span>
#include <string_view>

#include "platform/db/connection.h"

namespace kpl52::db {

struct ServerValue {
  std::string_view mark;        // as it stands in the caller's values; never in real data
  std::string_view expression;  // SQL, of text type
};

// The statement with every value that holds a mark sent as an expression. Its placeholders
// ($1, $2 ...) are numbered again over the values still bound.
Statement with_server_values(const Statement& statement, std::span<const ServerValue> values);

}  // namespace kpl52::db
