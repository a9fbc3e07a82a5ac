// The print preview behind the run's PreviewComponent.
#pragma once

#include <memory>

#include "host/report.h"
#include "platform/services/host_report.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

struct HostSettings;

// The preview: the kept pages as one PDF named after QVT:TMPFILE, the question asked at the
// terminal, or answered by --print / --no-print. With `drawn`, the pages the report drew as
// they ended are taken instead of being drawn again.
std::unique_ptr<PreviewComponent> make_host_preview(const HostSettings& settings, RunRecord& record,
                                                    DrawnPages* drawn = nullptr);

}  // namespace kpl52::services
