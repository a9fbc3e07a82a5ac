// The cheque register through the real binary: what a run hands out and prints is on record,
// a void reverses the payment and frees the order, the bank's positive-pay file lists both
// cheques, a voided cheque is never printed again, and a void racing a run leaves one outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "books.h"

namespace kpl52::e2e {
namespace {

// The records of an RFC 4180 file whose lines end in CR LF.
std::vector<std::vector<std::string>> parse_csv(const std::string& text, bool& crlf) {
  // A one-pass state machine: text gathers in field, a comma closes the field and a line end
  // closes the record. Only `quoted` decides whether a comma or a line break is data or structure.
  // Empty text gives no records and leaves crlf true, so a caller must check the record count as
  // well.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  crlf = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one. The second one is skipped, since it would
      // otherwise be read as the closing quote: "a ""b"" c" in quotes yields a "b" c.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      // The comma pushes the field even when it is empty, so a,,b gives three fields and the
      // column positions hold.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CR ends a record only when LF follows. A lone CR falls through to the last branch and is
      // kept as data.
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else if (c == '\n') {
      // A bare LF still splits the records, so the rows can be compared, but it clears crlf for
      // the whole text; no later line sets it back.
      crlf = false;
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
    } else {
      field += c;
    }
  }
  // Text left over here means that the last line had no line end. The record is kept and crlf is
  // cleared, so a file without its final CR LF fails the check.
  if (!field.empty() || !record.empty()) {
    crlf = false;
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

class Register : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>(GetParam(), scratch_);
    if (IsSkipped() || HasFailure()) return;
    ASSERT_EQ(k({"init"}).exit_code, 0);
    auto db = database_->open();
    open_books(*db, database_->user());
    add_two_suppliers(*db,
                      {"800100", "Papelería Ñandú, \"La Grande\" S.A.S.", "pagos@nandu.example"});
    db->exec(
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('RPT:DirEnviaPago', "
        "'pagos@empresa.example', '', 'Alfanumerica') "
        "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  }

  // kpl52 COMMAND --db/--pg ... ARGS
  Result k(const std::vector<std::string>& args) {
    return kpl52(database_->command(args), scratch_.dir());
  }

  // A run over the selection, its summary read back.
  nlohmann::json run(const std::string& select, bool post, int* exit_code = nullptr) {
    const std::string summary = scratch_.path("s" + std::to_string(++runs_) + ".json");
    const Result r = k({"run", "--select", select, "--dest", "MetaFile", "--tmpfile",
                        "out" + std::to_string(runs_) + "/EG", post ? "--post" : "--no-post",
                        "--no-print", "--summary-json", summary});
    if (exit_code) *exit_code = r.exit_code;
    // 1 when the run refused an order, which the callers check by its status.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.err;
    return read_json(summary);
  }

  // Each call starts the binary again, so the result is the register at that moment. With
  // exceptions turned off, output that is not JSON gives a discarded value instead of a throw,
  // which is why the first test asks is_array().
  nlohmann::json register_json(const std::vector<std::string>& filter = {}) {
    std::vector<std::string> args = {"register", "--json"};
    args.insert(args.end(), filter.begin(), filter.end());
    const Result r = k(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  // The register's entries for the order (kind "order" or "global").
  std::vector<nlohmann::json> cheques_of(const std::string& kind, const std::string& order) {
    // Entries keep the order in which the register lists them. Callers build on that: after a void
    // and a new payment they expect the voided cheque first and the new one last.
    std::vector<nlohmann::json> out;
    for (const auto& c : register_json())
      if (c["kind"] == kind && c["order"] == order) out.push_back(c);
    return out;
  }

  // What a refused command must leave as it was.
  std::vector<long long> books() {
    // The figures come back as one vector, so a single comparison covers them all. Row counts
    // alone would miss changes made in place, so voided cheques, orders with an N_CBTE and the sum
    // of SIGUIENTE are taken as well.
    auto db = database_->open();
    return {db->count("SELECT COUNT(*) FROM MCP"),
            db->count("SELECT COUNT(*) FROM MCH"),
            db->count("SELECT COUNT(*) FROM RRU"),
            db->count("SELECT COUNT(*) FROM CHQ"),
            db->count("SELECT COUNT(*) FROM CHQ WHERE ESTADO = 'void'"),
            db->count("SELECT SUM(SIGUIENTE) FROM CBTN"),
            db->count("SELECT COUNT(*) FROM CIG WHERE N_CBTE <> ''")};
  }

  // Declared before database_, which is built with it: members are destroyed in reverse order, so
  // the directory outlives the database object.
  Scratch scratch_;
  std::unique_ptr<TestDatabase> database_;
  int runs_ = 0;
};

// Pays two orders and the global one, then compares the register with the tables from both sides:
// the same number of cheques, and each cheque of the detail rows found exactly once.
TEST_P(Register, MatchesTheBooksRowForRow) {
  if (IsSkipped() || HasFailure()) return;
  const auto s = run("1,2,G:9", true);
  ASSERT_EQ(s["orders"].size(), 3u);
  for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "printed") << o.dump();

  const auto reg = register_json();
  ASSERT_TRUE(reg.is_array()) << reg.dump();
  auto db = database_->open();
  // DISTINCT folds detail rows that share a cheque into one, so three paid entries give three rows
  // however many invoices or member orders stand behind them.
  const auto cigd =
      db->rows("SELECT DISTINCT BANCO, SUCURSAL, CTA_BCO, N_CHEQUE FROM CIGD WHERE N_CHEQUE <> ''");
  ASSERT_EQ(cigd.size(), 3u);
  // Equal sizes together with found == 1 for each row below rule out both a missing cheque and an
  // extra one.
  EXPECT_EQ(reg.size(), cigd.size());
  for (const auto& row : cigd) {
    int found = 0;
    for (const auto& c : reg) {
      if (c["bank"] == row[0] && c["branch"] == row[1] && c["account"] == row[2] &&
          c["cheque"] == row[3])
        ++found;
    }
    EXPECT_EQ(found, 1) << row[3];
  }
  // The three cheques came from one run and the register lists them in the order of the selection,
  // so their blocks must count 1, 2, 3 along the list.
  int block = 0;
  for (const auto& c : reg) {
    const std::string order = c["order"];
    SCOPED_TRACE(order);
    EXPECT_EQ(c["state"], "issued");
    EXPECT_TRUE(c["void_reason"].is_null());
    // MCPCNS holds the order's number for both kinds, so the same query serves a payment order and
    // a global one. The order numbers used here do not overlap between the two kinds.
    const auto mcp = db->rows("SELECT COMPROBANTE, VALOR FROM MCP WHERE MCPCNS = " + q(order));
    ASSERT_EQ(mcp.size(), 1u);
    EXPECT_EQ(c["voucher"], mcp[0][0]);
    EXPECT_NEAR(c["amount"].get<double>(), std::stod(mcp[0][1]), 0.001);
    // A global order keeps its voucher and payment date in CIGT under CNSCIGT, a payment order in
    // CIG under CNSCIG.
    const std::string table = c["kind"] == "global" ? "CIGT" : "CIG";
    const std::string key = c["kind"] == "global" ? "CNSCIGT" : "CNSCIG";
    EXPECT_EQ(db->value("SELECT N_CBTE FROM " + table + " WHERE " + key + " = " + q(order)),
              c["voucher"]);
    // The first ten characters are the date, as in 2026-12-15; a time of day that a backend may
    // append is cut off.
    EXPECT_EQ(c["date"],
              db->value("SELECT FECHA_PAGO FROM " + table + " WHERE " + key + " = " + q(order))
                  .substr(0, 10));
    ASSERT_EQ(c["printings"].size(), 1u);
    EXPECT_EQ(c["printings"][0]["kind"], "original");
    EXPECT_EQ(c["printings"][0]["destination"], "MetaFile");
    EXPECT_EQ(c["printings"][0]["user"], database_->user());
    EXPECT_EQ(c["printings"][0]["block"], ++block);
  }
  EXPECT_EQ(reg[0]["kind"], "order");
  EXPECT_EQ(reg[0]["payee"], "Papelería Ñandú, \"La Grande\" S.A.S.");
  // Exact comparison works here because 250.5 and 500.25 have exact binary values. The loop above
  // allows 0.001, since it goes through the database's text.
  EXPECT_EQ(reg[1]["amount"], 250.5);
  EXPECT_EQ(reg[2]["kind"], "global");
  EXPECT_EQ(reg[2]["amount"], 500.25);

  // The terminal table names every cheque as kpl52 void takes it.
  const Result table = k({"register"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  for (const auto& c : reg) {
    const std::string ref = std::string(c["bank"]) + "/" + std::string(c["branch"]) + "/" +
                            std::string(c["account"]) + "/" + std::string(c["cheque"]);
    EXPECT_NE(table.out.find(ref), std::string::npos) << table.out;
  }

  // Filters.
  struct Case {
    std::vector<std::string> filter;
    std::size_t cheques;
  };
  // The two dates of a period are inclusive: from and to on the same day still find that day's
  // cheque.
  const Case cases[] = {
      {{"--state", "issued"}, 3},
      {{"--state", "void"}, 0},
      {{"--bank", "001"}, 3},
      {{"--bank", "999"}, 0},
      {{"--from", "2026-12-16", "--to", "2026-12-16"}, 1},  // order 2's payment date
      {{"--to", "2000-01-01"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.front() + " " + c.filter.back());
    EXPECT_EQ(register_json(c.filter).size(), c.cheques);
  }
  // A date that is not in year-month-day form and an unknown state are usage errors. Without the
  // check a mistyped filter could pass for an empty register.
  EXPECT_EQ(k({"register", "--from", "15/12/2026"}).exit_code, 64);
  EXPECT_EQ(k({"register", "--state", "lost"}).exit_code, 64);
}

TEST_P(Register, AReprintAddsAPrintingAndNoCheque) {
  if (IsSkipped() || HasFailure()) return;
  run("1,G:9", true);
  const auto before = register_json();
  const auto s = run("G:9,1", false);
  for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "printed") << o.dump();
  const auto after = register_json();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(after[i]["order"].get<std::string>());
    EXPECT_EQ(after[i]["cheque"], before[i]["cheque"]);
    ASSERT_EQ(after[i]["printings"].size(), 2u);
    EXPECT_EQ(after[i]["printings"][0]["kind"], "original");
    EXPECT_EQ(after[i]["printings"][1]["kind"], "reprint");
    EXPECT_NE(after[i]["printings"][1]["run"], after[i]["printings"][0]["run"]);
  }
  // The reprint ran the global order first.
  EXPECT_EQ(after[1]["printings"][1]["block"], 1);
  EXPECT_EQ(after[0]["printings"][1]["block"], 2);
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQ"), 2);

  // A member of the global order reprinted alone is refused: its cheque prints only through the
  // global order, and no printing is added.
  const auto alone = run("3", false);
  EXPECT_EQ(alone["orders"][0]["status"], "failed");
  ASSERT_EQ(alone["log"].size(), 1u);
  EXPECT_EQ(alone["log"][0],
            "ERROR ORDEN 3 PAGADA EN LA ORDEN GLOBAL 9: SE IMPRIME SOLO CON LA ORDEN GLOBAL G:9");
  const auto member = register_json();
  ASSERT_EQ(member.size(), 2u);
  EXPECT_EQ(member[1]["printings"].size(), 2u);
  EXPECT_EQ(member[0]["printings"].size(), 2u);
}

TEST_P(Register, AVoidReversesThePaymentAndTheOrderIsPaidAfresh) {
  if (IsSkipped() || HasFailure()) return;
  run("1,2,G:9", true);
  struct Case {
    std::string option, order, kind, entry, account_of_order;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"--order", "1", "order", "1", "CNSCIG", {"1"}},
      {"--global", "9", "global", "G:9", "CNSCIGT", {"3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.order);
    const auto issued = cheques_of(c.kind, c.order);
    ASSERT_EQ(issued.size(), 1u);
    const std::string voucher = issued[0]["voucher"];
    const std::string cheque = issued[0]["cheque"];
    const long long rru = database_->open()->count("SELECT COUNT(*) FROM RRU");

    const Result v = k({"void", c.option, c.order, "--reason", "cheque roto, sin firmar"});
    ASSERT_EQ(v.exit_code, 0) << v.err;

    const auto now = cheques_of(c.kind, c.order);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]["state"], "void");
    EXPECT_EQ(now[0]["void_reason"], "cheque roto, sin firmar");
    const std::string reversal = now[0]["reversal_voucher"];
    {
      auto db = database_->open();
      // The movement and its reversal add up to zero on every account, line for line.
      const auto lines = db->rows(
          "SELECT CUENTA, SUM(CASE WHEN TIPO = 'D' THEN VALOR ELSE -VALOR END), COUNT(*) "
          "FROM MCH WHERE COMPROBANTE IN (" +
          q(voucher) + ", " + q(reversal) + ") GROUP BY CUENTA");
      ASSERT_GE(lines.size(), 2u);
      for (const auto& l : lines) {
        EXPECT_NEAR(std::stod(l[1]), 0.0, 0.001) << l[0];
        EXPECT_EQ(std::stoi(l[2]) % 2, 0) << l[0];
      }
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE COMPROBANTE = " + q(voucher)),
                db->count("SELECT COUNT(*) FROM MCH WHERE COMPROBANTE = " + q(reversal)));
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE COMPROBANTE = " + q(reversal) +
                          " AND DOCUMENTO = " + q(voucher)),
                1);
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE COMPROBANTE = " + q(reversal) +
                          " AND REFERENCIA1 = " + q(voucher)),
                db->count("SELECT COUNT(*) FROM MCH WHERE COMPROBANTE = " + q(reversal)));
      // The order is payable again.
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = " + q(c.order)), 0);
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCH WHERE MCPCNS = " + q(c.order)), 0);
      for (const std::string& m : c.members)
        EXPECT_EQ(db->value("SELECT N_CBTE FROM CIG WHERE CNSCIG = " + q(m)), "") << m;
      if (c.kind == "global") {
        EXPECT_EQ(db->value("SELECT N_CBTE FROM CIGT WHERE CNSCIGT = " + q(c.order)), "");
      }
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM CIGD WHERE " + c.account_of_order + " = " +
                          q(c.order) + " AND N_CHEQUE <> ''"),
                0);
      // One error-log row tells of it, for the signed-in user.
      const auto log = db->rows("SELECT MENSAJE, USUARIO FROM RRU WHERE ID > " +
                                std::to_string(rru) + " ORDER BY ID");
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0][0].find(cheque), std::string::npos) << log[0][0];
      EXPECT_NE(log[0][0].find("cheque roto"), std::string::npos) << log[0][0];
      EXPECT_EQ(log[0][1], database_->user());
    }

    // The voided cheque is never printed again.
    const std::size_t printings = now[0]["printings"].size();
    const auto reprint = run(c.entry, false);
    ASSERT_EQ(reprint["orders"].size(), 1u);
    EXPECT_NE(reprint["orders"][0]["status"], "printed");
    ASSERT_EQ(reprint["log"].size(), 1u);
    // Voided, the order carries no voucher number and has no posting: the run refuses its cheque
    // for that (and the register would refuse the voided cheque itself).
    const std::string why = reprint["log"][0].get<std::string>();
    if (why.find("ANULADO") != std::string::npos) {
      EXPECT_NE(why.find(cheque), std::string::npos) << why;
    } else {
      EXPECT_NE(why.find("SIN COMPROBANTE NI CONTABILIZACION"), std::string::npos) << why;
    }
    EXPECT_EQ(cheques_of(c.kind, c.order)[0]["printings"].size(), printings);
    if (c.kind == "order") {
      // Nor is its supplier sent a notice for it.
      const std::string mail = scratch_.path("mail.json");
      const Result r = k({"run", "--select", c.entry, "--dest", "Email", "--tmpfile", "mail/EG",
                          "--no-post", "--no-print", "--summary-json", mail});
      ASSERT_EQ(r.exit_code, 1) << r.err;
      const auto m = read_json(mail);
      // Refused for its missing number, the order has no notice at all; refused for its voided
      // cheque, its notice is skipped.
      EXPECT_LE(m["emails"].size(), 1u) << m.dump();
      for (const auto& e : m["emails"]) EXPECT_EQ(e["status"], "skipped") << m.dump();
      EXPECT_FALSE(std::filesystem::exists(scratch_.path("outbox")) &&
                   !std::filesystem::is_empty(scratch_.path("outbox")));
    }
    if (c.kind == "global") {
      // Nor is it printed through a member order reprinted alone.
      const auto member = run(c.members.front(), false);
      EXPECT_NE(member["orders"][0]["status"], "printed");
      ASSERT_EQ(member["log"].size(), 1u);
      const std::string member_why = member["log"][0].get<std::string>();
      EXPECT_TRUE(member_why.find("ANULADO") != std::string::npos ||
                  member_why.find("SIN COMPROBANTE NI CONTABILIZACION") != std::string::npos)
          << member_why;
    }

    // Voiding it twice is refused and changes nothing.
    const auto unchanged = books();
    const Result twice = k({"void", c.option, c.order, "--reason", "otra vez"});
    EXPECT_EQ(twice.exit_code, 65);
    EXPECT_NE(twice.err.find("void already"), std::string::npos) << twice.err;
    EXPECT_EQ(std::count(twice.err.begin(), twice.err.end(), '\n'), 1) << twice.err;
    const Result by_cheque = k({"void", "--cheque", "001/0001/123-456/" + cheque, "--reason", "x"});
    EXPECT_EQ(by_cheque.exit_code, 65);
    EXPECT_EQ(books(), unchanged);

    // The next run posts it afresh, with new numbers; both cheques are on record.
    const auto again = run(c.entry, true);
    ASSERT_EQ(again["orders"].size(), 1u);
    EXPECT_EQ(again["orders"][0]["status"], "printed") << again.dump();
    EXPECT_NE(again["orders"][0]["voucher"], voucher);
    EXPECT_NE(again["orders"][0]["cheque"], cheque);
    const auto both = cheques_of(c.kind, c.order);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["state"], "void");
    EXPECT_EQ(both[1]["state"], "issued");
    EXPECT_EQ(both[1]["cheque"], again["orders"][0]["cheque"]);
    EXPECT_EQ(database_->open()->value("SELECT COMPROBANTE FROM MCP WHERE MCPCNS = " + q(c.order)),
              again["orders"][0]["voucher"]);
    // A reprint of the new cheque is allowed.
    EXPECT_EQ(run(c.entry, false)["orders"][0]["status"], "printed");
  }

  // The bank's positive-pay file holds every cheque of the account, the voided ones first.
  const std::string out = scratch_.path("pp.csv");
  // A link planted at the file's name is replaced, never written through.
  const std::string victim = scratch_.path("victim.txt");
  { std::ofstream(victim) << "keep"; }
  std::filesystem::create_symlink(victim, out);
  const Result pp = k({"positive-pay", "--bank", "001", "--account", "123-456", "--out", out});
  ASSERT_EQ(pp.exit_code, 0) << pp.err;
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(out));
  bool crlf = false;
  const auto csv = parse_csv(read_file(out), crlf);
  EXPECT_TRUE(crlf);
  ASSERT_EQ(csv.size(), 6u);  // header, 3 first cheques, 2 new ones
  EXPECT_EQ(csv[0],
            (std::vector<std::string>{"account", "cheque", "date", "amount", "payee", "state"}));
  const auto reg = register_json();
  ASSERT_EQ(reg.size(), 5u);
  for (std::size_t i = 0; i < reg.size(); ++i) {
    const auto& row = csv[i + 1];
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[0], "123-456");
    EXPECT_EQ(row[1], reg[i]["cheque"]);
    EXPECT_EQ(row[2], reg[i]["date"]);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", reg[i]["amount"].get<double>());
    EXPECT_EQ(row[3], amount);
    EXPECT_EQ(row[4], reg[i]["payee"]);
    EXPECT_EQ(row[5], reg[i]["state"]);
  }
  EXPECT_EQ(csv[1][4], "Papelería Ñandú, \"La Grande\" S.A.S.");
  EXPECT_EQ(csv[1][5], "void");
  EXPECT_EQ(csv[2][3], "250.50");
  EXPECT_EQ(csv[3][5], "void");
  EXPECT_EQ(csv[4][1], reg[3]["cheque"]);
  EXPECT_EQ(csv[4][5], "issued");

  // "-" is standard output, with nothing else on it.
  const Result to_stdout =
      k({"positive-pay", "--bank", "001", "--account", "123-456", "--out", "-"});
  EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, read_file(out));
  EXPECT_FALSE(std::filesystem::exists(scratch_.path("-")));

  // A period without cheques: the header alone.
  const Result empty = k({"positive-pay", "--bank", "001", "--account", "123-456", "--from",
                          "2030-01-01", "--out", out});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(read_file(out), "account,cheque,date,amount,payee,state\r\n");
  // An account the books do not know is refused, and the file stays as it was.
  for (const auto& [bank, account] : {std::pair{"001", "999-999"}, std::pair{"999", "123-456"}}) {
    const Result unknown = k({"positive-pay", "--bank", bank, "--account", account, "--out", out});
    EXPECT_EQ(unknown.exit_code, 65) << unknown.err;
    EXPECT_EQ(unknown.err, std::string("kpl52: bank ") + bank + " has no account " + account +
                               " in the books\n");
    EXPECT_EQ(read_file(out), "account,cheque,date,amount,payee,state\r\n");
  }
}

// Order 1 and global order 9 are paid and order 2 is not, which gives every refusal below real
// books to leave unchanged.
TEST_P(Register, AVoidOfNoIssuedChequeIsRefusedAndChangesNothing) {
  if (IsSkipped() || HasFailure()) return;
  run("1,G:9", true);
  const auto unchanged = books();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  };
  // Exit code 65 goes with a well-formed request that finds no cheque to void, 64 with a malformed
  // command line. An empty `says` matches any message, because find("") returns 0.
  const Case cases[] = {
      {{"--cheque", "001/0001/123-456/9999"}, 65, "not in the cheque register"},
      {{"--order", "2"}, 65, "no issued cheque"},   // never posted
      {{"--order", "77"}, 65, "no issued cheque"},  // no such order
      {{"--global", "1"}, 65, "no issued cheque"},  // a payment order, not a global one
      {{"--order", "3"}, 65, "--global 9"},         // paid by its global order
      {{"--cheque", "001-0001-5001"}, 64, "BANK/BRANCH/ACCOUNT/NUMBER"},
      {{"--order", "1", "--global", "9"}, 64, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = {"void"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The reason is added to every case, so a refusal cannot come from its absence.
    args.insert(args.end(), {"--reason", "prueba"});
    const Result r = k(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(books(), unchanged);
  }
  // A reason made of spaces counts as none, although the option is present.
  EXPECT_EQ(k({"void", "--order", "1", "--reason", "  "}).exit_code, 64);
  // Voiding needs the right to run the cheques.
  database_->open()->exec("DELETE FROM USP");
  // Order 1 has an issued cheque and the reason is given, so only the removed right can stop this
  // void.
  const Result no_right = k({"void", "--order", "1", "--reason", "prueba"});
  EXPECT_EQ(no_right.exit_code, 77) << no_right.err;
  EXPECT_EQ(books(), unchanged);
}

// A void and a run over the same order at once: whichever the database lets go first, the books
// hold exactly one of the two outcomes. Two voids at once: one of them.
// A register row the books do not hold (written around the server's guards, or into a SQLite
// file directly): positive-pay names it and writes nothing, the check names it too; once the
// register and the books agree again the file is written, readable by its owner alone.
TEST_P(Register, PositivePayAndTheCheckNameEveryRowTheBooksDoNotHold) {
  if (IsSkipped() || HasFailure()) return;
  run("1,2,G:9", true);
  const auto reg = register_json();
  ASSERT_EQ(reg.size(), 3u);
  const std::string bank = reg[0]["bank"], branch = reg[0]["branch"], account = reg[0]["account"];
  const std::string changed = reg[1]["cheque"], unregistered = reg[2]["cheque"];
  auto db = database_->open();
  const std::string row =
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, BENEFICIARIO, USUARIO, ESTADO) VALUES ('N', '1', ";
  const std::string at = "'" + bank + "', '" + branch + "', '" + account + "', ";
  db->exec(row + "'CE7777', " + at + "'7777', 950000000, 'ANA CLERK', 'jefe', 'issued')");
  db->exec(row + "'CE7778', " + at + "'9999', 100000, 'X', 'jefe', 'void')");
  db->exec("UPDATE CHQ SET VALOR_CENTAVOS = 99 WHERE N_CHEQUE = '" + changed + "'");
  db->exec("DELETE FROM CHQI WHERE CHQ_ID IN (SELECT ID FROM CHQ WHERE N_CHEQUE = '" +
           unregistered + "')");
  db->exec("DELETE FROM CHQ WHERE N_CHEQUE = '" + unregistered + "'");

  const std::string out = scratch_.path("pp.csv");
  const std::vector<std::string> pp = {"positive-pay", "--bank", bank, "--account",
                                       account,        "--out",  out};
  Result r = k(pp);
  EXPECT_EQ(r.exit_code, 65) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  const Result check = k({"register", "--check"});
  EXPECT_EQ(check.exit_code, 65) << check.err;
  const std::string prefix = bank + "/" + branch + "/" + account + "/";
  const struct {
    std::string what;
  } named[] = {
      {"cheque " + prefix +
       "7777 (voucher CE7777, order 1): the register says issued for "
       "9500000.00; the books hold no movement of voucher CE7777 under the order"},
      {"cheque " + prefix +
       "9999 (voucher CE7778, order 1): the register says void; the books "
       "hold no voided movement of voucher CE7778"},
      {"cheque " + prefix + changed + " (voucher " + std::string(reg[1]["voucher"]) +
       ", order 2): the register says 0.99; the books' movement of voucher " +
       std::string(reg[1]["voucher"]) + " says 250.50"},
      {"cheque " + prefix + unregistered + " of the books (movement 9, voucher " +
       std::string(reg[2]["voucher"]) + ", 500.25) is not in the register"},
  };
  for (const auto& n : named) {
    EXPECT_NE(r.err.find(n.what), std::string::npos) << n.what << "\n" << r.err;
    EXPECT_NE(check.out.find(n.what + "\n"), std::string::npos) << n.what << "\n" << check.out;
  }
  EXPECT_NE(r.err.find("4 disagreement(s)"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 4) << check.out;

  // Agreeing again: the file, 0600 whatever the umask.
  db->exec("DELETE FROM CHQ WHERE N_CHEQUE IN ('7777', '9999')");
  db->exec("UPDATE CHQ SET VALOR_CENTAVOS = 25050 WHERE N_CHEQUE = '" + changed + "'");
  ASSERT_EQ(k({"init"}).exit_code, 0);  // registers the books' cheque again
  EXPECT_EQ(k({"register", "--check"}).exit_code, 0);
  std::vector<std::string> argv = {"/bin/sh", "-c", "umask 000 && exec \"$0\" \"$@\"", KPL52_BIN,
                                   pp[0]};
  for (const auto& a : database_->args()) argv.push_back(a);
  argv.insert(argv.end(), pp.begin() + 1, pp.end());
  r = run_program(argv, scratch_.dir());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_NE(read_file(out).find(account + "," + unregistered + ","), std::string::npos);
}

// Text for the books holding a control character is refused; text stored with one (written by
// another program) prints escaped, one row a line.
TEST_P(Register, ControlCharactersNeverForgeALine) {
  if (IsSkipped() || HasFailure()) return;
  run("1,2", true);
  const auto unchanged = books();
  for (const std::string reason : {"duplicado\n2\t2027-01-01\tjefe\tKPL52\tANULACION",
                                   "con\ttabulador", "borra\x1b[2J", "fin\r"}) {
    const Result r = k({"void", "--order", "1", "--reason", reason});
    EXPECT_EQ(r.exit_code, 64) << r.err;
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
    EXPECT_EQ(books(), unchanged);
  }
  EXPECT_EQ(k({"grant", "ana\nluis"}).exit_code, 64);

  auto db = database_->open();
  db->exec("UPDATE CHQ SET BENEFICIARIO = 'A\r\nB\tC\x1b[31mD' WHERE ORDEN = '1'");
  db->exec(
      "INSERT INTO RRU (MENSAJE, FECHA, USUARIO, PROCESO) VALUES ('uno\n9999\t2027-01-01 "
      "00:00:00\tjefe\tKPL52\tANULACION', '2027-01-01 00:00:00', 'otro', 'KPL52')");
  db->exec("UPDATE PRO SET RAZONSOCIAL = 'Ferreter\x1b]0;x\x07ia' WHERE IDTERCERO = '900200'");
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  Result r = k({"register"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines(r.out), 3) << r.out;  // the header and two cheques
  EXPECT_NE(r.out.find("A\\r\\nB\\tC\\x1b[31mD"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  r = k({"log"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines(r.out), db->count("SELECT COUNT(*) FROM RRU")) << r.out;
  EXPECT_NE(
      r.out.find("\totro\tKPL52\tuno\\n9999\\t2027-01-01 00:00:00\\tjefe\\tKPL52\\tANULACION\n"),
      std::string::npos)
      << r.out;
  r = k({"pending"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Ferreter\\x1b]0;x\\x07ia"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// The reversing voucher's number taken by a movement of another numbering table with the same
// prefix: the void says which number of which table, and leaves the table's counter as it was.
TEST_P(Register, AVoidWhoseReversingNumberIsUsedSaysSoAndTakesNoNumber) {
  if (IsSkipped() || HasFailure()) return;
  run("1", true);
  auto db = database_->open();
  const std::string table = db->value("SELECT TABLACNS FROM CIGD WHERE CNSCIG = '1'");
  const std::string number =
      db->value("SELECT PREFIJO FROM CBTN WHERE TABLACNS = '" + table + "'") +
      db->value("SELECT SIGUIENTE FROM CBTN WHERE TABLACNS = '" + table + "'");
  db->exec("INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, VALOR) VALUES ('OTRA-1', '01', '" +
           number + "', 10)");
  const auto unchanged = books();
  Result r = k({"void", "--order", "1", "--reason", "cheque extraviado"});
  EXPECT_EQ(r.exit_code, 65) << r.err;
  EXPECT_NE(r.err.find("the reversing voucher number " + number + " of numbering table " + table +
                       " is used already by movement OTRA-1"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(books(), unchanged);
  EXPECT_EQ(register_json()[0]["state"], "issued");
  // Once the table's next number is corrected, the void goes through.
  db->exec("UPDATE CBTN SET SIGUIENTE = SIGUIENTE + 1 WHERE TABLACNS = '" + table + "'");
  r = k({"void", "--order", "1", "--reason", "cheque extraviado"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_P(Register, AVoidRacingARunLeavesOneOutcome) {
  if (IsSkipped() || HasFailure()) return;
  run("1", true);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const long long voided_before =
        database_->open()->count("SELECT COUNT(*) FROM CHQ WHERE ESTADO = 'void'");
    Result voided, ran, second;
    const std::string summary = scratch_.path("race" + std::to_string(round) + ".json");
    std::thread a([&] { voided = k({"void", "--order", "1", "--reason", "carrera"}); });
    std::thread b([&] {
      ran = k({"run", "--select", "1", "--dest", "MetaFile", "--tmpfile",
               "race" + std::to_string(round) + "/EG", "--post", "--no-print", "--summary-json",
               summary});
    });
    std::thread c([&] { second = k({"void", "--order", "1", "--reason", "carrera 2"}); });
    a.join();
    b.join();
    c.join();
    // 1 when the order was refused: posted already, or its void in hand.
    ASSERT_TRUE(ran.exit_code == 0 || ran.exit_code == 1) << ran.err;
    // Exactly one void took the cheque, unless the run posted afresh in between and the other
    // void took the new one.
    const auto s = read_json(summary);
    const bool reposted = s["orders"][0]["status"] == "printed";
    const int voids = (voided.exit_code == 0) + (second.exit_code == 0);
    EXPECT_TRUE(voided.exit_code == 0 || voided.exit_code == 65) << voided.err;
    EXPECT_TRUE(second.exit_code == 0 || second.exit_code == 65) << second.err;
    EXPECT_GE(voids, 1);

    auto db = database_->open();
    const auto all = cheques_of("order", "1");
    int issued = 0, voided_cheques = 0;
    for (const auto& ch : all) (ch["state"] == "issued" ? issued : voided_cheques) += 1;
    EXPECT_LE(issued, 1);
    const auto mcp = db->column("SELECT COMPROBANTE FROM MCP WHERE MCPCNS = '1'");
    if (issued == 1) {
      // Posted: the books and the order carry the issued cheque.
      ASSERT_EQ(mcp.size(), 1u);
      EXPECT_EQ(mcp[0], all.back()["voucher"]);
      EXPECT_EQ(db->value("SELECT N_CBTE FROM CIG WHERE CNSCIG = '1'"), all.back()["voucher"]);
      EXPECT_EQ(db->value("SELECT N_CHEQUE FROM CIGD WHERE CNSCIG = '1'"), all.back()["cheque"]);
    } else {
      // Payable: nothing under the order's number.
      EXPECT_TRUE(mcp.empty());
      EXPECT_EQ(db->value("SELECT N_CBTE FROM CIG WHERE CNSCIG = '1'"), "");
      EXPECT_EQ(db->value("SELECT N_CHEQUE FROM CIGD WHERE CNSCIG = '1'"), "");
    }
    EXPECT_EQ(voids, voided_cheques - voided_before);
    if (reposted) {
      EXPECT_GE(all.size(), 2u);
    }
    // Every movement in the books balances, and each voided cheque has exactly one reversal.
    EXPECT_NEAR(std::stod(db->value(
                    "SELECT COALESCE(SUM(CASE WHEN TIPO = 'D' THEN VALOR ELSE -VALOR END), 0) "
                    "FROM MCH")),
                0.0, 0.001);
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE DOCUMENTO IN (SELECT N_CBTE FROM CHQ "
                        "WHERE ESTADO = 'void')"),
              voided_cheques);
    // The next round starts from a posted order.
    if (issued == 0) run("1", true);
  }
}

// Every cheque number of the detail rows once in the register, with the voucher and amount of
// its movement.
void expect_register_matches_books(Db& db, const nlohmann::json& reg) {
  // Fits only books without voided cheques: a void clears N_CHEQUE in the detail rows while the
  // register keeps the entry, so the two sizes would differ.
  const auto cigd =
      db.rows("SELECT DISTINCT BANCO, SUCURSAL, CTA_BCO, N_CHEQUE FROM CIGD WHERE N_CHEQUE <> ''");
  EXPECT_EQ(reg.size(), cigd.size());
  for (const auto& row : cigd) {
    SCOPED_TRACE(row[3]);
    std::vector<nlohmann::json> found;
    for (const auto& c : reg) {
      if (c["bank"] == row[0] && c["branch"] == row[1] && c["account"] == row[2] &&
          c["cheque"] == row[3])
        found.push_back(c);
    }
    // A failed assertion leaves this helper only; the calling test goes on with its next
    // statement.
    ASSERT_EQ(found.size(), 1u);
    const auto mcp = db.rows("SELECT COMPROBANTE, VALOR FROM MCP WHERE MCPCNS = " +
                             q(found[0]["order"].get<std::string>()));
    ASSERT_EQ(mcp.size(), 1u);
    EXPECT_EQ(found[0]["voucher"], mcp[0][0]);
    EXPECT_NEAR(found[0]["amount"].get<double>(), std::stod(mcp[0][1]), 0.001);
  }
}

// Has no set-up of its own, because its tests need different starting points: the demo company in
// one, books that lose their register in the other.
class RegisterOfBooks : public ::testing::TestWithParam<Backend> {};

TEST_P(RegisterOfBooks, TheDemoCompanysRegisterMatchesItsBooksBeforeAndAfterARun) {
  Scratch scratch;
  TestDatabase database(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  auto with_db = [&](std::vector<std::string> args) {
    const std::vector<std::string> where = database.args();
    args.insert(args.begin() + 1, where.begin(), where.end());
    return kpl52(args, scratch.dir());
  };
  ASSERT_EQ(with_db({"demo"}).exit_code, 0);
  auto register_json = [&] {
    const Result r = with_db({"register", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  };
  // The order the demo company posted before is on record.
  auto before = register_json();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_TRUE(before[0]["printings"].empty());
  expect_register_matches_books(*database.open(), before);

  std::string select;
  for (const auto& line : database.open()->column("SELECT CNSCIG FROM CIG ORDER BY CNSCIG"))
    select += (select.empty() ? "" : ",") + line;
  for (const auto& g : database.open()->column("SELECT CNSCIGT FROM CIGT ORDER BY CNSCIGT"))
    select += ",G:" + g;
  const Result run = with_db(
      {"run", "--select", select, "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(run.exit_code, 1) << run.err;
  const auto after = register_json();
  EXPECT_GT(after.size(), 5u);
  expect_register_matches_books(*database.open(), after);
}

TEST_P(RegisterOfBooks, InitAddsTheRegisterToAnOlderDatabaseWithTheCheques) {
  Scratch scratch;
  TestDatabase database(GetParam(), scratch);
  if (IsSkipped() || HasFailure()) return;
  auto with_db = [&](std::vector<std::string> args) {
    const std::vector<std::string> where = database.args();
    args.insert(args.begin() + 1, where.begin(), where.end());
    return kpl52(args, scratch.dir());
  };
  ASSERT_EQ(with_db({"init"}).exit_code, 0);
  {
    auto db = database.open();
    open_books(*db, database.user());
    add_supplier(*db, {"800100", "Papelería Ñandú S.A.S.", ""});
    add_order(*db, {"1", "800100", "2026-12-15", {{"FE-1", 1000, 0, 1000}}, "", ""});
    add_order(*db, {"2", "800100", "2026-12-15", {{"FE-2", 300, 0, 300}}, "", "9"});
    add_global_order(*db, "9", "800100", 300);
  }
  ASSERT_EQ(with_db({"run", "--select", "1,G:9", "--dest", "MetaFile", "--tmpfile", "out/EG",
                     "--no-print"})
                .exit_code,
            0);
  // A database made before the register: without its tables the run is refused.
  database.open()->exec("DROP TABLE CHQI");
  database.open()->exec("DROP TABLE CHQ");
  const Result refused = with_db({"run", "--select", "1", "--dest", "MetaFile", "--tmpfile",
                                  "out2/EG", "--no-post", "--no-print"});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("kpl52 init"), std::string::npos) << refused.err;
  ASSERT_EQ(with_db({"init"}).exit_code, 0);
  ASSERT_EQ(with_db({"init"}).exit_code, 0);  // twice: nothing changes
  const Result r = with_db({"register", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto reg = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_EQ(reg[0]["kind"], "order");
  EXPECT_EQ(reg[0]["user"], database.user());
  EXPECT_EQ(reg[1]["kind"], "global");
  EXPECT_EQ(reg[1]["payee"], "Papelería Ñandú S.A.S.");
  expect_register_matches_books(*database.open(), reg);

  // A database made before the notices were on record: the same, for their table.
  database.open()->exec("DROP TABLE CHQA");
  const Result without = with_db({"run", "--select", "1", "--dest", "MetaFile", "--tmpfile",
                                  "out3/EG", "--no-post", "--no-print"});
  EXPECT_NE(without.exit_code, 0);
  EXPECT_NE(without.err.find("no record of payment notices (table CHQA; add it with kpl52 init)"),
            std::string::npos)
      << without.err;
  ASSERT_EQ(with_db({"init"}).exit_code, 0);
  EXPECT_EQ(database.open()->count("SELECT COUNT(*) FROM CHQA"), 0);
  EXPECT_EQ(with_db({"run", "--select", "1", "--dest", "MetaFile", "--tmpfile", "out3/EG",
                     "--no-post", "--no-print"})
                .exit_code,
            0);
}

// Runs each test once for every entry of kBackends, with backend_name supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, Register, kBackends, backend_name);
INSTANTIATE_TEST_SUITE_P(Backends, RegisterOfBooks, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
