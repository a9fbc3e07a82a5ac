/*
 * Keeps answers fetched early and gives them out only while the connection's round-trip count
 * equals the one noted by answered(); a stale keyed answer stays stored but is passed over until
 * clear().
 */
#include "platform/db/read_ahead.h"

#include <algorithm>
#include <utility>

namespace kpl52::db {

void ReadAhead::clear() {
  keyed_.clear();
  statement_.reset();
}

void ReadAhead::keep(const void* plan, std::vector<Value> key, Answer answer) {
  keyed_.push_back({plan, std::move(key), std::move(answer)});
}

void ReadAhead::keep(TableId table, std::string text, std::unique_ptr<Rows> rows) {
  statement_ = Passed{table, std::move(text), std::move(rows)};
}

const ReadAhead::Answer* ReadAhead::keyed(const void* plan, const std::vector<Value>& key) const {
  if (!current()) return nullptr;
  for (const Keyed& k : keyed_) {
    // The pointer leads into keyed_, so it holds only until the next keyed keep() or clear().
    if (k.plan == plan && k.key == key) return &k.answer;
  }
  return nullptr;
}

bool ReadAhead::made(const void* plan) const {
  return current() && std::any_of(keyed_.begin(), keyed_.end(),
                                  [plan](const Keyed& k) { return k.plan == plan; });
}

std::unique_ptr<Rows> ReadAhead::statement(TableId table, const std::string& text) {
  // Taken out before the checks, so a request that does not match drops the rows too.
  std::optional<Passed> passed = std::exchange(statement_, std::nullopt);
  if (!passed || !current() || passed->table != table || passed->text != text) return nullptr;
  return std::move(passed->rows);
}

}  // namespace kpl52::db
