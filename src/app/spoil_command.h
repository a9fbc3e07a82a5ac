// kpl52 spoil: a cheque whose form was lost moves to the next form; a blank form is withdrawn.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "platform/db/connection.h"
#include "platform/services/cheque_spoil.h"

namespace kpl52::app {

// "BANK/BRANCH/ACCOUNT/N" (`range`: also "BANK/BRANCH/ACCOUNT/N-M") into the request's account
// and numbers; false when it is not of that form.
bool parse_form_ref(const std::string& text, bool range, services::SpoilRequest& request);

int spoil_command(db::Connection& connection, const std::string& user, const Config& config,
                  services::SpoilRequest request);

// Adds `spoil` and its options to `app`.
void add_spoil(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
