// kpl52 outbox send: sends the notices the outbox keeps ([outbox] dir) through the mail relay of
// [smtp], moving each one sent into the outbox's "sent" folder (see platform/mail/outbox_sender.h),
// and says how many went and why any did not. Exit status 0 when every message went (or there
// was none), 69 when some did not; they stay in the outbox for a later call.
#pragma once

#include <CLI/CLI.hpp>

#include "app/command_context.h"
#include "app/config.h"

namespace kpl52::app {

int outbox_send_command(const Config& config);

// Adds `outbox` and its subcommand `send` to `app`.
void add_outbox(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
