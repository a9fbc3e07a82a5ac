// What a run did, as the host saw it: the orders tried and how each ended, the error-log texts
// the run added, the pages and their copies, the e-mails, the messages shown, whether the pages
// were printed. The command writes it as the run summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/messages.h"
#include "host/money.h"
#include "host/packed_entries.h"
#include "host/text.h"
#include "platform/files/spool.h"

namespace kpl52::services {

// How an order ended.
enum class OrderStatus : std::uint8_t {
  kFailed,     // rolled back, or refused: its error-log texts say why
  kPrinted,    // its block is on a page (whether that page reached the destination is settled
               // at the end, block_delivery.h)
  kUnprinted,  // committed, but its block did not reach the destination
  kPosted,     // committed, and its block deliberately not printed (the run did not print)
  kLost,       // committed, but gone from the books after a server crash: nothing was paid
};

// What the books said of one of the run's postings after the run could not make them durable
// (unconfirmed_postings.h).
enum class BooksHold : std::uint8_t {
  kUnread,  // the books could not be read
  kHeld,    // the books hold it
  kLost,    // the books do not
};
const char* status_name(OrderStatus status);

struct OrderRecord {
  int position = 0;
  std::string number;  // Windows-1252, as selected
  std::string kind;
  std::string payee;     // whom its cheque pays (Windows-1252), as the order loop settled it
  Cents settled_amount;  // what its cheque is for, as the order loop settled it before posting
  std::string started;   // when it was begun: "YYYY-MM-DD HH:MM:SS", the host's local time
  OrderStatus status = OrderStatus::kFailed;
  std::string reason;  // failed or unprinted: why (failed: its error-log texts, joined by "; ")
  std::string voucher;
  std::string cheque;
  Cents amount;        // as its cheque shows it
  int page = 0;        // page that carries the block, from 1
  int block = 0;       // the block's number in print order, from 1
  int signatures = 0;  // approvals its posting relied on: the facsimile signatures it carries
};

// An order tried, as the summary keeps it for a long run: fixed widths, spooled to a file
// (files/spool.h), the rare reasons kept apart.
struct OrderEntry {
  std::int32_t position = 0;
  Text<101> number;  // Windows-1252, as selected
  Text<11> kind;
  OrderStatus status = OrderStatus::kFailed;
  std::uint32_t reason = 0;  // 1 + its place among RunRecord::reasons; 0: none
  Text<21> voucher;
  Text<21> cheque;
  Cents amount;
  std::int32_t page = 0;
  std::int32_t block = 0;
};

// The block of an order that committed (or, without posting, was filled to print), as the run
// placed it: the order as selected and where its block went. Fixed widths, spooled: what the
// run leaves to print again is read from these (pending_selection.h).
struct PlacedBlock {
  Text<101> number;  // Windows-1252, as selected
  Text<11> kind;
  std::int32_t page = 0;   // 0: its block reached no page
  std::int32_t block = 0;  // in print order, from 1
};

// A file name (Windows-1252) in a long list that is kept packed.
struct FileName {
  Text<256> name;
};

// One voucher block the run asked to print, as the run reported it (Windows-1252): the order it
// carries, its supplier and what it shows; what its payment notice and message boxes say.
struct BlockRecord {
  long block = 0;           // number in print order, from 1
  std::string order, kind;  // as selected
  std::string supplier, supplier_name, voucher, cheque;
  Cents amount;
  std::string bank, date;                               // the paying bank; DD/MM/YYYY
  std::vector<std::pair<std::string, Cents>> invoices;  // number and value of each it pays
  long page = 0;     // the page that carries it, from 1; 0 when it reached no page
  std::string file;  // the image of the block alone, which the notice attaches
  bool copied = false;
};

// A printed block that carried a cheque: the voucher and cheque numbers it shows, where.
// Fixed widths, so that a long run spools them to a file.
struct ChequeBlockRecord {
  Text<21> voucher;  // Windows-1252
  Text<21> cheque;
  int page = 0;
  int block = 0;
};

struct EmailRecord {
  std::string to, subject, attachment;
  std::vector<std::string> attachments;  // every file attached: the metafile, then its PDF
  std::string status;                    // "sent", "outbox" or "skipped"
  std::string reason;
};

struct MessageRecord {
  std::string caption, text;
  // The order and supplier a notice's box is about; empty for the run's other boxes.
  std::string order, kind, supplier, supplier_name;
};

struct RunRecord {
  int response = 0;
  // Every order tried, the error-log texts and the copies' names are kept only when the summary
  // is asked for; the counts always are.
  bool keep_orders = true;
  files::Spool<OrderEntry> orders;   // the orders tried before the current one
  std::vector<std::string> reasons;  // of the orders kept, by OrderEntry::reason
  OrderRecord current;               // the order being processed, the last one tried
  // Keeps the current order among `orders` (when they are kept); the next order, or the end of
  // the run, calls it.
  void keep_current();
  bool current_kept = true;  // no order yet, or the current one is among `orders` already
  int orders_tried = 0;
  int orders_printed = 0;
  std::string first_voucher, last_voucher;  // of the blocks printed, in print order
  std::vector<std::string> log;             // RRU texts added, in order (kept as the orders)
  int logged = 0;                           // RRU texts added
  int pages = 0;
  PackedEntries<FileName> page_copies;      // written, in copy order (kept as the orders)
  PackedEntries<FileName> block_copies;     // each voucher block alone, for its notice
  files::Spool<ChequeBlockRecord> cheques;  // every printed block that carried a cheque
  files::Spool<PlacedBlock> placed;         // every block of an order that committed
  std::vector<int> refused_blocks;          // blocks left out (a voided cheque), by number
  // Block n at n - 1, every band asked for; kept for "Email" only, where payment notices name
  // their blocks. block_files: the image of each, to the block's number.
  std::vector<BlockRecord> blocks;
  std::map<std::string, long, std::less<>> block_files;
  std::vector<EmailRecord> emails;
  std::vector<MessageRecord> messages;
  bool printed = false;
  int unprinted = 0;  // blocks that did not reach the destination, once settled (block_delivery.h)
  int declined = 0;   // blocks of orders posted and deliberately not printed, once settled
  std::string preview_pdf;
  // The progress window as it was left.
  bool progress_opened = false;
  std::string progress_title, progress_user_text, progress_percent_text;
  int progress_thermometer = 0;
  // The printer object as the run left it.
  std::string printer_device, printer_saved_device, printer_file;
  bool printer_to_file = false;
  int printer_copies = 1;
  int print_job = 0;          // the CUPS job that took the pages
  std::string print_refused;  // why the pages were not taken (UTF-8)
  // Calls of the tables' managers.
  int tables_opened = 0, tables_used = 0, tables_closed = 0;
  std::vector<std::string> notes;  // host remarks (database, printer, outbox)

  // Where each printed block went, to tell which reached the destination (see block_delivery.h).
  std::string destination;                   // QVT:DESTINO as chosen
  std::vector<std::uint16_t> page_blocks;    // blocks on each page, page 1 first
  std::map<int, std::string> page_failures;  // page -> why it did not reach the destination
  std::vector<std::uint8_t> page_copied;     // page n at n - 1: 1 when its copy was written
  std::string index_error;                   // the page index could not be written
  bool index_written = false;
  int unplaced = 0;             // blocks of committed orders that never reached a page
  std::string unplaced_reason;  // why the last band asked for reached no page
  bool print_asked = false;
  std::string print_error;  // why the printer did not take the pages (empty: it took them)
  std::map<int, std::string> undelivered;  // the pages that did not, and why, once settled
  // Other outputs that could not be written (the preview, a block copy, the "Archivo" file).
  std::vector<std::string> output_errors;
  // The selection of the orders left to print (pending_selection.h): its name once written
  // (UTF-8), or why it could not be.
  std::string pending_file;
  std::string pending_error;
  int pending = 0;  // the orders it holds

  // When the run's postings could not be made durable before anything printed left the run:
  // why. Nothing printed leaves it then (block_delivery.h); the books are read again for what
  // they hold (unconfirmed_postings.h): of each printed block's posting, block n at n - 1, and
  // of the order in hand when the connection was lost (`in_doubt`, its commit unanswered).
  std::string unconfirmed;
  std::vector<BooksHold> books;
  std::string books_unread;  // why the books could not be read (the server did not come back)
  int held = 0;              // printed blocks whose posting the books hold
  int lost = 0;              // printed blocks whose posting they do not
  bool in_doubt = false;     // the order in hand was posted, as the books say
  bool reconnected = false;  // the connection was lost and made again to read them

  // What stopped the run before its loop or during it.
  int refusal_exit = 0;    // non-zero: the run was refused before its first posting
  std::string refusal;     // the one line that says why
  std::string stopped;     // why the loop ended early (database stopped taking writes)
  int stopped_at = 0;      // the position of the selection the loop ended at
  int interrupted = 0;     // the signal that stopped the loop, 0 when none
  bool loop_done = false;  // the order loop has returned

  // The printer's answer to the pages: accepted (job taken, file written), or refused and why.
  void print_result(bool accepted, const std::string& reason) {
    print_asked = true;
    printed = accepted;
    print_error =
        accepted ? std::string() : (reason.empty() ? std::string(_("not printed")) : reason);
  }
};

}  // namespace kpl52::services
