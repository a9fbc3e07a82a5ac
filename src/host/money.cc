#include "host/money.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kpl52 {

namespace {

// The shortest fixed-point text of a finite, non-negative real: digits, and a point with
// decimals when it has a fraction. The largest real needs 309 digits, the smallest 326
// characters.
std::string shortest_decimal(double amount) {
  std::array<char, 400> buf;
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), amount, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  return std::string(buf.data(), end);
}

}  // namespace

std::optional<Cents> money_cents(double amount) {
  // 10^13 and above cannot round to kMaxCents or less; nor can NaN or an infinity. Testing
  // here keeps every figure below within 64 bits.
  if (!(amount >= 0) || !(amount < 1e13)) return std::nullopt;
  if (amount == 0) return Cents();  // also negative zero
  const std::string text = shortest_decimal(amount);
  const std::size_t point = text.find('.');
  const std::string_view units = std::string_view(text).substr(0, point);
  const std::string_view decimals =
      point == std::string::npos ? std::string_view() : std::string_view(text).substr(point + 1);
  std::int64_t cents = 0;
  for (char c : units) {
    if (c < '0' || c > '9') return std::nullopt;
    cents = cents * 10 + (c - '0');
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = i < decimals.size() ? decimals[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    cents = cents * 10 + (c - '0');
  }
  // Half away from zero, on a value that is never negative: the third decimal decides.
  if (decimals.size() > 2 && decimals[2] >= '5') ++cents;
  if (cents > kMaxCents.count()) return std::nullopt;
  return Cents::from_count(cents);
}

std::string digit_groups(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

double money_real(Cents cents) { return static_cast<double>(cents.count()) / 100.0; }

std::string cents_text(Cents amount) {
  const std::int64_t cents = amount.count();
  const bool negative = cents < 0;
  // Magnitude in unsigned arithmetic: the most negative cents has no positive counterpart.
  const std::uint64_t a =
      negative ? 0u - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string out = negative ? "-" : "";
  out += std::to_string(a / 100);
  out += '.';
  out += static_cast<char>('0' + a % 100 / 10);
  out += static_cast<char>('0' + a % 10);
  return out;
}

std::string amount_log_text(double amount) {
  if (std::isnan(amount)) return {};
  const bool negative = std::signbit(amount) && amount != 0;
  if (std::isinf(amount)) return negative ? "-INFINITO" : "INFINITO";
  const std::string text = shortest_decimal(std::fabs(amount));
  const std::size_t point = text.find('.');
  std::string decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
  while (decimals.size() < 2) decimals += '0';
  std::string out(negative ? "-" : "");
  out += digit_groups(std::string_view(text).substr(0, point));
  out += '.';
  out += decimals;
  return out;
}

std::string invalid_amount_text(double amount, std::string_view column) {
  if (std::isnan(amount)) return "VALOR NO NUMERICO EN " + std::string(column);
  return "VALOR " + amount_log_text(amount) + " NO VALIDO EN " + std::string(column);
}

}  // namespace kpl52
