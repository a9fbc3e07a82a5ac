/*
 * Collects what the outputs report during a run and turns it into a verdict on pages and orders.
 * note_copy and note_written sort each report into the page, block or index fields of the record;
 * settle_deliveries then reads those fields, so it has to come after the reports it should take
 * into account. Errors that decide a page's fate are kept by page or as the index error, while
 * those of block copies and other files go to notes and output_errors.
 */
#include "platform/services/delivery.h"

#include "host/messages.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

namespace {

bool starts_with(const std::string& s, const std::string& prefix) {
  // A string shorter than the prefix compares unequal, so no length test is needed.
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool exports_pages(const std::string& destination) {
  return equal_nocase(destination, "MetaFile") || equal_nocase(destination, "Email");
}

}  // namespace

void note_copy(RunRecord& record, const std::string& base, const std::string& from,
               const std::string& to, const std::string& error) {
  // With base "EG", a target "EG-cbte001.wmf" is a block copy; its failure does not mark the page
  // as lost.
  if (starts_with(to, base + "-cbte")) {
    if (error.empty()) {
      record.block_copies.push_back(to);
    } else {
      record.notes.push_back(error);
      record.output_errors.push_back(error);
    }
    return;
  }
  const auto page = record.page_numbers.find(from);
  if (error.empty()) {
    record.page_copies.push_back(to);
    if (page != record.page_numbers.end()) record.page_copied[page->second] = true;
    return;
  }
  if (page != record.page_numbers.end()) {
    record.page_copied[page->second] = false;
    // emplace keeps the first reason if the same page fails again.
    record.page_failures.emplace(
        page->second,
        encoding::cp1252_from_utf8(_("the page copy could not be written")) + ": " + error);
  }
}

void note_written(RunRecord& record, const std::string& base, const std::string& name,
                  const std::string& error) {
  if (name == base + ".wqv") {
    record.index_written = error.empty();
    if (!error.empty())
      record.index_error =
          encoding::cp1252_from_utf8(_("the page index could not be written")) + ": " + error;
    return;
  }
  if (!error.empty()) {
    record.notes.push_back(error);
    record.output_errors.push_back(error);
  }
}

void settle_deliveries(RunRecord& r) {
  const bool exports = exports_pages(r.destination);
  std::map<int, std::string>& undelivered = r.undelivered;
  undelivered.clear();
  r.unprinted = 0;
  for (std::size_t i = 0; i < r.page_blocks.size(); ++i) {
    const int page = static_cast<int>(i) + 1;
    if (r.page_blocks[i] == 0) continue;
    std::string why;
    const auto failure = r.page_failures.find(page);
    if (exports) {
      const auto copied = r.page_copied.find(page);
      if (failure != r.page_failures.end()) {
        why = failure->second;
      } else if (copied == r.page_copied.end() || !copied->second) {
        why = encoding::cp1252_from_utf8(_("the page was not copied"));
      } else if (!r.index_written) {
        why = r.index_error.empty()
                  ? encoding::cp1252_from_utf8(_("the page index was not written"))
                  : r.index_error;
      }
    } else if (r.print_asked && !r.printed) {
      why = failure != r.page_failures.end() ? failure->second : r.print_error;
    } else if (r.print_asked && failure != r.page_failures.end()) {
      why = failure->second;  // printed without this page
    }
    if (why.empty()) continue;
    // The count is of blocks, not pages: a lost page with 3 blocks adds 3.
    r.unprinted += r.page_blocks[i];
    undelivered.emplace(page, why);
  }
  r.unprinted += r.unplaced;
  // Returns only after unplaced is added, since those blocks count even when every page arrived.
  if (undelivered.empty()) return;
  for (OrderRecord& o : r.orders) {
    // Orders with another status keep it and their own reason.
    if (o.status != "printed") continue;
    const auto it = undelivered.find(o.page);
    if (it == undelivered.end()) continue;
    o.status = "unprinted";
    o.reason = it->second;
  }
}

}  // namespace kpl52::services
