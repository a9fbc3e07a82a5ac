/*
 * Sends the outbox through mail::send_outbox and turns its report into messages and an exit
 * status. A general problem ends the command at once; otherwise doubtful and failed files go to
 * standard error and the totals to standard output.
 */
#include "app/outbox_command.h"

#include <cstdio>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "platform/mail/outbox_sender.h"

namespace kpl52::app {

int outbox_send_command(const Config& config) {
  const mail::OutboxSendReport r = mail::send_outbox(config.outbox_dir, smtp_config(config));
  if (!r.problem.empty()) {
    fail(say(_("outbox: %s"), r.problem.c_str()));
    return kExitCantCreate;
  }
  // Files in doubt are only warned about: the status returned at the end rests on r.failed alone.
  for (const auto& file : r.in_doubt) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: %s was being sent when an earlier call stopped; it is not sent "
                       "again: check with the mail server whether it went"),
                     file.c_str())
                     .c_str());
  }
  for (const mail::OutboxFailure& f : r.failed) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: %s not sent: %s"), f.file.c_str(), f.reason.c_str()).c_str());
  }
  const std::string sent_folder = (std::filesystem::path(config.outbox_dir) / mail::kSentFolder);
  std::printf("%s\n",
              say(_("kpl52: %zu sent from the outbox %s (moved into %s), %zu not sent"),
                  r.sent.size(), config.outbox_dir.c_str(), sent_folder.c_str(), r.failed.size())
                  .c_str());
  return r.failed.empty() ? kExitOk : kExitUnavailable;
}

void add_outbox(CLI::App& app, CommandContext& context) {
  auto* outbox = app.add_subcommand("outbox", _("the notices kept in the outbox"));
  // Without a subcommand, `kpl52 outbox` is a usage error reported by the parser.
  outbox->require_subcommand(1);
  auto* send = outbox->add_subcommand(
      "send", _("send the outbox's notices through [smtp], each once, moving them into sent/"));
  // Only the configuration option is added, as this command takes no database.
  add_config_option(*send, context);
  run_alone(*send, context, outbox_send_command);
}

}  // namespace kpl52::app
