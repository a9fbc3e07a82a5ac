// The voucher report P1$REPORT: one block of cheque and disbursement voucher per completed order.
#pragma once

#include <vector>

#include "host/report.h"
#include "host/work_areas.h"

namespace kpl52::output {

// The page, the detail band and its 56 controls.
const ReportDefinition& voucher_report_definition();
// The 43 cells the controls show, each named as the controls that show it: the run's cells,
// the user's name, and the bank account of the order detail and the supplier's NIT as the
// record buffers of the calling thread hold them.
std::vector<CellRef> voucher_report_cells(const WorkAreas& w);

}  // namespace kpl52::output
