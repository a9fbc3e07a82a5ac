// kpl52 pending [--json]: the payment orders and global orders of the configuration's company
// not yet posted (no movement in MCP under their number, nor, for a global order, under one of
// its members), with supplier, amount and payment date, by payment date and number. A payment
// order that belongs to a global order is paid through it and is not listed by itself.
//
// The plain output is a selection for `kpl52 run --select @FILE`: one entry a line ("1001", or
// "G:2001" for a global order), each followed by a remark, and a remark line at the top. With
// --json, an array of {"entry", "kind", "number", "supplier", "supplier_name", "amount",
// "payment_date"}; the amount is null when it is not money the books can carry. Needs the run's
// right or the administration right.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

int pending_command(const Database& d, const Config& config, bool json);

// Adds `pending` and its options to `app`.
void add_pending(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
