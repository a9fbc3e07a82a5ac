#include <exception>

#include "app/command.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/language.h"
#include "host/messages.h"

// An exception that no command turned into its own message ends the command with one line and
// the status of an internal failure, never with an abort.
int main(int argc, char** argv) {
  kpl52::app::choose_language();
  try {
    return kpl52::app::run_command_line(argc, argv);
  } catch (const std::exception& e) {
    kpl52::app::fail(e.what());
  } catch (...) {
    kpl52::app::fail(kpl52::_("internal failure"));
  }
  return kpl52::app::kExitSoftware;
}
