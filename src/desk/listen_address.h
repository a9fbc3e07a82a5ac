// Where the desk listens: ADDR:PORT (an IPv6 address in brackets, [::1]:8052), and whether that
// is the loopback interface alone.
#pragma once

#include <optional>
#include <string>

namespace kpl52::desk {

struct ListenAddress {
  std::string host;
  int port = 0;
};

// Nothing when the text is not ADDR:PORT with a port from 0 to 65535 (0: one the system picks).
std::optional<ListenAddress> parse_listen_address(const std::string& text);

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback(const std::string& host);

}  // namespace kpl52::desk
