/*
 * Counts the detail controls that take a cell, the number ReportEngine::open() requires of its
 * cell list.
 */
#include "platform/report/report_definition.h"

#include <algorithm>

namespace kpl52::report {

std::size_t ReportDefinition::bound_controls() const {
  return static_cast<std::size_t>(std::count_if(detail.controls.begin(), detail.controls.end(),
                                                [](const Control& c) { return c.bound; }));
}

}  // namespace kpl52::report
