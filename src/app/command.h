// The kpl52 command: init, demo, run, log, the cheque register (register, void,
// positive-pay) and the administration commands.
#pragma once

namespace kpl52::app {
// Runs the command line; the exit status.
int run_command_line(int argc, char** argv);
}  // namespace kpl52::app
