// kpl52 desk: serves the cheque desk, the clerk's work in a browser (desk/desk_server.h), over
// the database of the command line or the configuration, until SIGINT or SIGTERM.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"

namespace kpl52::app {

// Adds `desk` and its options to `app`.
void add_desk(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
