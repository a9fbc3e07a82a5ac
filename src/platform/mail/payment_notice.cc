/*
 * Composes the letter from the facts at hand, leaving out the phrase for each one that is missing,
 * and formats the amount in integer arithmetic so that no cent is lost to rounding.
 */
#include "platform/mail/payment_notice.h"

#include <cstdio>

namespace kpl52::mail {

std::string peso_text(Cents cents) {
  // Magnitude in unsigned arithmetic: the most negative cents has no positive counterpart.
  unsigned long long whole = cents < 0 ? 0ull - static_cast<unsigned long long>(cents)
                                       : static_cast<unsigned long long>(cents);
  const unsigned fraction = static_cast<unsigned>(whole % 100);
  whole /= 100;
  std::string digits = std::to_string(whole);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one at i = 1 and i = 4, giving 1.234.567.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, ",%02u", fraction);
  // The sign stands before the currency mark: -5 cents gives "-$ 0,05".
  return std::string(cents < 0 ? "-$ " : "$ ") + grouped + tail;
}

std::string payment_notice_body(const NoticeFacts& facts) {
  std::string out = "Señores";
  if (!facts.supplier.empty()) out += " " + facts.supplier;
  out += ":\n\n";
  out += "Les informamos que realizamos el pago de sus facturas";
  if (!facts.voucher.empty()) out += " con el comprobante de egreso No. " + facts.voucher;
  if (facts.amount) out += ", por un valor de " + peso_text(*facts.amount);
  out += ".\n\n";
  out += "Adjuntamos la imagen del comprobante con el detalle del pago.\n\n";
  out += "Cordialmente,\n\nTesorería\n";
  return out;
}

}  // namespace kpl52::mail
