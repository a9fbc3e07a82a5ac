/*
 * Builds the plain-text letter that tells a supplier of a payment. The body grows from front to
 * back in one string, and each clause about the cheque, amount, voucher or invoice list is added
 * only when its fact is present, so a sparse set of facts still gives whole sentences. Amounts in
 * both the sentence and the table are written by the same function.
 */
#include "platform/mail/payment_notice.h"

#include <algorithm>

namespace kpl52::mail {

std::string peso_text(Cents amount) {
  const std::int64_t cents = amount.count();
  // Magnitude in unsigned arithmetic: the most negative cents has no positive counterpart.
  const unsigned long long magnitude = cents < 0 ? 0ull - static_cast<unsigned long long>(cents)
                                                 : static_cast<unsigned long long>(cents);
  const std::string digits = std::to_string(magnitude / 100);
  // For -5 cents the magnitude is 5, the whole part "0" and the fraction 5, so the tail is ".05"
  // and the sign goes before the "$".
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  const std::string tail = {'.', static_cast<char>('0' + fraction / 10),
                            static_cast<char>('0' + fraction % 10)};
  return std::string(cents < 0 ? "-$ " : "$ ") + digit_groups(digits) + tail;
}

std::string payment_notice_body(const NoticeFacts& facts) {
  std::string out = "Señores";
  if (!facts.supplier.empty()) out += " " + facts.supplier;
  out += ":\n\n";
  out += "Les informamos que realizamos el pago de sus facturas";
  if (!facts.cheque.empty()) {
    out += " con el cheque No. " + facts.cheque;
    if (!facts.bank.empty()) out += " del " + facts.bank;
    if (!facts.date.empty()) out += ", de fecha " + facts.date;
  }
  if (facts.amount) out += ", por un valor de " + peso_text(*facts.amount);
  if (!facts.voucher.empty()) out += ", según el comprobante de egreso No. " + facts.voucher;
  out += ".\n\n";
  if (!facts.invoices.empty()) {
    out += facts.invoices.size() == 1 ? "Factura pagada:\n\n" : "Facturas pagadas:\n\n";
    // The numbers on the left, the values lined up on the right.
    std::size_t width = 0, value_width = 0;
    for (const auto& [number, value] : facts.invoices) {
      width = std::max(width, number.size());
      value_width = std::max(value_width, peso_text(value).size());
    }
    for (const auto& [number, value] : facts.invoices) {
      const std::string figure = peso_text(value);
      // Neither subtraction can wrap, since both widths are maxima over this same list. With
      // widths 5 and 10, number "101" and figure "$ 50.00" get 5 - 3 + 4 + 10 - 7 = 9 spaces.
      out += "  " + number +
             std::string(width - number.size() + 4 + value_width - figure.size(), ' ') + figure +
             "\n";
    }
    out += "\n";
  }
  out += "Adjuntamos el comprobante de egreso con el detalle del pago.\n\n";
  out += "Cordialmente,\n\n";
  out += (facts.signature.empty() ? std::string("Tesorería") : facts.signature) + "\n";
  return out;
}

}  // namespace kpl52::mail
