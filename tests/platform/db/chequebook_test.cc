// The chequebooks' rule of the cheque counter over both databases: what it hands out and where
// it moves, as the posting's counter statement, the statement that moves it on and a spoil's
// take of a number all work it out.
#include "platform/db/chequebook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_database.h"

namespace kpl52::db {
namespace {

using support::Backend;
using support::DatabaseTest;

const BankAccount kAccount{"001", "01", "100-1"};

class ChequebookTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    conn().execute(
        "INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) VALUES ('001', '01', "
        "'100-1', '1110', 1)");
  }

  void set_counter(std::optional<std::int64_t> n) {
    const Value p[] = {n ? Value{*n} : Value{}};
    conn().execute("UPDATE BCT SET SIG_CHEQUE = $1", p);
  }
  std::optional<std::int64_t> counter() {
    auto rows = conn().query("SELECT SIG_CHEQUE FROM BCT");
    rows->next();
    if (rows->is_null(0)) return std::nullopt;
    return rows->integer(0);
  }
  void add(std::int64_t first, std::int64_t last) {
    Chequebook b;
    b.account = kAccount;
    b.first = first;
    b.last = last;
    ASSERT_EQ(add_chequebook(conn(), b, std::chrono::seconds(1)), "");
  }
  // The number the posting's counter statement hands out, and whether it says that is a form.
  std::pair<std::int64_t, bool> posted() {
    auto rows = conn().query("UPDATE BCT SET SIG_CHEQUE = " + counter_on_form("BCT") +
                             " + 1 RETURNING SIG_CHEQUE, " + handed_out_columns("BCT"));
    EXPECT_TRUE(rows->next());
    return {rows->integer(0) - 1, rows->integer(1) == 0 || rows->integer(2) == 1};
  }
};

TEST_P(ChequebookTest, TheCounterHandsOutTheNextUsableForm) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> books;
    std::vector<std::int64_t> spoiled;
    std::int64_t counter;
    std::optional<std::int64_t> number;  // none: outside the chequebooks
    std::int64_t after;                  // the counter once it is handed out and moved on
  };
  const Case cases[] = {
      {"no chequebook", {}, {}, 77, 77, 78},
      {"inside", {{10, 19}}, {}, 12, 12, 13},
      {"first form", {{10, 19}}, {}, 10, 10, 11},
      {"last form, no next", {{10, 19}}, {}, 19, 19, 20},
      {"last form, a next one", {{10, 19}, {40, 49}}, {}, 19, 19, 40},
      {"past the end, a next one", {{10, 19}, {40, 49}}, {}, 20, 40, 41},
      {"past the end, none", {{10, 19}}, {}, 20, std::nullopt, 20},
      {"below every chequebook", {{10, 19}}, {}, 5, std::nullopt, 5},
      {"between, not at an end", {{10, 19}, {40, 49}}, {}, 30, std::nullopt, 30},
      {"on a spoiled form", {{10, 19}}, {12, 13}, 12, 14, 15},
      {"before a spoiled form", {{10, 19}}, {13}, 12, 12, 14},
      {"spoiled to the end", {{10, 19}, {40, 49}}, {18, 19}, 18, 40, 41},
      {"the next chequebook's first spoiled", {{10, 19}, {40, 49}}, {40}, 19, 19, 41},
      {"every form spoiled", {{10, 11}}, {10, 11}, 10, std::nullopt, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn().execute("DELETE FROM CHQB");
    conn().execute("DELETE FROM CHQF");
    for (const auto& [first, last] : c.books) add(first, last);
    for (std::int64_t s : c.spoiled)
      record_spoiled_form(conn(), {kAccount, s, "roto", "t", "2027-01-04 10:00:00"});
    set_counter(c.counter);

    const NextCheque next = next_cheque(conn(), kAccount);
    EXPECT_TRUE(next.account_found);
    EXPECT_EQ(next.chequebooks, !c.books.empty());
    EXPECT_EQ(next.counter, c.counter);
    EXPECT_EQ(next.number, c.number);

    // The posting's statement, and the statement that moves the counter on after it.
    const auto [number, allowed] = posted();
    if (c.number) {
      EXPECT_EQ(number, *c.number);
      EXPECT_TRUE(allowed);
      const Statement on = counter_moved_on(kAccount);
      conn().execute(on.sql, on.params);
      EXPECT_EQ(counter(), c.after);
    } else {
      EXPECT_FALSE(allowed) << number;
    }

    // A spoil's take of a number: the same, and nothing moved when there is none.
    set_counter(c.counter);
    std::string refusal;
    const std::optional<std::int64_t> taken = take_cheque_number(conn(), kAccount, refusal);
    EXPECT_EQ(taken, c.number);
    EXPECT_EQ(refusal.empty(), c.number.has_value()) << refusal;
    EXPECT_EQ(counter(), c.number ? c.after : c.counter);
  }
}

TEST_P(ChequebookTest, ACounterNeverSetHandsOutNothing) {
  set_counter(std::nullopt);
  std::string refusal;
  EXPECT_EQ(take_cheque_number(conn(), kAccount, refusal), std::nullopt);
  EXPECT_NE(refusal.find("no next cheque number"), std::string::npos) << refusal;
  EXPECT_EQ(take_cheque_number(conn(), {"999", "01", "1"}, refusal), std::nullopt);
  EXPECT_NE(refusal.find("does not exist"), std::string::npos) << refusal;
}

TEST_P(ChequebookTest, RangesNeverOverlapAndAreCounted) {
  add(100, 149);
  add(200, 249);
  struct Case {
    std::int64_t first, last;
    const char* says;
  };
  const Case refused[] = {
      {150, 200, "overlaps chequebook 200-249"},
      {90, 100, "overlaps chequebook 100-149"},
      {120, 130, "overlaps"},
      {50, 300, "overlaps"},
      {160, 150, "above the last"},
      {0, 5, "1 or more"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.first);
    Chequebook b;
    b.account = kAccount;
    b.first = c.first;
    b.last = c.last;
    EXPECT_NE(add_chequebook(conn(), b, std::chrono::seconds(1)).find(c.says), std::string::npos);
  }
  Chequebook other;
  other.account = {"001", "01", "no-such"};
  other.first = 1;
  other.last = 9;
  EXPECT_NE(add_chequebook(conn(), other, std::chrono::seconds(1)).find("does not exist"),
            std::string::npos);
  add(150, 199);  // right between the two

  set_counter(148);
  record_spoiled_form(conn(), {kAccount, 160, "roto", "t", "2027-01-04 10:00:00"});
  const std::vector<Chequebook> books = list_chequebooks(conn(), kAccount);
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[0].left, 2);
  EXPECT_EQ(books[1].first, 150);
  EXPECT_EQ(books[1].spoiled, 1);
  EXPECT_EQ(books[1].left, 49);
  EXPECT_EQ(books[2].left, 50);
  EXPECT_EQ(forms_left(conn(), kAccount), 101);
  EXPECT_TRUE(list_chequebooks(conn(), {"002", "", ""}).empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, ChequebookTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         support::backend_name);

}  // namespace
}  // namespace kpl52::db
