/*
 * Registers a subcommand whose handler prints the loaded settings with fputs, so a percent sign in
 * one of them is never read as a format.
 */
#include "app/config_command.h"

#include <cstdio>
#include <string>

#include "app/config.h"
#include "app/exit_codes.h"
#include "host/messages.h"

namespace kpl52::app {

void add_config(CLI::App& app, CommandContext& context) {
  auto* config =
      app.add_subcommand("config", _("show which configuration file is read and its settings"));
  add_config_option(*config, context);
  run_alone(*config, context, [](const Config& loaded) {
    std::fputs(describe_config(loaded).c_str(), stdout);
    return kExitOk;
  });
}

}  // namespace kpl52::app
