/*
 * Builds one RunRecord out of the calls a run makes while it works. order_started replaces the
 * entry of the order in hand, and the calls that follow fill it in: payee, amount, logged texts,
 * then the outcome of its block. Copies of pages, blocks and the index are noted by page or block
 * number. RecordingEvents reads fields that RecordingJournal sets, so both must be given the same
 * record, and that record must outlive them. block_attached later goes from an image's name back
 * to its block.
 */
#include "platform/services/run_recorder.h"

#include <ctime>
#include <vector>

#include "host/globals.h"
#include "host/messages.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

void RecordingEvents::logged(std::string_view message) {
  ++record_.logged;
  if (record_.keep_orders) record_.log.emplace_back(message);
  // The texts logged while an order is in hand are its reasons.
  if (record_.loop_done || record_.orders_tried == 0) return;
  std::string& reason = record_.current.reason;
  // Several texts for one order are joined in the order logged: "A" then "B" gives "A; B".
  if (!reason.empty()) reason += "; ";
  reason += clip(message);
}

void RecordingJournal::order_started(Long position, std::string_view number,
                                     std::string_view kind) {
  // Has to come before the new entry is moved into record_.current, which overwrites the previous
  // order's data.
  record_.keep_current();
  OrderRecord o;
  o.position = position;
  o.number = number;
  o.kind = kind;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char started[32];
  // Local time in a form that sorts as text. read_unconfirmed_postings compares it with FECHA_MDF
  // to find the lines written since the order began, so another format or time zone would change
  // what it matches.
  std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &tm);
  o.started = started;
  ++record_.orders_tried;
  record_.current = std::move(o);
  record_.current_kept = false;
}

// Goes to the order in hand: called before order_started, it would land on the previous order's
// entry.
void RecordingJournal::payee_settled(std::string_view payee) { record_.current.payee = payee; }

void RecordingJournal::amount_settled(Cents amount) { record_.current.settled_amount = amount; }

namespace {

PlacedBlock placed_block(const OrderRecord& o, int page, int block) {
  PlacedBlock p;
  p.number = o.number;
  p.kind = o.kind;
  p.page = page;
  p.block = block;
  return p;
}

}  // namespace

void RecordingJournal::block_printed(const PrintedBlock& block) {
  // Every band asked for, under its number in print order, whatever became of it: the notices
  // and their message boxes name what block n carries. Only "Email" sends notices.
  if (equal_nocase(QVT.DESTINO, "Email")) {
    BlockRecord b;
    b.block = block.block;
    b.order = record_.current.number;
    b.kind = record_.current.kind;
    b.supplier = block.supplier;
    b.supplier_name = block.supplier_name;
    b.voucher = block.voucher;
    b.cheque = block.cheque;
    b.amount = block.amount;
    b.bank = block.bank;
    b.date = block.date;
    b.invoices = block.invoices;
    b.page = block.page;
    // block_copied looks for block n at index n - 1, so each band must be appended here, including
    // one that the page 0 branch below then turns away.
    record_.blocks.push_back(std::move(b));
  }
  if (block.page == 0) {
    // Not printed. Refused, the order keeps its status and reason; otherwise its block never
    // reached a page.
    if (record_.unplaced_reason.empty()) return;
    OrderRecord& o = record_.current;
    record_.placed.push_back(placed_block(o, 0, 0));
    ++record_.unplaced;
    o.status = OrderStatus::kUnprinted;
    o.reason = record_.unplaced_reason;
    // Used up by this order; left set, it would mark the next refused order as unprinted too.
    record_.unplaced_reason.clear();
    return;
  }

  OrderRecord& o = record_.current;
  ++record_.orders_printed;
  o.status = OrderStatus::kPrinted;
  o.page = block.page;
  // Pages count from 1, and skipped pages get a count of 0: a first block on page 3 leaves 0, 0,
  // 1.
  if (record_.page_blocks.size() < static_cast<std::size_t>(o.page))
    record_.page_blocks.resize(static_cast<std::size_t>(o.page), 0);
  ++record_.page_blocks[static_cast<std::size_t>(o.page) - 1];
  o.block = block.block;
  o.voucher = block.voucher;
  o.cheque = block.cheque;
  o.amount = block.amount;
  if (!o.voucher.empty()) {
    // Set once, while last_voucher follows each voucher: 101, 102, 103 leaves 101 and 103.
    if (record_.first_voucher.empty()) record_.first_voucher = o.voucher;
    record_.last_voucher = o.voucher;
  }
  record_.placed.push_back(placed_block(o, o.page, o.block));
  // read_unconfirmed_postings walks this list to ask the books about each voucher and cheque, so
  // an order without a cheque number is not asked about.
  if (!o.cheque.empty()) {
    record_.cheques.push_back(
        {std::string_view(o.voucher), std::string_view(o.cheque), o.page, o.block});
  }
}

void RecordingJournal::page_copied(Long page, Long copy, std::string_view file, bool copied) {
  (void)copy;
  if (page < 1) return;
  const auto at = static_cast<std::size_t>(page) - 1;
  if (record_.page_copied.size() <= at) record_.page_copied.resize(at + 1, 0);
  record_.page_copied[at] = copied ? 1 : 0;
  if (copied) {
    if (record_.keep_orders) record_.page_copies.push_back(file_name(file));
    return;
  }
  // The reason is asked for now because the work file clears or replaces it at its next name,
  // create or copy.
  record_.page_failures.emplace(
      static_cast<int>(page),
      encoding::cp1252_from_utf8(_("the page copy could not be written")) + ": " + reason());
}

void RecordingJournal::index_written(std::string_view file, Long copies, bool written) {
  (void)file;
  (void)copies;
  record_.index_written = written;
  if (!written)
    record_.index_error =
        encoding::cp1252_from_utf8(_("the page index could not be written")) + ": " + reason();
}

void RecordingJournal::block_copied(Long block, std::string_view file, bool copied) {
  if (copied) {
    record_.block_copies.push_back(file_name(file));
  } else if (const std::string why = failure(); !why.empty()) {
    // A block image that could be read but not copied; one that could not be read was told
    // when its band was printed.
    record_.notes.push_back(why);
    record_.output_errors.push_back(why);
  }
  // The blocks are recorded for "Email" alone, so for another destination the number finds no
  // entry and nothing more is noted.
  if (block < 1 || static_cast<std::size_t>(block) > record_.blocks.size()) return;
  BlockRecord& b = record_.blocks[static_cast<std::size_t>(block) - 1];
  b.file = file;
  b.copied = copied;
  // Filed even when the copy failed, so finding a block by its file name does not mean the image
  // was written; `copied` tells that.
  record_.block_files[b.file] = block;
}

void RecordingJournal::file_written(std::string_view file, bool written) {
  (void)file;
  if (written) return;
  const std::string why = reason();
  record_.notes.push_back(why);
  record_.output_errors.push_back(why);
}

std::string RecordingJournal::failure() const {
  return reasons_ ? encoding::cp1252_from_utf8(reasons_->failure()) : std::string();
}

// Falls back to a general text when there is no work file to ask or it gives no reason, so a
// message built as "...: " + reason() is never left without an ending.
std::string RecordingJournal::reason() const {
  const std::string why = failure();
  return why.empty() ? encoding::cp1252_from_utf8(_("it was not written")) : why;
}

FileName RecordingJournal::file_name(std::string_view file) {
  FileName f;
  f.name = file;
  return f;
}

const BlockRecord* block_attached(const RunRecord& record, std::string_view attachment) {
  const auto it = record.block_files.find(clip(attachment));
  if (it == record.block_files.end()) return nullptr;
  // In range because block_copied files only numbers it has checked against the blocks. The
  // pointer leads into record.blocks, so don't keep it across a change to that list.
  return &record.blocks[static_cast<std::size_t>(it->second) - 1];
}

}  // namespace kpl52::services
