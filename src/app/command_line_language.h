// The command line parser's own texts in the clerk's language: the headings of the help and the
// errors of a command line it cannot read.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kpl52::app {

// Gives the help's headings and the help flag through the message catalogue. Called on the
// command before its options and subcommands are added, which inherit what it sets.
void speak_clerks_language(CLI::App& app);

// Puts the subcommands of `app`, at every depth, under the catalogue's heading for commands.
void name_command_groups(CLI::App& app);

// The clerk's wording of a command line error: each kind of error the parser reports, with the
// names and values it was about.
std::string usage_error(const CLI::ParseError& e);

}  // namespace kpl52::app
