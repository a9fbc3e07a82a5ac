// Whether each printed block reached its destination, from what the outputs reported.
//
// A block is printed when the page that carries it reached the destination:
//   - "MetaFile" and "Email": the page's numbered copy and the page index were written;
//   - any other destination ("Disco", "Archivo", a printer): the printer took the pages (the
//     print file written, the job accepted) when printing was asked for. Pages the user chose
//     not to print are not a failure of the run.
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

// Sets `unprinted` and `undelivered`, which the status of each order kept then follows.
void settle_deliveries(RunRecord& record);

// The order as it ended, once settled: "unprinted", with the reason, when its block did not
// reach the destination.
OrderRecord settled_order(const RunRecord& record, const OrderEntry& entry);

}  // namespace kpl52::services
