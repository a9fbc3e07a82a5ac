/*
 * Keeps sessions in a mutex-guarded map under random keys, and counts failed sign-ins per address
 * over a sliding window. Opening, finding and signing in first drop the sessions idle too long, so
 * expiry needs no timer. Callers get copies: changing one does not change the stored session.
 */
#include "desk/sessions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace kpl52::desk {

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("no random bytes from the system");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (const unsigned char c : raw) {
    // High half first: byte 0xa7 becomes "a7", so 32 bytes give 64 characters.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool same_secret(const std::string& a, const std::string& b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ; it reads a.size() bytes of both,
  // so the lengths must match first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Session Sessions::open() {
  const auto now = std::chrono::steady_clock::now();
  Session s;
  s.key = random_token(32);
  s.csrf = random_token(32);
  s.last_seen = now;
  const std::lock_guard lock(mutex_);
  forget_idle(now);
  // Sessions not signed in cost a visitor nothing: past a bound, the one idle longest goes.
  std::size_t anonymous = 0;
  auto oldest = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (!it->second.user.empty()) continue;
    ++anonymous;
    if (oldest == sessions_.end() || it->second.last_seen < oldest->second.last_seen) oldest = it;
  }
  // Done before the insert, so the new session takes the freed place. Signed-in sessions are never
  // picked here.
  if (anonymous >= kMaxAnonymous) sessions_.erase(oldest);
  sessions_[s.key] = s;
  return s;
}

std::optional<Session> Sessions::find(const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  forget_idle(now);
  const auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  // Each successful lookup restarts the idle time.
  it->second.last_seen = now;
  return it->second;
}

std::optional<Session> Sessions::sign_in(const std::string& key, const std::string& user,
                                         const std::string& password, bool admin) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  forget_idle(now);
  // The key from before sign-in stops working and a fresh one is issued, so whoever knew the old
  // key gains nothing from the sign-in.
  if (!key.empty()) sessions_.erase(key);
  Session s;
  s.key = random_token(32);
  s.csrf = random_token(32);
  s.user = user;
  s.password = password;
  s.admin = admin;
  s.last_seen = now;
  sessions_[s.key] = s;
  return s;
}

void Sessions::close(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto it = sessions_.find(key);
  if (it == sessions_.end()) return;
  // Wiped before the erase frees the string; the compiler may not drop this call as it could a
  // plain memset.
  OPENSSL_cleanse(it->second.password.data(), it->second.password.size());
  sessions_.erase(it);
}

// Takes no lock itself: the caller must already hold mutex_.
void Sessions::forget_idle(std::chrono::steady_clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.last_seen > idle_) {
      OPENSSL_cleanse(it->second.password.data(), it->second.password.size());
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

bool SignInLimit::allowed(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  auto& times = failures_[address];
  // Failures older than the window drop out here, at the check. With a limit of 5, the fifth
  // recent failure blocks the address until one ages out.
  std::erase_if(times, [&](auto t) { return now - t > window_; });
  return static_cast<int>(times.size()) < limit_;
}

void SignInLimit::failed(const std::string& address) {
  const std::lock_guard lock(mutex_);
  failures_[address].push_back(std::chrono::steady_clock::now());
}

}  // namespace kpl52::desk
