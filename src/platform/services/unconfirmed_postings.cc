#include "platform/services/unconfirmed_postings.h"

#include "host/messages.h"
#include "host/money.h"
#include "host/run_name.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

namespace {

using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// Whether the books hold the movement that carries this voucher and cheque.
bool movement_held(db::Connection& db, const ChequeBlockRecord& c) {
  const db::Value p[] = {utf8_from_cp1252(c.voucher.str()), utf8_from_cp1252(c.cheque.str())};
  return db.query("SELECT 1 FROM MCP WHERE COMPROBANTE = $1 AND N_CHEQUE = $2", p)->next();
}

// The order in hand, when the books hold a movement of it that this run's posting made: its
// lines by this user and program, written since the order began.
void read_order_in_hand(db::Connection& db, RunRecord& r, const std::string& user) {
  OrderRecord& o = r.current;
  const db::Value p[] = {utf8_from_cp1252(clip(o.number)), user, std::string(kRunName), o.started};
  auto rows = db.query(
      "SELECT M.COMPROBANTE, M.N_CHEQUE, M.VALOR FROM MCP M WHERE M.MCPCNS = $1 AND EXISTS "
      "(SELECT 1 FROM MCH H WHERE H.MCPCNS = M.MCPCNS AND H.USUARIO = $2 AND H.PROGRAMA = $3 "
      "AND H.FECHA_MDF >= $4)",
      p);
  if (!rows->next()) return;
  o.status = OrderStatus::kPosted;
  o.voucher = cp1252_from_utf8(rows->text(0));
  o.cheque = cp1252_from_utf8(rows->text(1));
  o.amount = money_cents(rows->is_null(2) ? 0 : rows->real(2)).value_or(Cents());
  o.reason =
      cp1252_from_utf8(_("the connection was lost before the server answered its commit; "
                         "the books hold its posting: print it without posting"));
  r.in_doubt = true;
}

}  // namespace

void read_unconfirmed_postings(db::Connection& db, RunRecord& r, const std::string& user,
                               std::chrono::milliseconds wait) {
  // The order in hand failed when the connection was lost: maybe after its commit had run.
  const bool in_hand = db.lost() && r.orders_tried > 0 && !r.current_kept &&
                       r.current.status == OrderStatus::kFailed;
  const bool connection_lost = db.lost();
  if (!db.reconnect(wait)) {
    r.books_unread = cp1252_from_utf8(
        say(_("the server did not come back within %d s: whether the books hold the payments is "
              "not known"),
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(wait).count())));
    return;
  }
  r.reconnected = connection_lost;
  try {
    // What the books hold now reaches the disk before it is told as held.
    db.sync();
    std::vector<BooksHold> books;
    int held = 0, lost = 0;
    for (std::size_t i = 0; i < r.cheques.size(); ++i) {
      const ChequeBlockRecord c = r.cheques[i];
      if (c.block < 1) continue;
      const auto at = static_cast<std::size_t>(c.block) - 1;
      if (books.size() <= at) books.resize(at + 1, BooksHold::kUnread);
      const bool is_held = movement_held(db, c);
      books[at] = is_held ? BooksHold::kHeld : BooksHold::kLost;
      ++(is_held ? held : lost);
    }
    if (in_hand) read_order_in_hand(db, r, user);
    r.books = std::move(books);
    r.held = held;
    r.lost = lost;
  } catch (const db::DbError& e) {
    r.in_doubt = false;
    r.books_unread = cp1252_from_utf8(
        say(_("the books could not be read again: %s; whether they hold the payments is not known"),
            e.what()));
  }
}

}  // namespace kpl52::services
