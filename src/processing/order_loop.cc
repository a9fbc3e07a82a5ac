#include "processing/order_loop.h"

#include <array>
#include <cstdint>
#include <string>

#include "cheque/amount_fields.h"
#include "cheque/observations.h"
#include "host/data.h"
#include "host/frame.h"
#include "host/globals.h"
#include "host/money.h"
#include "host/numbers.h"
#include "host/queues.h"
#include "host/report.h"
#include "host/run_journal.h"
#include "host/run_parameters.h"
#include "host/services.h"
#include "host/text.h"
#include "host/window.h"
#include "processing/accounting_lines.h"
#include "processing/detail_check.h"
#include "processing/repeated_entries.h"

namespace kpl52::processing {

namespace {

constexpr int kWaitSeconds = 1;

// --- The run frame: progress window, thermometer, voucher report. ---

void show_progress(Long percentage) {
  Frame& frame = FRAME();
  frame.window->set_text(kProgressUserString, "Generando Cheques " + std::to_string(percentage));
  thermometer_update();
  frame.window->display();
}

void print_voucher_band() { FRAME().report->print_band(); }

// A payee text that would print as nothing: only blanks, control characters, the no-break
// space or the soft hyphen (Windows-1252).
bool prints_blank(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c != 0x7F && c != 0xA0 && c != 0xAD) return false;
  }
  return true;
}

// --- One order. ---

enum class OrderEnd { kCommit, kRollback };

// Per-order state, as it must be when an order starts.
void reset_order(WorkAreas& w) {
  Loc& loc = w.LOC;
  w.QCIG.free();
  w.QFCT.free();
  w.QMCH.free();
  w.DTO = Dto{};
  w.DTO.GEN_EGRESO = low_byte(w.CNT.PARAMETROS[0]);
  w.DTO.EGRESO_BCO = low_byte(w.CNT.PARAMETROS[1]);
  w.DTO.DETALLE = low_byte(w.CNT.PARAMETROS[2]);
  for (auto& line : loc.OBSERVACIONES) line.clear();
  for (auto& e : loc.CUENTA) e.clear();
  for (auto& e : loc.CCOSTO) e.clear();
  for (auto& e : loc.DCS_FCT) e.clear();
  loc.VR_CUENTA.fill(0);
  loc.N_CBTE.clear();
  loc.N_CHEQUE.clear();
  loc.CBTE_CNT.clear();
  loc.CUENTA_PRO.clear();
  loc.BENEFICIARIO.clear();
  loc.NETO = 0;
}

// The error exit: the reason into the log; the order is rolled back.
OrderEnd error_exit(WorkAreas& w, std::string_view text) {
  log_error(text);
  w.LOC.ERROR = 1;
  return OrderEnd::kRollback;
}

// Whether the global order has its voucher number, the record buffer of CIGT left as it was.
bool global_order_numbered(const std::string& global) {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  const CigtRecord order = r.CIGT;
  data.clear(TableId::CIGT);
  r.CIGT.CNSCIGT = global;
  const bool numbered = data.fetch(CIGT_CIGTLLAVE0) && !r.CIGT.N_CBTE.blank();
  r.CIGT = order;
  return numbered;
}

// Whether the books hold a movement under the order's number (MCP's key).
bool has_movement(const std::string& number) {
  DataLibrary& data = DATA();
  data.clear(TableId::MCP);
  data.rec.MCP.MCPCNS = number;
  return data.fetch(MCP_MCPLLAVE);
}

// A run without posting prints an order only with a voucher number to print (its own, or for a
// member of a global order the global order's) or a posting behind it (a movement of the order
// or of its global order): never a cheque that no books record. `r.CIGD` is the last detail row
// read, which names the global order of a member.
bool printable_without_posting(WorkAreas& w, bool plain) {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  if (!w.LOC.N_CBTE.blank()) return true;
  const std::string number(plain ? r.CIG.CNSCIG.clipped() : r.CIGT.CNSCIGT.clipped());
  const std::string global(plain ? r.CIGD.CNSCIGT.clipped() : std::string_view());
  if (!global.empty() && global_order_numbered(global)) return true;
  for (const std::string& posted : {number, global})
    if (!posted.empty() && has_movement(posted)) return true;
  return false;
}

// The order's first reads, in the order its first steps make them: the order by its key, then
// its supplier and the supplier's bank, each by the fields of the record before. The reads said
// before the transaction begins and the steps that make them both take them from here.
const Key& order_read(bool plain) { return plain ? CIG_CIGLLAVE0 : CIGT_CIGTLLAVE0; }
constexpr std::size_t kSupplier = 0, kSupplierBank = 1;
const Key* const kSupplierReads[] = {&PRO_PROLLAVE, &BCO_BCOLLAVE};

// The global order through which a payment order printed without posting is paid: that of its
// detail rows (`r.CIGD`, the last one read), when it is posted (a movement under its number, or
// its voucher number) and the payment order has no movement of its own. Its cheque is printed
// only through the global order, whose block shows the global amount: empty when the payment
// order may print alone.
std::string paying_global_order() {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  std::string global(r.CIGD.CNSCIGT.clipped());
  if (global.empty()) return {};
  if (has_movement(std::string(r.CIG.CNSCIG.clipped()))) return {};
  if (global_order_numbered(global) || has_movement(global)) return global;
  return {};
}

// The selection entry as it was given: ORDER for a payment order, KIND:ORDER otherwise.
std::string entry_text(const SelectionEntry& e) {
  if (is_payment_order(e)) return std::string(e.CNSCIG.clipped());
  return join(e.TIPO, ":", e.CNSCIG);
}

// The reads the order's first steps make, said before its transaction begins (a database
// server may answer them with the begin): the first reads above, then the statement of its
// payment details and the reads its check makes for each of them.
void foresee_first_reads(WorkAreas& w) {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  const bool plain = is_payment_order(w.ENTRY);
  data.clear(plain ? TableId::CIG : TableId::CIGT);
  if (plain) {
    r.CIG.CNSCIG = w.ENTRY.CNSCIG.clipped();
  } else {
    r.CIGT.CNSCIGT = w.ENTRY.CNSCIG.clipped();
  }
  data.begin_reads(
      order_read(plain), kSupplierReads, TableId::CIGD,
      payment_details_statement(plain, plain ? r.CIG.CNSCIG.view() : r.CIGT.CNSCIGT.view()),
      detail_row_reads());
}

// Steps 2 to 10 of one order, inside its transaction. An order to commit leaves in `cheque` the
// amount its cheque shows.
OrderEnd process_order(WorkAreas& w, Long selected, Cents& cheque) {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  Loc& loc = w.LOC;
  const bool plain = is_payment_order(w.ENTRY);

  // The order.
  data.clear(TableId::CIG);
  if (plain) {
    r.CIG.CNSCIG = w.ENTRY.CNSCIG.clipped();
    if (!data.fetch(order_read(plain))) {
      return error_exit(w, join("ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO ", w.ENTRY.CNSCIG));
    }
    loc.N_CBTE = r.CIG.N_CBTE.clipped();
  } else {
    data.clear(TableId::CIGT);
    r.CIGT.CNSCIGT = w.ENTRY.CNSCIG.clipped();
    if (!data.fetch(order_read(plain))) {
      return error_exit(w,
                        join("ERROR ORDEN GLOBAL NO ENCONTRADA PARA CONSECUTIVO ", w.ENTRY.CNSCIG));
    }
    loc.N_CBTE = r.CIGT.N_CBTE.clipped();
  }

  // Progress: the share of the selected orders found so far.
  w.CNT.ENCONTRADAS += 1;
  GLO.TREG = static_cast<Long>(static_cast<std::int64_t>(w.CNT.ENCONTRADAS) * 100 / selected);
  show_progress(GLO.TREG);

  // The supplier.
  const std::string_view supplier = plain ? r.CIG.IDTERCERO.clipped() : r.CIGT.IDTERCERO.clipped();
  data.clear(TableId::PRO);
  r.PRO.IDTERCERO = supplier;
  if (!data.get(*kSupplierReads[kSupplier]).empty()) {
    return error_exit(w, join("TERCERO ", supplier, " NO ENCONTRADO"));
  }

  // The payee and the supplier's account texts. A supplier bank that is missing leaves its
  // name blank; that is no failure.
  data.clear(TableId::BCO);
  r.BCO.BANCO = r.PRO.BANCO.view();
  data.fetch(*kSupplierReads[kSupplierBank]);
  loc.DSC_TERCERO = r.PRO.RAZONSOCIAL.clipped();
  if (!r.PRO.CTA_BCO.blank()) {
    loc.CUENTA_PRO = join(r.PRO.CTA_BCO, " - ", r.BCO.NOMBRE);
  } else {
    loc.CUENTA_PRO = r.BCO.NOMBRE.clipped();
  }
  if (!loc.CUENTA_PRO.blank()) {
    const std::string_view type = r.PRO.TIPO_CTA.clipped();
    if (type == "D") {
      loc.CUENTA_PRO = join(upper(loc.CUENTA_PRO.clipped()), " - ", "CUENTA CORRIENTE");
    } else if (type == "S") {
      loc.CUENTA_PRO = join(upper(loc.CUENTA_PRO.clipped()), " - ", "CUENTA DE AHORRO");
    }
  }
  loc.RAZONSOCIAL = join("*** ", loc.DSC_TERCERO, " **********");
  if (plain && equal_padded(r.CIG.OTRO_BENEF.view(), "1")) {
    loc.BENEFICIARIO = r.CIG.BENEFICIARIO.clipped();
    loc.RAZONSOCIAL = join("*** ", loc.BENEFICIARIO, " **********");
  }
  // No cheque to nobody: a payee that would print blank ends the order before it is posted.
  const std::string payee = cheque_payee(plain, r.CIG.OTRO_BENEF.view(), r.CIG.BENEFICIARIO.view(),
                                         r.PRO.RAZONSOCIAL.view());
  if (prints_blank(payee)) {
    return error_exit(w, join("ERROR CHEQUE SIN BENEFICIARIO PARA CONSECUTIVO ", w.ENTRY.CNSCIG));
  }
  JOURNAL().payee_settled(payee);

  // The order's amount must be money before anything is posted or printed from it.
  const double net = plain ? r.CIG.VR_NETO : r.CIGT.VR_NETO;
  const std::optional<Cents> net_cents = money_cents(net);
  if (!net_cents) {
    return error_exit(
        w, join("ERROR ", invalid_amount_text(net, plain ? "CIG.VR_NETO" : "CIGT.VR_NETO"),
                " PARA CONSECUTIVO ", w.ENTRY.CNSCIG));
  }
  JOURNAL().amount_settled(*net_cents);

  // The payment details; the check has logged its own faults.
  detail_check(w);
  if (loc.ERROR == 1) return OrderEnd::kRollback;

  // The cheque's amount and date, and the bank it is drawn on (that of the last detail row
  // read), made ready here; what either finds wrong ends the order after the posting.
  loc.NETO = net;
  const cheque::AmountFieldsOutcome amount = cheque::fill_amount_fields(w, r.CIG, r.CIGT);
  data.clear(TableId::BCO);
  r.BCO.BANCO = r.CIGD.BANCO.view();
  const bool bank_found = data.fetch(BCO_BCOLLAVE);

  // The posting; its result is the order's outcome, and it has logged its own reason. When
  // neither of the two can end the order, nothing after a posting that succeeds can, and the
  // order's transaction may commit with the posting's writes.
  if (loc.IMPRIME == "0") {
    if (amount.ok() && bank_found) data.may_commit_with_posting();
    loc.ERROR = CONT_CIG(w.QCIG, w.QMCH, w.DTO);
    loc.N_CBTE = w.DTO.N_CBTE.clipped();
    loc.N_CHEQUE = w.DTO.N_CHEQUE.clipped();
  } else if (const std::string global = plain ? paying_global_order() : std::string();
             !global.empty()) {
    // One cheque, one block: a member of a posted global order prints only through it.
    return error_exit(w, join("ERROR ORDEN ", w.ENTRY.CNSCIG, " PAGADA EN LA ORDEN GLOBAL ", global,
                              ": SE IMPRIME SOLO CON LA ORDEN GLOBAL G:", global));
  } else if (!printable_without_posting(w, plain)) {
    return error_exit(w, join(plain ? "ORDEN " : "ORDEN GLOBAL ", w.ENTRY.CNSCIG,
                              " SIN COMPROBANTE NI CONTABILIZACION: NO SE IMPRIME EL CHEQUE"));
  }

  // An amount that cannot be printed whole ends the order; so does a bank that is missing.
  if (!amount.ok()) return error_exit(w, amount.message);
  if (!bank_found) return error_exit(w, join("BANCO ", r.CIGD.BANCO, " NO ENCONTRADO"));
  loc.BCO_DESCRIPCION = r.BCO.NOMBRE.clipped();

  // The accounting lines; a failed posting ends the order here, without a text of its own.
  accounting_lines(w);
  if (loc.ERROR != 0) return OrderEnd::kRollback;
  cheque = amount.cents;
  return OrderEnd::kCommit;
}

// Step 11 after a successful commit: observations, the voucher band, the payment e-mail.
// `cheque` is the amount the amount step filled the cheque with.
void print_order(WorkAreas& w, Cents cheque) {
  Records& r = DATA().rec;
  cheque::split_observations(w, r.CIG);
  print_voucher_band();
  // The invoices the voucher listed, for the notice that tells the supplier what was paid.
  std::vector<std::pair<std::string, Cents>> invoices;
  for (const QfctEntry& f : w.QFCT.entries())
    invoices.emplace_back(std::string(f.N_FACTURA.clipped()),
                          money_cents(f.VR_TOTAL).value_or(Cents()));
  w.QMCH.free();
  w.QFCT.free();

  // The number of the voucher block in print order: the page image of that block alone is what
  // the e-mail attaches, so each supplier receives only its own voucher, never the other blocks
  // that share its page.
  w.CNT.IMPRESOS += 1;

  // What the block shows, for the host: the summary and the payment notice say this, never
  // what they could look up again.
  PrintedBlock block;
  block.position = w.CNT.POSICION;
  block.block = w.CNT.IMPRESOS;
  block.page = FRAME().report->band_page();
  block.supplier = r.PRO.IDTERCERO.clipped();
  block.supplier_name = w.LOC.DSC_TERCERO.clipped();
  block.voucher = w.LOC.N_CBTE.clipped();
  block.cheque = w.LOC.N_CHEQUE.clipped();
  block.amount = cheque;
  block.bank = w.LOC.BCO_DESCRIPCION.clipped();
  block.date = std::string(w.RPT.DIAPAG.clipped()) + "/" + std::string(w.RPT.MESPAG.clipped()) +
               "/" + std::string(w.RPT.ANOPAG.clipped());
  block.invoices = std::move(invoices);
  JOURNAL().block_printed(block);

  // The queue is read only by the payment e-mails, which are sent for the "Email" destination
  // alone; for any other destination its rows (a kilobyte for every printed order) would only
  // take memory.
  if (!equal_nocase(QVT.DESTINO, "Email")) return;
  w.QUEEMAIL.rec = QueemailEntry{};
  w.QUEEMAIL.rec.EMAIL = r.PRO.EMAIL.view();
  w.QUEEMAIL.rec.NRO = w.CNT.IMPRESOS;
  w.QUEEMAIL.rec.IDTERCERO = r.PRO.IDTERCERO.view();
  // The voucher number the voucher shows: the order's as stored (after the posting, the one the
  // posting stored), and for a global order the global order's.
  w.QUEEMAIL.rec.COMPROBANTE = w.LOC.N_CBTE.view();
  w.QUEEMAIL.add_ordered(&QueemailEntry::NRO);
}

}  // namespace

void order_loop(WorkAreas& w) {
  DataLibrary& data = DATA();

  // 1. The run parameters.
  w.DTO = Dto{};
  for (std::size_t i = 0; i < kLoopParameters.size(); ++i) {
    const RunParameter& p = kLoopParameters[i];
    w.CNT.PARAMETROS[i] =
        whole_number(LEERVSV(p.key, p.flag, p.description, p.type, p.default_value));
  }
  w.DTO.GEN_EGRESO = low_byte(w.CNT.PARAMETROS[0]);
  w.DTO.EGRESO_BCO = low_byte(w.CNT.PARAMETROS[1]);
  w.DTO.DETALLE = low_byte(w.CNT.PARAMETROS[2]);

  // 2. The selected orders, by position; each order once.
  const Long selected = static_cast<Long>(GLO.QGCIG.records());
  RepeatedEntries taken;
  for (Long position = 1; position <= selected; ++position) {
    // Between two orders the host may end the loop (an interrupt, a database that stopped
    // taking writes): nothing after that is attempted, and the run goes on with its pages.
    if (STOP_REQUESTED()) break;
    w.CNT.POSICION = position;
    GLO.QGCIG.get(static_cast<std::size_t>(position));
    w.ENTRY = GLO.QGCIG.rec;
    JOURNAL().order_started(position, w.ENTRY.CNSCIG.clipped(), w.ENTRY.TIPO.clipped());
    w.LOC.ERROR = 0;
    // One cheque, one block per run: a later copy of an entry is refused, and prints nothing.
    if (!taken.take(is_payment_order(w.ENTRY), w.ENTRY.CNSCIG.view())) {
      log_error(join("ERROR ENTRADA REPETIDA ", entry_text(w.ENTRY)));
      w.LOC.ERROR = 1;
      continue;
    }
    foresee_first_reads(w);
    if (!data.begin(kOrderTables, kWaitSeconds)) {
      log_error(join("ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO ", w.ENTRY.CNSCIG, " ",
                     clip(data.error_text())));
      continue;
    }
    reset_order(w);

    Cents cheque;
    if (process_order(w, selected, cheque) == OrderEnd::kRollback) {
      data.rollback();
      continue;
    }
    if (!data.commit()) {
      // The data library has rolled the order back: nothing of it stands, nothing is printed.
      log_error(join("ERROR TRANSACCION NO CONFIRMADA PARA CONSECUTIVO ", w.ENTRY.CNSCIG, " ",
                     clip(data.error_text())));
      w.LOC.ERROR = 1;
      continue;
    }
    print_order(w, cheque);
  }
}

}  // namespace kpl52::processing
