/*
 * Supplies the default batch behaviour that a Connection inherits unless it overrides it. Each
 * statement goes through the virtual query(), and its live result is drained into an in-memory
 * copy before being handed back in an Outcome. begin_with() starts the transaction first, then
 * passes its reads through the same path.
 */
#include "platform/db/connection.h"

#include <utility>

namespace kpl52::db {

namespace {

// Rows read whole from another result, so that later statements cannot change them.
class HeldRows final : public Rows {
 public:
  explicit HeldRows(Rows& from) {
    const int n = from.columns();
    for (int i = 0; i < n; ++i) names_.emplace_back(from.column_name(i));
    while (from.next()) {
      for (int i = 0; i < n; ++i) {
        Cell c;
        c.null = from.is_null(i);
        if (!c.null) {
          c.text = from.text(i);
          c.real = from.real(i);
          c.integer = from.integer(i);
        }
        cells_.push_back(std::move(c));
      }
    }
  }

  bool next() override {
    // A statement without columns counts as zero rows, which also avoids dividing by zero.
    const std::size_t rows = names_.empty() ? 0 : cells_.size() / names_.size();
    if (static_cast<std::size_t>(row_ + 1) >= rows) return false;
    ++row_;
    return true;
  }
  int columns() const override { return static_cast<int>(names_.size()); }
  std::string_view column_name(int i) const override { return names_[index(i)]; }
  int column_index(std::string_view name) const override {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (same_text(names_[i], name)) return static_cast<int>(i);
    return -1;
  }
  bool is_null(int i) const override { return cell(i).null; }
  std::string text(int i) const override { return cell(i).text; }
  double real(int i) const override { return cell(i).real; }
  std::int64_t integer(int i) const override { return cell(i).integer; }

 private:
  struct Cell {
    bool null = true;
    std::string text;
    double real = 0;
    std::int64_t integer = 0;
  };
  static std::size_t index(int i) { return static_cast<std::size_t>(i); }
  static bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      // Folds ASCII letters only: 'a' (97) becomes 65 and equals 'A', while bytes above 127 must
      // match exactly.
      if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y)) return false;
    }
    return true;
  }
  const Cell& cell(int i) const {
    // Cells lie row after row: with 3 columns, column 2 of row 1 is cell 1 * 3 + 2 = 5. Valid only
    // after next() has returned true, since row_ starts at -1.
    return cells_[static_cast<std::size_t>(row_) * names_.size() + index(i)];
  }

  std::vector<std::string> names_;
  std::vector<Cell> cells_;
  long row_ = -1;
};

}  // namespace

// An embedded database has no round trips to save: each statement runs in turn, its rows read
// whole before the next one runs.
std::vector<Outcome> Connection::run_batch(std::span<const Statement> statements) {
  std::vector<Outcome> out(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    try {
      auto rows = query(statements[i].sql, statements[i].params);
      out[i].rows = std::make_unique<HeldRows>(*rows);
      // The live result is released before the count is taken and the next statement starts; the
      // copy no longer needs it.
      rows.reset();
      out[i].changed = changed_by_last();
    } catch (const DbError& e) {
      out[i].error = e;
      // Later outcomes keep neither rows nor error, which marks them as not run.
      break;
    }
  }
  return out;
}

std::vector<Outcome> Connection::begin_with(std::chrono::milliseconds wait,
                                            std::span<const Statement> reads) {
  // If this throws, no read is run; a read that fails is reported in its Outcome instead.
  begin(wait);
  return run_batch(reads);
}

}  // namespace kpl52::db
