/*
 * Looks up the calling thread's journal pointer, falling back to one shared silent instance when
 * null.
 */
#include "host/run_journal.h"

namespace kpl52 {

namespace {

SilentJournal g_silent;
thread_local RunJournal* t_journal = nullptr;

}  // namespace

RunJournal& JOURNAL() { return t_journal ? *t_journal : g_silent; }
void install_run_journal(RunJournal* journal) { t_journal = journal; }

}  // namespace kpl52
