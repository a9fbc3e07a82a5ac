// The order loop: every selected order in its own transaction, checked, posted, filled and
// printed, or rolled back with its reason in the error log.
#pragma once

#include "host/work_areas.h"

namespace kpl52 {

void order_loop(WorkAreas& w);

}  // namespace kpl52
