// A generated company of a few hundred orders, with every kind of fault the run meets, run
// through the real kpl52 binary and compared with what the run made of it before: the same
// books, the same page images byte for byte and the same error log, in the same order.
//
// The expectations live in tests/e2e/expected/generated_company.txt. What depends on who runs
// the test or when is left out: the signed-in user (the user's line of the page images is
// dropped from them, and the user's name in the books reads "<user>"), the time stamps of MCH and
// RRU, and the size fields of the metafile header, which count the user's line. Set
// KPL52_WRITE_EXPECTATIONS=FILE to write what this build makes of the company into FILE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "order_books.h"

namespace kpl52::e2e {
namespace {

constexpr long kOrders = 240;

// FNV-1a, 64 bits: a fingerprint that stays the same across builds and machines.
class Fingerprint {
 public:
  void add(std::string_view bytes) {
    for (const unsigned char c : bytes) {
      hash_ ^= c;
      hash_ *= 0x100000001b3ULL;
    }
  }
  std::string hex() const {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
    return buf;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// A page image without the metafile header and without the text record of the user's line.
std::string page_fingerprint(const std::string& bytes, const std::string& user) {
  constexpr std::size_t kPlaceable = 22, kHeader = 18;
  if (bytes.size() < kPlaceable + kHeader) return "short";
  Fingerprint f;
  f.add(std::string_view(bytes).substr(0, kPlaceable));
  std::size_t at = kPlaceable + kHeader;
  while (at + 6 <= bytes.size()) {
    const std::size_t size = le(bytes, at, 4) * 2;
    if (size < 6 || at + size > bytes.size()) return "bad record";
    const std::uint32_t function = le(bytes, at + 4, 2);
    if (function == 0x0A32 && size >= 14) {  // ExtTextOut: y, x, count, options[, rect], text
      const std::size_t count = le(bytes, at + 10, 2);
      const std::uint32_t options = le(bytes, at + 12, 2);
      const std::size_t text = at + 14 + ((options & 0x6) ? 8 : 0);
      if (text + count <= at + size && bytes.compare(text, count, user) == 0 &&
          count == user.size()) {
        at += size;
        continue;
      }
    }
    f.add(std::string_view(bytes).substr(at, size));
    at += size;
  }
  return f.hex();
}

// Every row of a table as one line of text, the time stamps left out and the user's name
// replaced; sorted, unless `ordered_by` gives the order of the rows.
std::vector<std::string> table_rows(sqlite3* db, const std::string& table,
                                    const std::string& ordered_by, const std::string& user) {
  static const std::set<std::string> kStamps = {"FECHA_MDF", "FCH_PRG"};
  const std::string sql =
      "SELECT * FROM " + table + (ordered_by.empty() ? "" : " ORDER BY " + ordered_by);
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string line;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const std::string name = sqlite3_column_name(st, c);
      if (kStamps.count(name) || (table == "RRU" && name == "FECHA")) continue;
      const unsigned char* t = sqlite3_column_text(st, c);
      std::string value = t ? reinterpret_cast<const char*>(t) : "<null>";
      if (value == user) value = "<user>";
      line += name + "=" + value + "|";
    }
    rows.push_back(line);
  }
  sqlite3_finalize(st);
  if (ordered_by.empty()) std::sort(rows.begin(), rows.end());
  return rows;
}

// What a run made of the company, as lines of text: pages, tables, error log.
std::vector<std::string> outcome(const Scratch& scratch, long pages) {
  std::vector<std::string> lines;
  const std::string user = login();
  const std::string user_line = user.substr(0, 12);  // the user's control shows 12 characters
  lines.push_back("pages " + std::to_string(pages));
  for (long n = 1; n <= pages; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "EG%03ld.wmf", n);
    lines.push_back(std::string("page ") + name + " " +
                    page_fingerprint(read_file(scratch.path(name)), user_line));
  }
  lines.push_back("index " + [&] {
    Fingerprint f;
    f.add(read_file(scratch.path("EG.wqv")));
    return f.hex();
  }());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(scratch.path("books.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << "cannot open the books";
    return lines;
  }
  for (const char* table :
       {"CIG", "CIGT", "CIGD", "FCT", "PRO", "BCO", "BCT", "CBTN", "MCP", "MCH", "VSV"}) {
    const std::vector<std::string> rows = table_rows(db, table, "", user);
    Fingerprint f;
    for (const auto& r : rows) {
      f.add(r);
      f.add("\n");
    }
    lines.push_back(std::string("table ") + table + " " + std::to_string(rows.size()) + " " +
                    f.hex());
  }
  const std::vector<std::string> log = table_rows(db, "RRU", "ID", user);
  lines.push_back("log " + std::to_string(log.size()));
  for (const auto& r : log) lines.push_back("log " + r);
  sqlite3_close(db);
  return lines;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(Expectations, AGeneratedCompanyGivesTheSameBooksPagesAndLogAsBefore) {
  Scratch scratch;
  const kpl52::support::OrderBooks books = kpl52::support::generate_order_books(
      scratch.path("books.db"), scratch.path("books.sel"), kOrders);
  ASSERT_EQ(books.orders, kOrders);
  const Result r = kpl52({"run", "--db", "books.db", "--select", "@books.sel", "--dest", "MetaFile",
                          "--tmpfile", "EG", "--post", "--no-print", "--summary-json", "s.json"},
                         scratch.path("."));
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const auto summary = read_json(scratch.path("s.json"));
  const long pages = summary["pages"].get<long>();
  ASSERT_GT(pages, 0);
  const std::vector<std::string> actual = outcome(scratch, pages);

  if (const char* out = std::getenv("KPL52_WRITE_EXPECTATIONS")) {
    std::ofstream file(out);
    for (const auto& line : actual) file << line << "\n";
    GTEST_SKIP() << "expectations written to " << out;
  }
  const std::vector<std::string> expected =
      read_lines(std::string(KPL52_SOURCE_DIR) + "/tests/e2e/expected/generated_company.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(actual.size(), expected.size());
  int shown = 0;
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 20; ++i) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << "line " << i + 1 << "\n  expected: " << expected[i]
                    << "\n  actual:   " << actual[i];
      ++shown;
    }
  }
}

}  // namespace
}  // namespace kpl52::e2e
