// Chequebooks through the real binary: the counter hands out only forms of the account's
// chequebooks, the form at the top of the printer is checked before anything is posted, and a
// spoiled cheque moves its payment to the next form, the books, the register and the bank's
// positive-pay file agreeing afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "books.h"

namespace kpl52::e2e {
namespace {

// Each test drives the kpl52 binary as a separate process through k and then reads the results
// back, partly from the program's own reports (register, positive-pay, chequebook list) and partly
// by SQL on the same database. SetUp gives each test a fresh database with orders 1, 2 and 5 and
// global order 9 over orders 3 and 4. The tests turn on one shared value, the account's counter in
// BCT, which names the next form to hand out and starts at 5001. Expected cheque numbers follow
// from it, the chequebooks added and the order of the selection, so adding a run or reordering
// steps shifts later numbers.
const std::string kAccount = "001/0001/123-456";

class Chequebooks : public ::testing::TestWithParam<Backend> {
 protected:
  // The order of steps matters: init makes the tables, open_books and the add calls fill them.
  // Order 5 is added here so that three single orders can be paid besides the global one.
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>(GetParam(), scratch_);
    // A skip or failure recorded while the database was being made does not leave this function by
    // itself, so it is asked for before the database is used.
    if (IsSkipped() || HasFailure()) return;
    ASSERT_EQ(k({"init"}).exit_code, 0);
    auto db = database_->open();
    open_books(*db, database_->user());
    // kpl52 init made the user the administrator too.
    add_two_suppliers(*db, {"800100", "Papelería Ñandú S.A.S.", ""});
    add_order(*db, {"5", "800100", "2026-12-18", {{"FE-5", 75, 0, 75}}, "", ""});
  }

  // chequebook is followed by a subcommand (add or list), so its command is two words long where
  // the others have one. args must hold at least the command, since front() is read.
  Result k(const std::vector<std::string>& args) {
    return kpl52(database_->command(args, args.front() == "chequebook" ? 2 : 1), scratch_.dir());
  }

  Result add_book(long long first, long long last) {
    return k({"chequebook", "add", "--bank", "001", "--branch", "0001", "--account", "123-456",
              "--first", std::to_string(first), "--last", std::to_string(last)});
  }

  // A run over the selection, its summary read back; `extra` options added.
  nlohmann::json run(const std::string& select, bool post, Result* result = nullptr,
                     const std::vector<std::string>& extra = {}) {
    // The number is raised before it is used, so the summary and the output folder of one run
    // share it and no run overwrites another's. Afterwards runs_ still names the latest run's
    // folder, which a test can use to find its pages.
    const std::string summary = scratch_.path("s" + std::to_string(++runs_) + ".json");
    std::vector<std::string> args = {"run",
                                     "--select",
                                     select,
                                     "--dest",
                                     "MetaFile",
                                     "--tmpfile",
                                     "out" + std::to_string(runs_) + "/EG",
                                     post ? "--post" : "--no-post",
                                     "--no-print",
                                     "--summary-json",
                                     summary};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = k(args);
    if (result) *result = r;
    // 1: the run reached its end and refused an order, which its summary tells.
    if (r.exit_code != 0 && r.exit_code != 1) return nlohmann::json::object();
    // With any other exit code the caller gets an empty object, so a test that expects failure has
    // to look at the Result and not at the orders.
    return read_json(summary);
  }

  // Parsing is told not to throw: output that is not JSON gives a discarded value, and the test
  // fails in its expectations instead of by an exception.
  nlohmann::json register_json() {
    const Result r = k({"register", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
  // The register is read anew at each call, so a cheque kept from before a spoil can be compared
  // with its state afterwards. A number not in the register gives null.
  nlohmann::json cheque(const std::string& number) {
    for (const auto& c : register_json())
      if (c["cheque"] == number) return c;
    return nullptr;
  }

  // This is the next number to hand out, not the last one used: after 5010 and 5011 it reads 5012.
  long long counter() {
    return database_->open()->count(
        "SELECT SIG_CHEQUE FROM BCT WHERE BANCO = '001' AND CTA_BCO = '123-456'");
  }
  // The update has no WHERE and so moves the counter of every account, which is enough here
  // because open_books makes a single one.
  void set_counter(long long n) {
    database_->open()->exec("UPDATE BCT SET SIG_CHEQUE = " + std::to_string(n));
  }

  // The positive-pay lines of the account, by cheque number: its state.
  std::map<std::string, std::string> positive_pay() {
    const std::string out = scratch_.path("pp.csv");
    const Result r = k({"positive-pay", "--bank", "001", "--account", "123-456", "--out", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, std::string> states;
    std::istringstream lines(read_file(out));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      // The state is the last field, so a carriage return left on the line would make it
      // "issued\r" and no comparison would match.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The number is the second field. In "123-456,5001,..." the commas stand at a = 7 and b =
      // 12, so the four characters from 8 are "5001". The state is taken after the last comma, so
      // commas in a field between do not matter.
      const std::size_t a = line.find(','), b = line.find(',', a + 1);
      // The map would quietly keep the last of two lines for one cheque, so a repeated number is
      // caught before it is stored.
      EXPECT_EQ(states.count(line.substr(a + 1, b - a - 1)), 0u) << line;
      states[line.substr(a + 1, b - a - 1)] = line.substr(line.rfind(',') + 1);
    }
    return states;
  }

  // What the books say of the order's payment: the movement's cheque, its lines', its detail
  // rows', and whether its lines balance.
  void expect_books_carry(const std::string& order, const std::string& number, bool global) {
    SCOPED_TRACE("order " + order + " cheque " + number);
    auto db = database_->open();
    EXPECT_EQ(db->value("SELECT N_CHEQUE FROM MCP WHERE MCPCNS = " + q(order)), number);
    const std::string voucher = db->value("SELECT COMPROBANTE FROM MCP WHERE MCPCNS = " + q(order));
    // Zero is also what an order without any lines would give. The check of the credit line's text
    // below is what shows that the lines are there.
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE MCPCNS = " + q(order) +
                        " AND N_CHEQUE <> " + q(number)),
              0);
    // The credit line spells the cheque number inside its text too, so moving a payment to another
    // form has to rewrite DETALLE as well as N_CHEQUE.
    EXPECT_EQ(db->value("SELECT DETALLE FROM MCH WHERE MCPCNS = " + q(order) + " AND TIPO = 'C'"),
              "EGRESO " + voucher + " CHEQUE " + number);
    // Debits count as plus and credits as minus, so a balanced posting sums to zero. The tolerance
    // takes up floating-point rounding of the amounts.
    EXPECT_NEAR(std::stod(db->value("SELECT SUM(CASE WHEN TIPO = 'D' THEN VALOR ELSE -VALOR END) "
                                    "FROM MCH WHERE MCPCNS = " +
                                    q(order))),
                0.0, 0.001);
    // The detail rows of a global payment belong to several orders and are found by the global
    // number: for 9 they are the rows of orders 3 and 4.
    const std::string key = global ? "CNSCIGT" : "CNSCIG";
    // Comparing with a list of one fails both when the rows disagree about the number and when
    // there are no rows.
    EXPECT_EQ(db->column("SELECT DISTINCT N_CHEQUE FROM CIGD WHERE " + key + " = " + q(order)),
              std::vector<std::string>{number});
  }

  // Declared before database_, which is built on it, and therefore destroyed after it.
  Scratch scratch_;
  std::unique_ptr<TestDatabase> database_;
  int runs_ = 0;
};

// What two postings hand out under the account's chequebooks and its counter.
TEST_P(Chequebooks, TheCounterHandsOutOnlyFormsOfTheChequebooks) {
  // googletest leaves out the body after a skip or a fatal failure in SetUp; this also stops it
  // after a nonfatal one.
  if (IsSkipped() || HasFailure()) return;
  struct Case {
    std::string name;
    std::vector<std::pair<long long, long long>> books;
    std::vector<long long> spoiled_ahead;  // blank forms spoiled before the run
    long long counter;
    std::vector<std::string> cheques;  // of orders 1 and 2; "" refused
    long long counter_after;
    bool low;  // the run says that few forms are left
  };
  // In "at the end" order 1 takes 5010, the last form of its range, and order 2 goes on at 5020.
  // In "outside" no chequebook lies at or above 7000, so both orders are refused and the counter
  // stays. In "none" no chequebook is recorded, so the counter is followed unchecked.
  const Case cases[] = {
      {"inside", {{5000, 5049}}, {}, 5010, {"5010", "5011"}, 5012, false},
      {"at the end", {{5000, 5010}, {5020, 5029}}, {}, 5010, {"5010", "5020"}, 5021, true},
      {"the next range", {{5000, 5010}, {6000, 6049}}, {}, 5011, {"6000", "6001"}, 6002, false},
      {"past a spoiled form", {{5000, 5049}}, {5011}, 5010, {"5010", "5012"}, 5013, false},
      {"outside", {{5000, 5010}}, {}, 7000, {"", ""}, 7000, true},
      {"run out", {{5000, 5010}}, {}, 5010, {"5010", ""}, 5011, true},
      {"none", {}, {}, 5001, {"5001", "5002"}, 5003, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto db = database_->open();
      // Every case starts with no chequebooks, no register and no postings, and the emptied
      // voucher and cheque numbers let orders 1 and 2 be posted again. CHQI names its cheque by id
      // and goes before CHQ. CIGT is left as it is because no case here runs a global order.
      db->exec("DELETE FROM CHQB");
      db->exec("DELETE FROM CHQF");
      db->exec("DELETE FROM CHQI");
      db->exec("DELETE FROM CHQ");
      db->exec("DELETE FROM MCH");
      db->exec("DELETE FROM MCP");
      db->exec("UPDATE CIG SET N_CBTE = ''");
      db->exec("UPDATE CIGD SET N_CHEQUE = ''");
    }
    for (const auto& [first, last] : c.books) ASSERT_EQ(add_book(first, last).exit_code, 0);
    // Set after the chequebooks and before the spoiling, because a blank form is checked against
    // both: one outside the ranges or already behind the counter would be refused.
    set_counter(c.counter);
    for (long long s : c.spoiled_ahead) {
      const Result r =
          k({"spoil", "--form", kAccount + "/" + std::to_string(s), "--reason", "roto"});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // The row count serves as the highest ID, which holds while the IDs run from 1 without gaps.
    // RRU is therefore not emptied between cases.
    const long long rru = database_->open()->count("SELECT COUNT(*) FROM RRU");
    Result r;
    const auto s = run("1,2", true, &r);
    ASSERT_EQ(s["orders"].size(), 2u) << r.err;
    // 1 when an order was refused (no form left for its cheque).
    const bool refused = c.cheques[0].empty() || c.cheques[1].empty();
    ASSERT_EQ(r.exit_code, refused ? 1 : 0) << r.err;
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto& o = s["orders"][i];
      if (c.cheques[i].empty()) {
        EXPECT_NE(o["status"], "printed") << o.dump();
        const auto log = database_->open()->column("SELECT MENSAJE FROM RRU WHERE ID > " +
                                                   std::to_string(rru) + " ORDER BY ID");
        bool named = false;
        for (const std::string& m : log)
          named = named || m.find("CUENTA " + kAccount + " FUERA DE LAS CHEQUERAS REGISTRADAS") !=
                               std::string::npos;
        EXPECT_TRUE(named) << testing::PrintToString(log);
        // A refused order must leave no movement behind, even when the other order of the same run
        // was posted.
        EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '" +
                                           std::to_string(i + 1) + "'"),
                  0);
      } else {
        EXPECT_EQ(o["status"], "printed") << o.dump();
        EXPECT_EQ(o["cheque"], c.cheques[i]);
      }
    }
    EXPECT_EQ(counter(), c.counter_after);
    const std::size_t last_line = r.err.rfind("low_forms");
    // The warning depends on what remains after the run: "at the end" leaves 5021 to 5029, nine
    // forms, and warns, while "past a spoiled form" leaves 37 and does not. Without chequebooks
    // there is nothing to count.
    EXPECT_EQ(last_line != std::string::npos, c.low && !c.books.empty()) << r.err;
  }
}

TEST_P(Chequebooks, ChequebooksAreAddedByAnAdministratorAndNeverOverlap) {
  if (IsSkipped() || HasFailure()) return;
  ASSERT_EQ(add_book(5000, 5049).exit_code, 0);
  ASSERT_EQ(add_book(5100, 5149).exit_code, 0);
  struct Case {
    long long first, last;
    int exit_code;
    std::string says;
  };
  // Both ends of a range belong to it, so 5049-5060 is refused for sharing one form. 4990-5200 has
  // neither end inside a chequebook but encloses two, which a check of the ends alone would miss.
  const Case refused[] = {
      {5049, 5060, 65, "overlaps chequebook 5000-5049"},
      {4990, 5200, 65, "overlaps"},
      {5060, 5050, 65, "above the last"},
      {0, 10, 65, "1 or more"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.first);
    const Result r = add_book(c.first, c.last);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The second note holds a C1 control in UTF-8, which a test for bytes below 0x20 would let
  // through. Its literal is split because a hex escape takes in every hex digit that follows, and
  // the 2 would become part of it.
  for (const std::string note : {"a\nb",
                                 "a\xC2\x9B"
                                 "2Jb"}) {
    const Result r = k({"chequebook", "add", "--bank", "001", "--branch", "0001", "--account",
                        "123-456", "--first", "6000", "--last", "6049", "--note", note});
    EXPECT_EQ(r.exit_code, 64) << r.err;
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
  }
  const Result unknown = k({"chequebook", "add", "--bank", "001", "--branch", "0001", "--account",
                            "999", "--first", "1", "--last", "9"});
  EXPECT_EQ(unknown.exit_code, 65) << unknown.err;
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQB"), 2);

  // Three orders from 5048 take 5048, 5049 and 5100. The first chequebook then has 2 used and 0
  // left, although 5000 to 5047 were never issued: what is left counts from the counter on. The
  // second has 5101 to 5149 left, 49 forms.
  set_counter(5048);
  run("1,2,5", true);
  const Result list = k({"chequebook", "list", "--json"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const auto books = nlohmann::json::parse(list.out);
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[0]["used"], 2);
  EXPECT_EQ(books[0]["left"], 0);
  EXPECT_EQ(books[1]["used"], 1);
  EXPECT_EQ(books[1]["left"], 49);
  EXPECT_NE(k({"chequebook", "list"}).out.find(kAccount), std::string::npos);

  // Recording a chequebook is the administrator's; listing them the clerk's too.
  database_->open()->exec("DELETE FROM USP WHERE PROCESO = 'KPL52:ADMIN'");
  EXPECT_EQ(add_book(6000, 6049).exit_code, 77);
  EXPECT_EQ(k({"chequebook", "list"}).exit_code, 0);
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQB"), 2);

  // A database made before chequebooks gets their tables from kpl52 init.
  {
    auto db = database_->open();
    db->exec("DROP TABLE CHQB");
    db->exec("DROP TABLE CHQF");
    // The index goes before the column, since not every database drops a column that an index
    // still uses.
    db->exec("DROP INDEX CHQ_REEMPLAZA");
    db->exec("ALTER TABLE CHQ DROP COLUMN REEMPLAZA");
  }
  Result before;
  run("4", true, &before);
  EXPECT_NE(before.exit_code, 0);
  EXPECT_NE(before.err.find("kpl52 init"), std::string::npos) << before.err;
  ASSERT_EQ(k({"init"}).exit_code, 0);
  // The dropped chequebooks are gone for good, while the register keeps its three cheques: init
  // adds what is lacking and leaves the existing rows. With no chequebooks recorded, order 4 is
  // then numbered by the counter alone.
  EXPECT_EQ(k({"chequebook", "list", "--json"}).out, "[]\n");
  EXPECT_EQ(register_json().size(), 3u);
  EXPECT_EQ(run("4", true)["orders"][0]["status"], "printed");
}

TEST_P(Chequebooks, TheFirstFormIsCheckedBeforeAnythingIsPosted) {
  if (IsSkipped() || HasFailure()) return;
  ASSERT_EQ(add_book(5000, 5049).exit_code, 0);
  struct Case {
    std::vector<std::string> first;
    int exit_code;
    std::vector<std::string> says;
  };
  // Exit code 65 means a form that can be read but is not the next one, and the message then names
  // both numbers. 64 means an option that cannot be used as given. "5001" and the full name of
  // 5001 are the same form, so giving both counts as twice.
  const Case wrong[] = {
      {{"5003"}, 65, {"5003", "5001"}},
      {{kAccount + "/4999"}, 65, {"4999", "5001"}},
      {{"999/1/2/5001"}, 64, {"999/1/2"}},
      {{"50x1"}, 64, {"50x1"}},
      {{"5001", kAccount + "/5001"}, 64, {"twice"}},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.first.front());
    std::vector<std::string> extra;
    for (const std::string& f : c.first) extra.insert(extra.end(), {"--first-cheque", f});
    Result r;
    run("1,2", true, &r, extra);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    // One line break means one message: the run stopped at the check and reported nothing further.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM MCP"), 0);
    // The unchanged counter also lets the cases share one database, each of them expecting 5001 as
    // the next form.
    EXPECT_EQ(counter(), 5001);
  }
  Result r;
  const auto s = run("1,2", true, &r, {"--first-cheque", "5001"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(s["orders"][0]["cheque"], "5001");
  run("5", true, &r, {"--first-cheque", kAccount + "/5003"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Without posting, the form is the first cheque the run prints.
  run("2,1", false, &r, {"--first-cheque", "5002"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Order 2 stands first in the selection and holds 5002, so 5001 is refused although the same run
  // would print it second.
  run("2,1", false, &r, {"--first-cheque", "5001"});
  EXPECT_EQ(r.exit_code, 65) << r.err;
}

// A spoiled cheque: the payment keeps its voucher and posting and moves to the next form, which
// a run without posting prints as that cheque's original.
TEST_P(Chequebooks, ASpoiledChequeIsReprintedOnTheNextForm) {
  if (IsSkipped() || HasFailure()) return;
  // The first chequebook ends at 5003 so that the third payment uses its last form and the
  // replacement has to come from the next chequebook.
  ASSERT_EQ(add_book(5000, 5003).exit_code, 0);
  ASSERT_EQ(add_book(5100, 5149).exit_code, 0);
  run("1,2,G:9", true);  // 5001, 5002, 5003
  const auto before = cheque("5003");
  ASSERT_EQ(before["kind"], "global");
  const std::string voucher = before["voucher"];
  const long long rru = database_->open()->count("SELECT COUNT(*) FROM RRU");

  const Result s = k({"spoil", "--cheque", kAccount + "/5003", "--reason", "atasco"});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_NE(s.out.find("5100"), std::string::npos) << s.out;
  // The range's end moved the counter to the next chequebook: the payment is on its first form.
  expect_books_carry("9", "5100", true);
  EXPECT_EQ(database_->open()->value("SELECT COMPROBANTE FROM MCP WHERE MCPCNS = '9'"), voucher);
  EXPECT_EQ(counter(), 5101);
  const auto spoiled = cheque("5003");
  const auto now = cheque("5100");
  EXPECT_EQ(spoiled["state"], "spoiled");
  EXPECT_EQ(spoiled["spoiled_reason"], "atasco");
  EXPECT_EQ(spoiled["replaced_by"], kAccount + "/5100");
  EXPECT_TRUE(spoiled["replaces"].is_null());
  EXPECT_EQ(now["state"], "issued");
  EXPECT_EQ(now["replaces"], kAccount + "/5003");
  EXPECT_EQ(now["voucher"], voucher);
  EXPECT_EQ(now["amount"], before["amount"]);
  EXPECT_EQ(now["payee"], before["payee"]);
  // Moving the payment only assigns the form. A printing is recorded when a run prints it, which
  // happens further down.
  EXPECT_TRUE(now["printings"].empty());
  const Result text = k({"register"});
  EXPECT_NE(text.out.find("replaced by " + kAccount + "/5100"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("replaces " + kAccount + "/5003"), std::string::npos) << text.out;
  {
    const auto log =
        database_->open()->column("SELECT MENSAJE FROM RRU WHERE ID > " + std::to_string(rru));
    // Nothing but the spoil has written to the log since the rows were counted, so it must account
    // for exactly one row, naming both forms.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("CHEQUE 5003"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("5100"), std::string::npos) << log[0];
  }
  // The bank refuses the spoiled form and pays the new one.
  auto pp = positive_pay();
  EXPECT_EQ(pp["5003"], "void");
  EXPECT_EQ(pp["5100"], "issued");
  // The four are 5001, 5002, 5003 and 5100. Looking up a missing number with [] would add it with
  // an empty state, so the size is worth checking only together with the states above.
  EXPECT_EQ(pp.size(), 4u);

  // Printed on the next form, as its original; once printed, again a reprint.
  Result r;
  const auto reprint = run("G:9", false, &r, {"--first-cheque", "5100"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(reprint["orders"][0]["status"], "printed");
  EXPECT_EQ(reprint["orders"][0]["cheque"], "5100");
  const std::string page =
      wmf_texts(scratch_.path("out" + std::to_string(runs_) + "/EG001.wmf"), scratch_.path(""));
  EXPECT_NE(page.find("5100"), std::string::npos) << page;
  // The spoiled number may stand nowhere on the page, neither in the cheque nor in the voucher
  // text around it.
  EXPECT_EQ(page.find("5003"), std::string::npos) << page;
  run("G:9", false);
  const auto printed = cheque("5100");
  ASSERT_EQ(printed["printings"].size(), 2u);
  EXPECT_EQ(printed["printings"][0]["kind"], "original");
  EXPECT_EQ(printed["printings"][1]["kind"], "reprint");
  EXPECT_EQ(cheque("5003")["printings"].size(), 1u);

  // A spoiled cheque is neither spoiled nor voided again; its replacement may be voided.
  EXPECT_EQ(k({"spoil", "--cheque", kAccount + "/5003", "--reason", "x"}).exit_code, 65);
  const Result v = k({"void", "--cheque", kAccount + "/5003", "--reason", "x"});
  EXPECT_EQ(v.exit_code, 65);
  EXPECT_NE(v.err.find("5100"), std::string::npos) << v.err;
  // Voiding by order reaches the cheque that carries the payment now, 5100, and not the spoiled
  // one.
  EXPECT_EQ(k({"void", "--global", "9", "--reason", "x"}).exit_code, 0);
  EXPECT_EQ(cheque("5100")["state"], "void");
  // Spoiling needs the right a void needs.
  database_->open()->exec("DELETE FROM USP");
  // 5001 is still an issued cheque that could be spoiled, so the missing right is the one thing
  // left to refuse it.
  EXPECT_EQ(k({"spoil", "--cheque", kAccount + "/5001", "--reason", "x"}).exit_code, 77);
}

TEST_P(Chequebooks, ARangeIsSpoiledAfterAJam) {
  if (IsSkipped() || HasFailure()) return;
  ASSERT_EQ(add_book(5000, 5049).exit_code, 0);
  run("1,2,5", true);  // 5001, 5002, 5003
  const auto unchanged = database_->open()->rows("SELECT N_CHEQUE FROM MCP ORDER BY MCPCNS");
  // A number in the range that is no issued cheque spoils nothing.
  const Result wrong = k({"spoil", "--range", kAccount + "/5002-5004", "--reason", "atasco"});
  EXPECT_EQ(wrong.exit_code, 65) << wrong.err;
  EXPECT_NE(wrong.err.find("5004"), std::string::npos) << wrong.err;
  EXPECT_EQ(database_->open()->rows("SELECT N_CHEQUE FROM MCP ORDER BY MCPCNS"), unchanged);
  EXPECT_EQ(counter(), 5004);
  EXPECT_EQ(k({"spoil", "--range", kAccount + "/5003-5002", "--reason", "x"}).exit_code, 65);
  EXPECT_EQ(k({"spoil", "--range", kAccount + "/5002-", "--reason", "x"}).exit_code, 64);

  const Result jam = k({"spoil", "--range", kAccount + "/5002-5003", "--reason", "atasco"});
  ASSERT_EQ(jam.exit_code, 0) << jam.err;
  // The replacements follow the order of the range: 5002 goes to 5004 and 5003 to 5005. Order 1,
  // on 5001 just outside the range, must not move.
  expect_books_carry("2", "5004", false);
  expect_books_carry("5", "5005", false);
  expect_books_carry("1", "5001", false);
  EXPECT_EQ(counter(), 5006);
  EXPECT_EQ(cheque("5002")["replaced_by"], kAccount + "/5004");
  EXPECT_EQ(cheque("5003")["replaced_by"], kAccount + "/5005");
  Result r;
  // A block that still shows a spoiled cheque (its rows set back by another program) is kept
  // back: the form is not printed again.
  database_->open()->exec("UPDATE CIGD SET N_CHEQUE = '5002' WHERE CNSCIG = '2'");
  const auto kept = run("2", false, &r);
  ASSERT_EQ(r.exit_code, 1) << r.err;  // its block refused
  EXPECT_NE(kept["orders"][0]["status"], "printed");
  ASSERT_EQ(kept["log"].size(), 1u);
  EXPECT_NE(kept["log"][0].get<std::string>().find("CHEQUE 5002 CUENTA " + kAccount +
                                                   " INUTILIZADO: NO SE REIMPRIME LA ORDEN 2"),
            std::string::npos)
      << kept.dump();
  // Puts the detail row back in step with the register, so that order 2 can be printed on its new
  // form.
  database_->open()->exec("UPDATE CIGD SET N_CHEQUE = '5004' WHERE CNSCIG = '2'");
  const auto again = run("2,5", false, &r, {"--first-cheque", "5004"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(again["orders"][0]["cheque"], "5004");
  EXPECT_EQ(again["orders"][1]["cheque"], "5005");
  // The refused run above must not have recorded a printing, or the first one here would not be
  // the original.
  for (const std::string n : {"5004", "5005"})
    EXPECT_EQ(cheque(n)["printings"][0]["kind"], "original") << n;
  auto pp = positive_pay();
  EXPECT_EQ(pp, (std::map<std::string, std::string>{{"5001", "issued"},
                                                    {"5002", "void"},
                                                    {"5003", "void"},
                                                    {"5004", "issued"},
                                                    {"5005", "issued"}}));
  const auto books = nlohmann::json::parse(k({"chequebook", "list", "--json"}).out);
  EXPECT_EQ(books[0]["used"], 3);
  EXPECT_EQ(books[0]["spoiled"], 2);
  // The counter stands at 5006, which leaves 5006 to 5049, 44 forms. Used are 5001, 5004 and 5005;
  // the spoiled 5002 and 5003 are counted apart.
  EXPECT_EQ(books[0]["left"], 44);
}

TEST_P(Chequebooks, ABlankFormIsSpoiledAndNeverHandedOut) {
  if (IsSkipped() || HasFailure()) return;
  // Without chequebooks only the next form is known.
  EXPECT_EQ(k({"spoil", "--form", kAccount + "/5003", "--reason", "roto"}).exit_code, 65);
  // 5001 is the next form, so spoiling it has to move the counter on.
  ASSERT_EQ(k({"spoil", "--form", kAccount + "/5001", "--reason", "roto"}).exit_code, 0);
  EXPECT_EQ(counter(), 5002);
  ASSERT_EQ(add_book(5000, 5049).exit_code, 0);
  const long long rru = database_->open()->count("SELECT COUNT(*) FROM RRU");
  ASSERT_EQ(k({"spoil", "--form", kAccount + "/5003", "--reason", "mal cargado"}).exit_code, 0);
  // 5003 lies ahead of the counter, which therefore stays; the form is passed over later, when the
  // run gets to it and gives order 2 the number 5004.
  EXPECT_EQ(counter(), 5002);
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM RRU WHERE ID > " + std::to_string(rru) +
                                     " AND MENSAJE LIKE '%5003%'"),
            1);
  const auto s = run("1,2,5", true);
  ASSERT_EQ(s["orders"].size(), 3u);
  EXPECT_EQ(s["orders"][0]["cheque"], "5002");
  EXPECT_EQ(s["orders"][1]["cheque"], "5004");
  EXPECT_EQ(s["orders"][2]["cheque"], "5005");
  struct Case {
    std::string form;
    std::string says;
  };
  // 5004 carries a payment, so the message points to --cheque, which moves it. 5000 was never
  // issued, but it lies behind the counter and so counts as handed out.
  const Case refused[] = {
      {"5001", "spoiled already"},         {"5003", "spoiled already"},    {"5004", "--cheque"},
      {"4000", "outside the chequebooks"}, {"5000", "handed out already"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.form);
    const Result r = k({"spoil", "--form", kAccount + "/" + c.form, "--reason", "roto"});
    EXPECT_EQ(r.exit_code, 65) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(k({"spoil", "--form", kAccount + "/5006", "--reason", "a\x1b[2Jb"}).exit_code, 64);
  // A C1 control (here NEL, a line break) is a control character too, as in a selection.
  EXPECT_EQ(k({"spoil", "--form", kAccount + "/5006", "--reason",
               "a\xC2\x85"
               "b"})
                .exit_code,
            64);
  EXPECT_EQ(k({"spoil", "--form", kAccount + "/5006", "--reason", " "}).exit_code, 64);
  auto pp = positive_pay();
  EXPECT_EQ(pp["5001"], "void");
  EXPECT_EQ(pp["5003"], "void");
  EXPECT_EQ(pp["5004"], "issued");
  const auto books = nlohmann::json::parse(k({"chequebook", "list", "--json"}).out);
  EXPECT_EQ(books[0]["spoiled"], 2);
  // Both spoiled forms are already behind the counter at 5006, so they take nothing from the 44
  // forms of 5006 to 5049.
  EXPECT_EQ(books[0]["left"], 44);
}

// A spoil racing a run that takes numbers on the same account, and a void of the same cheque:
// every number stands once, the books and the register agree, and of the spoil and the void
// exactly one took the cheque.
TEST_P(Chequebooks, ASpoilRacingARunLeavesOneOutcome) {
  if (IsSkipped() || HasFailure()) return;
  ASSERT_EQ(add_book(5000, 5099).exit_code, 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      auto db = database_->open();
      db->exec("DELETE FROM CHQI");
      db->exec("DELETE FROM CHQ");
      db->exec("DELETE FROM MCH");
      db->exec("DELETE FROM MCP");
      db->exec("UPDATE CIG SET N_CBTE = ''");
      // CIGT is reset here as well, because each round pays global order 9 again.
      db->exec("UPDATE CIGT SET N_CBTE = ''");
      db->exec("UPDATE CIGD SET N_CHEQUE = ''");
    }
    set_counter(5001);
    run("1", true);  // 5001
    Result spoiled, voided, ran;
    const std::string summary = scratch_.path("race" + std::to_string(round) + ".json");
    // The threads go through k, which changes no field of the fixture, whereas run() would change
    // runs_. Each thread writes a Result of its own, read after the joins.
    std::thread a([&] {
      spoiled = k({"spoil", "--cheque", kAccount + "/5001", "--reason", "carrera"});
    });
    std::thread b([&] {
      ran = k({"run", "--select", "2,5,G:9", "--dest", "MetaFile", "--tmpfile",
               "race" + std::to_string(round) + "/EG", "--post", "--no-print", "--summary-json",
               summary});
    });
    std::thread c([&] {
      voided = k({"void", "--cheque", kAccount + "/5001", "--reason", "carrera"});
    });
    // All three are joined before the first ASSERT, since returning from the test with a thread
    // still joinable would end the whole process.
    a.join();
    b.join();
    c.join();
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_TRUE(spoiled.exit_code == 0 || spoiled.exit_code == 65) << spoiled.err;
    EXPECT_TRUE(voided.exit_code == 0 || voided.exit_code == 65) << voided.err;
    // Whichever comes second finds 5001 no longer issued and ends with 65, so exactly one of the
    // two may succeed.
    EXPECT_EQ((spoiled.exit_code == 0) + (voided.exit_code == 0), 1) << spoiled.err << voided.err;

    auto db = database_->open();
    const auto reg = register_json();
    std::set<std::string> numbers;
    for (const auto& ch : reg) EXPECT_TRUE(numbers.insert(ch["cheque"]).second) << ch.dump();
    // Four payments took five numbers when the spoil won, four when the void did.
    EXPECT_EQ(reg.size(), spoiled.exit_code == 0 ? 5u : 4u);
    // The numbers must also run without a gap: five cheques from 5001 leave the counter at 5006,
    // four leave it at 5005.
    EXPECT_EQ(counter(), 5001 + static_cast<long long>(reg.size()));
    for (const auto& ch : reg) {
      // Spoiled and void cheques are passed over, as the books no longer carry their numbers.
      if (ch["state"] != "issued") continue;
      expect_books_carry(ch["order"], ch["cheque"], ch["kind"] == "global");
    }
    if (spoiled.exit_code == 0) {
      EXPECT_EQ(cheque("5001")["state"], "spoiled");
      const std::string by = cheque("5001")["replaced_by"];
      // replaced_by holds the account and the number, as in "001/0001/123-456/5004"; what follows
      // the last slash is the number.
      expect_books_carry("1", by.substr(by.rfind('/') + 1), false);
    } else {
      EXPECT_EQ(cheque("5001")["state"], "void");
      // A void takes the payment's movement out of the books, where a spoil keeps it under another
      // number.
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '1'"), 0);
    }
    // Taken over the lines of every order, so that a line left behind by the void or written twice
    // shows up even when its order is not looked at above.
    EXPECT_NEAR(std::stod(db->value(
                    "SELECT COALESCE(SUM(CASE WHEN TIPO = 'D' THEN VALOR ELSE -VALOR END), 0) "
                    "FROM MCH")),
                0.0, 0.001);
  }
}

// Runs each test above once for every value in kBackends, which SetUp receives through GetParam().
INSTANTIATE_TEST_SUITE_P(Backends, Chequebooks, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
