/*
 * Gives tests a PostgreSQL connection string, either taken from the environment or printed by a
 * script that starts a private server. The single instance is built at the first get() and
 * destroyed at exit, which stops a server it started.
 */
#include "pg_test_server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kpl52::support {

namespace {
std::string script() { return std::string(KPL52_SOURCE_DIR) + "/tests/support/pg_server.sh"; }
}  // namespace

PgTestServer& PgTestServer::get() {
  static PgTestServer server;
  return server;
}

PgTestServer::PgTestServer() {
  if (const char* given = std::getenv("KPL52_PG_CONNINFO"); given != nullptr && *given) {
    // dir_ stays empty on this path, so the destructor leaves the given server running.
    conninfo_ = given;
    return;
  }
  char tmpl[] = "/tmp/kpl52-pg-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    problem_ = "cannot make a directory for the server";
    return;
  }
  dir_ = tmpl;
  // Should this program die without its destructors, the server goes with it.
  const std::string cmd =
      "sh '" + script() + "' start '" + dir_ + "' " + std::to_string(getpid()) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int rc = p != nullptr ? pclose(p) : -1;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (rc != 0) {
    problem_ = "tests/support/pg_server.sh start failed: " + out;
    return;
  }
  // The last line is the connection string; stderr is merged into the output, so other messages
  // may precede it. The trimming above keeps a final newline from making that line empty.
  conninfo_ = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

PgTestServer::~PgTestServer() {
  if (dir_.empty()) return;
  const std::string cmd = "sh '" + script() + "' stop '" + dir_ + "' >/dev/null 2>&1";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

}  // namespace kpl52::support
