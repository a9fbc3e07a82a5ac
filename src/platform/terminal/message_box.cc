/*
 * Shows a message in up to two places: as an event when the channel is open, and in any case as
 * text through say. The event goes first, so a program following the run has it before the box may
 * stop to wait for Enter.
 */
#include "platform/terminal/message_box.h"

#include <string>

#include "host/messages.h"
#include "platform/encoding/cp1252.h"
#include "platform/terminal/event_channel.h"
#include "platform/terminal/terminal.h"

namespace kpl52::terminal {

namespace {
std::string_view icon_mark(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kQuestion:
      return "[?]";
    case MessageIcon::kInformation:
      return "[i]";
    case MessageIcon::kExclamation:
      return "[!]";
    case MessageIcon::kHand:
      return "[x]";
  }
  // Reached only by a value outside the four icons, which then shows no mark.
  return "";
}
}  // namespace

void message_box(std::string_view text, std::string_view caption, MessageIcon icon,
                 std::string_view about) {
  if (event_channel_open()) tell_message(icon_mark(icon), caption, text, about);
  say(std::string(icon_mark(icon)) + " " + std::string(caption) + ": " + std::string(text));
  if (!about.empty()) say("    " + std::string(about));
  if (input_is_terminal() && output_is_terminal())
    ask(encoding::cp1252_from_utf8(_("    [Enter] OK ")));
}

}  // namespace kpl52::terminal
