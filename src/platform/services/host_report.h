// The voucher report printed by the report engine behind the run's Report.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/report.h"
#include "platform/services/host_printer.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

struct HostSettings;

// Where a run's report and its preview meet: the report lends the preview the PDF of the pages
// it drew as they ended, when the queue holds exactly those pages (empty otherwise).
struct DrawnPages {
  std::function<std::string(const Queue<PreviewImage>& pages)> take;
};

// The voucher report printed by the report engine; each printed block is noted in the record.
// `make_durable` makes the run's postings durable on disk and tells whether it could; the
// report calls it once, when the last page is ended, before any page image, preview, print or
// e-mail leaves the run. When it could not, the pages are not printed.
// `refusal`, when given, is asked before each block: a non-empty answer is the error-log text of
// a block that must not be printed (a voided cheque); the block is then left out and its text
// logged.
std::unique_ptr<Report> make_host_report(const ReportDefinition& definition,
                                         const HostSettings& settings, RunRecord& record,
                                         HostPrinter& printer, std::function<bool()> make_durable,
                                         std::function<std::string()> refusal = {},
                                         DrawnPages* drawn = nullptr);

}  // namespace kpl52::services
