// Whether each printed block reached its destination, from what the outputs reported.
//
// A block is printed when the page that carries it reached the destination:
//   - "MetaFile" and "Email": the page's numbered copy and the page index were written;
//   - any other destination ("Disco", "Archivo", a printer): the printer took the pages (the
//     print file written, the job accepted) when printing was asked for. Pages the user chose
//     not to print are not a failure of the run.
// The blocks of committed orders that never reached a page did not print either.
#pragma once

#include <string>

#include "platform/services/run_record.h"

namespace kpl52::services {

// A copy made by the work file: a page copy, or a voucher block's copy (names in
// Windows-1252, as the run gave them; `error` empty when it was written).
void note_copy(RunRecord& record, const std::string& base, const std::string& from,
               const std::string& to, const std::string& error);
// A file created through the work file and put under its name (the page index, the "Archivo"
// file), or not.
void note_written(RunRecord& record, const std::string& base, const std::string& name,
                  const std::string& error);

// Sets `unprinted` and, for the orders kept, their status "unprinted" and the reason.
void settle_deliveries(RunRecord& record);

}  // namespace kpl52::services
