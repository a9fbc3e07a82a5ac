// The voucher's accounting lines: the lines the posting left in QMCH or, when it left none, the
// order's lines stored in MCH; sorted by type and account, and laid out in the first 24 entries
// of LOC.CUENTA, LOC.VR_CUENTA, LOC.CCOSTO and LOC.DCS_FCT, with LOC.CBTE_CNT showing
// "voucher - document" of the first line.
//
// A line's description names the invoice it pays, found in QFCT by its REFERENCIA2:
//   "CANCELA FAC " + invoice  when the invoice's total and its amount paid so far are equal in
//                             cents (amounts are rounded to cents before they are compared);
//   "ABONO A FAC " + invoice  otherwise.
// A line that refers to no invoice of the order shows its account's name from CUE, or
// "CUENTA NO ENCONTRADA" when CUE has no such account (never the name of another line).
//
// A statement on MCH that the database rejects logs "ERROR EN SENTENCIA SQL " + statement +
// " " + the database's message and leaves no line; LOC.ERROR is never changed here.
#pragma once

#include <string_view>

#include "host/work_areas.h"

namespace kpl52::processing {

inline constexpr std::string_view kAccountNotFound = "CUENTA NO ENCONTRADA";

void accounting_lines(WorkAreas& w);

}  // namespace kpl52::processing
