// The administration commands as an administrator and the clerks use them: rights (grant,
// revoke), run parameters (param list, param set), the orders waiting to be paid (pending), the
// error log's filters, and on PostgreSQL the clerk role.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "clerk_role.h"
#include "e2e.h"

namespace kpl52::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own scratch directory and a database on which init has already run. Commands
// are judged twice: by exit code and output, and by the rows read back over a separate connection
// from database->open().
class Admin : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database = std::make_unique<TestDatabase>(GetParam(), scratch);
    if (database->where().empty()) return;  // skipped: no server
    ASSERT_EQ(cmd("init").exit_code, 0);
    user = database->user();
    // The users given rights are ones the server knows and lets sign in.
    if (GetParam() == Backend::kPostgres) {
      // CREATE ROLE has no IF NOT EXISTS, so the block swallows the error for a role that is
      // already there. Roles belong to the whole server and not to one database, so ana and bea
      // may remain from an earlier test, and two sessions creating them at once can get
      // unique_violation instead of duplicate_object.
      for (const char* role : {"ana", "bea"})
        database->open()->exec(std::string("DO $$ BEGIN CREATE ROLE ") + role +
                               " LOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN "
                               "NULL; END $$");
    }
  }
  // Builds the command line in a fixed order: the command's words, the database arguments, then
  // the test's own. Passing db_args replaces the database's usual arguments; leaving it empty
  // keeps them.
  Result cmd(const std::string& name, std::vector<std::string> more = {},
             const std::vector<std::string>& db_args = {}) {
    std::vector<std::string> args;
    // Only the first blank splits: in "param set" it is at index 5, giving "param" and "set". For
    // "init" find returns npos, substr takes the whole name, and no second word is added.
    std::size_t words = name.find(' ');
    args.push_back(name.substr(0, words));
    if (words != std::string::npos) args.push_back(name.substr(words + 1));
    for (const auto& a : db_args.empty() ? database->args() : db_args) args.push_back(a);
    args.insert(args.end(), more.begin(), more.end());
    return kpl52(args, scratch.dir());
  }
  // Sorted by user and then process, so that a test can compare the whole table with a literal
  // list.
  std::vector<std::vector<std::string>> rights() {
    return database->open()->rows(
        "SELECT USUARIO, APLICACION, PROCESO FROM USP ORDER BY USUARIO, PROCESO");
  }
  void demo() {
    const Result r = cmd("demo");
    // A fatal assertion returns from demo() only; the calling test goes on after it, with the
    // failure recorded.
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Must stay declared before database, which is built from it: members are destroyed in reverse
  // order, so the scratch directory outlives the database object.
  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
  std::string user;
};

TEST_P(Admin, RightsAreGivenAndTakenOnlyByAnAdministrator) {
  // init made the signed-in user the administrator; a second init makes nobody else one.
  database->open()->exec("UPDATE USP SET USUARIO = 'jefe' WHERE PROCESO = 'KPL52:ADMIN'");
  ASSERT_EQ(cmd("init").exit_code, 0);
  EXPECT_EQ(rights(), (std::vector<std::vector<std::string>>{{"jefe", "CXP", "KPL52:ADMIN"}}));

  // Not an administrator: refused, nothing changed, told what is missing.
  for (const char* command : {"grant", "revoke"}) {
    const Result r = cmd(command, {"ana"});
    // The exit codes keep the causes apart: 77 for a right or privilege that is lacking, 64 for
    // arguments that cannot be used.
    EXPECT_EQ(r.exit_code, 77) << command;
    EXPECT_THAT(r.err, HasSubstr(user + " / CXP / KPL52:ADMIN")) << command;
  }
  // Asking for oneself is no way round the check: the signed-in user holds no administration right
  // at this point, so cannot take it either.
  EXPECT_EQ(cmd("grant", {"--admin", user}).exit_code, 77);
  EXPECT_EQ(rights().size(), 1u);

  // An administrator gives and takes both rights; doing it twice changes nothing.
  database->open()->exec("UPDATE USP SET USUARIO = '" + user + "'");
  Result r = cmd("grant", {"ana"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ana now holds the right to run KPL52 in CXP"));
  // Repeating a grant succeeds with a different message, so a caller can tell "given" from
  // "already there" by the text but not by the exit code. The repeated revoke below behaves the
  // same way.
  r = cmd("grant", {"ana"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("already holds"));
  EXPECT_EQ(cmd("grant", {"--admin", "bea"}).exit_code, 0);
  std::vector<std::vector<std::string>> expected = {
      {"ana", "CXP", "KPL52"}, {"bea", "CXP", "KPL52:ADMIN"}, {user, "CXP", "KPL52:ADMIN"}};
  // The signed-in user's name is known only at run time, so its place among ana and bea has to be
  // found by sorting. Vectors compare element by element, and as the application is CXP in each
  // row this gives the order by user and process that rights() asks for.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rights(), expected);

  r = cmd("revoke", {"ana"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ana no longer holds the right to run KPL52 in CXP"));
  r = cmd("revoke", {"ana"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ana holds no right to run KPL52 in CXP; nothing changed"));
  EXPECT_EQ(cmd("revoke", {"--admin", "bea"}).exit_code, 0);
  EXPECT_EQ(rights(), (std::vector<std::vector<std::string>>{{user, "CXP", "KPL52:ADMIN"}}));

  // A name that cannot be a user is a usage error.
  for (const std::string& bad :
       std::vector<std::string>{"", "ana maria", std::string(31, 'a'), "ana\tb"}) {
    // The four names fail for different reasons: nothing at all, a blank inside, 31 characters,
    // and a tab.
    EXPECT_EQ(cmd("grant", {bad}).exit_code, 64) << bad;
  }
  EXPECT_EQ(rights().size(), 1u);
}

TEST_P(Admin, ReadingNeedsTheRunsRightAndChangingTheAdministrationRight) {
  demo();  // gives the signed-in user the run's right
  database->open()->exec("DELETE FROM USP WHERE PROCESO = 'KPL52:ADMIN'");
  // With the administration right deleted and the run's right left, both reading commands must
  // work while param set, next, is refused.
  EXPECT_EQ(cmd("param list").exit_code, 0);
  EXPECT_EQ(cmd("pending").exit_code, 0);
  Result r = cmd("param set", {"RPT:AutoEmail", "0"});
  EXPECT_EQ(r.exit_code, 77);
  EXPECT_THAT(r.err, HasSubstr("KPL52:ADMIN"));
  EXPECT_EQ(database->open()->value("SELECT VALOR FROM VSV WHERE CLAVE = 'RPT:AutoEmail'"), "1");

  database->open()->exec("DELETE FROM USP");
  for (const char* command : {"param list", "pending", "log"}) {
    r = cmd(command);
    EXPECT_EQ(r.exit_code, 77) << command;
    EXPECT_THAT(r.err, HasSubstr("needs the right to run KPL52 in CXP")) << command;
    // The refusal goes to the error stream alone. Empty output shows that the right is checked
    // before any row is printed.
    EXPECT_EQ(r.out, "") << command;
  }
}

TEST_P(Admin, ParametersAreListedWithTheirMeaningAndSetKeepingDescriptionAndType) {
  // Before any run: every parameter the run reads, with the default init wrote, or the one the
  // run will use for a row that is missing.
  database->open()->exec("DELETE FROM VSV WHERE CLAVE = 'RPT:DirEnviaPago'");
  Result r = cmd("param list");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* key : {"CIG:NRO_EGRESO = \"1\"", "MCH:Cbte_Bco = \"0\"", "Mch:Detalle = \"0\"",
                          "CIG:Rpt_Liquidacion = \"0\"", "CIG:Rpt_FCT = \"0\"",
                          "RPT:AutoEmail = \"1\"", "RPT:DirEnviaPago = \"\""})
    EXPECT_THAT(r.out, HasSubstr(key));
  // "no row yet" has to appear because the row of RPT:DirEnviaPago was deleted above; the listing
  // still gives that parameter's meaning and default.
  for (const char* shown : {"Direccion que Remite Email de Pagos",
                            "the sender address of every payment notice", "outbox", "no row yet"})
    EXPECT_THAT(r.out, HasSubstr(shown));

  // A missing row is made with the run's own description and type.
  r = cmd("param set", {"RPT:DirEnviaPago", "pagos@empresa.com.co"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto db = database->open();
  EXPECT_EQ(db->rows("SELECT VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = 'RPT:DirEnviaPago'"),
            (std::vector<std::vector<std::string>>{
                {"pagos@empresa.com.co", "Direccion que Remite Email de Pagos", "Alfanumerica"}}));
  // An existing row keeps the description and type it has.
  db->exec(
      "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('Mch:Detalle', '0', "
      "'Detalle por tercero (sucursal)', 'Numerica') ON CONFLICT (CLAVE) DO UPDATE SET "
      "DESCRIPCION = excluded.DESCRIPCION");
  // GEN:Otra is a key the run does not read. Having a row is what lets param set change it;
  // NADA:Nada, with neither a row nor a use in the run, is refused below.
  db->exec(
      "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('GEN:Otra', 'x', 'Otra cosa', "
      "'Alfanumerica')");
  r = cmd("param set", {"Mch:Detalle", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("(was \"0\")"));
  EXPECT_EQ(
      db->rows("SELECT VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = 'Mch:Detalle'"),
      (std::vector<std::vector<std::string>>{{"1", "Detalle por tercero (sucursal)", "Numerica"}}));
  EXPECT_EQ(cmd("param set", {"GEN:Otra", "y z"}).exit_code, 0);
  EXPECT_EQ(db->value("SELECT VALOR FROM VSV WHERE CLAVE = 'GEN:Otra'"), "y z");

  // The list shows the stored values, and rows the run does not read.
  r = cmd("param list");
  for (const char* shown : {"RPT:DirEnviaPago = \"pagos@empresa.com.co\"", "Mch:Detalle = \"1\"",
                            "Detalle por tercero (sucursal)", "GEN:Otra = \"y z\""})
    EXPECT_THAT(r.out, HasSubstr(shown));

  // What the run could not use is refused, and nothing changes.
  const struct {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"RPT:AutoEmail", "si"}, "not a whole number"},
      {{"Mch:Detalle", "1.5"}, "not a whole number"},
      {{"CIG:NRO_EGRESO", ""}, "not a whole number"},
      {{"RPT:DirEnviaPago", "pagos at empresa"}, "pagos at empresa"},
      {{"RPT:DirEnviaPago", "a@b.co\r\nBcc: x@y.co"}, "control character"},
      {{"rpt:autoemail", "1"}, "no run parameter rpt:autoemail"},
      {{"NADA:Nada", "1"}, "no run parameter NADA:Nada"},
      {{"GEN:Otra", std::string(256, 'x')}, "longer than 255"},
  };
  // One snapshot of the whole table serves all the cases: a write by any of them, to any column,
  // would show in the comparison after the loop. The ORDER BY is needed because SQL promises no
  // row order without it.
  const auto before = db->rows("SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE");
  for (const auto& c : refused) {
    r = cmd("param set", c.args);
    EXPECT_EQ(r.exit_code, 64) << c.args[0] << " " << c.args[1];
    EXPECT_THAT(r.err, HasSubstr(c.why)) << c.args[0];
  }
  EXPECT_EQ(db->rows("SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE"), before);
}

TEST_P(Admin, PendingIsTheSelectionOfTheOrdersNotYetPosted) {
  demo();
  auto db = database->open();
  // Another company's order is not this clerk's to pay.
  db->exec(
      "INSERT INTO CIG (CNSCIG, IDTERCERO, FECHA_PAGO, VR_NETO, COMPANIA) VALUES ('7001', "
      "'800123456', '2026-12-01', 10, '02')");
  Result r = cmd("pending", {"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto listed = nlohmann::json::parse(r.out);
  // Keeps the checks below from passing over an empty or nearly empty list.
  ASSERT_GE(listed.size(), 10u);
  // Each listed order is unposted, of the company, with its supplier, amount and date as
  // stored; a payment order of a global order is listed through it only.
  std::set<std::string> entries;
  for (const auto& o : listed) {
    const std::string n = o["number"];
    entries.insert(o["entry"].get<std::string>());
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '" + n + "'"), 0) << n;
    // The kind picks the table: "G" is a global order, kept in CIGT under CNSCIGT, and "N" a
    // single one, kept in CIG under CNSCIG. The entry is what --select takes, so global order 2001
    // is written "G:2001" and single order 1001 just "1001".
    const char* table = o["kind"] == "G" ? "CIGT" : "CIG";
    const char* key = o["kind"] == "G" ? "CNSCIGT" : "CNSCIG";
    EXPECT_EQ(o["entry"], o["kind"] == "G" ? "G:" + n : n);
    const auto row = db->rows(std::string("SELECT IDTERCERO, VR_NETO, FECHA_PAGO, COMPANIA FROM ") +
                              table + " WHERE " + key + " = '" + n + "'");
    ASSERT_EQ(row.size(), 1u) << n;
    EXPECT_EQ(o["supplier"], row[0][0]);
    EXPECT_DOUBLE_EQ(o["amount"].get<double>(), std::stod(row[0][1])) << n;
    EXPECT_EQ(o["payment_date"], row[0][2]);
    EXPECT_EQ(row[0][3], "01");
    if (o["kind"] == "N") {
      // The join counts only links to a global order that exists in CIGT. A single order with such
      // a link would be offered twice, once by itself and once inside the global order.
      EXPECT_EQ(db->count("SELECT COUNT(*) FROM CIGD D JOIN CIGT T ON T.CNSCIGT = D.CNSCIGT "
                          "WHERE D.CNSCIG = '" +
                          n + "'"),
                0)
          << n;
    }
  }
  EXPECT_EQ(entries.count("7001"), 0u);
  // A set drops repeats, so equal sizes mean that no entry was listed twice.
  EXPECT_EQ(entries.size(), listed.size());
  // Every order of the company that is neither posted nor in a global order is listed.
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM CIG C WHERE COMPANIA = '01' AND NOT EXISTS (SELECT 1 "
                      "FROM MCP M WHERE M.MCPCNS = C.CNSCIG) AND NOT EXISTS (SELECT 1 FROM CIGD D "
                      "WHERE D.CNSCIG = C.CNSCIG AND D.CNSCIGT <> '')") +
                db->count("SELECT COUNT(*) FROM CIGT T WHERE NOT EXISTS (SELECT 1 FROM MCP M WHERE "
                          "M.MCPCNS = T.CNSCIGT)"),
            static_cast<long long>(listed.size()));

  // The plain list is a selection the run takes as it is.
  r = cmd("pending");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("#"));
  { std::ofstream(scratch.path("today.sel")) << r.out; }
  // The stream that wrote today.sel was a temporary, so the file is already flushed and closed
  // when the run opens it.
  r = cmd("run", {"--select", "@" + scratch.path("today.sel"), "--dest", "MetaFile", "--tmpfile",
                  scratch.path("out/EG"), "--no-print", "--summary-json", scratch.path("s.json")});
  // A run ends with 1 when some of its orders fail, even though the others are done; the demo data
  // holds such orders.
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  ASSERT_EQ(s["orders"].size(), listed.size());
  std::set<std::string> still;
  // The summary keeps the order of the selection, so the same index names the same order in both
  // lists. That is what allows the entry to be taken from listed, in the form pending prints it.
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(s["orders"][i]["number"], listed[i]["number"]);
    if (s["orders"][i]["status"] == "failed") still.insert(listed[i]["entry"].get<std::string>());
  }
  EXPECT_FALSE(still.empty());  // the demo's faulty orders
  // What is left is what failed.
  r = cmd("pending", {"--json"});
  std::set<std::string> left;
  for (const auto& o : nlohmann::json::parse(r.out)) left.insert(o["entry"].get<std::string>());
  EXPECT_EQ(left, still);
}

TEST_P(Admin, ASelectionFileTakesRemarksAfterItsEntries) {
  demo();
  // Covers a remark on a line of its own, with and without indentation, a remark after blanks or a
  // tab, an entry that starts with a tab, and an empty line. Only the three entries may come
  // through.
  std::ofstream(scratch.path("mixed.sel"))
      << "# today\n1001  # PAPELERIA\n\tG:2001\t# global\n   # indented remark\n1002#3\n\n";
  const Result r = cmd("run", {"--select", "@" + scratch.path("mixed.sel"), "--dest", "MetaFile",
                               "--tmpfile", scratch.path("out/EG"), "--no-print", "--no-post",
                               "--summary-json", scratch.path("s.json")});
  // The summary names an entry even when its order fails, so an exit code of 1 does not stop the
  // test from reading how the file was parsed.
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  std::vector<std::string> entries;
  for (const auto& o : s["orders"])
    entries.push_back(o["kind"].get<std::string>() + ":" + o["number"].get<std::string>());
  // A "#" without a blank before it belongs to the number.
  EXPECT_EQ(entries, (std::vector<std::string>{"N:1001", "G:2001", "N:1002#3"}));
}

TEST_P(Admin, LogIsFilteredBySinceAndUser) {
  demo();
  // Neither order exists, so each leaves one row in the error log, 99 before 98, which fixes the
  // order of their IDs.
  Result r = cmd("run", {"--select", "99,98", "--dest", "MetaFile", "--tmpfile",
                         scratch.path("out/EG"), "--no-print"});
  ASSERT_EQ(r.exit_code, 1) << r.err;
  auto db = database->open();
  // Inserted last, this row has the highest ID but the oldest time. That tells filtering by ID
  // from filtering by time, and shows that the log is listed by ID and not by date.
  db->exec(
      "INSERT INTO RRU (MENSAJE, FECHA, USUARIO, PROCESO) VALUES ('VIEJO', '2020-01-02 "
      "03:04:05', 'otro', 'KPL52')");
  const auto ids = db->column("SELECT ID FROM RRU ORDER BY ID");
  ASSERT_EQ(ids.size(), 3u);

  r = cmd("log", {"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto all = nlohmann::json::parse(r.out);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["message"], "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 99");
  EXPECT_EQ(all[0]["user"], user);
  EXPECT_EQ(all[0]["process"], "KPL52");
  EXPECT_EQ(all[2]["time"], "2020-01-02 03:04:05");
  EXPECT_EQ(all[2]["id"], std::stoll(ids[2]));

  // Takes its arguments by value because it appends --json to them. The exit code is checked with
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  const auto messages = [&](std::vector<std::string> args) {
    args.push_back("--json");
    const Result res = cmd("log", args);
    EXPECT_EQ(res.exit_code, 0) << res.err;
    std::vector<std::string> out;
    for (const auto& e : nlohmann::json::parse(res.out)) out.push_back(e["message"]);
    return out;
  };
  using V = std::vector<std::string>;
  const std::string m98 = "ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 98";
  // A plain number after --since is an ID and is exclusive: the first ID leaves the two later
  // rows, and the last ID leaves none.
  EXPECT_EQ(messages({"--since", ids[0]}), (V{m98, "VIEJO"}));
  EXPECT_EQ(messages({"--since", ids[2]}), V{});
  EXPECT_EQ(messages({"--user", "otro"}), V{"VIEJO"});
  EXPECT_EQ(messages({"--user", user, "--since", ids[0]}), V{m98});
  // A time after --since is inclusive, and missing parts count as zero. The old row is from
  // 03:04:05, so the bare date (midnight) and "T03:04" (03:04:00) both keep it, while 03:04:06
  // drops it and leaves two.
  EXPECT_EQ(messages({"--since", "2020-01-02"}).size(), 3u);
  EXPECT_EQ(messages({"--since", "2020-01-02 03:04:06"}).size(), 2u);
  EXPECT_EQ(messages({"--since", "2020-01-02T03:04"}).size(), 3u);
  EXPECT_EQ(messages({"--since", "2999-01-01"}), V{});
  // Plain: one row a line, tab-separated.
  r = cmd("log", {"--user", "otro"});
  EXPECT_EQ(r.out, ids[2] + "\t2020-01-02 03:04:05\totro\tKPL52\tVIEJO\n");
  // Well-formed text is not enough: month 13, 30 February and hour 25 are refused as dates, and -1
  // is not taken as an ID.
  for (const char* bad : {"2020-13-01", "ayer", "2020-02-30", "-1", "2020-01-02 25:00"}) {
    r = cmd("log", {"--since", bad});
    EXPECT_EQ(r.exit_code, 64) << bad;
    EXPECT_THAT(r.err, HasSubstr("--since")) << bad;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Admin, kBackends, backend_name);

TEST_F(ClerkRole, HoldsExactlyWhatARunNeeds) {
  // make(true) gives a login role that belongs to kpl52_clerk, make(false) one that does not.
  // Passing the role to run() as its second argument runs the command as that user; without it the
  // command has administration rights.
  const std::string clerk = roles->make(true);
  Result granted = run({"grant", clerk});
  ASSERT_EQ(granted.exit_code, 0) << granted.err;
  EXPECT_THAT(granted.out, Not(HasSubstr("PostgreSQL knows no role")));
  EXPECT_THAT(granted.out, Not(HasSubstr("not a member")));
  // A right for a role the server does not know, or one that cannot sign in, is refused and
  // nothing is written; one outside the clerk role is given with what the server still lacks.
  database->open()->exec("CREATE ROLE " + clerk + "_nologin NOLOGIN");
  // The whole error text is compared because it holds the exact statement that the administrator
  // has to run next. Exit code 65 sets a role the server cannot accept apart from a badly formed
  // name, which gives 64.
  for (const auto& [role, says] :
       {std::pair{clerk + "_nadie", "kpl52: grant: PostgreSQL knows no role " + clerk +
                                        "_nadie; create it first with CREATE ROLE " + clerk +
                                        "_nadie LOGIN IN ROLE kpl52_clerk\n"},
        std::pair{clerk + "_nologin", "kpl52: grant: the role " + clerk +
                                          "_nologin cannot sign in; first ALTER ROLE " + clerk +
                                          "_nologin LOGIN\n"}}) {
    granted = run({"grant", role});
    EXPECT_EQ(granted.exit_code, 65) << granted.err;
    EXPECT_EQ(granted.err, says);
    EXPECT_EQ(database->open()->count("SELECT COUNT(*) FROM USP WHERE USUARIO = '" + role + "'"),
              0);
  }
  // A role outlives the database it was created from, so this one has to be dropped by hand.
  database->open()->exec("DROP ROLE " + clerk + "_nologin");
  const std::string outsider = roles->make(false);
  granted = run({"grant", outsider});
  EXPECT_THAT(granted.out, HasSubstr("the role " + outsider + " is not a member of kpl52_clerk"));
  // Twice is the same as once.
  ASSERT_EQ(run({"init", "--clerk-role"}).exit_code, 0);

  // A clerk posts and prints, and the failures go to the log.
  Result r = run({"pending"}, clerk);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ofstream(scratch.path("today.sel")) << r.out;
  r = run({"run", "--select", "@" + scratch.path("today.sel"), "--dest", "MetaFile", "--tmpfile",
           scratch.path("out/EG"), "--no-print", "--summary-json", scratch.path("s.json")},
          clerk);
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  int printed = 0;
  // The comparison adds 1 for each printed order. The floor of 8 matters because exit code 1 would
  // also fit a run in which nothing was printed.
  for (const auto& o : s["orders"]) printed += o["status"] == "printed";
  EXPECT_GE(printed, 8) << s.dump();
  EXPECT_FALSE(s["log"].empty());
  auto db = database->open();
  // Each failure in the summary must have its row in RRU under the clerk's own name, which also
  // shows that the clerk role may insert there.
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM RRU WHERE USUARIO = '" + clerk + "'"),
            static_cast<long long>(s["log"].size()));
  EXPECT_GE(db->count("SELECT COUNT(*) FROM VSV"), 5);  // the parameters init wrote
  r = run({"log", "--user", clerk}, clerk);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(clerk));
  EXPECT_EQ(run({"param", "list"}, clerk).exit_code, 0);

  // Nothing beyond: no rights, no parameters, nothing deleted, no schema changed.
  r = run({"grant", clerk + "x"}, clerk);
  EXPECT_EQ(r.exit_code, 77);
  EXPECT_EQ(run({"param", "set", "RPT:AutoEmail", "0"}, clerk).exit_code, 77);
  // From here the server is asked what the role may do, rather than a command being tried. DELETE
  // is denied even on the tables a run writes, such as MCP and RRU.
  for (const char* table : {"USP", "VSV", "CIG", "MCP", "MCH", "RRU", "PRO", "BCO"})
    EXPECT_FALSE(may(clerk, table, "DELETE")) << table;
  for (const char* table : {"USP", "PRO", "BCO", "FCT", "CUE", "SCHEMA_VERSION"}) {
    EXPECT_FALSE(may(clerk, table, "INSERT")) << table;
    EXPECT_FALSE(may(clerk, table, "UPDATE")) << table;
  }
  EXPECT_FALSE(may(clerk, "VSV", "UPDATE"));
  EXPECT_FALSE(may(clerk, "RRU", "UPDATE"));
  EXPECT_FALSE(may(clerk, "CBTN", "UPDATE"));  // only its next number
  // UPDATE is granted on one column, so the check on the whole table above is false while this one
  // is true. The column name is given in lower case because PostgreSQL folds unquoted names when
  // it creates them, but does not fold this argument.
  EXPECT_EQ(database->open()->value("SELECT has_column_privilege('" + clerk +
                                    "', 'cbtn', 'siguiente', 'UPDATE')"),
            "t");
  EXPECT_TRUE(may(clerk, "MCH", "INSERT"));
}

// The chequebooks are read by a clerk's run and written by the administrator alone.
TEST_F(ClerkRole, AClerkPostsWithinTheChequebooksAndRecordsNone) {
  const std::string clerk = roles->make(true);
  ASSERT_EQ(run({"grant", clerk}).exit_code, 0);
  // The book holds just two forms, 5001 and 5002, while the run below pays three orders by cheque.
  // The two range values must stay at the end, because the second book is made by overwriting them
  // by position.
  const std::vector<std::string> book = {"--bank",    "001",         "--branch", "0012",
                                         "--account", "123-45678-9", "--first",  "5001",
                                         "--last",    "5002"};
  std::vector<std::string> add = {"chequebook", "add"};
  add.insert(add.end(), book.begin(), book.end());
  ASSERT_EQ(run(add).exit_code, 0);
  for (const char* table : {"CHQB", "CHQF"}) {
    EXPECT_TRUE(may(clerk, table, "SELECT")) << table;
    for (const char* privilege : {"INSERT", "UPDATE", "DELETE"})
      EXPECT_FALSE(may(clerk, table, privilege)) << table << " " << privilege;
  }
  Result r = run({"run", "--select", "1001,1004,1005", "--dest", "MetaFile", "--tmpfile",
                  scratch.path("out/EG"), "--no-print", "--first-cheque", "5001", "--summary-json",
                  scratch.path("s.json")},
                 clerk);
  ASSERT_EQ(r.exit_code, 1) << r.err;  // one order refused
  const auto s = read_json(scratch.path("s.json"));
  ASSERT_EQ(s["orders"].size(), 3u);
  EXPECT_EQ(s["orders"][0]["cheque"], "5001");
  EXPECT_EQ(s["orders"][1]["cheque"], "5002");
  EXPECT_NE(s["orders"][2]["status"], "printed");  // the chequebook ran out
  EXPECT_THAT(r.err, HasSubstr("low_forms"));
  EXPECT_EQ(run({"chequebook", "list"}, clerk).exit_code, 0);
  // Counting from the end, size() - 3 is the value of --first and back() the value of --last, so
  // this becomes the range 6001 to 6100 of the same account.
  add[add.size() - 3] = "6001";
  add.back() = "6100";
  // The same arguments are refused to the clerk and then accepted from the administrator, so the
  // refusal is due to the user and not to the range.
  EXPECT_EQ(run(add, clerk).exit_code, 77);
  ASSERT_EQ(run(add).exit_code, 0);
  // The cheque is named as bank/branch/account/number, and it is the one order 1001 was just paid
  // with. The two checks at the end make sure that the refused command left neither a spoiled form
  // nor a changed payment behind.
  r = run({"spoil", "--cheque", "001/0012/123-45678-9/5001", "--reason", "atasco"}, clerk);
  EXPECT_EQ(r.exit_code, 77) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the user lacks a privilege on table"));
  EXPECT_EQ(database->open()->count("SELECT COUNT(*) FROM CHQ WHERE ESTADO = 'spoiled'"), 0);
  EXPECT_EQ(database->open()->value("SELECT N_CHEQUE FROM MCP WHERE MCPCNS = '1001'"), "5001");
}

TEST_F(ClerkRole, AUserWithoutPrivilegesIsToldWhichOne) {
  const std::string nobody = roles->make(false);
  // Two separate things are needed: the right in USP, given here, and privileges on the server,
  // which this role lacks. The commands therefore pass the first check and fail at the tables.
  ASSERT_EQ(run({"grant", nobody}).exit_code, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"run", "--select", "1001", "--dest", "MetaFile", "--tmpfile",
                                 scratch.path("out/EG"), "--no-print"},
        std::vector<std::string>{"pending"}, std::vector<std::string>{"param", "list"}}) {
    const Result r = run(args, nobody);
    EXPECT_EQ(r.exit_code, 77) << args[0] << r.err;
    EXPECT_THAT(r.err, HasSubstr("permission denied on table ")) << args[0];
    EXPECT_THAT(r.err, Not(HasSubstr("schema"))) << args[0];
  }
  // One privilege taken from the clerk role: that table is named.
  const std::string clerk = roles->make(true);
  ASSERT_EQ(run({"grant", clerk}).exit_code, 0);
  // The role is shared by the whole server, but table privileges are kept in each database, so
  // this takes the privilege away in the current one only.
  database->open()->exec("REVOKE UPDATE ON CIG FROM kpl52_clerk");
  const Result r = run({"run", "--select", "1001", "--dest", "MetaFile", "--tmpfile",
                        scratch.path("out/EG"), "--no-print"},
                       clerk);
  EXPECT_EQ(r.exit_code, 77) << r.err;
  EXPECT_THAT(r.err, HasSubstr("permission denied on table CIG: a run needs SELECT, UPDATE"));
  EXPECT_EQ(database->open()->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '1001'"), 0);
}

// The tables only the posting writes made read-only, by privileges taken from the clerk role or
// by a view in place of the table: a run without posting prints what the books hold and is not
// refused for them; a posting run still is, before it posts anything.
struct ReadOnlyBooks {
  const char* name;
  const char* setup;
  // What a posting run must give in this case; the run without posting is expected to end with 0
  // in every case.
  int posting_exit;
  const char* posting_refusal;
};
// The first case takes the privileges away. In the second INSERT is granted, but PostgreSQL cannot
// insert through a view built with UNION ALL, so a check of privileges alone would not notice; the
// WHERE FALSE half adds no rows, so the view reads just like the table. Hence the two different
// exit codes.
const ReadOnlyBooks kReadOnlyBooks[] = {
    {"privileges",
     "REVOKE INSERT ON MCP, MCH, CHQ FROM kpl52_clerk; REVOKE UPDATE ON CIG, CIGT, CBTN, BCT "
     "FROM kpl52_clerk",
     77, "permission denied on table "},
    {"a view",
     "ALTER TABLE MCH RENAME TO MCH_LINES; CREATE VIEW MCH AS SELECT * FROM MCH_LINES "
     "UNION ALL SELECT * FROM MCH_LINES WHERE FALSE; GRANT SELECT, INSERT ON MCH TO kpl52_clerk",
     69, "the run cannot write table MCH"},
};

TEST_F(ClerkRole, ARunWithoutPostingNeedsNoWriteOnWhatOnlyThePostingWrites) {
  if (database->where().empty()) return;
  const std::string clerk = roles->make(true);
  ASSERT_EQ(run({"grant", clerk}).exit_code, 0);
  // The order number is part of the output prefix, so each order's pages have their own names:
  // 1002 would give out/EG1002001.wmf, which is looked for below.
  const auto order_run = [&](const std::string& order, const char* posting) {
    return run(
        {"run", "--select", order, posting, "--dest", "MetaFile", "--tmpfile",
         scratch.path("out/EG" + order), "--no-print", "--summary-json", scratch.path("s.json")},
        clerk);
  };
  // Order 1001 has to be posted while the clerk still has every privilege, because the runs
  // without posting below print the voucher found in the books.
  Result r = order_run("1001", "--post");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string voucher =
      database->open()->value("SELECT COMPROBANTE FROM MCP WHERE MCPCNS = '1001'");
  for (const ReadOnlyBooks& c : kReadOnlyBooks) {
    SCOPED_TRACE(c.name);
    auto db = database->open();
    // Every privilege a run needs, then the case's read-only tables.
    ASSERT_EQ(run({"init", "--clerk-role"}).exit_code, 0);
    // Has to come after init --clerk-role, which would give back the privileges that the setup
    // takes away.
    db->exec(c.setup);
    r = order_run("1001", "--no-post");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto s = read_json(scratch.path("s.json"));
    ASSERT_EQ(s["orders"].size(), 1u) << s.dump();
    EXPECT_EQ(s["orders"][0]["status"], "printed") << s.dump();
    // The voucher must be the number stored by the first posting, not a newly drawn one.
    EXPECT_EQ(s["orders"][0]["voucher"], voucher) << s.dump();
    EXPECT_TRUE(std::filesystem::exists(scratch.path("out/EG1001001.wmf")));
    // Counted just before the refused run, so that the comparison after it shows whether that run
    // posted anything. Order 1002 is used because 1001 is already in the books.
    const long long posted = db->count("SELECT COUNT(*) FROM MCP");
    r = order_run("1002", "--post");
    EXPECT_EQ(r.exit_code, c.posting_exit) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.posting_refusal));
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), posted);
    EXPECT_FALSE(std::filesystem::exists(scratch.path("out/EG1002001.wmf")));
  }
}

}  // namespace
}  // namespace kpl52::e2e
