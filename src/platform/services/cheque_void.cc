/*
 * Voids an issued cheque by posting a movement that reverses its payment and by freeing the order
 * to be paid again, all in one transaction. The cheque is found by its number, its order or its
 * global order, then read again once the order's rows are locked. Each step leaves its result in a
 * member for the later ones: the cheque, the order's members, the movement's company and amount,
 * the reversing voucher and the time. Any step may throw Refused, which void_cheque() turns into
 * an outcome without committing, so no part of a void stands alone.
 */
#include "platform/services/cheque_void.h"

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "host/date.h"
#include "host/messages.h"
#include "host/records.h"
#include "host/run_name.h"
#include "host/text.h"
#include "platform/db/error_log.h"
#include "platform/db/print_lock.h"
#include "platform/db/record_codec.h"
#include "platform/db/record_rows.h"
#include "platform/db/transaction.h"
#include "platform/encoding/cp1252.h"
#include "platform/services/order_lock.h"

namespace kpl52::services {

namespace {

using db::Value;
using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// A refusal: nothing is changed, the message says why.
struct Refused {
  std::string message;
};

// A null and a column of blanks both come back as empty, and trailing blanks are cut, so stored
// text can be compared with the register's whatever its padding.
std::string text_of(const db::Rows& rows, int i) {
  if (rows.is_null(i)) return {};
  std::string s = rows.text(i);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string subject(bool global, const std::string& order) {
  return say(global ? _("global order %s") : _("order %s"), order.c_str());
}

// Serves one request. It keeps references to the connection and the request, which have to outlive
// it.
class ChequeVoider {
 public:
  ChequeVoider(db::Connection& conn, const VoidRequest& request) : c_(conn), req_(request) {}

  // The order of the steps matters: nothing is written to the books before the cheque is confirmed
  // under the locks, the reversing number is taken before the movement that bears it, and the log
  // comes last because it names both.
  VoidOutcome run() {
    find_cheque();
    lock_order();
    // A run printing the order has its printing on record first (print_lock.h).
    db::lock_printing_rows(c_, db::ChequeChange::kVoid, cheque_.global, cheque_.order);
    recheck_cheque();
    check_movement();
    take_voucher_number();
    reverse_movement();
    free_order();
    mark_void();
    log_void();
    VoidOutcome out;
    out.status = VoidOutcome::Status::kVoided;
    out.cheque = cheque_;
    out.reversal_voucher = reversal_;
    return out;
  }

 private:
  [[noreturn]] void refuse(const std::string& message) const { throw Refused{message}; }

  void find_cheque() {
    using By = VoidRequest::By;
    // A cheque named by its number needs no search by order, but it has to be issued still.
    if (req_.by == By::kCheque) {
      const auto found = db::find_cheque(c_, req_.cheque);
      if (!found)
        refuse(say(_("cheque %s is not in the cheque register"), req_.cheque.text().c_str()));
      if (found->state != db::kChequeIssued) refuse(already_void(*found));
      cheque_ = *found;
      return;
    }
    const bool global = req_.by == By::kGlobal;
    const std::vector<db::RegisteredCheque> all = db::cheques_of_order(c_, global, req_.order);
    // The last issued cheque of the list is kept. When there is none `cheque_` keeps its id of 0,
    // which the next line tests.
    for (const db::RegisteredCheque& ch : all)
      if (ch.state == db::kChequeIssued) cheque_ = ch;
    if (cheque_.id != 0) return;
    // The order had cheques but none is issued: the last one listed explains why.
    if (!all.empty()) refuse(already_void(all.back()));
    if (!global) {
      // An order without a cheque of its own may have been paid through a global order. That
      // cheque pays other orders as well, so it is not voided from here; the refusal names the
      // global order to use.
      const Value p[] = {req_.order};
      auto rows = c_.query(
          "SELECT DISTINCT CNSCIGT FROM CIGD WHERE CNSCIG = $1 AND CNSCIGT IS NOT NULL AND "
          "CNSCIGT <> '' ORDER BY CNSCIGT",
          p);
      while (rows->next()) {
        const std::string g = text_of(*rows, 0);
        for (const db::RegisteredCheque& ch : db::cheques_of_order(c_, true, g))
          if (ch.state == db::kChequeIssued)
            refuse(say(_("order %s is paid by cheque %s of global order %s; void that with "
                         "--global %s"),
                       req_.order.c_str(), ch.cheque.text().c_str(), g.c_str(), g.c_str()));
      }
    }
    refuse(say(_("%s has no issued cheque in the cheque register"),
               subject(global, req_.order).c_str()));
  }

  // The two messages lead to different actions: a spoiled cheque points to its replacement, which
  // can be voided, while a void one only tells when and by whom.
  static std::string already_void(const db::RegisteredCheque& ch) {
    if (ch.state == db::kChequeSpoiled)
      return say(_("cheque %s of %s was spoiled and replaced by cheque %s; void that one"),
                 ch.cheque.text().c_str(), subject(ch.global, ch.order).c_str(),
                 ch.replaced_by.c_str());
    return say(_("cheque %s of %s is void already (%s, %s)"), ch.cheque.text().c_str(),
               subject(ch.global, ch.order).c_str(), ch.void_at.c_str(), ch.void_user.c_str());
  }

  // The members are kept for free_order(), which then clears the very orders locked here.
  void lock_order() { members_ = lock_order_rows(c_, cheque_.global, cheque_.order); }

  // Once the order is held, the cheque as it stands now: a void that came first is seen.
  void recheck_cheque() {
    const auto now = db::find_cheque(c_, cheque_.cheque);
    if (!now)
      refuse(say(_("cheque %s is not in the cheque register"), cheque_.cheque.text().c_str()));
    if (now->state != db::kChequeIssued) refuse(already_void(*now));
    // Replaces the row found before the lock, so that the steps below work from the current
    // voucher and number.
    cheque_ = *now;
  }

  void check_movement() {
    // The movement has to carry the voucher the register knows; otherwise the reversal would undo
    // some other posting. A null amount is taken as 0.
    const Value p[] = {cheque_.order};
    auto rows = c_.query("SELECT COMPROBANTE, COMPANIA, VALOR FROM MCP WHERE MCPCNS = $1", p);
    if (!rows->next() || text_of(*rows, 0) != cheque_.voucher)
      refuse(say(_("the books hold no movement of voucher %s for %s; cheque %s cannot be "
                   "voided"),
                 cheque_.voucher.c_str(), subject(cheque_.global, cheque_.order).c_str(),
                 cheque_.cheque.text().c_str()));
    company_ = text_of(*rows, 1);
    amount_ = rows->is_null(2) ? 0 : rows->real(2);
  }

  void take_voucher_number() {
    const Value p[] = {cheque_.order};
    // An order may have several detail rows, so the sort settles which numbering table counts: the
    // one of the highest CNSCIG and, within it, the highest CNSFCT. An empty table name in that
    // row is refused; the other rows are not tried.
    auto rows = c_.query(std::string("SELECT TABLACNS FROM CIGD WHERE ") +
                             (cheque_.global ? "CNSCIGT" : "CNSCIG") +
                             " = $1 ORDER BY CNSCIG DESC, CNSFCT DESC",
                         p);
    std::string table;
    if (rows->next()) table = text_of(*rows, 0);
    rows.reset();
    if (table.empty())
      refuse(say(_("%s has no numbering table for the reversing voucher"),
                 subject(cheque_.global, cheque_.order).c_str()));
    const Value pt[] = {table};
    // Adding first holds the counter's row, so two voids cannot take the same number. The number
    // taken is the value before the addition: with prefix "RV" and SIGUIENTE 41, the table keeps
    // 42 and the voucher is RV41. A null counter gives number 0. An update of no row means that
    // the table does not exist.
    if (c_.execute("UPDATE CBTN SET SIGUIENTE = COALESCE(SIGUIENTE, 0) + 1 WHERE TABLACNS = $1",
                   pt) == 0)
      refuse(say(_("numbering table %s does not exist"), table.c_str()));
    auto next = c_.query("SELECT PREFIJO, SIGUIENTE FROM CBTN WHERE TABLACNS = $1", pt);
    if (!next->next()) refuse(say(_("numbering table %s does not exist"), table.c_str()));
    reversal_ = text_of(*next, 0) + std::to_string(next->integer(1) - 1);
    // The length is measured in cp1252, the encoding the record is filled in, where an accented
    // letter of the prefix takes one byte instead of the two it has in UTF-8.
    if (cp1252_from_utf8(reversal_).size() > 16)
      refuse(say(_("the reversing voucher %s would exceed 16 characters"), reversal_.c_str()));
    // A number the books carry already, as the posting checks its own (the unique index's
    // condition): the void is refused, and its rollback leaves the counter where it was.
    const Value pv[] = {reversal_};
    auto used = c_.query(
        "SELECT MCPCNS FROM MCP WHERE COMPROBANTE = $1 AND COMPROBANTE <> '' ORDER BY MCPCNS", pv);
    if (used->next())
      refuse(say(_("the reversing voucher number %s of numbering table %s is used already by "
                   "movement %s; nothing was voided and the table's next number is unchanged "
                   "(correct its next number, then void again)"),
                 reversal_.c_str(), table.c_str(), text_of(*used, 0).c_str()));
  }

  // Keeps the original entries and adds their mirror image. For voucher E15 reversed by RV41, the
  // posted rows move from the order's key to "ANU:E15" and the new ones go under "REV:RV41", which
  // leaves the order's own key free for a later posting.
  void reverse_movement() {
    const std::string voided_key = "ANU:" + cheque_.voucher;
    const std::string reversal_key = "REV:" + reversal_;
    const Value move[] = {voided_key, cheque_.order};
    // Has to come before the lines are read below, since they are looked up under the new key.
    c_.execute("UPDATE MCP SET MCPCNS = $1 WHERE MCPCNS = $2", move);
    c_.execute("UPDATE MCH SET MCPCNS = $1 WHERE MCPCNS = $2", move);

    const Date day = today();
    const Time now = time_now();
    // Times count hundredths of a second from 1, so the 1 is taken off for the rounding and put
    // back: 360051 becomes 360001. A time of 0 stays 0.
    const Stamp stamp{day, now > 0 ? (now - 1) / 100 * 100 + 1 : 0};  // whole seconds
    const Ymd d = ymd_of(day);
    char ano[8], mes[8], dia[8];
    std::snprintf(ano, sizeof ano, "%04d", d.year);
    std::snprintf(mes, sizeof mes, "%02d", d.month);
    std::snprintf(dia, sizeof dia, "%02d", d.day);

    McpRecord m{};
    m.MCPCNS = cp1252_from_utf8(reversal_key);
    m.COMPANIA = cp1252_from_utf8(company_);
    m.COMPROBANTE = cp1252_from_utf8(reversal_);
    m.DOCUMENTO = cp1252_from_utf8(cheque_.voucher);
    m.FECHA.value = day;
    // The amount keeps its sign; the reversal lies in the exchanged sides of the lines below.
    m.VALOR = amount_;
    db::insert_record(c_, TableId::MCP, &m);

    // All lines are read and the result is released before the first insert, because the inserts
    // go into the same table.
    std::vector<MchRecord> lines;
    const Value pk[] = {voided_key};
    auto rows = c_.query("SELECT * FROM MCH WHERE MCPCNS = $1", pk);
    while (rows->next()) {
      MchRecord l{};
      // The whole row is copied, so whatever is not set below, such as accounts and amounts, is
      // the same as in the original line.
      db::read_record(&l, TableId::MCH, *rows);
      lines.push_back(l);
    }
    rows.reset();
    const std::string voided = cp1252_from_utf8(cheque_.voucher);
    const std::string detail =
        cp1252_from_utf8("ANULA EGRESO " + cheque_.voucher + " CHEQUE " + cheque_.cheque.number);
    for (MchRecord& l : lines) {
      // Debit and credit change places, and any other type is kept. The two tests have to stay
      // alternatives: run one after the other on the new value, they would turn a "D" back into a
      // "D".
      const std::string_view tipo = l.TIPO.clipped();
      if (tipo == "D") {
        l.TIPO = "C";
      } else if (tipo == "C") {
        l.TIPO = "D";
      }
      l.MCPCNS = cp1252_from_utf8(reversal_key);
      l.COMPROBANTE = cp1252_from_utf8(reversal_);
      // Both references lead from the reversing line back to the voided voucher.
      l.REFERENCIA1 = voided;
      l.DOCUMENTOEQ = voided;
      l.DETALLE = detail;
      l.USUARIO = cp1252_from_utf8(req_.user);
      l.FECHA_MDF = stamp;
      l.PROGRAMA = kRunName;
      l.FECHACTABLE.value = day;
      l.ANO = ano;
      l.MES = mes;
      l.DIA = dia;
      db::insert_record(c_, TableId::MCH, &l);
    }
  }

  // Clears the voucher and cheque numbers that mark the order as paid. For a global order these
  // are on its own row, on each member's row and on the detail rows of all members, which one
  // statement reaches through CNSCIGT.
  void free_order() {
    const Value p[] = {cheque_.order};
    if (!cheque_.global) {
      c_.execute("UPDATE CIG SET N_CBTE = '' WHERE CNSCIG = $1", p);
      c_.execute("UPDATE CIGD SET N_CHEQUE = '' WHERE CNSCIG = $1", p);
      return;
    }
    c_.execute("UPDATE CIGT SET N_CBTE = '' WHERE CNSCIGT = $1", p);
    for (const std::string& m : members_) {
      const Value pm[] = {m};
      c_.execute("UPDATE CIG SET N_CBTE = '' WHERE CNSCIG = $1", pm);
    }
    c_.execute("UPDATE CIGD SET N_CHEQUE = '' WHERE CNSCIGT = $1", p);
  }

  void mark_void() {
    // Taken once and kept, so the register and the error log show the same time.
    at_ = db::register_now();
    db::ChequeVoid v;
    v.id = cheque_.id;
    v.reason = req_.reason;
    v.user = req_.user;
    v.at = at_;
    v.reversal_voucher = reversal_;
    // When the register does not accept the change, the refusal also undoes the reversal and the
    // freeing of the order.
    if (!db::mark_void(c_, v)) refuse(already_void(cheque_));
    // The copy returned to the caller is brought up to date by hand instead of being read again.
    cheque_.state = std::string(db::kChequeVoid);
    cheque_.void_reason = req_.reason;
    cheque_.void_user = req_.user;
    cheque_.void_at = at_;
    cheque_.void_voucher = reversal_;
  }

  // The error log's row, in the void's own transaction: it stands exactly when the void does.
  void log_void() {
    const std::string message =
        "ANULACION CHEQUE " + cheque_.cheque.number + " CUENTA " + cheque_.cheque.bank + "/" +
        cheque_.cheque.branch + "/" + cheque_.cheque.account + " DE LA " +
        (cheque_.global ? "ORDEN GLOBAL " : "ORDEN ") + cheque_.order + " EGRESO " +
        cheque_.voucher + " REVERSADO CON " + reversal_ + ". MOTIVO: " + req_.reason;
    RruRecord r{};
    r.MENSAJE = cp1252_from_utf8(message);
    r.FECHA = db::stamp_from_text(at_);
    r.USUARIO = cp1252_from_utf8(req_.user);
    r.PROCESO = kRunName;
    db::write_error_log_row(c_, r);
  }

  db::Connection& c_;
  const VoidRequest& req_;
  // Its id is 0 until find_cheque() succeeds, and recheck_cheque() replaces it once the order is
  // locked.
  db::RegisteredCheque cheque_;
  Members members_;
  // Company and amount come from the movement voided, and the reversing movement repeats them.
  std::string company_;
  double amount_ = 0;
  std::string reversal_;
  std::string at_;
};

}  // namespace

// The order whose cheque the request names, as far as it can be told before the void's
// transaction: the void then holds its printing lock (print_lock.h). Empty when the register
// does not know the cheque (the void refuses it then).
std::pair<bool, std::string> order_of_request(db::Connection& conn, const VoidRequest& request) {
  // An order or global order is named by the request itself, without asking the register. Only a
  // cheque number needs a lookup, which tells whether its order is global.
  if (request.by == VoidRequest::By::kOrder) return {false, request.order};
  if (request.by == VoidRequest::By::kGlobal) return {true, request.order};
  const auto found = db::find_cheque(conn, request.cheque);
  if (!found) return {false, {}};
  return {found->global, found->order};
}

VoidOutcome void_cheque(db::Connection& conn, const VoidRequest& request) {
  // Declared before the transaction, so it is released after it: the printing lock still covers
  // the commit or the rollback. It stays empty on databases other than SQLite.
  std::unique_ptr<db::ChangePrintLock> printing;
  if (conn.dialect() == db::Dialect::kSqlite) {
    const auto [global, order] = order_of_request(conn, request);
    if (!order.empty())
      printing = std::make_unique<db::ChangePrintLock>(conn, db::ChequeChange::kVoid, global, order,
                                                       request.wait);
  }
  db::Transaction transaction(conn, request.wait);
  try {
    VoidOutcome out = ChequeVoider(conn, request).run();
    transaction.commit();
    return out;
  } catch (const Refused& r) {
    // A refusal comes back as a result with its message; a database error is not caught here and
    // goes on to the caller. The transaction ends uncommitted in both cases.
    VoidOutcome out;
    out.status = VoidOutcome::Status::kRefused;
    out.message = r.message;
    return out;
  }
}

}  // namespace kpl52::services
