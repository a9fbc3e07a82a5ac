#include "cheque/amount_figure.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kpl52::cheque {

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

// Digits with a comma between groups of three, counted from the right.
std::string grouped(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> rounded_cents(double amount) {
  if (std::isnan(amount) || amount < 0 || amount >= 1e13) return std::nullopt;
  if (amount == 0) return 0;  // also negative zero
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
  if (decimals.size() > 2 && decimals[2] >= '5') ++cents;
  return cents;
}

std::string dollar_figure(std::int64_t cents) {
  const std::string units = std::to_string(cents / 100);
  const int fraction = static_cast<int>(cents % 100);
  std::string out = "$" + grouped(units) + ".";
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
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
  return (negative ? "-" : "") + grouped(std::string_view(text).substr(0, point)) + "." + decimals;
}

}  // namespace kpl52::cheque
