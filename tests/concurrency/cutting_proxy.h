// A TCP proxy between the runs and a PostgreSQL server that cuts a connection right after it has
// passed the server the Nth COMMIT: it lets the server answer, keeps the answer from the client
// and closes both sides. The client is left not knowing whether its commit was made.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kpl52::concurrency {

class CuttingProxy {
 public:
  // Listens on a free loopback port and forwards to the server at 127.0.0.1:`server_port`; the
  // `cut_at`-th COMMIT any client sends is the one that ends its connection. Later connections
  // are forwarded whole.
  CuttingProxy(int server_port, int cut_at);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  int port() const { return port_; }
  // Whether the cut was made, and whether the server had answered the commit by then.
  bool cut() const { return cut_; }
  bool answered() const { return answered_; }

 private:
  void accept_loop();
  void forward(int client);

  int server_port_;
  int cut_at_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> commits_{0};
  std::atomic<bool> cut_{false};
  std::atomic<bool> answered_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace kpl52::concurrency
