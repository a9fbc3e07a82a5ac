// The voucher report P1$REPORT: one block of cheque and disbursement voucher per completed order.
#pragma once

#include <vector>

#include "host/report.h"
#include "host/work_areas.h"

namespace kpl52 {

// The page, the detail band and its 56 controls.
const ReportDefinition& voucher_report_definition();
// The 44 cells the controls show, in the order of the controls.
std::vector<CellRef> voucher_report_cells(const WorkAreas& w);

}  // namespace kpl52
