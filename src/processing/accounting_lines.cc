#include "processing/accounting_lines.h"

#include <optional>

#include "host/data.h"
#include "host/money.h"
#include "host/services.h"

namespace kpl52::processing {

namespace {

constexpr std::size_t kShownLines = 24;

// The order's lines stored in MCH, in the order the database returns them.
void load_stored_lines(WorkAreas& w) {
  DataLibrary& data = DATA();
  Records& r = data.rec;
  const std::string_view number =
      is_payment_order(w.ENTRY) ? r.CIG.CNSCIG.clipped() : r.CIGT.CNSCIGT.clipped();
  w.LOC.FILTRADO = join("SELECT * FROM MCH WHERE MCH.MCPCNS = ", FNSQLFMT(number));
  if (data.sql(TableId::MCH, w.LOC.FILTRADO.clipped()) != 0) {
    log_error(join("ERROR EN SENTENCIA SQL ", w.LOC.FILTRADO, " ", clip(data.error_text())));
    return;
  }
  while (data.next(TableId::MCH)) {
    w.QMCH.rec = r.MCH;
    w.QMCH.add();
  }
}

// The description of the line in the QMCH buffer.
std::string describe(WorkAreas& w) {
  const QmchEntry& line = w.QMCH.rec;
  w.QFCT.rec.N_FACTURA = line.REFERENCIA2.clipped();
  if (w.QFCT.get_by(&QfctEntry::N_FACTURA) != 0) {
    const QfctEntry& invoice = w.QFCT.rec;
    // Paid off when nothing is left, to the cent. The detail check has refused an invoice whose
    // amounts are not money.
    const std::optional<Cents> total = money_cents(invoice.VR_TOTAL);
    const std::optional<Cents> paid = money_cents(invoice.ACUM_PAG);
    const bool paid_off = total && paid && *total == *paid;
    return join(paid_off ? "CANCELA FAC " : "ABONO A FAC ", invoice.N_FACTURA);
  }
  DataLibrary& data = DATA();
  CueRecord& cue = data.rec.CUE;
  cue.COMPANIA = line.COMPANIA.clipped();
  cue.CUENTA = line.CUENTA.clipped();
  if (!data.fetch(CUE_CUELLAVE)) return std::string(kAccountNotFound);
  return std::string(cue.NOMBRE.clipped());
}

}  // namespace

void accounting_lines(WorkAreas& w) {
  // 1. Stored lines, only when the posting left none.
  if (w.QMCH.records() == 0) load_stored_lines(w);

  // 2. By type, then by account.
  w.QMCH.sort(&QmchEntry::TIPO, &QmchEntry::CUENTA);

  // 3. The first 24 lines; the rest are shown nowhere.
  const std::size_t count = w.QMCH.records();
  for (std::size_t i = 1; i <= count && i <= kShownLines; ++i) {
    w.QMCH.get(i);
    const QmchEntry& line = w.QMCH.rec;
    const std::size_t k = i - 1;
    w.LOC.CUENTA[k] = line.CUENTA.clipped();
    w.LOC.VR_CUENTA[k] = line.VALOR;
    w.LOC.CCOSTO[k] = line.CCOSTO.clipped();
    if (w.LOC.CBTE_CNT.blank()) {
      w.LOC.CBTE_CNT = join(line.COMPROBANTE, " - ", line.DOCUMENTO);
    }
    w.LOC.DCS_FCT[k] = describe(w);
  }
}

}  // namespace kpl52::processing
