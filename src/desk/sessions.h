// The desk's sessions: a random key in an HttpOnly cookie, the user it was signed in as, the
// token every state-changing request must carry (CSRF), and its end after an idle time. On
// SQLite a session is opened by a one-time address; on PostgreSQL by the role's password, which
// the session holds in memory alone, for the commands it starts to connect as that role.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kpl52::desk {

// A random text of `bytes` bytes as hexadecimal, from the system's generator.
std::string random_token(std::size_t bytes);

// Equal in a time that does not depend on where two texts differ.
bool same_secret(const std::string& a, const std::string& b);

struct Session {
  std::string key;   // the cookie's value
  std::string csrf;  // the token of its state-changing requests
  std::string user;  // empty until signed in
  std::string password;
  bool admin = false;
  std::chrono::steady_clock::time_point last_seen;
};

class Sessions {
 public:
  static constexpr std::size_t kMaxAnonymous = 1000;  // sessions not signed in, kept at once

  explicit Sessions(std::chrono::seconds idle) : idle_(idle) {}

  // A session not yet signed in, for the sign-in page's own token.
  Session open();
  // The session of a cookie's key, its idle time restarted; nothing when unknown or idle too
  // long (it is then forgotten).
  std::optional<Session> find(const std::string& key);
  // Signs the session in; a fresh key, so that a key seen before the sign-in is worth nothing.
  std::optional<Session> sign_in(const std::string& key, const std::string& user,
                                 const std::string& password, bool admin);
  void close(const std::string& key);

  std::chrono::seconds idle() const { return idle_; }

 private:
  void forget_idle(std::chrono::steady_clock::time_point now);

  std::chrono::seconds idle_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

// Sign-in attempts per remote address: after `limit` failures within `window`, the address is
// refused until the oldest of them is out of it.
class SignInLimit {
 public:
  SignInLimit(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}
  bool allowed(const std::string& address);
  void failed(const std::string& address);

 private:
  int limit_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> failures_;
};

}  // namespace kpl52::desk
