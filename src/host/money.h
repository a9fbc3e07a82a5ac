// Money. Amounts are held in reals, as the records keep them; every use of an amount (booking,
// comparing, printing, mailing) first turns it into whole cents (Cents) here, once, where it is
// read from its record, by one rule:
//
//   the amount's shortest decimal text (the digits that read back as the same real: what was
//   typed or stored), rounded half away from zero to two decimals.
//
// So 1.005 is 101 cents and 2.675 is 268, where the binary value (1.00499999...,
// 2.67499999...) times 100 would round to 100 and 267. The cheque's figure, its words, the
// posting, the accounting lines and the payment notice therefore always name the same cents.
//
//   const std::optional<Cents> c = money_cents(order.VR_NETO);
//   if (!c) { /* refuse the order: the amount is not money the books can carry */ }
//   line.VALOR = money_real(*c);  // what is written back: whole cents
//
// Between the steps and the services an amount travels as Cents; a real is met only in a record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kpl52 {

// An amount of money in whole cents. Made only by the money rule (money_cents, for a real of a
// record), by from_count for what is already counted in whole cents, or as zero; it never turns
// into a real but through money_real, and never silently into or out of an integer. It adds,
// subtracts and compares, which is all the books do with it.
class Cents {
 public:
  // Zero cents.
  constexpr Cents() = default;

  // Exactly `count` cents, for an amount that is already whole cents and no real: a column that
  // keeps cents as an integer (VALOR_CENTAVOS), the cents that words are read back into, a limit
  // of the books. A real of a record never comes through here: money_cents rounds it.
  static constexpr Cents from_count(std::int64_t count) {
    Cents c;
    c.count_ = count;
    return c;
  }

  // The whole cents, for a text, the digits of a figure or words, or an integer column.
  constexpr std::int64_t count() const { return count_; }

  constexpr Cents& operator+=(Cents other) {
    count_ += other.count_;
    return *this;
  }
  constexpr Cents& operator-=(Cents other) {
    count_ -= other.count_;
    return *this;
  }
  friend constexpr Cents operator+(Cents a, Cents b) { return a += b; }
  friend constexpr Cents operator-(Cents a, Cents b) { return a -= b; }
  friend constexpr bool operator==(Cents a, Cents b) = default;
  friend constexpr auto operator<=>(Cents a, Cents b) = default;

 private:
  std::int64_t count_ = 0;
};

// The most a cheque writes, in figures and in words: 999,999,999,999.99.
inline constexpr Cents kMaxCents = Cents::from_count(99'999'999'999'999);

// The amount in whole cents, when it is money the books can carry: a finite number, not below
// zero (however little; negative zero is zero), at most kMaxCents once rounded. Nothing for NaN,
// an infinity, a negative amount or a larger one.
std::optional<Cents> money_cents(double amount);

// The real that books `cents`: the one closest to cents / 100, whose shortest decimal text is
// the cents' own digits, so that money_cents(money_real(c)) == c for every c in range.
double money_real(Cents cents);

// Digits with a comma between groups of three, counted from the right: "1234567" is
// "1,234,567".
std::string digit_groups(std::string_view digits);

// "1234.56": the cents as a plain decimal text with a point and two decimals, "-" when negative.
std::string cents_text(Cents cents);

// The amount as it is held, for a log text: the shortest decimal text of the real, with a minus
// sign when negative, commas between groups of three digits and at least two decimals, never
// rounded: "12,345.67", "-0.004", "1,000,000,000,000.00", "0.125". Empty for NaN; an infinity
// gives "INFINITO" or "-INFINITO".
std::string amount_log_text(double amount);

// The error-log words for an amount the books cannot carry, naming the column it was read
// from: "VALOR " + amount_log_text + " NO VALIDO EN " + column ("CIG.VR_NETO"); for NaN
// "VALOR NO NUMERICO EN " + column.
std::string invalid_amount_text(double amount, std::string_view column);

}  // namespace kpl52
