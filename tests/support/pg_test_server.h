// The PostgreSQL server of a test program: KPL52_PG_CONNINFO's when it is set, otherwise a
// throw-away one started by tests/support/pg_server.sh at the first use and stopped at exit
// (or when the program dies without its destructors).
#pragma once

#include <string>

namespace kpl52::support {

class PgTestServer {
 public:
  static PgTestServer& get();
  // Empty when no server could be had; problem() then tells why.
  const std::string& conninfo() const { return conninfo_; }
  const std::string& problem() const { return problem_; }
  ~PgTestServer();

 private:
  PgTestServer();
  std::string dir_;
  std::string conninfo_;
  std::string problem_;
};

}  // namespace kpl52::support
