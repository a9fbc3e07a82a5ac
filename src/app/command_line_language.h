// The command line parser's own texts in the clerk's language: the headings of the help and the
// errors of a command line it cannot read.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kpl52::app {

// Gives the help's headings and the help flag through the message catalogue. Called on the
// command before its options and subcommands are added, which inherit what it sets.
void speak_clerks_language(CLI::App& app);

// Puts the subcommands of `app`, at every depth, under the catalogue's heading for commands,
// every option under the catalogue's heading for options, and names each option's value in
// the clerk's words (--db FILE, --select LIST, ...).
void name_command_groups(CLI::App& app);

// What a command line names: the command its words reach (a subcommand of a subcommand, ...)
// and the first word none of its commands knows, an option or a command, if any.
struct CommandLineReading {
  const CLI::App* command = nullptr;
  std::string unknown;
  bool unknown_is_command = false;
};
CommandLineReading read_command_line(const CLI::App& app, int argc, char** argv);

// The lines a wrong command line ends with: the unknown word before anything else, else the
// parser's error in the clerk's words; then where the named command's own help is.
std::string usage_lines(const CLI::ParseError& e, const CommandLineReading& reading);

// The clerk's wording of a command line error: each kind of error the parser reports, with the
// names and values it was about.
std::string usage_error(const CLI::ParseError& e);

}  // namespace kpl52::app
