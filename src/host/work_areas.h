// The run's own work areas: LOC, the posting options DTO, the payment date RPT, the report
// cells, the run counters and the e-mail working texts. All of it is created empty when the run
// starts and released when it returns.
#pragma once

#include <array>
#include <cstdint>

#include "host/queues.h"
#include "host/text.h"

namespace kpl52 {

// Posting options handed whole to the posting service: ten fields, packed, 151 bytes.
#pragma pack(push, 1)
struct Dto {
  Byte GEN_EGRESO = 0;
  Byte EGRESO_BCO = 0;
  Byte DETALLE = 0;
  Text<21> N_CBTE;
  Text<21> N_CHEQUE;
  Text<21> BANCO;
  Text<21> SUCURSAL;
  Text<21> CTA_BCO;
  Text<41> TABLACNS;
  Text<2> EGRESOBCO;
};
#pragma pack(pop)
static_assert(sizeof(Dto) == 151, "the posting options have a fixed 151-byte layout");

// Payment date texts.
struct Rpt {
  PText<4> ANOPAG;
  PText<2> MESPAG;
  PText<2> DIAPAG;
};

struct Loc {
  PText<16> N_CHEQUE;
  PText<80> BENEFICIARIO;
  double NETO = 0;
  std::array<Text<100>, 10> OBSERVACIONES;
  Long ENTERS = 0;
  Text<21> CBTE_CNT;
  Text<10040> FILTRADO;
  PText<100> RAZONSOCIAL;
  Text<17> N_CBTE;
  double VALOR = 0;
  Long ERROR = 0;
  PText<1> IMPRIME;
  PText<100> CUENTA_PRO;
  Text<31> BCO_DESCRIPCION;
  Text<121> DSC_TERCERO;
  std::array<PText<16>, 30> CUENTA;
  std::array<double, 30> VR_CUENTA{};
  std::array<Text<5>, 30> CCOSTO;
  std::array<Text<30>, 30> DCS_FCT;
};

// Cells that only feed the voucher report.
struct ReportCells {
  PText<1> ANO_1, ANO_2, ANO_3, ANO_4;
  PText<1> MES_1, MES_2;
  PText<1> DIA_1, DIA_2;
  PText<18> VLRNET;
  PText<100> LINMNT1;
  PText<100> LINMNT2;
  PText<255> MONTO_LETRAS;  // the amount in words between star groups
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
  Byte AUTOEMAIL = 0;
  Text<255> REMITENTE;
  Text<255> ASUNTO;
  Text<1000> DESTINO;
  PText<255> ADJUNTO;
};

// Everything the run owns, shared by its steps.
struct WorkAreas {
  Loc LOC;
  Dto DTO;
  Rpt RPT;
  ReportCells CELLS;
  RunCounters CNT;
  MailTexts MAIL;
  Queue<QfctEntry> QFCT;
  Queue<QcigEntry> QCIG;
  Queue<QmchEntry> QMCH;
  Queue<QueemailEntry> QUEEMAIL;
  Queue<PreviewImage> PREVIEW;  // one entry per finished page image
  SelectionEntry ENTRY;         // the selection entry being processed
};

}  // namespace kpl52
