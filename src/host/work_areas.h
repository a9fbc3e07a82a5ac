// The run's own work areas: LOC, the posting options DTO, the payment date RPT, the report
// cells, the run counters and the e-mail working texts. All of it is created empty when the run
// starts and released when it returns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/queues.h"
#include "host/text.h"

namespace kpl52 {

// Posting options handed whole to the posting service: ten fields, packed, 151 bytes.
#pragma pack(push, 1)
struct Dto {
  Byte GEN_EGRESO = 0;  // parameter "CIG:NRO_EGRESO": how the voucher number is generated
  Byte EGRESO_BCO = 0;  // parameter "MCH:Cbte_Bco": post payments by bank-account voucher
  Byte DETALLE = 0;     // parameter "Mch:Detalle": posting detail by third party
  Text<21> N_CBTE;      // voucher number, filled by the posting
  Text<21> N_CHEQUE;    // cheque number, filled by the posting
  Text<21> BANCO;       // bank of the payment: that of the first passing detail row
  Text<21> SUCURSAL;    // branch of the payment, likewise
  Text<21> CTA_BCO;     // bank account of the payment, likewise
  Text<41> TABLACNS;    // voucher numbering table, likewise
  Text<2> EGRESOBCO;    // payment-form type of the payment, likewise
};
#pragma pack(pop)
static_assert(sizeof(Dto) == 151, "the posting options have a fixed 151-byte layout");

// Payment date texts, filled from the order's payment date and printed on the voucher.
struct Rpt {
  PText<4> ANOPAG;  // year, four digits
  PText<2> MESPAG;  // month, two digits
  PText<2> DIAPAG;  // day, two digits
};

// The run's working fields. The per-order ones are reset when an order starts.
struct Loc {
  PText<16> N_CHEQUE;                       // cheque number printed
  PText<80> BENEFICIARIO;                   // other beneficiary printed, when the order names one
  double NETO = 0;                          // amount of the cheque, from the order
  std::array<Text<100>, 10> OBSERVACIONES;  // observation lines; the voucher prints the first two
  Long ENTERS = 0;                          // line breaks found in the observations
  Text<21> CBTE_CNT;                        // accounting voucher and document printed
  Text<10040> FILTRADO;                     // the SQL statement being sent
  PText<100> RAZONSOCIAL;                   // payee line of the cheque, between star groups
  Text<17> N_CBTE;                          // voucher number printed
  double VALOR = 0;                         // amount put into words and figures
  Long ERROR = 0;                           // 0 while the order is sound; 1 or the posting's result
  PText<1> IMPRIME;                         // posting switch: "0" posts each order before printing
  PText<100> CUENTA_PRO;                    // supplier's bank account text printed
  Text<31> BCO_DESCRIPCION;                 // name of the paying bank printed
  Text<121> DSC_TERCERO;                    // supplier name printed
  std::array<PText<16>, 30> CUENTA;         // account of each accounting line
  std::array<double, 30> VR_CUENTA{};       // value of each accounting line
  std::array<Text<5>, 30> CCOSTO;           // cost centre of each accounting line
  std::array<Text<30>, 30> DCS_FCT;         // description of each accounting line
};

// The payee a cheque is made out to, as the order loop settles it into LOC: a payment order's
// other beneficiary when its flag OTRO_BENEF is "1", otherwise the supplier's name; each cut to
// the field that holds it, without trailing blanks (Windows-1252).
inline std::string cheque_payee(bool payment_order, std::string_view otro_benef,
                                std::string_view beneficiario, std::string_view supplier_name) {
  if (payment_order && equal_padded(otro_benef, "1")) {
    decltype(Loc::BENEFICIARIO) other;
    other = clip(beneficiario);
    return std::string(other.clipped());
  }
  decltype(Loc::DSC_TERCERO) name;
  name = clip(supplier_name);
  return std::string(name.clipped());
}

// Cells that only feed the voucher report; blank at the start of the run.
struct ReportCells {
  PText<1> ANO_1, ANO_2, ANO_3, ANO_4;  // the four digits of the payment year, one per cell
  PText<1> MES_1, MES_2;                // the two digits of the payment month
  PText<1> DIA_1, DIA_2;                // the two digits of the payment day
  PText<18> VLRNET;                     // the amount in figures, star-filled
  PText<100> LINMNT1;                   // first line of the amount in words
  PText<100> LINMNT2;                   // second line of the amount in words
  PText<255> MONTO_LETRAS;              // the amount in words between star groups
};

// Counters kept for the whole run.
struct RunCounters {
  std::array<Long, 5> PARAMETROS{};  // CIG:NRO_EGRESO, MCH:Cbte_Bco, Mch:Detalle,
                                     // CIG:Rpt_Liquidacion, CIG:Rpt_FCT
  Long POSICION = 0;                 // position in GLO:QGCIG being processed, from 1
  Long ENCONTRADAS = 0;              // entries whose order record was found so far
  Long IMPRESOS = 0;                 // voucher blocks printed so far, in print order
};

// Working texts of the payment e-mails.
struct MailTexts {
  Byte AUTOEMAIL = 0;   // parameter "RPT:AutoEmail": 1 sends, 0 keeps each notice in the outbox
  Text<255> REMITENTE;  // parameter "RPT:DirEnviaPago": the sender's address
  Text<255> ASUNTO;     // subject of the notice being sent
  Text<1000> DESTINO;   // its recipient: the supplier's address
  PText<255> ADJUNTO;   // its attachment: the copy of the order's voucher block
};

// Everything the run owns, shared by its steps.
struct WorkAreas {
  Loc LOC;                        // the working fields
  Dto DTO;                        // the posting options of the current order
  Rpt RPT;                        // the payment date texts of the current order
  ReportCells CELLS;              // the cells only the voucher report reads
  RunCounters CNT;                // counters kept for the whole run
  MailTexts MAIL;                 // working texts of the payment e-mails
  Queue<QfctEntry> QFCT;          // invoices of the current order that passed the check
  Queue<QcigEntry> QCIG;          // order numbers of the current order to post
  Queue<QmchEntry> QMCH;          // accounting lines of the current order
  Queue<QueemailEntry> QUEEMAIL;  // payment e-mails to send, one per printed order
  Queue<PreviewImage> PREVIEW;    // one entry per finished page image
  SelectionEntry ENTRY;           // the selection entry being processed
};

}  // namespace kpl52
