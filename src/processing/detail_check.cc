#include "processing/detail_check.h"

#include <utility>

#include "host/data.h"
#include "host/money.h"
#include "host/services.h"

namespace kpl52::processing {

namespace {

// The keyed reads the check makes for each row, in the order it makes them, by the row's fields
// of the same names: the list the reads said ahead (detail_row_reads()) and the checks share.
constexpr std::size_t kForm = 0, kBank = 1, kBranch = 2, kInvoice = 3;
const Key* const kRowReads[] = {&FPF_FPFLLAVE, &BCO_BCOLLAVE, &BCU_BCULLAVE, &FCT_FCTLLAVE0};

// The first check the row fails, as its log text; empty when the row passes.
std::string first_failure(DataLibrary& data, std::string_view order) {
  Records& r = data.rec;
  const CigdRecord& d = r.CIGD;

  data.clear(TableId::FPF);
  r.FPF.FORMAPAGO = d.FORMAPAGO.view();
  if (!data.get(*kRowReads[kForm]).empty()) {
    return join("ERROR FORMA DE PAGO ", d.FORMAPAGO, " NO ENCONTRADA");
  }
  if (upper(r.FPF.TIPO.clipped()) != "C") {
    return join("ERROR FORMA DE PAGO ", d.FORMAPAGO, " NO ES CHEQUE");
  }

  data.clear(TableId::BCO);
  r.BCO.BANCO = d.BANCO.view();
  if (!data.fetch(*kRowReads[kBank])) return join("ERROR BANCO ", d.BANCO, " NO ENCONTRADO");

  data.clear(TableId::BCU);
  r.BCU.BANCO = d.BANCO.view();
  r.BCU.SUCURSAL = d.SUCURSAL.view();
  if (!data.fetch(*kRowReads[kBranch])) {
    return join("ERROR BANCO ", d.BANCO, " Y SUCURSAL ", d.SUCURSAL, " NO ENCONTRADO");
  }

  data.clear(TableId::FCT);
  r.FCT.CNSFCT = d.CNSFCT.clipped();
  if (!data.fetch(*kRowReads[kInvoice]))
    return join("ERROR COMPROMISO ", d.N_FACTURA, " NO ENCONTRADA");

  // The invoice's amounts must be money: the accounting lines compare them to the cent.
  // Copied out first: the record's fields are packed and cannot be referred to.
  const double total = r.FCT.VR_TOTAL;
  const double paid = r.FCT.ACUM_PAG;
  for (const auto& [amount, column] :
       {std::pair{total, "FCT.VR_TOTAL"}, std::pair{paid, "FCT.ACUM_PAG"}}) {
    if (!money_cents(amount)) {
      return join("ERROR COMPROMISO ", d.N_FACTURA, " ", invalid_amount_text(amount, column),
                  " PARA CONSECUTIVO ", order);
    }
  }
  return {};
}

// The row passed: its invoice, its order number, and the first non-blank payment data.
void collect(WorkAreas& w, const Records& r) {
  const CigdRecord& d = r.CIGD;

  w.QFCT.rec = QfctEntry{};
  w.QFCT.rec.CNSCIG = d.CNSCIG.clipped();
  w.QFCT.rec.CNSFCT = d.CNSFCT.clipped();
  w.QFCT.rec.N_FACTURA = d.N_FACTURA.clipped();
  w.QFCT.rec.IDTERCERO = r.CIG.IDTERCERO.clipped();
  w.QFCT.rec.VR_TOTAL = r.FCT.VR_TOTAL;
  w.QFCT.rec.ACUM_PAG = r.FCT.ACUM_PAG;
  w.QFCT.rec.EMPLEADO = r.FCT.EMPLEADO.clipped();
  w.QFCT.rec.COMPROBANTEI = r.FCT.COMPROBANTEI.clipped();
  w.QFCT.add();

  w.QCIG.rec.CNSCIG = d.CNSCIG.clipped();
  if (w.QCIG.get_by(&QcigEntry::CNSCIG) == 0) w.QCIG.add();

  if (w.LOC.N_CHEQUE.blank()) w.LOC.N_CHEQUE = d.N_CHEQUE.view();
  if (w.DTO.BANCO.blank()) w.DTO.BANCO = d.BANCO.view();
  if (w.DTO.SUCURSAL.blank()) w.DTO.SUCURSAL = d.SUCURSAL.view();
  if (w.DTO.CTA_BCO.blank()) w.DTO.CTA_BCO = d.CTA_BCO.view();
  if (w.DTO.TABLACNS.blank()) w.DTO.TABLACNS = d.TABLACNS.view();
  if (w.DTO.EGRESOBCO.blank()) w.DTO.EGRESOBCO = r.FPF.TIPO.view();
}

}  // namespace

std::span<const Key* const> detail_row_reads() { return kRowReads; }

std::string payment_details_statement(bool plain, std::string_view number) {
  return join(plain ? "SELECT * FROM CIGD  WHERE CIGD.CNSCIG = "
                    : "SELECT * FROM CIGD  WHERE CIGD.CNSCIGT = ",
              FNSQLFMT(number), " ORDER BY CIGD.CNSCIG,CIGD.CNSFCT");
}

void detail_check(WorkAreas& w) {
  DataLibrary& data = DATA();
  Records& r = data.rec;

  // 1. The statement: the rows of the payment order, or of every order of the global order.
  const bool plain = is_payment_order(w.ENTRY);
  w.LOC.FILTRADO =
      payment_details_statement(plain, plain ? r.CIG.CNSCIG.view() : r.CIGT.CNSCIGT.view());

  // 2. Sent; a rejected statement checks no row.
  data.clear(TableId::CIGD);
  if (data.sql(TableId::CIGD, w.LOC.FILTRADO.clipped()) != 0) {
    log_error(join("ERROR EN SENTENCIA SQL ", w.LOC.FILTRADO, " ", clip(data.error_text())));
    w.LOC.ERROR = 1;
    return;
  }

  // 3-4. Each row: the first failing check is logged; a passing row is collected. The checks
  // read the row's payment form, bank, branch and invoice, by the row's fields of those names.
  data.read_ahead(TableId::CIGD, detail_row_reads());
  while (data.next(TableId::CIGD)) {
    const std::string failure = first_failure(data, w.ENTRY.CNSCIG.clipped());
    if (!failure.empty()) {
      log_error(failure);
      w.LOC.ERROR = 1;
      continue;
    }
    collect(w, r);
  }
}

}  // namespace kpl52::processing
