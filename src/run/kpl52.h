// The cheque and disbursement-voucher run. The host calls it on the user's thread after the
// user has selected orders in GLO:QGCIG; the outcome is left in GLOBALRESPONSE (1: the order
// loop ran to its end; 2: the run stopped before it).
#pragma once

namespace kpl52::run {

void KPL52();

}  // namespace kpl52::run
