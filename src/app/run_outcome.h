// What a run tells at its end, and the exit status it ends with: the line of what it did (printed,
// unprinted, failed, pages, notices), its notes, the summary file, and the last lines when it was
// refused, stopped, interrupted or left cheques to print.
#pragma once

#include "app/run_command.h"
#include "platform/db/connection.h"
#include "platform/services/run_record.h"

namespace kpl52::app {

// Tells what the run did, in its last lines, and writes its summary: the exit status.
// 0: every order printed, or posted and deliberately not printed; 1: some were refused; else
// the status of what stopped the run or of what it could not write.
int exit_status(const RunOptions& o, const services::RunRecord& record, const db::Connection& conn);

}  // namespace kpl52::app
