// For "Email": one payment notice per printed order, with that order's own voucher attached.
#pragma once

#include "host/work_areas.h"

namespace kpl52::output {

void payment_email(WorkAreas& w);

}  // namespace kpl52::output
