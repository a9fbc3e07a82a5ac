// kpl52 chequebook add | list: the ranges of forms on record for each bank account.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "platform/db/chequebook.h"
#include "platform/db/connection.h"

namespace kpl52::app {

// A text the clerk gives that the books keep (a note, a reason): why it cannot be kept, or
// empty. `name` is the option; at most `limit` characters, no control characters.
std::string kept_text_problem(const std::string& name, const std::string& text, std::size_t limit,
                              bool required);

// Records the chequebook; exit 65 with one line when it is refused.
int chequebook_add_command(db::Connection& connection, const Config& config,
                           const db::Chequebook& book);
// Lists the chequebooks of the accounts that match `filter`, as text or JSON.
int chequebook_list_command(db::Connection& connection, const db::BankAccount& filter, bool json);

// Adds `chequebook` and its subcommands `add` and `list` to `app`.
void add_chequebook(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
