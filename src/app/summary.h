// The run summary as JSON (UTF-8), for scripts and tests.
#pragma once

#include <string>

#include "platform/services/run_record.h"

namespace kpl52::app {

std::string summary_json(const services::RunRecord& record);
// Writes it as a new file next to its name and renames it over the name: no half-written
// file, no link followed.
bool write_summary(const std::string& path, const services::RunRecord& record, std::string& error);

}  // namespace kpl52::app
