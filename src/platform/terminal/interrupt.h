// Interrupting a run (SIGINT, SIGTERM): the first signal asks the run to stop after the order in
// hand and to finish what it did; a second one ends the process at once, as the signal would
// have without the handler (each order's transaction keeps the books whole either way).
#pragma once

namespace kpl52::terminal {

// Installs the handlers for SIGINT and SIGTERM; restore_interrupt_handlers() undoes it.
void install_interrupt_handlers();
void restore_interrupt_handlers();
// The first signal received since the handlers were installed, 0 when none.
int interrupt_signal();

}  // namespace kpl52::terminal
