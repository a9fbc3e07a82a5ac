// kpl52 grant USER / kpl52 revoke USER: the USP row that lets USER run KPL52 in the
// configuration's application, with --admin the row that lets USER administer it, or with
// --approver the row that lets USER approve orders before they are paid.
// Both need the administration right; giving a right held already, or taking one not held,
// changes nothing and says so.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

enum class RightKind { kRun, kAdmin, kApprove };

int grant_command(const Database& d, const Config& config, const std::string& user, RightKind kind);
int revoke_command(const Database& d, const Config& config, const std::string& user,
                   RightKind kind);

// Add `grant` and `revoke` and their options to `app`.
void add_grant(CLI::App& app, CommandContext& context);
void add_revoke(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
