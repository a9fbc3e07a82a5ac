// kpl52 log [--since ID|DATE] [--user USER] [--json]: the error log RRU, oldest first.
//
// --since ID shows the rows after that ID; --since DATE (YYYY-MM-DD, or with a time
// "YYYY-MM-DD HH:MM[:SS]") the rows written from then on; --user the rows of one user. Plain
// output is one row a line: ID, time, user, process and message, separated by tabs; --json an
// array of {"id", "time", "user", "process", "message"}. Needs the run's right or the
// administration right: the log names suppliers and amounts.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

struct LogFilter {
  std::string since;  // empty, an ID or a date
  std::string user;
  bool json = false;
};

int log_command(const Database& d, const Config& config, const LogFilter& filter);

// Adds `log` and its options to `app`.
void add_log(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
