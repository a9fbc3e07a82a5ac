/*
 * Gathers the server's options in two stages and hands them to desk::serve, whose result is the
 * exit status. Parsing fills a shared DeskOptions, kept alive by the handler because add_desk has
 * returned by then. The handler completes a copy with the chosen database and the configuration's
 * application.
 */
#include "app/desk_command.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/database.h"
#include "desk/desk_server.h"
#include "host/messages.h"

namespace kpl52::app {

void add_desk(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<desk::DeskOptions>();
  auto* desk =
      app.add_subcommand("desk", _("serve the cheque desk: the clerk's work in a browser"));
  add_database_options(*desk, context);
  desk->add_option("--listen", options->listen,
                   _("ADDR:PORT to listen on (default 127.0.0.1:8052)"));
  auto* cert = desk->add_option("--tls-cert", options->tls_cert, _("TLS certificate (PEM)"));
  auto* key = desk->add_option("--tls-key", options->tls_key, _("TLS private key (PEM)"));
  // Each option needs the other, so a certificate without its key, or a key without its
  // certificate, is refused while parsing.
  cert->needs(key);
  key->needs(cert);
  desk->add_flag("--behind-proxy", options->behind_proxy,
                 _("TLS ends at a proxy in front, which names the client's address"));
  desk->add_option("--idle-minutes", options->idle_minutes,
                   _("minutes after which an idle session ends (default 15)"))
      ->check(CLI::Range(1, 24 * 60));
  desk->add_option("--work", options->work_dir,
                   _("folder of the runs' outputs and the desk's log (default kpl52-desk)"));
  // The path set at build time holds unless the environment variable is set and not empty.
  options->assets = KPL52_DESK_ASSETS;
  if (const char* a = std::getenv("KPL52_DESK_ASSETS"); a && *a) options->assets = a;
  // Set before the command line is parsed, so --work still replaces it.
  options->work_dir = "kpl52-desk";
  run_on_database(*desk, context, [options, &context](const Database& d, const Config& config) {
    desk::DeskOptions o = *options;
    // Resolved against the current folder now, so the path keeps its meaning wherever it is
    // opened; an empty name stays empty.
    o.sqlite = d.sqlite.empty() ? "" : std::filesystem::absolute(d.sqlite).string();
    o.postgres = d.postgres;
    o.config_file =
        context.config_file.empty() ? "" : std::filesystem::absolute(context.config_file).string();
    o.application = config.application;
    return desk::serve(o);
  });
}

}  // namespace kpl52::app
