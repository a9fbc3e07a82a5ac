#include "app/run_outcome.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/database.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/summary.h"
#include "host/globals.h"
#include "host/messages.h"
#include "host/packed_entries.h"
#include "host/queues.h"
#include "host/records.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::app {

namespace {

// One line for the user at the end of the run.
void tell(const services::RunRecord& r) {
  const int printed = r.orders_printed - (r.unprinted - r.unplaced) - r.declined - r.held - r.lost;
  const int failed = r.orders_tried - r.orders_printed - r.unplaced - (r.in_doubt ? 1 : 0);
  const auto count = [](const char* format, long n) { return say(format, static_cast<int>(n)); };
  const auto n = [](long k) { return static_cast<unsigned long>(k); };  // a count, for n_
  std::string line = count(n_("kpl52: %d printed", "kpl52: %d printed", n(printed)), printed);
  if (r.unprinted > 0)
    line += count(n_(", %d unprinted", ", %d unprinted", n(r.unprinted)), r.unprinted);
  if (r.declined > 0)
    line += count(n_(", %d posted without printing", ", %d posted without printing", n(r.declined)),
                  r.declined);
  line += count(n_(", %d failed", ", %d failed", n(failed)), failed);
  line += count(n_(", %d page", ", %d pages", n(r.pages)), r.pages);
  // The payment notices, when the run was one to send them.
  if (!r.emails.empty() || r.destination == "Email") {
    long sent = 0, queued = 0, skipped = 0;
    for (const auto& e : r.emails) {
      if (e.status == "sent") {
        ++sent;
      } else if (e.status == "outbox") {
        ++queued;
      } else {
        ++skipped;
      }
    }
    line += count(n_(", %d notice sent", ", %d notices sent", n(sent)), sent);
    line += count(n_(", %d kept in the outbox", ", %d kept in the outbox", n(queued)), queued);
    line += count(n_(", %d not sent", ", %d not sent", n(skipped)), skipped);
  }
  if (r.printed) line += _(", sent to the printer");
  if (r.logged > 0) line += _("; see kpl52 log for the reasons");
  std::fprintf(stderr, "%s\n", line.c_str());
  for (const auto& note : r.notes) {
    std::fprintf(stderr, "kpl52: %s\n", encoding::utf8_from_cp1252(note).c_str());
  }
}

// The orders the run tried that it refused or rolled back (their reasons are in the error log).
int refused_orders(const services::RunRecord& r) {
  return r.orders_tried - r.orders_printed - r.unplaced;
}

// The command that prints what the run left to print, and where its selection is.
std::string print_pending_advice(const services::RunRecord& r) {
  if (!r.pending_file.empty()) {
    const std::string dest = encoding::utf8_from_cp1252(std::string(QVT.DESTINO.clipped()));
    return say(_("print them with kpl52 run --no-post --select @%s --dest %s"),
               r.pending_file.c_str(), dest.c_str());
  }
  return say(_("their selection could not be written (%s); print the orders with status "
               "\"unprinted\" or \"posted\" in the summary with kpl52 run --no-post"),
             r.pending_error.c_str());
}

// The selection's positions that were never processed when the loop ended early.
std::string not_processed(const services::RunRecord& r, std::size_t selected) {
  // The order in hand when the database stopped was not posted, unless it printed.
  int first = r.stopped_at;
  if (first < 1 || r.current.status != services::OrderStatus::kFailed) first += 1;
  if (first < 1) first = 1;
  if (static_cast<std::size_t>(first) > selected) return _("no order was left unprocessed");
  const auto& entries = GLO.QGCIG.entries();
  const std::string number =
      static_cast<std::size_t>(first) <= entries.size()
          ? encoding::utf8_from_cp1252(
                entries[static_cast<std::size_t>(first) - 1].CNSCIG.clipped())
          : std::string();
  return say(_("the orders from position %d (order %s) to position %zu of the selection were not "
               "processed"),
             first, number.c_str(), selected);
}

// A run refused before its first posting: its one line, and the summary of nothing done.
int refused_run(const RunOptions& o, const services::RunRecord& record) {
  fail(record.refusal);
  if (!o.summary_json.empty()) {
    std::string ignored;
    write_summary(o.summary_json, record, ignored);
  }
  return record.refusal_exit;
}

// A database lost or no longer taking writes during the run: the line that says which orders
// were not processed, and kExitUnavailable; else `status`.
int stopped_status(const RunOptions& o, const services::RunRecord& record,
                   const db::Connection& conn, int status) {
  const std::size_t selected = GLO.QGCIG.records();
  const std::string stopped = !record.stopped.empty() ? record.stopped : conn.stopped_writing();
  if (conn.lost() || record.reconnected) {
    fail(say(_("PostgreSQL: the connection to the server was lost during the run; %s: run the "
               "same selection again to finish them"),
             not_processed(record, selected).c_str()));
    return kExitUnavailable;
  }
  if (!stopped.empty()) {
    fail(say(_("%s: the database stopped taking writes (%s); %s: run the same selection again "
               "to finish them"),
             database_name(Database{o.sqlite, o.postgres}).c_str(), stopped.c_str(),
             not_processed(record, selected).c_str()));
    return kExitUnavailable;
  }
  return status;
}

// The last line but an interruption's: what is left to print and the command that prints it.
void tell_left_to_print(const services::RunRecord& record) {
  if (record.unprinted > 0) {
    std::string line = say(_("%d cheque(s) did not print (status \"unprinted\" in the summary)"),
                           static_cast<int>(record.unprinted));
    if (record.declined > 0)
      line += say(_(" and %d were posted without printing"), record.declined);
    fail(line + "; " + print_pending_advice(record));
  } else if (record.declined > 0) {
    std::fprintf(stderr, "kpl52: %s\n",
                 (say(n_("%d order posted without printing (status \"posted\" in the summary)",
                         "%d orders posted without printing (status \"posted\" in the summary)",
                         static_cast<unsigned long>(record.declined)),
                      record.declined) +
                  "; " + print_pending_advice(record))
                     .c_str());
  }
}

// The run's postings not made durable: nothing printed left the run, and the last line says
// what the books hold of them; the status then, unless the run was interrupted.
int unconfirmed_status(const services::RunRecord& record, int status) {
  if (record.unconfirmed.empty() || !GLO.STRING99.view().starts_with('0')) return status;
  if (!record.books_unread.empty()) {
    fail(say(_("nothing was printed or sent: %s"),
             encoding::utf8_from_cp1252(record.books_unread).c_str()));
    return record.interrupted == 0 ? kExitUnavailable : status;
  }
  const int posted = record.held + (record.in_doubt ? 1 : 0);
  std::string line = say(_("nothing was printed or sent, as the payments were not safe on "
                           "disk: %d posted (the books hold them: print them with kpl52 run "
                           "--no-post), %d lost (the books do not hold them: nothing was "
                           "paid, run them again)"),
                         posted, record.lost);
  if (posted > 0) line += "; " + print_pending_advice(record);
  fail(line);
  return record.interrupted == 0 ? kExitCantCreate : status;
}

}  // namespace

int exit_status(const RunOptions& o, const services::RunRecord& record,
                const db::Connection& conn) {
  if (record.refusal_exit != 0) return refused_run(o, record);
  tell(record);
  int status = GLOBALRESPONSE != 1          ? kExitStopped
               : refused_orders(record) > 0 ? kExitRefused
                                            : kExitOk;
  if (!o.summary_json.empty()) {
    std::string error;
    if (!write_summary(o.summary_json, record, error)) {
      fail(error);
      status = kExitCantCreate;
    }
  }
  // Other outputs that could not be written (told among the notes above).
  if (!record.output_errors.empty()) status = kExitCantCreate;
  if (record.unprinted > 0) status = kExitCantCreate;
  status = stopped_status(o, record, conn, status);
  tell_left_to_print(record);
  if (record.interrupted != 0) {
    fail(say(_("interrupted: %d of %zu orders processed"), record.orders_tried,
             GLO.QGCIG.records()));
    status = 128 + record.interrupted;
  }
  return unconfirmed_status(record, status);
}

}  // namespace kpl52::app
