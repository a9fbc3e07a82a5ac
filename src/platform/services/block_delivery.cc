/*
 * Turns what a run recorded of its outputs into a verdict for a page, a block and an order. The
 * page's verdict is the base: the block's adds the "Email" image, and the order's status adds the
 * books as read again and the choice not to print. A reason travels as text, and an empty one
 * means delivered. settle_deliveries() totals the same verdicts over the run, so the outputs and
 * the counts `unplaced`, `held` and `lost` have to be in the record before it is called.
 */
#include "platform/services/block_delivery.h"

#include "host/messages.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

namespace {

bool exports_pages(const std::string& destination) {
  return equal_nocase(destination, "MetaFile") || equal_nocase(destination, "Email");
}

// A block printed in a run whose postings were not made durable: what the books said of its
// posting.
OrderStatus unconfirmed_status(const RunRecord& r, long block, std::string& why) {
  // Blocks count from 1, the list from 0. Block 0 would wrap to a huge index here, but the next
  // line tests `block >= 1` before using it. A block past the end of the list counts as unread.
  const auto at = static_cast<std::size_t>(block) - 1;
  const BooksHold held = block >= 1 && at < r.books.size() ? r.books[at] : BooksHold::kUnread;
  if (held == BooksHold::kHeld) {
    why = r.unconfirmed + "; " +
          encoding::cp1252_from_utf8(_("the books hold its posting: print it without posting"));
    return OrderStatus::kPosted;
  }
  if (held == BooksHold::kLost) {
    why = r.unconfirmed + "; " +
          encoding::cp1252_from_utf8(_("the books lost its posting: nothing was paid, post it "
                                       "again"));
    return OrderStatus::kLost;
  }
  why = r.unconfirmed + "; " + r.books_unread;
  return OrderStatus::kUnprinted;
}

}  // namespace

std::string page_undelivered(const RunRecord& r, int page) {
  // Nothing printed left a run whose postings were not made durable.
  if (!r.unconfirmed.empty()) return r.unconfirmed;
  const auto failure = r.page_failures.find(page);
  const bool failed = failure != r.page_failures.end();
  if (exports_pages(r.destination)) {
    const auto at = static_cast<std::size_t>(page) - 1;
    // The failure recorded for the page names its own cause, so it goes before the general texts
    // below.
    if (failed) return failure->second;
    // Page 3 is looked up at index 2; a page beyond the list counts as not copied.
    if (page < 1 || at >= r.page_copied.size() || r.page_copied[at] == 0)
      return encoding::cp1252_from_utf8(_("the page was not copied"));
    // One index serves the whole run: without it no page counts as delivered, even one whose copy
    // was written.
    if (!r.index_written)
      return r.index_error.empty() ? encoding::cp1252_from_utf8(_("the page index was not written"))
                                   : r.index_error;
    return {};
  }
  // The whole job failed: the page's own failure is preferred to the error common to all pages.
  if (r.print_asked && !r.printed) return failed ? failure->second : r.print_error;
  if (r.print_asked && failed) return failure->second;  // printed without this page
  return {};
}

std::string block_undelivered(const RunRecord& r, int page, long block) {
  if (std::string why = page_undelivered(r, page); !why.empty()) return why;
  if (!equal_nocase(r.destination, "Email")) return {};
  if (block < 1 || static_cast<std::size_t>(block) > r.blocks.size() ||
      !r.blocks[static_cast<std::size_t>(block) - 1].copied)
    return encoding::cp1252_from_utf8(_("the image of the block alone was not written"));
  return {};
}

bool printing_declined(const RunRecord& r) {
  return !exports_pages(r.destination) && !r.print_asked;
}

OrderStatus block_status(const RunRecord& r, int page, long block, std::string* why) {
  if (page < 1) return OrderStatus::kUnprinted;
  // When the books were not read again (`books` is empty), the run goes on to the checks below,
  // where page_undelivered() answers with `unconfirmed` and the block ends unprinted.
  if (!r.unconfirmed.empty() && !r.books.empty()) {
    std::string said;
    const OrderStatus status = unconfirmed_status(r, block, said);
    if (why != nullptr) *why = std::move(said);
    return status;
  }
  std::string undelivered = block_undelivered(r, page, block);
  if (!undelivered.empty()) {
    if (why != nullptr) *why = std::move(undelivered);
    return OrderStatus::kUnprinted;
  }
  return printing_declined(r) ? OrderStatus::kPosted : OrderStatus::kPrinted;
}

void settle_deliveries(RunRecord& r) {
  std::map<int, std::string>& undelivered = r.undelivered;
  // Starting from nothing lets the totals be settled again without counting a block twice.
  undelivered.clear();
  r.unprinted = 0;
  r.declined = 0;
  for (std::size_t i = 0; i < r.page_blocks.size(); ++i) {
    const int page = static_cast<int>(i) + 1;
    if (r.page_blocks[i] == 0) continue;
    std::string why = page_undelivered(r, page);
    if (why.empty()) {
      if (printing_declined(r)) r.declined += r.page_blocks[i];
      continue;
    }
    r.unprinted += r.page_blocks[i];
    undelivered.emplace(page, std::move(why));
  }
  // "Email": the blocks on pages that arrived whose own image did not.
  if (equal_nocase(r.destination, "Email")) {
    // Blocks on a page listed in `undelivered` were counted with that page above, so they are
    // passed over here.
    for (const BlockRecord& b : r.blocks) {
      if (b.page < 1 || undelivered.count(static_cast<int>(b.page)) != 0) continue;
      if (!block_undelivered(r, static_cast<int>(b.page), b.block).empty()) ++r.unprinted;
    }
  }
  // With 8 blocks on pages that failed, 2 unplaced, 5 held and 1 lost, `unprinted` is 10 and then
  // 4.
  r.unprinted += r.unplaced;
  // Of those, the postings the books were read for after they could not be made durable.
  if (!r.unconfirmed.empty()) r.unprinted -= r.held + r.lost;
}

OrderRecord settled_order(const RunRecord& r, const OrderEntry& e) {
  OrderRecord o;
  o.position = e.position;
  o.number = e.number.str();
  o.kind = e.kind.str();
  o.status = e.status;
  // `reason` counts from 1, and 0 stands for no reason: reason 2 is `reasons[1]`.
  if (e.reason > 0) o.reason = r.reasons[e.reason - 1];
  o.voucher = e.voucher.str();
  o.cheque = e.cheque.str();
  o.amount = e.amount;
  o.page = e.page;
  o.block = e.block;
  // Only "printed" is provisional and depends on the outputs; any other status was final when the
  // entry was made, and keeps its reason.
  if (o.status != OrderStatus::kPrinted) return o;
  std::string why;
  o.status = block_status(r, o.page, o.block, &why);
  if (!why.empty()) o.reason = std::move(why);
  return o;
}

}  // namespace kpl52::services
