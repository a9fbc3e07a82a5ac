// kpl52 demo: writes a demo company into the database (the schema first, when missing), makes
// whoever runs it its administrator, and writes the selection of its orders beside an SQLite
// file (NAME.sel), or into demo.sel for PostgreSQL, for `kpl52 run --select @FILE`.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

int demo_command(const Database& d, const Config& config);

// Adds `demo` and its options to `app`.
void add_demo(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
