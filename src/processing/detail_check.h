// The payment detail check: the current order's detail rows (CIGD), read with one statement,
// each checked against its payment form, bank, bank branch and invoice.
//
// For each row, in the order of the statement (order number, then invoice consecutive), the
// first of these checks that fails is logged and the row contributes nothing else:
//   payment form in FPF     "ERROR FORMA DE PAGO " + form + " NO ENCONTRADA"
//   form is a cheque        "ERROR FORMA DE PAGO " + form + " NO ES CHEQUE"  (type "C" or "c")
//   bank in BCO             "ERROR BANCO " + bank + " NO ENCONTRADO"
//   branch in BCU           "ERROR BANCO " + bank + " Y SUCURSAL " + branch + " NO ENCONTRADO"
//   invoice in FCT          "ERROR COMPROMISO " + invoice number + " NO ENCONTRADA"
//   invoice amounts money   "ERROR COMPROMISO " + invoice number + " VALOR x NO VALIDO EN " +
//                           "FCT.VR_TOTAL" (or "FCT.ACUM_PAG") + " PARA CONSECUTIVO " + order
//                           NaN, an infinity, negative or above 999,999,999,999.99 (for NaN
//                           "VALOR NO NUMERICO EN ..."; host/money.h)
// A statement that the database rejects logs "ERROR EN SENTENCIA SQL " + statement + " " +
// the database's message, and no row is checked. Any failure sets LOC.ERROR to 1.
//
// A row that passes adds its invoice to QFCT, its order number to QCIG (once), and fills
// LOC.N_CHEQUE and DTO.BANCO/SUCURSAL/CTA_BCO/TABLACNS/EGRESOBCO where they are still blank.
// The CIGD buffer keeps the last row read (the bank the cheque is drawn on); it is cleared
// before the statement, so an order without detail rows never shows another order's bank.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/records.h"
#include "host/work_areas.h"

namespace kpl52::processing {

void detail_check(WorkAreas& w);

// The statement of the detail rows of the payment order (plain) or of every order of the global
// order with that number.
std::string payment_details_statement(bool plain, std::string_view number);
// The keyed reads the check makes for each row, by the row's fields of the same names.
std::span<const Key* const> detail_row_reads();

}  // namespace kpl52::processing
