/*
 * Replaces spoiled cheques by the next numbers of their account, or withdraws one blank form, in a
 * single transaction. For cheques, the register is searched first, the orders are locked, the
 * cheques are read again under those locks, and only then are the books, the register and the
 * error log written, one cheque after another. A blank form takes a separate path that holds the
 * account's counter row instead. A refusal at any point is thrown as Refused and caught in
 * spoil_cheques(), which leaves without committing, so a range is spoiled whole or not at all.
 */
#include "platform/services/cheque_spoil.h"

#include <memory>
#include <set>
#include <utility>

#include "host/messages.h"
#include "host/records.h"
#include "host/run_name.h"
#include "platform/db/error_log.h"
#include "platform/db/print_lock.h"
#include "platform/db/record_codec.h"
#include "platform/db/row_text.h"
#include "platform/db/transaction.h"
#include "platform/encoding/cp1252.h"
#include "platform/services/order_lock.h"

namespace kpl52::services {

namespace {

using db::Value;
using encoding::cp1252_from_utf8;

// A refusal: nothing is changed, the message says why.
struct Refused {
  std::string message;
};

// The most cheques one spoil takes: a jam spoils a few forms, never a chequebook.
constexpr std::int64_t kMaxRange = 500;

std::string subject(bool global, const std::string& order) {
  return say(global ? _("global order %s") : _("order %s"), order.c_str());
}

// Serves one request: run() moves the results out of the object. It keeps references to the
// connection and the request, so both have to outlive it.
class Spoiler {
 public:
  Spoiler(db::Connection& conn, const SpoilRequest& request) : c_(conn), req_(request) {}

  // The cheques are all found and locked before the first is changed. A blank form has no order to
  // lock and no replacement, so its outcome carries an empty `cheques`.
  SpoilOutcome run() {
    if (req_.by == SpoilRequest::By::kForm) {
      spoil_form();
    } else {
      find_cheques();
      lock_orders();
      for (db::RegisteredCheque& ch : cheques_) spoil_cheque(ch);
    }
    SpoilOutcome out;
    out.status = SpoilOutcome::Status::kSpoiled;
    out.cheques = std::move(done_);
    return out;
  }

 private:
  // Leaves run() by an exception, also from the middle of a range: what was written for earlier
  // cheques goes with the uncommitted transaction.
  [[noreturn]] void refuse(const std::string& message) const { throw Refused{message}; }

  // The number is written in plain decimal digits without padding, and the register is searched
  // under that text.
  db::ChequeRef ref(std::int64_t number) const {
    return {req_.account.bank, req_.account.branch, req_.account.account, std::to_string(number)};
  }

  std::string state_of(const db::RegisteredCheque& ch) const {
    if (ch.state == db::kChequeSpoiled)
      return say(_("cheque %s of %s is spoiled already (replaced by %s)"), ch.cheque.text().c_str(),
                 subject(ch.global, ch.order).c_str(), ch.replaced_by.c_str());
    return say(_("cheque %s of %s is void (%s, %s)"), ch.cheque.text().c_str(),
               subject(ch.global, ch.order).c_str(), ch.void_at.c_str(), ch.void_user.c_str());
  }

  // Every number asked for is an issued cheque of the register, or nothing is spoiled.
  void find_cheques() {
    // A single cheque is handled as a range of one, whatever `last` holds in the request.
    const std::int64_t last = req_.by == SpoilRequest::By::kRange ? req_.last : req_.first;
    if (last < req_.first)
      refuse(say(_("range %lld-%lld: the first number is above the last"),
                 static_cast<long long>(req_.first), static_cast<long long>(last)));
    // Both ends count: 101-600 is 500 cheques and passes, 101-601 is refused. The test stands
    // before the loop, so an oversized range costs no queries.
    if (last - req_.first + 1 > kMaxRange)
      refuse(say(_("range %lld-%lld: at most %lld cheques are spoiled at once"),
                 static_cast<long long>(req_.first), static_cast<long long>(last),
                 static_cast<long long>(kMaxRange)));
    for (std::int64_t n = req_.first; n <= last; ++n) {
      const auto found = db::find_cheque(c_, ref(n));
      if (!found)
        refuse(say(_("cheque %s is not in the cheque register%s"), ref(n).text().c_str(),
                   db::is_spoiled_form(c_, req_.account, n) ? _(" (a blank form spoiled)") : ""));
      if (found->state != db::kChequeIssued) refuse(state_of(*found));
      cheques_.push_back(*found);
    }
  }

  // The orders' rows, locked as the posting and a void lock them: each order, or each global
  // order and then its members in ascending order.
  void lock_orders() {
    // Every order is locked before any cheque is read again; a check made between two locks could
    // be out of date by the time the last one is had.
    for (const db::RegisteredCheque& ch : cheques_) {
      lock_order_rows(c_, ch.global, ch.order);
      // A run printing the cheque records its printing first (print_lock.h).
      db::lock_printing_rows(c_, db::ChequeChange::kSpoil, ch.global, ch.order);
    }
    // Once the orders are held, the cheques as they stand now: a void or spoil that came first
    // is seen.
    for (db::RegisteredCheque& ch : cheques_) {
      const auto now = db::find_cheque(c_, ch.cheque);
      if (!now) refuse(say(_("cheque %s is not in the cheque register"), ch.cheque.text().c_str()));
      if (now->state != db::kChequeIssued) refuse(state_of(*now));
      // Keeps the row as read under the lock, so that the voucher, amount and payee used from here
      // on are the current ones.
      ch = *now;
    }
  }

  // Checks the movement, takes a number and makes sure it is free before changing the books; the
  // register and the log follow. The counter has moved by the time a used number is noticed, and
  // the rollback puts it back.
  void spoil_cheque(const db::RegisteredCheque& ch) {
    const std::string& old_number = ch.cheque.number;
    {
      // The movement is keyed by the order, or by the global order for a global cheque. Voucher
      // and cheque number both have to agree with the register, otherwise the updates below could
      // touch another payment or no row at all. The inner block drops the result before those
      // updates.
      const Value p[] = {ch.order};
      auto rows = c_.query("SELECT COMPROBANTE, N_CHEQUE FROM MCP WHERE MCPCNS = $1", p);
      if (!rows->next() || db::clipped_text(*rows, 0) != ch.voucher ||
          db::clipped_text(*rows, 1) != old_number)
        refuse(say(_("the books hold no movement of voucher %s with cheque %s for %s; it "
                     "cannot be spoiled"),
                   ch.voucher.c_str(), ch.cheque.text().c_str(),
                   subject(ch.global, ch.order).c_str()));
    }
    std::string refusal;
    const std::optional<std::int64_t> taken = db::take_cheque_number(c_, req_.account, refusal);
    if (!taken) refuse(refusal);
    const std::string number = std::to_string(*taken);
    // A number the books or the register hold already (the counter set back by hand) is not
    // handed out twice.
    {
      // Bank, branch and account are part of the search because another account may well have a
      // cheque of the same number.
      const Value p[] = {ch.cheque.bank, ch.cheque.branch, ch.cheque.account, number};
      auto rows = c_.query(
          "SELECT MCPCNS FROM MCP WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 AND "
          "N_CHEQUE = $4",
          p);
      if (rows->next() || db::find_cheque(c_, ref(*taken)))
        refuse(say(_("the next cheque number of account %s, %s, is used already; correct the "
                     "account's counter"),
                   req_.account.text().c_str(), number.c_str()));
    }
    // The old number in each condition limits the change to rows that still carry this cheque;
    // other rows of the order keep theirs.
    const Value order[] = {number, ch.order, old_number};
    c_.execute("UPDATE MCP SET N_CHEQUE = $1 WHERE MCPCNS = $2 AND N_CHEQUE = $3", order);
    c_.execute("UPDATE MCH SET N_CHEQUE = $1 WHERE MCPCNS = $2 AND N_CHEQUE = $3", order);
    // Only a bank line whose text is exactly the expected one is rewritten: for voucher E15,
    // "EGRESO E15 CHEQUE 120" becomes "EGRESO E15 CHEQUE 150". A line with any other text stays as
    // it is.
    const Value line[] = {"EGRESO " + ch.voucher + " CHEQUE " + number, ch.order,
                          "EGRESO " + ch.voucher + " CHEQUE " + old_number};
    c_.execute("UPDATE MCH SET DETALLE = $1 WHERE MCPCNS = $2 AND TIPO = 'C' AND DETALLE = $3",
               line);
    // For a global order the condition is on CNSCIGT, so one statement reaches the detail rows of
    // all its members. The column name comes from the two literals here and the values are bound.
    c_.execute(std::string("UPDATE CIGD SET N_CHEQUE = $1 WHERE ") +
                   (ch.global ? "CNSCIGT" : "CNSCIG") + " = $2 AND N_CHEQUE = $3",
               order);

    // One time is taken for both the register and the log, so the two records of a spoil agree.
    const std::string at = db::register_now();
    db::ChequeVoid v;
    v.id = ch.id;
    v.reason = req_.reason;
    v.user = req_.user;
    v.at = at;
    // The replacement stands for the same payment: order, voucher, amount, date and payee are
    // carried over, and only the number and the user are new.
    db::ChequeIssue replacement;
    replacement.global = ch.global;
    replacement.order = ch.order;
    replacement.voucher = ch.voucher;
    replacement.cheque = ref(*taken);
    replacement.cents = ch.cents;
    replacement.payment_date = ch.date;
    replacement.user = req_.user;
    replacement.payee = ch.payee;
    // When the register does not accept the change, the refusal also undoes the updates made to
    // the books above.
    if (!db::mark_spoiled(c_, v, replacement)) refuse(state_of(ch));
    log("CHEQUE " + old_number + " CUENTA " + req_.account.text() + " DE LA " +
            (ch.global ? "ORDEN GLOBAL " : "ORDEN ") + ch.order + " EGRESO " + ch.voucher +
            " INUTILIZADO, REEMPLAZADO POR EL CHEQUE " + number + ". MOTIVO: " + req_.reason,
        at);
    // `ch` is the row as it was before the spoil, so the copy handed back is given its new state
    // by hand.
    db::RegisteredCheque spoiled = ch;
    spoiled.state = std::string(db::kChequeSpoiled);
    spoiled.replaced_by = number;
    done_.push_back({spoiled, number});
  }

  // The counter's row is held first, then the form is checked against the chequebooks, the
  // register, the spoiled forms and the counter, in that order, so the refusal names the most
  // specific obstacle found.
  void spoil_form() {
    const std::int64_t n = req_.first;
    // These three values are bound as $1 to $3 in both updates of the counter; the second adds the
    // new number as $4.
    const std::vector<Value> account = {req_.account.bank, req_.account.branch,
                                        req_.account.account};
    // The counter's row, as the posting holds it.
    if (c_.execute("UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE WHERE BANCO = $1 AND SUCURSAL = $2 "
                   "AND CTA_BCO = $3",
                   account) == 0)
      refuse(say(_("bank account %s does not exist"), req_.account.text().c_str()));
    // Read only once the row is held, so that no posting can take the same form between this check
    // and the change.
    const db::NextCheque next = db::next_cheque(c_, req_.account);
    if (next.chequebooks) {
      // Both ends of a chequebook belong to it, and chequebooks may leave gaps: with 1-50 and
      // 101-150, form 70 is refused and 101 accepted.
      bool inside = false;
      for (const db::Chequebook& b : db::list_chequebooks(c_, req_.account))
        inside = inside || (n >= b.first && n <= b.last);
      if (!inside)
        refuse(say(_("form %lld lies outside the chequebooks of account %s"),
                   static_cast<long long>(n), req_.account.text().c_str()));
    }
    if (const auto found = db::find_cheque(c_, ref(n)))
      refuse(say(_("form %lld carries cheque %s of %s; spoil it with --cheque %s"),
                 static_cast<long long>(n), found->cheque.text().c_str(),
                 subject(found->global, found->order).c_str(), found->cheque.text().c_str()));
    if (db::is_spoiled_form(c_, req_.account, n))
      refuse(say(_("form %lld of account %s is spoiled already"), static_cast<long long>(n),
                 req_.account.text().c_str()));
    // The counter may have no number to give; then the form is not the next one, and the test
    // against numbers already handed out is passed over.
    const bool is_next = next.number && *next.number == n;
    if (next.number && n < *next.number)
      refuse(say(_("form %lld of account %s was handed out already: the next form is %lld"),
                 static_cast<long long>(n), req_.account.text().c_str(),
                 static_cast<long long>(*next.number)));
    // Without chequebooks the counter knows no form but the next one.
    if (!is_next && !next.chequebooks)
      refuse(say(_("account %s has no chequebooks: only its next form, %lld, can be spoiled"),
                 req_.account.text().c_str(), static_cast<long long>(next.counter.value_or(0))));
    const std::string at = db::register_now();
    db::record_spoiled_form(c_, {req_.account, n, req_.reason, req_.user, at});
    // Suppose the next form is 120. Spoiling 120 sets the counter to 121; spoiling 125, possible
    // only with chequebooks, records the form and leaves the counter at 120.
    if (is_next) {
      std::vector<Value> p = account;
      p.emplace_back(n + 1);
      c_.execute(
          "UPDATE BCT SET SIG_CHEQUE = $4 WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3", p);
      const db::Statement on = db::counter_moved_on(req_.account);
      c_.execute(on.sql, on.params);
    }
    log("FORMULARIO DE CHEQUE " + std::to_string(n) + " CUENTA " + req_.account.text() +
            " INUTILIZADO EN BLANCO. MOTIVO: " + req_.reason,
        at);
  }

  // The error log's row, in the spoil's own transaction: it stands exactly when the spoil does.
  void log(const std::string& message, const std::string& at) {
    RruRecord r{};
    r.MENSAJE = cp1252_from_utf8(message);
    r.FECHA = db::stamp_from_text(at);
    r.USUARIO = cp1252_from_utf8(req_.user);
    r.PROCESO = kRunName;
    db::write_error_log_row(c_, r);
  }

  db::Connection& c_;
  const SpoilRequest& req_;
  // Filled by find_cheques() and refreshed by lock_orders(); spoil_cheque() relies on the
  // refreshed rows.
  std::vector<db::RegisteredCheque> cheques_;
  std::vector<SpoiledCheque> done_;
};

// On SQLite, the printing locks of the orders whose cheques the request names, as far as the
// register tells them before the spoil's transaction, each order once and in ascending order
// (print_lock.h). None for a blank form, nor for a range the spoil refuses.
std::vector<std::unique_ptr<db::ChangePrintLock>> printing_locks(db::Connection& conn,
                                                                 const SpoilRequest& request) {
  std::vector<std::unique_ptr<db::ChangePrintLock>> locks;
  if (conn.dialect() != db::Dialect::kSqlite || request.by == SpoilRequest::By::kForm) return locks;
  const std::int64_t last = request.by == SpoilRequest::By::kRange ? request.last : request.first;
  // The same limits as in find_cheques(), tested here too so that a bad range is not walked number
  // by number. No lock is needed, as the spoil itself then gives the refusal.
  if (last < request.first || last - request.first + 1 > kMaxRange) return locks;
  // The set drops an order named by two cheques and sorts the rest, plain orders (false) before
  // global ones (true), then by the order's text. Taking locks in one fixed order keeps two spoils
  // from each waiting for the other.
  std::set<std::pair<bool, std::string>> orders;
  for (std::int64_t n = request.first; n <= last; ++n) {
    const auto found = db::find_cheque(conn, {request.account.bank, request.account.branch,
                                              request.account.account, std::to_string(n)});
    // A number the register does not know is passed over here; find_cheques() refuses it later
    // with its message.
    if (found) orders.emplace(found->global, found->order);
  }
  for (const auto& [global, order] : orders)
    locks.push_back(std::make_unique<db::ChangePrintLock>(conn, db::ChequeChange::kSpoil, global,
                                                          order, request.wait));
  return locks;
}

}  // namespace

SpoilOutcome spoil_cheques(db::Connection& conn, const SpoilRequest& request) {
  // Declared before the transaction, so it is destroyed after it: the printing locks are still
  // held when the spoil is committed or rolled back.
  const auto printing = printing_locks(conn, request);
  db::Transaction transaction(conn, request.wait);
  try {
    SpoilOutcome out = Spoiler(conn, request).run();
    transaction.commit();
    return out;
  } catch (const Refused& r) {
    // A refusal is an ordinary result for the caller, while a database error is not caught here
    // and passes through. Either way commit() was not reached.
    SpoilOutcome out;
    out.status = SpoilOutcome::Status::kRefused;
    out.message = r.message;
    return out;
  }
}

}  // namespace kpl52::services
