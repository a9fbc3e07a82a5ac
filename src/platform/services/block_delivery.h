// Whether each printed block reached its destination, from what the outputs reported.
//
// A block is printed when the page that carries it reached the destination:
//   - "MetaFile" and "Email": the page's numbered copy and the page index were written;
//   - any other destination ("Disco", "Archivo", a printer): the printer took the pages (the
//     print file written, the job accepted). Pages the user chose not to print (the preview's
//     answer was no) are not a failure of the run, nor printed: their orders are "posted".
// For "Email", a block whose image alone (its notice's attachment) was not written did not print.
// The blocks of committed orders that never reached a page did not print either.
#pragma once

#include <string>

#include "platform/services/run_record.h"

namespace kpl52::services {

// Why page `page` (from 1) did not reach the destination, from what the run reported of its
// outputs; empty when it did. Known once the pages are exported.
std::string page_undelivered(const RunRecord& record, int page);

// Why block `block` (in print order, from 1) on page `page` did not reach the destination: its
// page did not, or for "Email" the image of the block alone, which its notice attaches, was not
// written. Empty when it did.
std::string block_undelivered(const RunRecord& record, int page, long block);

// Whether the run chose not to print: its destination prints (neither "MetaFile" nor "Email")
// and the preview's answer was no, so nothing was sent to the printer.
bool printing_declined(const RunRecord& record);

// How the order whose block is block `block` on page `page` ended, once the outputs are known:
// the one place that decides it. A block on no page (page 0) is unprinted. In a run whose
// postings were not made durable, once the books were read again: posted when they hold its
// posting, lost when they do not, `why` saying so. Otherwise one whose page (or own image) did
// not reach the destination is unprinted, `why` saying why; one the run chose not to print is
// posted; any other printed.
OrderStatus block_status(const RunRecord& record, int page, long block, std::string* why = nullptr);

// Sets `unprinted`, `declined` and `undelivered`, which the status of each order kept then
// follows.
void settle_deliveries(RunRecord& record);

// The order as it ended, once settled, as block_status() decides it, with its reason.
OrderRecord settled_order(const RunRecord& record, const OrderEntry& entry);

}  // namespace kpl52::services
