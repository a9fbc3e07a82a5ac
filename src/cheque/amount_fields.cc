/*
 * Fills the date, figure and word cells of a cheque for the current order, or refuses the amount.
 * fill_amount_fields() sets the date first, then takes the amount through a chain of checks:
 * finite, not negative, figure fits, words exist, words fit, words read back as the same cents.
 * Each refusal goes through fault(), which blanks the amount cells, so an early step may write its
 * cell before a later one fails. The cells live in the shared work areas and are overwritten by
 * the next call.
 */
#include "cheque/amount_fields.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "cheque/amount_figure.h"
#include "host/date.h"
#include "host/services.h"

namespace kpl52::cheque {

namespace {

constexpr std::size_t kLine1Width = 75;
constexpr std::size_t kLine2Width = 80;
constexpr std::string_view kStars = "***";

void blank_amount_cells(ReportCells& cells) {
  cells.MONTO_LETRAS.clear();
  cells.LINMNT1.clear();
  cells.LINMNT2.clear();
  cells.VLRNET.clear();
}

// The one way out for a refused amount. The date cells are left alone, and the outcome carries
// default cents that mean nothing.
AmountFieldsOutcome fault(AmountFault kind, std::string message, ReportCells& cells) {
  blank_amount_cells(cells);
  return {kind, std::move(message), Cents()};
}

// The text the two lines print, read as one: line 1 up to the split, then line 2.
std::string printed_words(const ReportCells& cells, std::size_t split) {
  std::string text(cells.LINMNT1.view().substr(0, split));
  text += cells.LINMNT2.clipped();
  return std::string(clip(text));
}

}  // namespace

void fill_payment_date(Date date, Rpt& rpt, ReportCells& cells) {
  const Ymd ymd = ymd_of(date);
  // Zero is the empty date. The year limits also keep "%04d" to four digits, one for each year
  // cell.
  if (date == 0 || ymd.year < 1 || ymd.year > 9999) {
    rpt.ANOPAG.clear();
    rpt.MESPAG.clear();
    rpt.DIAPAG.clear();
  } else {
    char year[8];
    std::snprintf(year, sizeof year, "%04d", ymd.year);
    rpt.ANOPAG = year;
    rpt.MESPAG = std::to_string(ymd.month);
    rpt.DIAPAG = std::to_string(ymd.day);
  }
  // The cells are cut from the texts just set, so empty texts give blank cells. A one-digit month
  // or day fills its first cell and leaves the second blank.
  cells.ANO_1 = rpt.ANOPAG.view().substr(0, 1);
  cells.ANO_2 = rpt.ANOPAG.view().substr(1, 1);
  cells.ANO_3 = rpt.ANOPAG.view().substr(2, 1);
  cells.ANO_4 = rpt.ANOPAG.view().substr(3, 1);
  cells.MES_1 = rpt.MESPAG.view().substr(0, 1);
  cells.MES_2 = rpt.MESPAG.view().substr(1, 1);
  cells.DIA_1 = rpt.DIAPAG.view().substr(0, 1);
  cells.DIA_2 = rpt.DIAPAG.view().substr(1, 1);
}

std::size_t split_amount_words(std::string_view wrapped, PText<100>& line1, PText<100>& line2) {
  line1.clear();
  line2.clear();
  const std::string_view text = clip(wrapped);
  // A text on one line returns 75 and not its own length, so zero stays free to mean that the text
  // does not fit.
  if (text.size() <= kLine1Width) {
    line1 = text;
    return kLine1Width;
  }
  const std::size_t blank = text.substr(0, kLine1Width).rfind(' ');
  if (blank == std::string_view::npos) return 0;
  const std::size_t split = blank + 1;  // the blank's position, counted from 1
  // Tested before either line is written, so a refusal leaves both blank.
  if (text.size() - split > kLine2Width) return 0;
  line1 = text.substr(0, split);
  line2 = text.substr(split);
  return split;
}

bool figure_cells(Cents cents, PText<18>& cells) {
  constexpr std::size_t kWidth = sizeof cells.data;
  const std::string figure = dollar_figure(cents);
  if (figure.size() >= kWidth) {
    cells.clear();
    return false;
  }
  // "$1,234.56" has 9 characters, so 9 of the 18 are spare: 5 go left and 4 right, which ends as
  // "***** 1,234.56****".
  const std::size_t spare = kWidth - figure.size();
  const std::size_t left = spare - spare / 2;  // the extra blank of an odd count goes left
  cells = std::string(left, ' ') + figure;     // blank-filled on the right
  for (char& c : cells.data) {
    // This test must come before the one for "$". The other way round, the blank that replaces the
    // "$" would itself turn into a star.
    if (c == ' ') c = '*';
    if (c == '$') c = ' ';
  }
  return true;
}

AmountFieldsOutcome fill_amount_fields(WorkAreas& wa, const CigRecord& cig,
                                       const CigtRecord& cigt) {
  const bool payment_order = is_payment_order(wa.ENTRY);
  // Done before any check of the amount, so the date is set even when the amount is refused.
  fill_payment_date(payment_order ? cig.FECHA_PAGO.value : cigt.FECHA_PAGO.value, wa.RPT, wa.CELLS);

  wa.LOC.VALOR = wa.LOC.NETO;
  const double amount = wa.LOC.VALOR;
  const std::string_view order = wa.ENTRY.CNSCIG.clipped();
  const std::string shown = amount_log_text(amount);

  // Must come before the sign test: NaN compares false with everything and would pass `amount <
  // 0`.
  if (!std::isfinite(amount)) {
    return fault(AmountFault::kNotANumber,
                 join("ERROR VALOR DEL CHEQUE NO ES UN N\xDAMERO PARA CONSECUTIVO ", order),
                 wa.CELLS);
  }
  // Tests the amount as held, before it becomes cents, so -0.004 is refused and not rounded to
  // zero.
  if (amount < 0) {
    return fault(AmountFault::kNegative,
                 join("ERROR VALOR DEL CHEQUE NEGATIVO ", shown, " PARA CONSECUTIVO ", order),
                 wa.CELLS);
  }
  // Both ways to fail share one message: the amount has no value in cents, or its figure is too
  // wide for the cells.
  const std::optional<Cents> cents = money_cents(amount);
  if (!cents || !figure_cells(*cents, wa.CELLS.VLRNET)) {
    return fault(AmountFault::kFigureTooWide,
                 join("ERROR VALOR ", shown, " NO CABE EN EL CHEQUE PARA CONSECUTIVO ", order),
                 wa.CELLS);
  }

  const std::string words = MONTOESC(wa.LOC.VALOR);
  if (is_blank(words)) {
    return fault(
        AmountFault::kNoWords,
        join("ERROR VALOR ", shown, " NO SE PUEDE ESCRIBIR EN LETRAS PARA CONSECUTIVO ", order),
        wa.CELLS);
  }
  const std::string wrapped = join(kStars, clip(words), kStars);
  // Text too long for the MONTO_LETRAS buffer counts as not fitting and is never split, so the
  // assignment below cannot cut it.
  const std::size_t split = wrapped.size() > sizeof wa.CELLS.MONTO_LETRAS.data
                                ? 0
                                : split_amount_words(wrapped, wa.CELLS.LINMNT1, wa.CELLS.LINMNT2);
  if (split == 0) {
    return fault(
        AmountFault::kWordsTooLong,
        join("ERROR VALOR EN LETRAS DE ", shown, " NO CABE EN EL CHEQUE PARA CONSECUTIVO ", order),
        wa.CELLS);
  }
  wa.CELLS.MONTO_LETRAS = wrapped;

  // What the two lines print must read back as the figure's cents.
  const std::string printed = printed_words(wa.CELLS, split);
  std::optional<Cents> read_cents;
  // The length test makes sure the opening and closing stars are different characters, and keeps
  // the subtraction below from wrapping round.
  if (printed.size() >= 2 * kStars.size() && printed.starts_with(kStars) &&
      printed.ends_with(kStars)) {
    read_cents = LEERMONTO(
        std::string_view(printed).substr(kStars.size(), printed.size() - 2 * kStars.size()));
  }
  // `cents` holds a value here, so an empty `read_cents`, from missing stars or unreadable words,
  // also counts as a mismatch.
  if (read_cents != cents) {
    return fault(
        AmountFault::kWordsMismatch,
        join("ERROR VALOR EN LETRAS NO CORRESPONDE A ", shown, " PARA CONSECUTIVO ", order),
        wa.CELLS);
  }
  return {AmountFault::kNone, {}, *cents};
}

}  // namespace kpl52::cheque
