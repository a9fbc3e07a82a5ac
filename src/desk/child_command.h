// The kpl52 commands the desk starts for a signed-in user: this same program, with the desk's
// database and configuration, connecting as the user on PostgreSQL.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kpl52::desk {

// What a command is started with besides its own arguments.
struct CommandBase {
  std::string program;      // this program
  std::string sqlite;       // --db, or
  std::string postgres;     // --pg, the role's name added
  std::string config_file;  // --config, when given
};

struct CommandResult {
  int status = -1;  // the exit status; 128 + the signal when killed
  std::string out, err;
};

// The arguments of `command` (run, pending, chequebook list, ...) over the base's database, as
// `user` on PostgreSQL.
std::vector<std::string> command_arguments(const CommandBase& base, const std::string& command,
                                           const std::string& user,
                                           const std::vector<std::string>& args);

// The environment of a child: the desk's own, and on PostgreSQL the role's password.
std::vector<std::string> command_environment(const CommandBase& base, const std::string& password);

// Runs a command to its end, its output captured.
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env);

// Starts a command with standard input from `stdin_fd`, standard output and error into
// `out_path`, and `events_fd` passed on as descriptor 3; its process id, -1 when it cannot.
pid_t start_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int stdin_fd, int events_fd, const std::string& out_path);

// The exit status as run_command gives it.
int wait_status(pid_t pid);

}  // namespace kpl52::desk
