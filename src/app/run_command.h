// kpl52 run: builds the host around the run, hands it the selection, calls KPL52() and writes
// what it did.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/command_context.h"
#include "app/config.h"
#include "platform/services/device_choice.h"

namespace kpl52::app {

struct RunOptions {
  std::string sqlite;
  std::string postgres;
  std::string select;
  services::DeviceOptions device;
  std::optional<int> copies;
  std::string printer;
  std::string posting = "0";  // GLO:STRING99: "0" posts each order, "1" prints only
  std::optional<bool> print_answer;
  bool png = false;
  std::string summary_json;
  // --first-cheque: the number on the form at the top of the printer, N or BANK/BRANCH/ACCOUNT/N.
  std::vector<std::string> first_cheques;
  std::optional<int> events_fd;  // the run's user interface as JSON lines, for a program
  bool resend_notices = false;   // a run without posting mails notices of cheques told before
};

int run_command(const RunOptions& options, const Config& config);

// Adds `run` and its options to `app`.
void add_run(CLI::App& app, CommandContext& context);

}  // namespace kpl52::app
