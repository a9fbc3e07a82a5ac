// Payment notices for the "Email" destination: one O_ENVIARMAIL call per QUEEMAIL row whose
// sender and supplier addresses are both known.
#include "output/payment_email.h"

#include <cstdio>
#include <string>

#include "host/globals.h"
#include "host/numbers.h"
#include "host/run_parameters.h"
#include "host/services.h"
#include "host/text.h"
#include "output/page_export.h"

namespace kpl52::output {

void payment_email(WorkAreas& w) {
  MailTexts& m = w.MAIL;

  // 1-2. The run parameters of the e-mails.
  const RunParameter& a = kAutoEmailParameter;
  m.AUTOEMAIL =
      low_byte(whole_number(LEERVSV(a.key, a.flag, a.description, a.type, a.default_value)));
  const RunParameter& s = kSenderParameter;
  m.REMITENTE = LEERVSV(s.key, s.flag, s.description, s.type, s.default_value);

  // 3. One notice per row, in the queue's order.
  const std::size_t rows = w.QUEEMAIL.records();
  for (std::size_t position = 1; position <= rows; ++position) {
    w.QUEEMAIL.get(position);
    const QueemailEntry& row = w.QUEEMAIL.rec;
    m.ASUNTO = "Pago de Facturas con Comprobante No. " + std::string(row.COMPROBANTE.clipped());
    m.DESTINO = row.EMAIL.clipped();
    m.ADJUNTO = block_copy_name(row.NRO);

    // Each box names the row's order and supplier beside its text.
    if (m.REMITENTE.blank()) {
      MESSAGE("Defina el Email del Remiten del Correo", "Revise la Variable RPT:DirEnviaPago",
              MessageIcon::kInformation, row.NRO, row.IDTERCERO.clipped());
      continue;
    }
    if (m.DESTINO.blank()) {
      MESSAGE("Defina el Email del Proveedor", "Email del Proveedor No Encontrado",
              MessageIcon::kInformation, row.NRO, row.IDTERCERO.clipped());
      continue;
    }
    O_ENVIARMAIL(m.AUTOEMAIL, GLO.CIAUSR, m.DESTINO.clipped(), m.REMITENTE.clipped(),
                 m.ASUNTO.clipped(), m.ADJUNTO.clipped(), QVT.PROCESO.view(), 0);
  }
}

}  // namespace kpl52::output
