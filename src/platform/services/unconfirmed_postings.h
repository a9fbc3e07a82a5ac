// What the books hold of a run's postings when the run could not make them durable before
// anything it printed left it: the server crashed, or the connection to it was lost. The run
// then connects again and asks the books; nothing printed leaves it (block_delivery.h), and each
// posting is told as the books have it: held, to be printed without posting, or lost, to be
// posted again.
#pragma once

#include <chrono>
#include <string>

#include "platform/db/connection.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

// After the run's postings could not be made durable: connects again when the connection was
// lost (waiting at most `wait` for the server), makes durable what the books then hold, and
// notes in `record` which of its printed postings they hold (`books`, `held`, `lost`). The order
// in hand when the connection was lost, failed because its commit went unanswered, is read
// too: when the books hold its movement, made by `user` (the books' own text) since it began, it
// is "posted" with the numbers the books gave it (`in_doubt`). When the books cannot be read,
// `books_unread` says why and `books` stays empty.
void read_unconfirmed_postings(db::Connection& db, RunRecord& record, const std::string& user,
                               std::chrono::milliseconds wait);

}  // namespace kpl52::services
