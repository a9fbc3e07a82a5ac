// kpl52 param list / kpl52 param set KEY VALUE: the run parameters in VSV.
//
// list shows the seven parameters the run reads, with their value (or, when no row exists yet,
// the default the run will use and store), type, description and what they mean here, then any
// other VSV row. It needs the run's right or the administration right.
//
// set changes the value of a parameter the run reads or of an existing row, keeping its
// description and type (a missing row of a run parameter is made with the run's own). A
// "Numerica" value must be a whole number, the sender of the payment notices an e-mail address
// or empty. It needs the administration right.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

int param_list_command(const Database& d, const Config& config);
int param_set_command(const Database& d, const Config& config, const std::string& key,
                      const std::string& value);

// Adds `param` and its subcommands `list` and `set` to `app`.
void add_param(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
