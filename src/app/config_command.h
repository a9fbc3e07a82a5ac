// kpl52 config: which configuration file is read, the checks it passed and every setting as the
// commands use it (see config.h).
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"

namespace kpl52::app {

// Adds `config` and its options to `app`.
void add_config(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
