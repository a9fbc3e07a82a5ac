// The cheque's date digits, its amount in words on two lines and its amount in figures.
//
// The order loop calls fill_amount_fields once for every order that passed its detail check,
// after LOC.NETO holds the order amount:
//
//   const AmountFieldsOutcome outcome = fill_amount_fields(wa, DATA().rec.CIG, DATA().rec.CIGT);
//   if (!outcome.ok()) { /* RRU row with outcome.message, LOC.ERROR = 1, roll back */ }
//
// What it fills (all of it run state that stays until the next order's call):
//   RPT.ANOPAG/MESPAG/DIAPAG  the payment date: year in four digits, month and day without a
//                             leading zero and left-aligned ("5 ", "3 ", "2024");
//   CELLS.ANO_1..DIA_2        the characters of those three texts, one per cell;
//   LOC.VALOR                 LOC.NETO;
//   CELLS.MONTO_LETRAS        "***" + the amount in words (MONTOESC) + "***";
//   CELLS.LINMNT1/LINMNT2     that text on two lines, cut at a blank (split_amount_words);
//   CELLS.VLRNET              the amount in figures between stars (figure_cells).
//
// A cheque never carries an amount that is cut or wrong. The step fails, leaves the amount
// cells (MONTO_LETRAS, LINMNT1, LINMNT2, VLRNET) blank and returns the log text when:
//   - LOC.NETO is not a number or is infinite;
//   - LOC.NETO is negative (below zero, however little);
//   - the figure does not fit the 18 cells with at least one star before it (see figure_cells);
//   - MONTOESC gives no words (it cannot word the amount);
//   - the words do not fit the two lines whole (see split_amount_words) or the 255-character
//     buffer;
//   - the printed lines, read back with the host's reader LEERMONTO, do not name the same cents
//     as the figure (or do not read at all).
// The payment date cells are filled in every case: they come first and cannot fail.
//
// Choices where the run's behaviour was open:
//   - Empty payment date (or a year outside 1 to 9999): the three date texts and all eight
//     date cells are blank.
//   - Odd centring: the extra blank, and so the extra star, goes to the left of the figure,
//     the side where digits could be added by hand.
//   - An amount below 1 shows a zero before the point: "$0.45" gives "******* 0.45******".
//   - The figure is no longer limited to 16 positions: up to 17 characters ("$9,999,999,999.99")
//     it is printed whole; from 10,000,000,000.00 on it would leave no star before the digits
//     and the step fails instead. Nothing is ever cut.
//   - A wrapped text longer than 75 characters without a blank among its first 75 fails as
//     "words do not fit" instead of printing an empty first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/money.h"
#include "host/records.h"
#include "host/text.h"
#include "host/work_areas.h"

namespace kpl52::cheque {

enum class AmountFault : std::uint8_t {
  kNone,
  kNotANumber,     // NaN or infinite
  kNegative,       // below zero
  kFigureTooWide,  // the figure does not fit the 18 cells
  kNoWords,        // MONTOESC could not word the amount
  kWordsTooLong,   // the words do not fit the two lines
  kWordsMismatch,  // the words do not read back as the amount
};

// What fill_amount_fields did. `message` is the error-log text (Windows-1252), empty when the
// fields are sound. Texts, with the order number of the selection entry and the amount as
// held (amount_log_text: "12,345.67", "-0.004"):
//   NotANumber     "ERROR VALOR DEL CHEQUE NO ES UN NÚMERO PARA CONSECUTIVO " + order
//   Negative       "ERROR VALOR DEL CHEQUE NEGATIVO " + amount + " PARA CONSECUTIVO " + order
//   FigureTooWide  "ERROR VALOR " + amount + " NO CABE EN EL CHEQUE PARA CONSECUTIVO " + order
//   NoWords        "ERROR VALOR " + amount + " NO SE PUEDE ESCRIBIR EN LETRAS PARA CONSECUTIVO "
//                  + order
//   WordsTooLong   "ERROR VALOR EN LETRAS DE " + amount + " NO CABE EN EL CHEQUE PARA
//                  CONSECUTIVO " + order
//   WordsMismatch  "ERROR VALOR EN LETRAS NO CORRESPONDE A " + amount + " PARA CONSECUTIVO "
//                  + order
struct AmountFieldsOutcome {
  AmountFault fault = AmountFault::kNone;
  std::string message;
  Cents cents;  // when ok(): the cents the figure and the words show, LOC.VALOR by the money rule
  bool ok() const { return fault == AmountFault::kNone; }
};

// The cheque's date, figure and words for the current order. The kind flag of wa.ENTRY
// chooses the date: "N" (case-sensitive, trailing blanks ignored) takes the payment order's,
// anything else the global order's. Calls MONTOESC once and LEERMONTO once.
AmountFieldsOutcome fill_amount_fields(WorkAreas& wa, const CigRecord& cig, const CigtRecord& cigt);

// The date texts and cells from one date; all blank for an empty date.
void fill_payment_date(Date date, Rpt& rpt, ReportCells& cells);

// Splits the wrapped words into the two lines. When the text (trailing blanks not counted) is
// at most 75 characters it all stands on line 1 and line 2 is blank. Otherwise line 1 ends
// with the last blank among the first 75 characters and line 2 holds what follows, at most
// 80 characters. Returns the split position (75 for a text on one line), or 0 when the text
// does not fit whole: no blank among its first 75 characters, or more than 80 characters
// after the split. On 0 both lines are blank.
std::size_t split_amount_words(std::string_view wrapped, PText<100>& line1, PText<100>& line2);

// The figure of `cents` in the 18 cells: the "$" text (dollar_figure) centred, the extra blank
// of an odd count on the left; then, cell by cell, a blank becomes "*" and the "$" a blank.
// 1234567 cents give "**** 12,345.67****". False, cells blank, when the "$" text is longer
// than 17 characters, which would leave no star before the digits.
bool figure_cells(Cents cents, PText<18>& cells);

}  // namespace kpl52::cheque
