// The run summary as JSON (UTF-8), for scripts and tests.
#pragma once

#include <string>

#include "platform/services/run_record.h"

namespace kpl52::app {

std::string summary_json(const services::RunRecord& record);
// Writes it next to its final name and renames it, so no half-written file is left behind.
bool write_summary(const std::string& path, const services::RunRecord& record, std::string& error);

}  // namespace kpl52::app
