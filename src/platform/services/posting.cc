#include "platform/services/posting.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "host/date.h"
#include "host/money.h"
#include "host/run_name.h"
#include "host/text.h"
#include "platform/db/cheque_register.h"
#include "platform/db/chequebook.h"
#include "platform/db/commit_with_writes.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"
#include "platform/db/record_rows.h"
#include "platform/db/savepoint.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

namespace {

using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// A refusal or failure of the posting: its result and the error-log text.
struct Refusal {
  Byte code;
  std::string text;
};

// A run text (Windows-1252) as a parameter of the connection, trailing blanks removed.
std::string param(std::string_view cp1252) { return utf8_from_cp1252(clip(cp1252)); }
std::string from_db(const db::Rows& rows, int column) {
  return rows.is_null(column) ? std::string() : cp1252_from_utf8(rows.text(column));
}

// One detail row paid by the order.
struct PaidRow {
  std::string cnscig, cnsfct, n_factura;  // Windows-1252, trailing blanks removed
  Cents valor;                            // the amount paid on the invoice
};

// The order in the record buffers.
struct OrderRef {
  bool global = false;
  std::string number;  // Windows-1252, trailing blanks removed
};

OrderRef order_in_buffers(const Records& r, std::string_view kind) {
  if (is_payment_order(kind)) return {false, std::string(r.CIG.CNSCIG.clipped())};
  return {true, std::string(r.CIGT.CNSCIGT.clipped())};
}

// Statements of the posting sent together (db::Connection::run_batch): on a server, one wait
// for all of them. Each statement's outcome is read in the order the posting checks them.
class Batch {
 public:
  std::size_t add(std::string sql, std::vector<db::Value> params = {}) {
    statements_.push_back({std::move(sql), std::move(params)});
    return statements_.size() - 1;
  }
  std::size_t add(db::Statement statement) {
    statements_.push_back(std::move(statement));
    return statements_.size() - 1;
  }
  bool empty() const { return statements_.empty(); }
  std::size_t size() const { return statements_.size(); }
  void run(db::Connection& conn) { out_ = conn.run_batch(statements_); }

  // Whether statement i ran.
  bool ran(std::size_t i) const { return out_[i].ran(); }
  // The failure of statement i, if it failed.
  const std::optional<db::DbError>& error(std::size_t i) const { return out_[i].error; }
  // The rows of statement i; throws the failure that kept it from running.
  db::Rows& rows(std::size_t i) {
    if (!out_[i].ran()) raise(i);
    return *out_[i].rows;
  }
  std::int64_t changed(std::size_t i) {
    if (!out_[i].ran()) raise(i);
    return out_[i].changed;
  }
  // Throws the first failure of the batch before statement `end`, if any.
  void check(std::size_t end = SIZE_MAX) {
    for (std::size_t i = 0; i < out_.size() && i < end; ++i)
      if (out_[i].error) throw *out_[i].error;
  }
  // The first failure of the batch (one that kept the statements after it from running).
  db::DbError failure() const {
    for (const db::Outcome& o : out_)
      if (o.error) return *o.error;
    return db::DbError(db::DbError::Kind::kFailed, "the statement was not run");
  }
  // What statement i did, taken out of the batch.
  db::Outcome take(std::size_t i) { return std::move(out_[i]); }

 private:
  [[noreturn]] void raise(std::size_t i) const {
    for (std::size_t j = 0; j <= i; ++j)
      if (out_[j].error) throw *out_[j].error;
    throw db::DbError(db::DbError::Kind::kFailed, "the statement was not run");
  }

  std::vector<db::Statement> statements_;
  std::vector<db::Outcome> out_;
};

// The posting's savepoint, and the movement's under it.
constexpr std::string_view kSavepoint = "cont_cig";
constexpr std::string_view kMovementSavepoint = "cont_cig_mcp";

// Whether the order numbered by `column` has a movement, as a value of the row (1, else NULL):
// a subquery of one value, which the server answers through MCP's key for each row it is
// asked of, whatever the size of MCP was when it planned the statement. A join or an EXISTS
// leaves it free to choose a plan that reads the whole of MCP for every call, and it does so
// while MCP is small.
std::string movement_of(std::string_view column) {
  return "(SELECT 1 FROM MCP M WHERE M.MCPCNS = " + std::string(column) + ")";
}

class Posting {
 public:
  Posting(db::SqlDataLibrary& library, Queue<QcigEntry>& qcig, Dto& dto,
          const PostingContext& context, OrderRef order)
      : conn_(library.connection()),
        library_(library),
        commit_(library.commit_with_writes()),
        qcig_(qcig),
        dto_(dto),
        context_(context),
        order_(std::move(order)) {
    subject_ = (order_.global ? "ORDEN GLOBAL " : "ORDEN ") + order_.number;
  }

  const std::string& subject() const { return subject_; }

  // Posts the order under a savepoint of its own; throws Refusal, or db::DbError for a database
  // failure. A posted order leaves its savepoint set: the order's transaction ends it.
  // The statements go in four batches: the order, its rows and whether it is posted; the
  // members of a global order; the invoices and the two counters; then every write. Each batch
  // is checked in the order the rules below are stated, so a refusal names what it always named,
  // and whatever a refused posting wrote goes with the savepoint.
  void run(std::vector<MchRecord>& lines) {
    read_order();
    lock_members();
    refuse_if_posted();
    check_amounts();
    read_invoices();
    refuse_overpaid_invoices();
    take_numbers(invoices_batch_);
    write_books(lines);
    savepoint_->keep();
  }

  // Undoes what the posting did, if anything: back to its savepoint, which is then released. A
  // failure here means the transaction itself is lost; the order loop rolls it back.
  void undo() { savepoint_.reset(); }

  const std::string& voucher() const { return voucher_; }
  const std::string& cheque() const { return cheque_; }

 private:
  [[noreturn]] void refuse(Byte code, const std::string& what) const {
    throw Refusal{code, "ERROR CONTABILIZACION " + subject_ + what};
  }

  // How a read of an order's row locks it: on a server for the transaction, so that a second
  // posting of the same order waits there; on SQLite the order's transaction holds the
  // database's only write lock already.
  std::string row_lock() const {
    return conn_.dialect() == db::Dialect::kPostgres ? " FOR NO KEY UPDATE" : "";
  }

  // The savepoint; then the order, its own row locked first, its detail rows and whether it is
  // posted already.
  void read_order() {
    Batch b;
    const std::size_t savepoint = b.add(db::Savepoint::set_statement(kSavepoint));
    const std::vector<db::Value> p = {param(order_.number)};
    const std::size_t order =
        b.add(std::string(order_.global ? "SELECT IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA FROM "
                                          "CIGT WHERE CNSCIGT = $1"
                                        : "SELECT IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA FROM "
                                          "CIG WHERE CNSCIG = $1") +
                  row_lock(),
              p);
    const std::size_t rows =
        b.add(order_.global ? "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD "
                              "WHERE CNSCIGT = $1 ORDER BY CNSCIG, CNSFCT"
                            : "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD "
                              "WHERE CNSCIG = $1 ORDER BY CNSCIG, CNSFCT",
              p);
    posted_ = b.add(movement_query(order_.number));
    // A payment order paid by a global order that is posted.
    if (!order_.global) {
      // Each row's movement is looked up by its key alone (movement_of): a join would leave
      // the server free to scan MCP, as it does while MCP is small.
      in_posted_global_ = b.add("SELECT DISTINCT D.CNSCIGT FROM CIGD D WHERE D.CNSCIG = $1 AND " +
                                    movement_of("D.CNSCIGT") + " IS NOT NULL ORDER BY D.CNSCIGT",
                                p);
    }
    // Whether the paying account has chequebooks: their rule is sent with the counter only then.
    const db::Statement books = db::chequebooks_query(paying_account());
    const std::size_t chequebooks = b.add(books.sql, books.params);
    b.run(conn_);
    if (b.ran(savepoint)) savepoint_.emplace(db::Savepoint::adopt(conn_, std::string(kSavepoint)));
    first_ = std::move(b);
    if (first_.ran(chequebooks)) chequebooks_ = first_.rows(chequebooks).next();

    read_order_row(first_.rows(order));
    read_rows(first_.rows(rows));
  }

  static db::Statement movement_query(const std::string& number) {
    return {"SELECT 1 FROM MCP WHERE MCPCNS = $1", {param(number)}};
  }

  void read_order_row(db::Rows& rows) {
    if (!rows.next()) refuse(kMissingData, " NO ENCONTRADA");
    supplier_ = from_db(rows, 0);
    date_ = rows.is_null(1) ? 0 : date_from_iso(rows.text(1));
    if (date_ == 0) date_ = today();
    const double amount = rows.is_null(2) ? 0 : rows.real(2);
    const std::optional<Cents> cents = money_cents(amount);
    if (!cents) {
      refuse(kAmountMismatch,
             " " + invalid_amount_text(amount, order_.global ? "CIGT.VR_NETO" : "CIG.VR_NETO"));
    }
    order_cents_ = *cents;
    // Every row of the movement carries the order's company, which must be the user's; an
    // order of no company is the user's.
    refuse_other_company(std::string(clip(from_db(rows, 3))), "");
    company_ = std::string(clip(context_.company));
  }

  // An order (or a member of a global order) of another company than the user's.
  void refuse_other_company(const std::string& company, const std::string& member) {
    if (company.empty() || company == clip(context_.company)) return;
    refuse(kConflict, (member.empty() ? "" : " INCLUYE LA ORDEN " + member) +
                          " DE LA COMPA\xD1IA " + company + ", NO DE LA COMPA\xD1IA " +
                          std::string(clip(context_.company)));
  }

  void read_rows(db::Rows& rows) {
    while (rows.next()) {
      PaidRow row;
      row.cnscig = std::string(clip(from_db(rows, 0)));
      row.cnsfct = std::string(clip(from_db(rows, 1)));
      row.n_factura = std::string(clip(from_db(rows, 2)));
      const double valor = rows.is_null(3) ? 0 : rows.real(3);
      const std::optional<Cents> cents = money_cents(valor);
      if (!cents) {
        refuse(kAmountMismatch, " FACTURA " + row.n_factura + " " +
                                    invalid_amount_text(valor, "CIGD.VALOR") + " DE LA ORDEN " +
                                    row.cnscig);
      }
      row.valor = *cents;
      rows_.push_back(std::move(row));
    }
    if (rows_.empty()) refuse(kMissingData, " SIN DETALLE DE PAGO");
  }

  // The payment orders paid: those the caller names and those the detail rows belong to. A
  // global order locks each of them, in ascending order of their numbers (two postings never
  // wait on each other), and reads its company and whether it is posted as a payment order.
  void lock_members() {
    for (const QcigEntry& e : qcig_.entries()) {
      if (!e.CNSCIG.blank()) members_.insert(std::string(e.CNSCIG.clipped()));
    }
    for (const PaidRow& row : rows_) members_.insert(row.cnscig);
    if (!order_.global) return;  // a payment order's only member is itself, locked already
    Batch b;
    std::vector<std::size_t> companies;
    for (const std::string& m : members_) {
      const std::vector<db::Value> p = {param(m)};
      companies.push_back(b.add("SELECT COMPANIA FROM CIG WHERE CNSCIG = $1" + row_lock(), p));
    }
    for (const std::string& m : members_) member_posted_.push_back(b.add(movement_query(m)));
    b.run(conn_);
    members_batch_ = std::move(b);
    std::size_t k = 0;
    for (const std::string& m : members_) {
      db::Rows& rows = members_batch_.rows(companies[k++]);
      if (!rows.next()) refuse(kMissingData, " INCLUYE LA ORDEN " + m + " NO ENCONTRADA");
      refuse_other_company(std::string(clip(from_db(rows, 0))), m);
    }
  }

  void refuse_if_posted() {
    if (first_.rows(posted_).next()) refuse(kAlreadyPosted, " YA CONTABILIZADA");
    if (order_.global) {
      std::size_t k = 0;
      for (const std::string& m : members_) {
        if (members_batch_.rows(member_posted_[k++]).next())
          refuse(kAlreadyPosted, " INCLUYE LA ORDEN " + m + " YA CONTABILIZADA");
      }
      return;
    }
    db::Rows& rows = first_.rows(in_posted_global_);
    if (rows.next()) {
      refuse(kAlreadyPosted,
             " YA CONTABILIZADA EN LA ORDEN GLOBAL " + std::string(clip(from_db(rows, 0))));
    }
  }

  bool has_movement(const std::string& number) {
    const db::Statement q = movement_query(number);
    return conn_.query(q.sql, q.params)->next();
  }

  // The rows, each in whole cents, add up to the order's amount: the debits of the movement then
  // add up to its credit exactly. Each row is at most kMaxCents, so the sum cannot overflow.
  void check_amounts() {
    total_cents_ = Cents();
    for (const PaidRow& row : rows_) total_cents_ += row.valor;
    if (total_cents_ != order_cents_) {
      refuse(kAmountMismatch, " VALOR PAGADO " + cents_text(total_cents_) +
                                  " DISTINTO DEL VALOR DE LA ORDEN " + cents_text(order_cents_));
    }
    if (total_cents_ <= Cents()) refuse(kAmountMismatch, " SIN VALOR A PAGAR");
  }

  // The invoices paid, each locked (in ascending order of their consecutives, after the orders)
  // so that two postings paying one invoice check what it has been paid one after the other;
  // then what the posted orders have paid on each.
  void read_invoices() {
    for (const PaidRow& row : rows_) invoices_.emplace(row.cnsfct, Invoice{});
    Batch& b = invoices_batch_;
    std::vector<std::size_t> reads, paid;
    if (std::optional<db::Statement> locks = invoice_locks()) b.add(std::move(*locks));
    for (const auto& [cnsfct, invoice] : invoices_) {
      reads.push_back(
          b.add("SELECT CUENTA, COMPANIA, VR_TOTAL FROM FCT WHERE CNSFCT = $1", {param(cnsfct)}));
    }
    for (const auto& [cnsfct, invoice] : invoices_) {
      // A row is posted when its payment order or its global order has a movement, each
      // looked up by MCP's key (movement_of).
      paid.push_back(
          b.add("SELECT D.CNSCIG, D.VALOR FROM CIGD D WHERE D.CNSFCT = $1 AND COALESCE(" +
                    movement_of("D.CNSCIG") + ", " + movement_of("D.CNSCIGT") + ") IS NOT NULL",
                {param(cnsfct)}));
    }
    add_counters(b);
    b.run(conn_);
    std::size_t k = 0;
    for (auto& [cnsfct, invoice] : invoices_) {
      invoice.paid_query = paid[k];
      db::Rows& rows = b.rows(reads[k++]);
      if (!rows.next()) refuse(kMissingData, " FACTURA " + cnsfct + " NO ENCONTRADA");
      invoice.account = std::string(clip(from_db(rows, 0)));
      const std::string company(clip(from_db(rows, 1)));
      // An invoice of no company is the order's; one of another company is never paid here:
      // its debit would stand in another company's books than the bank's credit.
      if (!company.empty() && company != company_) {
        refuse(kConflict, " FACTURA " + invoice_name(cnsfct) + " DE LA COMPA\xD1IA " + company +
                              ", NO DE LA COMPA\xD1IA " + company_);
      }
      const double total = rows.is_null(2) ? 0 : rows.real(2);
      const std::optional<Cents> cents = money_cents(total);
      if (!cents) {
        refuse(kAmountMismatch, " FACTURA " + invoice_name(cnsfct) + " " +
                                    invalid_amount_text(total, "FCT.VR_TOTAL"));
      }
      invoice.total = *cents;
    }
    for (const PaidRow& row : rows_) {
      Invoice& invoice = invoices_.at(row.cnsfct);
      if (invoice.account.empty()) {
        refuse(kMissingData, " FACTURA " + row.n_factura + " SIN CUENTA POR PAGAR");
      }
      invoice.paying += row.valor;
    }
  }

  // Two postings paying one invoice count its posted payments one after the other. PostgreSQL:
  // a transaction-scoped advisory lock keyed by each invoice (the run may only read FCT), all in
  // one statement, in ascending order of the keys so that two postings never wait on each other;
  // SQLite: the order's transaction already holds the database's only write lock.
  std::optional<db::Statement> invoice_locks() const {
    if (conn_.dialect() != db::Dialect::kPostgres) return std::nullopt;
    std::string keys;
    for (const auto& [cnsfct, invoice] : invoices_) {
      std::uint64_t key = 0xcbf29ce484222325ULL;  // FNV-1a of "FCT:" and the consecutive
      for (const unsigned char c : "FCT:" + cnsfct) {
        key ^= c;
        key *= 0x100000001b3ULL;
      }
      keys += (keys.empty() ? "{" : ",") + std::to_string(static_cast<std::int64_t>(key));
    }
    return db::Statement{
        "SELECT pg_advisory_xact_lock(K) FROM (SELECT DISTINCT K FROM "
        "unnest(CAST($1 AS BIGINT[])) AS K ORDER BY K) AS L",
        {keys + "}"}};
  }

  // The invoice number the order's rows give an invoice consecutive, else the consecutive.
  std::string invoice_name(const std::string& cnsfct) const {
    for (const PaidRow& row : rows_) {
      if (row.cnsfct == cnsfct && !row.n_factura.empty()) return row.n_factura;
    }
    return cnsfct;
  }

  // What the posted orders have paid on each invoice (their detail rows, in whole cents), with
  // this payment, stays within the invoice's total. The order's own rows are not posted: it
  // was refused above if they were.
  void refuse_overpaid_invoices() {
    for (const auto& [cnsfct, invoice] : invoices_) {
      db::Rows& rows = invoices_batch_.rows(invoice.paid_query);
      Cents paid;
      while (rows.next()) {
        const double valor = rows.is_null(1) ? 0 : rows.real(1);
        const std::optional<Cents> cents = money_cents(valor);
        if (!cents) {
          refuse(kAmountMismatch, " FACTURA " + invoice_name(cnsfct) + " " +
                                      invalid_amount_text(valor, "CIGD.VALOR") + " DE LA ORDEN " +
                                      std::string(clip(from_db(rows, 0))));
        }
        paid += *cents;
        if (paid > kMaxCents) break;  // beyond any total already; the sum never overflows
      }
      if (paid + invoice.paying > invoice.total) {
        refuse(kAmountMismatch,
               " FACTURA " + invoice_name(cnsfct) + " VALOR A PAGAR " + cents_text(invoice.paying) +
                   " EXCEDE EL SALDO " + cents_text(invoice.total - std::min(paid, invoice.total)) +
                   " (TOTAL " + cents_text(invoice.total) + ", PAGADO " + cents_text(paid) + ")");
      }
    }
  }

  std::string bank_text() const {
    return std::string(dto_.BANCO.clipped()) + "/" + std::string(dto_.SUCURSAL.clipped()) + "/" +
           std::string(dto_.CTA_BCO.clipped());
  }

  // The cheque number, then the voucher number, each the counter as it was before it is
  // advanced (UPDATE ... RETURNING: the row stays locked until the order's transaction ends).
  // They go last in the invoices' batch, so that the voucher is taken in the round trip just
  // before the writes and the numbering row every run shares is held for as short a time as
  // the order allows. They are read after the invoices' checks: a posting those refuse undoes
  // both counters with its savepoint.
  //
  // On an account with chequebooks the number is the next usable form of them; on every account
  // the counter says whether the number it handed out is one, should the account have been given
  // its first chequebook since the posting looked (db/chequebook.h).
  void add_counters(Batch& b) {
    cheque_counter_ =
        b.add("UPDATE BCT SET SIG_CHEQUE = " +
                  (chequebooks_ ? db::counter_on_form("BCT") : std::string("SIG_CHEQUE")) +
                  " + 1 WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 RETURNING CUENTA, "
                  "SIG_CHEQUE, " +
                  db::handed_out_columns("BCT"),
              {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO)});
    const std::string table(dto_.TABLACNS.clipped());
    if (!table.empty()) {
      voucher_counter_ = b.add(
          "UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = $1 "
          "RETURNING PREFIJO, SIGUIENTE",
          {param(table)});
    }
    // At a chequebook's end the counter moves to the next one now.
    if (chequebooks_) b.add(db::counter_moved_on(paying_account()));
  }

  db::BankAccount paying_account() const {
    return {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO)};
  }

  // A number outside the account's chequebooks is not on any form in the printer (the counter's
  // row, columns 2 and 3).
  void refuse_outside_chequebooks(db::Rows& rows) const {
    if (rows.integer(2) == 0 || rows.integer(3) != 0) return;
    throw Refusal{kConflict, "ERROR CHEQUE " + cheque_ + " CUENTA " + bank_text() +
                                 " FUERA DE LAS CHEQUERAS REGISTRADAS: NO SE CONTABILIZA LA " +
                                 (order_.global ? "ORDEN GLOBAL " : "ORDEN ") + order_.number};
  }

  void take_numbers(Batch& b) {
    read_cheque_number(b.rows(cheque_counter_));
    try {
      const std::string table(dto_.TABLACNS.clipped());
      if (table.empty()) refuse(kMissingData, " SIN TABLA DE NUMERACION");
      read_voucher_number(b.rows(voucher_counter_), table);
    } catch (const Refusal&) {
      // A used cheque number is the first refusal, as it is checked before the voucher's.
      if (std::optional<std::string> movement = cheque_used()) refuse_cheque_used(*movement);
      throw;
    }
  }

  void read_cheque_number(db::Rows& rows) {
    const std::string bank = bank_text();
    if (!rows.next()) refuse(kMissingData, " CUENTA BANCARIA " + bank + " NO ENCONTRADA");
    bank_account_ = std::string(clip(from_db(rows, 0)));
    if (bank_account_.empty()) {
      refuse(kMissingData, " CUENTA BANCARIA " + bank + " SIN CUENTA CONTABLE");
    }
    // A counter never set hands out no number: every order would get the same one.
    if (rows.is_null(1)) {
      refuse(kMissingData, " CUENTA BANCARIA " + bank + " SIN NUMERO DE CHEQUE SIGUIENTE");
    }
    const std::int64_t next = rows.integer(1) - 1;
    if (next < 0) {
      refuse(kMissingData, " CUENTA BANCARIA " + bank + " NUMERO DE CHEQUE SIGUIENTE " +
                               std::to_string(next) + " NO VALIDO");
    }
    cheque_ = std::to_string(next);
    refuse_outside_chequebooks(rows);
  }

  void read_voucher_number(db::Rows& rows, const std::string& table) {
    if (!rows.next()) refuse(kMissingData, " TABLA DE NUMERACION " + table + " NO ENCONTRADA");
    if (rows.is_null(1)) {
      refuse(kMissingData, " TABLA DE NUMERACION " + table + " SIN NUMERO SIGUIENTE");
    }
    const std::int64_t next = rows.integer(1) - 1;
    if (next < 0) {
      refuse(kMissingData, " TABLA DE NUMERACION " + table + " NUMERO SIGUIENTE " +
                               std::to_string(next) + " NO VALIDO");
    }
    voucher_ = std::string(clip(from_db(rows, 0))) + std::to_string(next);
    if (voucher_.size() > 16) {
      refuse(kMissingData, " COMPROBANTE " + voucher_ + " EXCEDE 16 CARACTERES");
    }
  }

  // A cheque number is used once on its bank account (the unique index MCP_CHEQUE holds it
  // between concurrent runs; this names the movement that has it).
  db::Statement cheque_used_query() const {
    return {
        "SELECT MCPCNS FROM MCP WHERE BANCO = $1 AND SUCURSAL = $2 AND CTA_BCO = $3 AND "
        "N_CHEQUE = $4 AND N_CHEQUE <> ''",
        {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO), param(cheque_)}};
  }
  // A voucher number stands in the books once (the unique index MCP_COMPROBANTE holds it
  // between concurrent runs): two numbering tables with one prefix cannot hand it out twice.
  db::Statement voucher_used_query() const {
    return {"SELECT MCPCNS FROM MCP WHERE COMPROBANTE = $1 AND COMPROBANTE <> ''",
            {param(voucher_)}};
  }
  // The order of the first movement the rows of a used-number check found, if any.
  static std::optional<std::string> first_movement(db::Rows& rows) {
    if (!rows.next()) return std::nullopt;
    return std::string(clip(from_db(rows, 0)));
  }
  std::optional<std::string> movement_found(const db::Statement& check) {
    return first_movement(*conn_.query(check.sql, check.params));
  }
  std::optional<std::string> cheque_used() { return movement_found(cheque_used_query()); }
  std::optional<std::string> voucher_used() { return movement_found(voucher_used_query()); }

  [[noreturn]] void refuse_cheque_used(const std::string& movement) const {
    refuse(kConflict, " CHEQUE " + cheque_ + " YA USADO EN LA CUENTA BANCARIA " + bank_text() +
                          (movement.empty() ? "" : " POR LA ORDEN " + movement));
  }

  // The register holds the cheque number already, with no movement in the books behind it (a
  // cheque handed out by hand, or by a posting the books lost): refused as a used number, named
  // after the order the register gives it to.
  [[noreturn]] void refuse_cheque_registered() {
    if (savepoint_) savepoint_->rollback();
    const std::optional<db::RegisteredCheque> registered = db::find_cheque(
        conn_, {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO), param(cheque_)});
    refuse_cheque_used(registered ? cp1252_from_utf8(registered->order) : std::string());
  }

  [[noreturn]] void refuse_voucher_used(const std::string& movement) const {
    refuse(kConflict, " COMPROBANTE " + voucher_ + " YA USADO" +
                          (movement.empty() ? "" : " POR LA ORDEN " + movement));
  }

  MchRecord line_base() const {
    MchRecord l{};
    const Ymd d = ymd_of(date_);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", d.year);
    l.ANO = buf;
    std::snprintf(buf, sizeof buf, "%02d", d.month);
    l.MES = buf;
    std::snprintf(buf, sizeof buf, "%02d", d.day);
    l.DIA = buf;
    l.MCPCNS = order_.number;
    l.COMPROBANTE = voucher_;
    l.DOCUMENTO = order_.number;
    l.FECHACTABLE.value = date_;
    l.IDTERCERO = supplier_;
    l.BANCO_G = dto_.BANCO.clipped();
    l.SUCURSAL_G = dto_.SUCURSAL.clipped();
    l.CTA_BCO_G = dto_.CTA_BCO.clipped();
    l.N_CHEQUE = cheque_;
    l.USUARIO = context_.user;
    l.FECHA_MDF = stamp_;
    l.PROGRAMA = kRunName;
    l.TABLA = order_.global ? "CIGT" : "CIG";
    l.CNSTABLA = order_.number;
    return l;
  }

  // The movement and its lines, with the numbers as they stand.
  McpRecord movement_row() const {
    McpRecord m{};
    m.MCPCNS = order_.number;
    m.COMPANIA = company_;
    m.COMPROBANTE = voucher_;
    m.DOCUMENTO = order_.number;
    m.FECHA.value = date_;
    m.VALOR = money_real(total_cents_);
    m.BANCO = dto_.BANCO.clipped();
    m.SUCURSAL = dto_.SUCURSAL.clipped();
    m.CTA_BCO = dto_.CTA_BCO.clipped();
    m.N_CHEQUE = cheque_;
    return m;
  }

  void make_lines(std::vector<MchRecord>& lines) const {
    lines.clear();
    for (const PaidRow& row : rows_) {
      MchRecord l = line_base();
      l.COMPANIA = company_;
      l.CUENTA = invoices_.at(row.cnsfct).account;
      l.DETALLE = "PAGO FACTURA " + row.n_factura;
      l.VALOR = money_real(row.valor);
      l.TIPO = "D";
      l.REFERENCIA2 = row.n_factura;
      lines.push_back(l);
    }
    MchRecord credit = line_base();
    credit.COMPANIA = company_;
    credit.CUENTA = bank_account_;
    credit.DETALLE = "EGRESO " + voucher_ + " CHEQUE " + cheque_;
    credit.VALOR = money_real(total_cents_);
    credit.TIPO = "C";
    lines.push_back(credit);
  }

  // The read of the bank's ledger account, whose name the voucher shows for the credit line.
  db::Statement account_read() const {
    CueRecord account{};
    account.COMPANIA = company_;
    account.CUENTA = bank_account_;
    return library_.keyed_read(CUE_CUELLAVE, &account);
  }

  // Every write in one batch: the movement (MCP) under a savepoint of its own, its lines (MCH),
  // the numbers stored in the order and its detail rows (so that a later run without posting
  // reprints both), and the cheque in the register. A refusal after the batch has run undoes the
  // writes with the posting's savepoint, which is why the batch does not release it.
  //
  // Before the movement the batch checks that the two numbers are not used already, to name the
  // movement that has them. When nothing after the posting can end the order (commit_), the
  // batch ends with the order's commit instead, so that the two counters every run shares are
  // held for no wait of the run's own after this one; those checks then cannot go before the
  // movement (a number they found used would be committed all the same): the unique indexes
  // refuse the movement, which stops the batch before the commit, and the checks are made after
  // that, in the same order, to say which number and whose.
  void write_books(std::vector<MchRecord>& lines) {
    const Time now = time_now();
    stamp_ = Stamp{today(), now > 0 ? (now - 1) / 100 * 100 + 1 : 0};  // whole seconds
    make_lines(lines);
    const McpRecord m = movement_row();

    Batch b;
    std::size_t cheque_check = 0, voucher_check = 0;
    if (commit_ == nullptr) {
      cheque_check = b.add(cheque_used_query());
      voucher_check = b.add(voucher_used_query());
    }
    b.add(db::Savepoint::set_statement(kMovementSavepoint));
    // A concurrent run may have taken the order, the voucher number or the cheque number
    // between the checks and this row: the key and the unique indexes refuse it.
    const std::size_t movement = b.add(db::insert_row(TableId::MCP, &m));
    b.add(db::Savepoint::release_statement(kMovementSavepoint));
    for (const MchRecord& l : lines) b.add(db::insert_row(TableId::MCH, &l));
    store_numbers(b);
    const std::size_t issue = b.add(db::issue_statement(
        {order_.global,
         param(order_.number),
         param(voucher_),
         {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO), cheque_},
         total_cents_,
         iso_of(date_),
         param(context_.user),
         param(context_.payee)}));
    // On a server the bank's ledger account, whose name the voucher shows, is read in this wait.
    const bool server = conn_.dialect() == db::Dialect::kPostgres;
    const std::size_t account_name = server ? b.add(account_read()) : 0;
    const std::size_t commit = commit_ != nullptr ? b.add(db::CommitWithWrites::statement()) : 0;
    b.run(conn_);

    if (commit_ == nullptr) {
      if (std::optional<std::string> other = first_movement(b.rows(cheque_check)))
        refuse_cheque_used(*other);
      if (std::optional<std::string> other = first_movement(b.rows(voucher_check)))
        refuse_voucher_used(*other);
    }
    if (const std::optional<db::DbError>& e = b.error(movement)) {
      if (e->kind() != db::DbError::Kind::kConstraint) throw *e;
      {
        // Undone: the transaction takes the checks below.
        const db::Savepoint movement_savepoint =
            db::Savepoint::adopt(conn_, std::string(kMovementSavepoint));
      }
      if (commit_ != nullptr) {
        if (std::optional<std::string> other = cheque_used()) refuse_cheque_used(*other);
        if (std::optional<std::string> other = voucher_used()) refuse_voucher_used(*other);
      }
      if (has_movement(order_.number)) refuse(kAlreadyPosted, " YA CONTABILIZADA");
      // The voucher was checked before the movement; another run may have taken it since.
      if (commit_ == nullptr) {
        if (std::optional<std::string> other = voucher_used()) refuse_voucher_used(*other);
      }
      refuse_cheque_used("");
    }
    if (const std::optional<db::DbError>& e = b.error(issue);
        e && e->kind() == db::DbError::Kind::kConstraint)
      refuse_cheque_registered();
    if (!server) {
      b.check();
      return;
    }
    b.check(account_name);
    library_.read_answered(CUE_CUELLAVE, account_read().params, b.take(account_name));
    // Every write ran. The commit then ran or failed, or a failure of the account's read kept
    // it from running (as it would have kept the commit after it from committing); the order
    // loop's commit says which, and ends the transaction.
    if (commit_ != nullptr)
      commit_->ended(b.ran(commit) ? std::nullopt : std::optional<db::DbError>(b.failure()));
  }

  void store_numbers(Batch& b) const {
    const std::vector<db::Value> p = {param(voucher_), param(order_.number)};
    const std::vector<db::Value> pc = {param(cheque_), param(order_.number)};
    if (order_.global) {
      b.add("UPDATE CIGT SET N_CBTE = $1 WHERE CNSCIGT = $2", p);
      for (const std::string& m : members_)
        b.add("UPDATE CIG SET N_CBTE = $1 WHERE CNSCIG = $2", {param(voucher_), param(m)});
      b.add("UPDATE CIGD SET N_CHEQUE = $1 WHERE CNSCIGT = $2", pc);
    } else {
      b.add("UPDATE CIG SET N_CBTE = $1 WHERE CNSCIG = $2", p);
      b.add("UPDATE CIGD SET N_CHEQUE = $1 WHERE CNSCIG = $2", pc);
    }
  }

  // An invoice the order pays.
  struct Invoice {
    std::string account;         // its payables account (FCT.CUENTA)
    Cents total;                 // FCT.VR_TOTAL
    Cents paying;                // what this order pays on it, all its rows together
    std::size_t paid_query = 0;  // its posted payments' statement in the invoices' batch
  };

  db::Connection& conn_;
  // The data library over the same connection: on a server the account name the voucher shows
  // for the bank's credit line is read in the writes' batch, and answers the run's read of it.
  db::SqlDataLibrary& library_;
  // The order's commit, when the writes' batch ends with it.
  db::CommitWithWrites* commit_;
  Queue<QcigEntry>& qcig_;
  Dto& dto_;
  const PostingContext& context_;
  OrderRef order_;
  std::string subject_;

  std::string supplier_;
  Date date_ = 0;
  Cents order_cents_;
  std::string company_;  // the order's, which is the user's
  std::vector<PaidRow> rows_;
  std::set<std::string> members_;
  Cents total_cents_;
  std::map<std::string, Invoice> invoices_;  // by consecutive, ascending
  std::string bank_account_;
  std::string cheque_;
  std::string voucher_;
  Stamp stamp_{};

  std::optional<db::Savepoint> savepoint_;  // set with the order's first reads
  Batch first_;                             // the order, its rows, whether it is posted
  std::size_t posted_ = 0, in_posted_global_ = 0;
  bool chequebooks_ = false;  // the paying account had chequebooks when the posting began
  Batch members_batch_;       // a global order's members
  std::vector<std::size_t> member_posted_;
  Batch invoices_batch_;  // the invoices, their posted payments and the two counters
  std::size_t cheque_counter_ = 0, voucher_counter_ = 0;
};

}  // namespace

Byte post_order(db::SqlDataLibrary& data, Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto,
                const PostingContext& context) {
  dto.N_CBTE.clear();
  dto.N_CHEQUE.clear();
  qmch.free();
  db::Connection& conn = data.connection();
  Posting posting(data, qcig, dto, context, order_in_buffers(data.rec, context.kind));

  if (!conn.in_transaction()) {
    data.log_error("ERROR CONTABILIZACION " + posting.subject() + " FUERA DE TRANSACCION");
    return kDatabaseError;
  }
  // What the posting writes, undone when it fails, leaving the order's transaction usable.
  std::vector<MchRecord> lines;
  Byte code = kPosted;
  std::string reason;
  try {
    posting.run(lines);
  } catch (const Refusal& r) {
    code = r.code;
    reason = r.text;
  } catch (const db::DbError& e) {
    code = kDatabaseError;
    reason = "ERROR CONTABILIZACION " + posting.subject() +
             (e.kind() == db::DbError::Kind::kBusy
                  ? std::string(" BLOQUEADA POR OTRO PROCESO")
                  : " ERROR DE BASE DE DATOS " + std::string(clip(cp1252_from_utf8(e.what()))));
  } catch (const std::exception& e) {
    code = kDatabaseError;
    reason = "ERROR CONTABILIZACION " + posting.subject() + " ERROR DE BASE DE DATOS " +
             std::string(clip(cp1252_from_utf8(e.what())));
  }
  if (code != kPosted) {
    posting.undo();
    data.log_error(reason);
    return code;
  }

  dto.N_CBTE = posting.voucher();
  dto.N_CHEQUE = posting.cheque();
  for (const MchRecord& l : lines) {
    qmch.rec = l;
    qmch.add();
  }
  return kPosted;
}

}  // namespace kpl52::services
