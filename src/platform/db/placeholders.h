// Statements are written with "?" for their parameters. PostgreSQL numbers them ($1, $2, ...);
// this rewrites a statement for it, leaving quoted literals, quoted names, dollar-quoted text
// and comments as they are.
#pragma once

#include <string>
#include <string_view>

namespace kpl52::db {

struct NumberedStatement {
  std::string sql;
  int parameters = 0;
};

NumberedStatement number_placeholders(std::string_view sql);

}  // namespace kpl52::db
