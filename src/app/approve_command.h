// kpl52 approve / kpl52 approvals: orders approved before they are paid.
//
// `approve --select LIST [--note TEXT]` records, for each order of the selection (the run's own
// syntax), what the approver saw of it: the payee as the cheque prints it, the amount, the bank
// account the cheque is drawn on, the invoices it pays and what it pays on each. An order that is
// unknown, of another company, posted already, paid through a global order, or that a run would
// refuse for what can be seen before posting (no detail rows, amounts that are not money or do
// not add up, a payment form that is no cheque, a missing invoice or bank account, no payee) is
// refused with its reason, one line each; the rest are approved. `approve --revoke --select LIST
// --reason TEXT` withdraws the approvals of those orders that no posting has used. Both need the
// right to approve (USP user / application / "KPL52:APPROVE"); on PostgreSQL the role
// kpl52_approver, which `init --clerk-role` makes.
//
// `approvals [--json]` lists every approval of the company with its state: approved (in force),
// used (by which of the order's cheques) or revoked. It needs the run's right, the right to
// administer or the right to approve.
//
// Exit status: 0 when every order was approved (or withdrawn), 65 when any was refused; the
// usual statuses for a database or a right.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/command_context.h"
#include "app/config.h"
#include "app/database.h"

namespace kpl52::app {

struct ApproveOptions {
  std::string select;
  std::string note;
  bool revoke = false;
  std::string reason;
};

int approve_command(const Database& d, const Config& config, const ApproveOptions& options);

int approvals_command(const Database& d, const Config& config, bool json);

// Add `approve` and `approvals` and their options to `app`.
void add_approve(CLI::App& app, CommandContext& context);
void add_approvals(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
