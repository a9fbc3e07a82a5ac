/*
 * Turns an order's outcome into its summary word, and packs the current order into the spooled
 * list at most once until the flag is cleared.
 */
#include "platform/services/run_record.h"

namespace kpl52::services {

const char* status_name(OrderStatus status) {
  switch (status) {
    case OrderStatus::kPrinted:
      return "printed";
    case OrderStatus::kUnprinted:
      return "unprinted";
    case OrderStatus::kPosted:
      return "posted";
    case OrderStatus::kLost:
      return "lost";
    case OrderStatus::kFailed:
      // Leaves the switch for the shared return, so a value outside the enum also reads "failed".
      break;
  }
  return "failed";
}

void RunRecord::keep_current() {
  if (current_kept) return;
  current_kept = true;
  if (!keep_orders) return;
  OrderEntry e;
  e.position = current.position;
  e.number = current.number;
  e.kind = current.kind;
  e.status = current.status;
  if (!current.reason.empty()) {
    reasons.push_back(current.reason);
    // Read after the push: the first reason stored gives 1 and sits at reasons[0].
    e.reason = static_cast<std::uint32_t>(reasons.size());
  }
  e.voucher = current.voucher;
  e.cheque = current.cheque;
  e.amount = current.amount;
  e.page = current.page;
  e.block = current.block;
  orders.push_back(e);
}

}  // namespace kpl52::services
