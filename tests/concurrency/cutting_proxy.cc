/*
 * Relays bytes between loopback clients and the server and counts the COMMITs that clients send,
 * over all connections together. The constructor opens the listener and starts the accepting
 * thread, which gives each client a forwarding thread of its own. Those threads share the stop
 * flag, the commit counter and the two result flags, all atomic. Idle polls last at most 100 ms,
 * so the destructor's stop flag is noticed soon.
 */
#include "cutting_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace kpl52::concurrency {

namespace {

// The statement text as both the simple and the extended protocol carry it.
constexpr std::string_view kCommit{"COMMIT\0", 7};

// send() may take only part of the buffer, hence the loop. MSG_NOSIGNAL makes a closed peer a
// false return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

CuttingProxy::CuttingProxy(int server_port, int cut_at)
    : server_port_(server_port), cut_at_(cut_at) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  // Reached only once the socket listens: after a failed setup port() stays 0 and no thread is
  // started.
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

CuttingProxy::~CuttingProxy() {
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  // The acceptor alone appends to connections_, so it must have ended before the vector is walked.
  // The listener is closed last, so its descriptor is not reused while still being polled.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : connections_) t.join();
  if (listener_ >= 0) ::close(listener_);
}

void CuttingProxy::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connections_.emplace_back([this, client] { forward(client); });
  }
}

void CuttingProxy::forward(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(server_port_));
  if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(client);
    if (server >= 0) ::close(server);
    return;
  }
  std::string tail;  // the client's last bytes, for a COMMIT split between two reads
  bool cutting = false;
  char buf[65536];
  while (!stopping_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    if (p[0].revents != 0) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0 || !send_all(server, buf, static_cast<std::size_t>(n))) break;
      std::string seen = tail + std::string(buf, static_cast<std::size_t>(n));
      for (std::size_t at = seen.find(kCommit); at != std::string::npos;
           at = seen.find(kCommit, at + 1)) {
        // With a tail of "xxxxCOM" and a read of "MIT\0", the match is at 4 and ends at 11, past
        // the tail's 7 bytes, so it counts. A COMMIT that fills the tail ends at 7 and is skipped.
        if (at + kCommit.size() <= tail.size()) continue;  // counted in the read before
        // The increment is atomic and gives each value once, so a single connection reaches
        // cut_at_.
        if (++commits_ == cut_at_) cutting = true;
      }
      tail = seen.substr(seen.size() > kCommit.size() ? seen.size() - kCommit.size() : 0);
      if (cutting) {
        // The server's answer is awaited, and kept.
        pollfd s{server, POLLIN, 0};
        // The COMMIT has already been sent on above. A timeout or a closed server leaves answered_
        // false; it is stored before cut_, so whoever sees cut() true reads the final answered().
        answered_ = ::poll(&s, 1, 5000) > 0 && ::recv(server, buf, sizeof buf, 0) > 0;
        cut_ = true;
        break;
      }
    }
    if (p[1].revents != 0) {
      const ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0 || !send_all(client, buf, static_cast<std::size_t>(n))) break;
    }
  }
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(server, SHUT_RDWR);
  ::close(client);
  ::close(server);
}

}  // namespace kpl52::concurrency
