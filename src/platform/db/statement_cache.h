// A bounded cache of prepared statements, keyed by their SQL text, least recently used first
// out. The keyed reads of the data library repeat a handful of statements thousands of times;
// the pass-through sends a new text for every order, so the cache must not grow with them.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kpl52::db {

template <typename Handle>
class StatementCache {
 public:
  // `discard` releases a handle that leaves the cache (evicted, replaced or cleared).
  StatementCache(std::size_t capacity, std::function<void(Handle)> discard)
      : capacity_(capacity), discard_(std::move(discard)) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  // The cached handle for this text, made the most recently used; nullptr when none.
  Handle* find(std::string_view sql) {
    auto it = index_.find(std::string(sql));
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // Removes the handle for this text from the cache and hands it to the caller.
  std::optional<Handle> take(std::string_view sql) {
    auto it = index_.find(std::string(sql));
    if (it == index_.end()) return std::nullopt;
    Handle h = std::move(it->second->second);
    order_.erase(it->second);
    index_.erase(it);
    return h;
  }

  // Keeps the handle as the most recently used. When the text is cached already, the new
  // handle is discarded; beyond the capacity the least recently used handle is discarded.
  void put(std::string sql, Handle h) {
    if (index_.count(sql) != 0) {
      discard_(std::move(h));
      return;
    }
    order_.emplace_front(sql, std::move(h));
    index_.emplace(std::move(sql), order_.begin());
    while (order_.size() > capacity_) {
      auto& last = order_.back();
      index_.erase(last.first);
      Handle old = std::move(last.second);
      order_.pop_back();
      discard_(std::move(old));
    }
  }

  void clear() {
    for (auto& e : order_) discard_(std::move(e.second));
    order_.clear();
    index_.clear();
  }

  std::size_t size() const { return order_.size(); }

 private:
  using Entry = std::pair<std::string, Handle>;
  std::size_t capacity_;
  std::function<void(Handle)> discard_;
  std::list<Entry> order_;
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace kpl52::db
