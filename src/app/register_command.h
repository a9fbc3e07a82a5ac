// kpl52 register: the cheques of the register, as a table on the terminal or as JSON.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"
#include "platform/db/cheque_register.h"
#include "platform/db/connection.h"

namespace kpl52::app {

struct RegisterOptions {
  db::RegisterFilter filter;
  bool json = false;
  bool check = false;  // compare the cheques with the books instead of listing them
};

// Lists the cheques; with `check`, prints one line for each disagreement between the register
// and the books (exit 65 when there is any).
int register_command(db::Connection& connection, const RegisterOptions& options);

// Adds `register` and its options to `app`.
void add_register(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
