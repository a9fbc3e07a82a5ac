// The kpl52 command line: the options every command shares, the language, the configuration,
// and the dispatch to the command chosen. Each command declares its own options in its
// <name>_command.h (add_<name>).
#pragma once

namespace kpl52::app {
// Runs the command line; the exit status.
int run_command_line(int argc, char** argv);
}  // namespace kpl52::app
