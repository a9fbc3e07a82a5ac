#include "platform/services/posting.h"

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "host/date.h"
#include "host/text.h"
#include "platform/db/cheque_register.h"
#include "platform/db/record_codec.h"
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

std::int64_t cents(double amount) { return std::llround(amount * 100.0); }

std::string money_text(std::int64_t c) {
  const std::int64_t a = c < 0 ? -c : c;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%02" PRId64, c < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

// INSERT of every field of a table's record, made once for every table.
const std::string& insert_sql(TableId table) {
  static const std::array<std::string, kTableCount> statements = [] {
    std::array<std::string, kTableCount> out;
    for (const TableDesc& d : all_tables()) {
      std::string columns, marks;
      for (const FieldDesc& f : d.fields) {
        if (!columns.empty()) {
          columns += ", ";
          marks += ", ";
        }
        columns += f.column;
        marks += '?';
      }
      out[static_cast<std::size_t>(d.id)] =
          "INSERT INTO " + std::string(d.name) + " (" + columns + ") VALUES (" + marks + ")";
    }
    return out;
  }();
  return statements[static_cast<std::size_t>(table)];
}

// Adds the record as a new row of its table, every field a column, as the data library
// writes and reads them.
void insert_record(db::Connection& conn, TableId table, const void* record) {
  const TableDesc& d = table_desc(table);
  std::vector<db::Value> values;
  values.reserve(d.fields.size());
  for (const FieldDesc& f : d.fields) values.push_back(db::field_value(record, f));
  conn.execute(insert_sql(table), values);
}

// One detail row paid by the order.
struct PaidRow {
  std::string cnscig, cnsfct, n_factura;  // Windows-1252, trailing blanks removed
  double valor = 0;
};

// The order in the record buffers.
struct OrderRef {
  bool global = false;
  std::string number;  // Windows-1252, trailing blanks removed
};

OrderRef order_in_buffers(const Records& r) {
  if (!r.CIG.CNSCIG.blank()) return {false, std::string(r.CIG.CNSCIG.clipped())};
  return {true, std::string(r.CIGT.CNSCIGT.clipped())};
}

class Posting {
 public:
  Posting(db::Connection& conn, Queue<QcigEntry>& qcig, Dto& dto, const PostingContext& context,
          OrderRef order)
      : conn_(conn), qcig_(qcig), dto_(dto), context_(context), order_(std::move(order)) {
    subject_ = (order_.global ? "ORDEN GLOBAL " : "ORDEN ") + order_.number;
  }

  const std::string& subject() const { return subject_; }

  // Posts the order; throws Refusal, or db::DbError for a database failure.
  void run(std::vector<MchRecord>& lines) {
    lock_order();
    read_order();
    read_rows();
    lock_members();
    refuse_if_posted();
    check_amounts();
    read_invoices();
    take_cheque_number();
    take_voucher_number();
    write_movement(lines);
    store_numbers();
    db::record_issue(conn_,
                     {order_.global,
                      param(order_.number),
                      param(voucher_),
                      {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO), cheque_},
                      total_cents_,
                      iso_of(date_),
                      param(context_.user),
                      param(context_.payee)});
  }

  const std::string& voucher() const { return voucher_; }
  const std::string& cheque() const { return cheque_; }

 private:
  [[noreturn]] void refuse(Byte code, const std::string& what) const {
    throw Refusal{code, "ERROR CONTABILIZACION " + subject_ + what};
  }

  // The order's own row is locked first: a second posting of the same order waits here.
  void lock_order() {
    const std::vector<db::Value> p = {param(order_.number)};
    const std::int64_t n =
        order_.global ? conn_.execute("UPDATE CIGT SET N_CBTE = N_CBTE WHERE CNSCIGT = ?", p)
                      : conn_.execute("UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = ?", p);
    if (n == 0) refuse(kMissingData, " NO ENCONTRADA");
  }

  void read_order() {
    const std::vector<db::Value> p = {param(order_.number)};
    auto rows = order_.global ? conn_.query(
                                    "SELECT IDTERCERO, FECHA_PAGO, VR_NETO FROM CIGT "
                                    "WHERE CNSCIGT = ?",
                                    p)
                              : conn_.query(
                                    "SELECT IDTERCERO, FECHA_PAGO, VR_NETO FROM CIG "
                                    "WHERE CNSCIG = ?",
                                    p);
    if (!rows->next()) refuse(kMissingData, " NO ENCONTRADA");
    supplier_ = from_db(*rows, 0);
    date_ = rows->is_null(1) ? 0 : date_from_iso(rows->text(1));
    if (date_ == 0) date_ = today();
    order_amount_ = rows->is_null(2) ? 0 : rows->real(2);
  }

  void read_rows() {
    const std::vector<db::Value> p = {param(order_.number)};
    auto rows = order_.global ? conn_.query(
                                    "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD "
                                    "WHERE CNSCIGT = ? ORDER BY CNSCIG, CNSFCT",
                                    p)
                              : conn_.query(
                                    "SELECT CNSCIG, CNSFCT, N_FACTURA, VALOR FROM CIGD "
                                    "WHERE CNSCIG = ? ORDER BY CNSCIG, CNSFCT",
                                    p);
    while (rows->next()) {
      PaidRow row;
      row.cnscig = std::string(clip(from_db(*rows, 0)));
      row.cnsfct = std::string(clip(from_db(*rows, 1)));
      row.n_factura = std::string(clip(from_db(*rows, 2)));
      row.valor = rows->is_null(3) ? 0 : rows->real(3);
      rows_.push_back(std::move(row));
    }
    if (rows_.empty()) refuse(kMissingData, " SIN DETALLE DE PAGO");
  }

  // The payment orders paid: those the caller names and those the detail rows belong to.
  void lock_members() {
    for (const QcigEntry& e : qcig_.entries()) {
      if (!e.CNSCIG.blank()) members_.insert(std::string(e.CNSCIG.clipped()));
    }
    for (const PaidRow& row : rows_) members_.insert(row.cnscig);
    if (!order_.global) return;  // a payment order's only member is itself, locked already
    for (const std::string& m : members_) {  // ascending: two postings never wait on each other
      const std::vector<db::Value> p = {param(m)};
      conn_.execute("UPDATE CIG SET N_CBTE = N_CBTE WHERE CNSCIG = ?", p);
    }
  }

  bool has_movement(const std::string& number) {
    const std::vector<db::Value> p = {param(number)};
    return conn_.query("SELECT 1 FROM MCP WHERE MCPCNS = ?", p)->next();
  }

  void refuse_if_posted() {
    if (has_movement(order_.number)) refuse(kAlreadyPosted, " YA CONTABILIZADA");
    if (order_.global) {
      for (const std::string& m : members_) {
        if (has_movement(m)) refuse(kAlreadyPosted, " INCLUYE LA ORDEN " + m + " YA CONTABILIZADA");
      }
      return;
    }
    const std::vector<db::Value> p = {param(order_.number)};
    auto rows = conn_.query(
        "SELECT DISTINCT D.CNSCIGT FROM CIGD D JOIN MCP M ON M.MCPCNS = D.CNSCIGT "
        "WHERE D.CNSCIG = ? ORDER BY D.CNSCIGT",
        p);
    if (rows->next()) {
      refuse(kAlreadyPosted,
             " YA CONTABILIZADA EN LA ORDEN GLOBAL " + std::string(clip(from_db(*rows, 0))));
    }
  }

  void check_amounts() {
    total_cents_ = 0;
    for (const PaidRow& row : rows_) total_cents_ += cents(row.valor);
    if (total_cents_ != cents(order_amount_)) {
      refuse(kAmountMismatch, " VALOR PAGADO " + money_text(total_cents_) +
                                  " DISTINTO DEL VALOR DE LA ORDEN " +
                                  money_text(cents(order_amount_)));
    }
    if (total_cents_ <= 0) refuse(kAmountMismatch, " SIN VALOR A PAGAR");
  }

  void read_invoices() {
    for (const PaidRow& row : rows_) {
      const std::vector<db::Value> p = {param(row.cnsfct)};
      auto rows = conn_.query("SELECT CUENTA, COMPANIA FROM FCT WHERE CNSFCT = ?", p);
      if (!rows->next()) refuse(kMissingData, " FACTURA " + row.cnsfct + " NO ENCONTRADA");
      std::string account(clip(from_db(*rows, 0)));
      std::string company(clip(from_db(*rows, 1)));
      if (account.empty()) {
        refuse(kMissingData, " FACTURA " + row.n_factura + " SIN CUENTA POR PAGAR");
      }
      if (company.empty()) company = std::string(clip(context_.company));
      payables_.push_back({std::move(account), std::move(company)});
    }
  }

  void take_cheque_number() {
    const std::string bank = std::string(dto_.BANCO.clipped()) + "/" +
                             std::string(dto_.SUCURSAL.clipped()) + "/" +
                             std::string(dto_.CTA_BCO.clipped());
    const std::vector<db::Value> p = {param(dto_.BANCO), param(dto_.SUCURSAL), param(dto_.CTA_BCO)};
    const std::int64_t n = conn_.execute(
        "UPDATE BCT SET SIG_CHEQUE = SIG_CHEQUE + 1 "
        "WHERE BANCO = ? AND SUCURSAL = ? AND CTA_BCO = ?",
        p);
    if (n == 0) refuse(kMissingData, " CUENTA BANCARIA " + bank + " NO ENCONTRADA");
    auto rows = conn_.query(
        "SELECT CUENTA, SIG_CHEQUE FROM BCT WHERE BANCO = ? AND SUCURSAL = ? AND CTA_BCO = ?", p);
    if (!rows->next()) refuse(kMissingData, " CUENTA BANCARIA " + bank + " NO ENCONTRADA");
    bank_account_ = std::string(clip(from_db(*rows, 0)));
    if (bank_account_.empty()) {
      refuse(kMissingData, " CUENTA BANCARIA " + bank + " SIN CUENTA CONTABLE");
    }
    cheque_ = std::to_string(rows->integer(1) - 1);
  }

  void take_voucher_number() {
    if (dto_.TABLACNS.blank()) refuse(kMissingData, " SIN TABLA DE NUMERACION");
    const std::string table(dto_.TABLACNS.clipped());
    const std::vector<db::Value> p = {param(table)};
    const std::int64_t n =
        conn_.execute("UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = ?", p);
    if (n == 0) refuse(kMissingData, " TABLA DE NUMERACION " + table + " NO ENCONTRADA");
    auto rows = conn_.query("SELECT PREFIJO, SIGUIENTE FROM CBTN WHERE TABLACNS = ?", p);
    if (!rows->next()) refuse(kMissingData, " TABLA DE NUMERACION " + table + " NO ENCONTRADA");
    voucher_ = std::string(clip(from_db(*rows, 0))) + std::to_string(rows->integer(1) - 1);
    if (voucher_.size() > 16) {
      refuse(kMissingData, " COMPROBANTE " + voucher_ + " EXCEDE 16 CARACTERES");
    }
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
    l.PROGRAMA = "KPL52";
    l.TABLA = order_.global ? "CIGT" : "CIG";
    l.CNSTABLA = order_.number;
    return l;
  }

  void write_movement(std::vector<MchRecord>& lines) {
    const Time now = time_now();
    stamp_ = Stamp{today(), now > 0 ? (now - 1) / 100 * 100 + 1 : 0};  // whole seconds
    const double total = static_cast<double>(total_cents_) / 100.0;
    try {
      McpRecord m{};
      m.MCPCNS = order_.number;
      m.COMPANIA = clip(context_.company);
      m.COMPROBANTE = voucher_;
      m.DOCUMENTO = order_.number;
      m.FECHA.value = date_;
      m.VALOR = total;
      insert_record(conn_, TableId::MCP, &m);
    } catch (const db::DbError& e) {
      // A concurrent run posted the order between our check and this row.
      if (e.kind() == db::DbError::Kind::Constraint) refuse(kAlreadyPosted, " YA CONTABILIZADA");
      throw;
    }

    for (std::size_t i = 0; i < rows_.size(); ++i) {
      MchRecord l = line_base();
      l.COMPANIA = payables_[i].company;
      l.CUENTA = payables_[i].account;
      l.DETALLE = "PAGO FACTURA " + rows_[i].n_factura;
      l.VALOR = rows_[i].valor;
      l.TIPO = "D";
      l.REFERENCIA2 = rows_[i].n_factura;
      lines.push_back(l);
    }
    MchRecord credit = line_base();
    credit.COMPANIA = clip(context_.company);
    credit.CUENTA = bank_account_;
    credit.DETALLE = "EGRESO " + voucher_ + " CHEQUE " + cheque_;
    credit.VALOR = total;
    credit.TIPO = "C";
    lines.push_back(credit);
    for (const MchRecord& l : lines) insert_record(conn_, TableId::MCH, &l);
  }

  void store_numbers() {
    const std::vector<db::Value> p = {param(voucher_), param(order_.number)};
    if (order_.global) {
      conn_.execute("UPDATE CIGT SET N_CBTE = ? WHERE CNSCIGT = ?", p);
      for (const std::string& m : members_) {
        const std::vector<db::Value> pm = {param(voucher_), param(m)};
        conn_.execute("UPDATE CIG SET N_CBTE = ? WHERE CNSCIG = ?", pm);
      }
      const std::vector<db::Value> pc = {param(cheque_), param(order_.number)};
      conn_.execute("UPDATE CIGD SET N_CHEQUE = ? WHERE CNSCIGT = ?", pc);
    } else {
      conn_.execute("UPDATE CIG SET N_CBTE = ? WHERE CNSCIG = ?", p);
      const std::vector<db::Value> pc = {param(cheque_), param(order_.number)};
      conn_.execute("UPDATE CIGD SET N_CHEQUE = ? WHERE CNSCIG = ?", pc);
    }
  }

  struct Payables {
    std::string account, company;
  };

  db::Connection& conn_;
  Queue<QcigEntry>& qcig_;
  Dto& dto_;
  const PostingContext& context_;
  OrderRef order_;
  std::string subject_;

  std::string supplier_;
  Date date_ = 0;
  double order_amount_ = 0;
  std::vector<PaidRow> rows_;
  std::set<std::string> members_;
  std::int64_t total_cents_ = 0;
  std::vector<Payables> payables_;
  std::string bank_account_;
  std::string cheque_;
  std::string voucher_;
  Stamp stamp_{};
};

void log_reason(DataLibrary& data, const std::string& text) {
  data.clear(TableId::RRU);
  data.rec.RRU.MENSAJE = text;
  data.add(TableId::RRU);
}

// Undoes what the posting wrote, leaving the order's transaction usable.
void undo(db::Connection& conn) {
  try {
    conn.execute("ROLLBACK TO SAVEPOINT cont_cig");
    conn.execute("RELEASE SAVEPOINT cont_cig");
  } catch (const db::DbError&) {
    // The transaction itself is lost; the order loop rolls it back.
  }
}

}  // namespace

Byte post_order(db::Connection& conn, DataLibrary& data, Queue<QcigEntry>& qcig,
                Queue<QmchEntry>& qmch, Dto& dto, const PostingContext& context) {
  dto.N_CBTE.clear();
  dto.N_CHEQUE.clear();
  qmch.free();
  Posting posting(conn, qcig, dto, context, order_in_buffers(data.rec));

  if (!conn.in_transaction()) {
    log_reason(data, "ERROR CONTABILIZACION " + posting.subject() + " FUERA DE TRANSACCION");
    return kDatabaseError;
  }
  try {
    conn.execute("SAVEPOINT cont_cig");
  } catch (const db::DbError& e) {
    log_reason(data, "ERROR CONTABILIZACION " + posting.subject() + " ERROR DE BASE DE DATOS " +
                         std::string(clip(cp1252_from_utf8(e.what()))));
    return kDatabaseError;
  }

  std::vector<MchRecord> lines;
  Byte code = kPosted;
  std::string reason;
  try {
    posting.run(lines);
    conn.execute("RELEASE SAVEPOINT cont_cig");
  } catch (const Refusal& r) {
    code = r.code;
    reason = r.text;
  } catch (const db::DbError& e) {
    code = kDatabaseError;
    reason = "ERROR CONTABILIZACION " + posting.subject() +
             (e.kind() == db::DbError::Kind::Busy
                  ? std::string(" BLOQUEADA POR OTRO PROCESO")
                  : " ERROR DE BASE DE DATOS " + std::string(clip(cp1252_from_utf8(e.what()))));
  } catch (const std::exception& e) {
    code = kDatabaseError;
    reason = "ERROR CONTABILIZACION " + posting.subject() + " ERROR DE BASE DE DATOS " +
             std::string(clip(cp1252_from_utf8(e.what())));
  }
  if (code != kPosted) {
    undo(conn);
    log_reason(data, reason);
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
