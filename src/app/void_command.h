// kpl52 void: withdraws a cheque, reverses its posting and makes its order payable again
// (platform/services/cheque_void.h). The caller has checked the signed-in user's right.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "platform/db/connection.h"
#include "platform/services/cheque_void.h"

namespace kpl52::app {

// "BANK/BRANCH/ACCOUNT/NUMBER"; the account may itself hold a "/". False when it is not that.
bool parse_cheque_ref(const std::string& text, db::ChequeRef& ref);

int void_command(db::Connection& connection, const std::string& user, const Config& config,
                 services::VoidRequest request);

// Adds `void` and its options to `app`.
void add_void(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
