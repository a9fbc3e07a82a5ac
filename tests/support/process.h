// Starting a program as a user would from a shell, for the tests and benchmarks: standard input
// empty, standard output and error into files, in a working folder, with the environment
// inherited and some variables replaced. They speak English (LANGUAGE=en) unless the setup
// names LANG, LANGUAGE, LC_ALL or LC_MESSAGES.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kpl52::support {

struct ProcessSetup {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::vector<std::string> env;   // NAME=VALUE, replacing an inherited NAME
  std::string cwd;                // empty: the caller's
  std::string out_path;           // standard output; empty: /dev/null
  std::string err_path;           // standard error; empty: the same file as standard output
};

// The child's pid, or -1 with the reason in `error`.
pid_t start_process(const ProcessSetup& setup, std::string& error);

}  // namespace kpl52::support
