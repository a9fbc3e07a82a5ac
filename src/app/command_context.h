// What the commands of the command line share while it is read: the options naming the
// database and the configuration, which every command that needs them declares alike, and the
// work of each command, which runs once the line is read and the configuration loaded.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

// The work of a command that needs no database (align, config, ...): its exit status.
using Work = std::function<int(const Config& config)>;
// The work of a command on the database of the command line, else of the configuration.
using DatabaseWork = std::function<int(const Database& database, const Config& config)>;

struct CommandWork {
  const CLI::App* command = nullptr;  // the subcommand, chosen when the parser read it
  Work alone;                         // set for a command without a database,
  DatabaseWork on_database;           // else this
};

struct CommandContext {
  Database given;           // --db FILE, --pg CONNINFO
  std::string config_file;  // --config FILE
  std::vector<CommandWork> works;
};

// Adds --db FILE and --pg CONNINFO (not both) and --config FILE to `command`.
void add_database_options(CLI::App& command, CommandContext& context);

// Adds --config FILE to `command`.
void add_config_option(CLI::App& command, CommandContext& context);

// What `command` does when it is the one chosen: `work`, without a database.
void run_alone(const CLI::App& command, CommandContext& context, Work work);

// What `command` does when it is the one chosen: `work`, on the database given.
void run_on_database(const CLI::App& command, CommandContext& context, DatabaseWork work);

// kExitOk when each of --from and --to is empty or a calendar date YYYY-MM-DD, else kExitUsage
// after the one line naming the option that is not.
int check_date_options(const std::string& from, const std::string& to);

}  // namespace kpl52::app
