// What a run leaves to print again, written down: a selection of exactly the orders whose
// block did not reach the destination ("unprinted") or that the run posted and chose not to
// print ("posted"), as block_status() settles them, and the order in hand whose unanswered
// commit the books hold (`in_doubt`), one entry a line, for
//
//   kpl52 run --no-post --select @BASE-pendientes.sel
//
// which prints those orders and no others. Each line is the entry as it was selected (KIND:ORDER,
// or ORDER alone for a payment order whose number reads back as itself), then a remark with its
// status. A run that leaves nothing to print removes the file an earlier run with the same base
// left, so that the name never tells of orders printed since.
#pragma once

#include <string>

#include "host/queues.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

// Room for the selection is kept from before the first posting: a file of `bytes` blanks under
// the selection's name and ".reserva", removed just before the selection is written, so that a
// folder that fills during the run (its page copies, its print file) still takes it. Empty when
// the room was kept, else what is wrong.
std::string reserve_pending_selection(const std::string& path, std::size_t bytes);
// Gives the room back without writing the selection (a run refused before its first posting).
void release_pending_reserve(const std::string& path);
// The room a selection of these entries can take at most (a line each, and the first remark).
std::size_t pending_selection_room(const SelectionQueue& selection);

// The selection's line for an entry (Windows-1252 in, UTF-8 out), without its remark.
std::string selection_line(std::string_view number, std::string_view kind);

// Writes the selection of what the settled record leaves to print under `path` (UTF-8), or
// removes an earlier one when it leaves nothing; sets `pending`, and `pending_file` or
// `pending_error`. `run` names the run in the file's first remark.
void write_pending_selection(RunRecord& record, const std::string& path, const std::string& run);

}  // namespace kpl52::services
