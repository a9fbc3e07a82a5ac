/*
 * Splits the listen text into host and port, and judges loopback by numeric address or the literal
 * name localhost, without looking any name up.
 */
#include "desk/listen_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace kpl52::desk {

std::optional<ListenAddress> parse_listen_address(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  ListenAddress a;
  a.host = text.substr(0, colon);
  if (a.host.front() == '[') {
    if (a.host.size() < 3 || a.host.back() != ']') return std::nullopt;
    a.host = a.host.substr(1, a.host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
  // from_chars stops at the first non-digit, so the end check is what rejects 80x. It does take a
  // minus sign, hence the test below zero.
  if (ec != std::errc() || end != port.data() + port.size() || a.port < 0 || a.port > 65535)
    return std::nullopt;
  return a;
}

bool is_loopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace kpl52::desk
