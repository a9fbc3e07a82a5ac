/*
 * Locks an order's rows with updates that set N_CBTE to itself, so the value stays the same.
 */
#include "platform/services/order_lock.h"

#include "platform/db/row_text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

// UTF-8 bytes sort differently: "€" follows "é" there, but precedes it in Windows-1252 (0x80
// against 0xE9).
bool RunOrder::operator()(const std::string& a, const std::string& b) const {
  return encoding::cp1252_from_utf8(a) < encoding::cp1252_from_utf8(b);
}

Members lock_order_rows(db::Connection& c, bool global, const std::string& order) {
  const db::Value p[] = {order};
  Members members;
  if (!global) {
    c.execute("UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = $1", p);
    return members;
  }
  c.execute("UPDATE CIGT SET N_CBTE = N_CBTE WHERE CNSCIGT = $1", p);
  {
    // The query promises no order; the set sorts the members before the first is locked.
    auto rows = c.query("SELECT DISTINCT CNSCIG FROM CIGD WHERE CNSCIGT = $1", p);
    while (rows->next()) members.insert(db::clipped_text(*rows, 0));
  }
  for (const std::string& m : members) {
    const db::Value pm[] = {m};
    c.execute("UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = $1", pm);
  }
  return members;
}

}  // namespace kpl52::services
