// The order loop: every selected order, in the order of GLO:QGCIG, in a transaction of its own.
//
// Before the first order it reads the five run parameters (LEERVSV). Then, for each entry: the
// transaction over the fifteen tables of an order (wait limit 1 second), the order (CIG) or
// global order (CIGT), progress ("Generando Cheques " + percentage, the thermometer), the
// supplier (PRO) and the payee and account texts, the payment detail check, the posting
// (CONT_CIG, when LOC.IMPRIME is "0"), the cheque's amount and date, the bank the cheque is
// drawn on, the accounting lines. A sound order is committed, its observation lines are filled,
// its voucher band is printed once, the run journal is told what the block shows, and a payment
// e-mail is queued; any other order is rolled back with its reason in the error log. One order
// never stops the loop.
//
// Error-log texts of the loop itself:
//   "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO " + order          plain order not in CIG
//   "ERROR ORDEN GLOBAL NO ENCONTRADA PARA CONSECUTIVO " + order   global order not in CIGT
//   "TERCERO " + supplier + " NO ENCONTRADO"                       supplier not in PRO
//   "BANCO " + bank + " NO ENCONTRADO"                             drawn-on bank not in BCO
//   "ERROR CHEQUE SIN BENEFICIARIO PARA CONSECUTIVO " + order
//       the payee (the supplier's name, or the other beneficiary's) would print blank; before
//       the detail check, so nothing is posted
//   "ERROR VALOR x NO VALIDO EN CIG.VR_NETO PARA CONSECUTIVO " + order  (CIGT.VR_NETO)
//       the order's amount is not money (NaN, an infinity, negative, above
//       999,999,999,999.99; host/money.h); before the detail check
//   "ERROR TRANSACCION NO INICIADA PARA CONSECUTIVO " + order + " " + the database's reason
//       the order's transaction could not be begun within its wait limit: the order is not
//       processed at all (nothing read, not counted in the progress)
//   "ERROR TRANSACCION NO CONFIRMADA PARA CONSECUTIVO " + order + " " + the database's reason
//       the commit failed: the order is rolled back and not printed
// and the text the cheque's amount step gives when an amount cannot be printed whole.
#pragma once

#include <array>

#include "host/work_areas.h"

namespace kpl52::processing {

// The tables of one order's transaction, in this order. The error log is not one of them.
inline constexpr std::array kOrderTables = {
    TableId::MCP, TableId::MCH,  TableId::SAC,  TableId::CBT,  TableId::CBTN,
    TableId::CIG, TableId::CIGD, TableId::CIGH, TableId::CIGT, TableId::CIGN,
    TableId::MBC, TableId::MBCD, TableId::BCT,  TableId::GCSP, TableId::GCSS};

void order_loop(WorkAreas& w);

}  // namespace kpl52::processing
