// kpl52 init [--clerk-role]: creates the schema in the database, or upgrades it; safe to run
// twice. Whoever runs it is given the right to administer the configuration's application while
// nobody holds it. With --clerk-role (PostgreSQL) it also makes the roles kpl52_clerk, which
// holds what a run needs, and kpl52_approver, which may approve orders. Books that already
// repeat a number that must stand once end it with exit 65, naming each repeat.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

int init_command(const Database& d, const Config& config, bool clerk_role);

// Adds `init` and its options to `app`.
void add_init(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
