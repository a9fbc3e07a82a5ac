// Approval before payment as an office runs it: approvers approve the orders of the day, a
// clerk runs the cheques with [approval] required, and only what was approved, as it stands, by
// someone other than the clerk is posted. On PostgreSQL each approver is a role of its own in
// kpl52_approver; on SQLite, where the file's permissions are the only guard, the approvals of
// other logins are the signed-in user's relabelled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "e2e.h"

namespace kpl52::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Approval : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database = std::make_unique<TestDatabase>(GetParam(), scratch);
    if (database->where().empty()) return;  // skipped: no server
    pg = GetParam() == Backend::kPostgres;
    std::ofstream(scratch.path("kpl52.toml"))
        << "[approval]\nrequired = true\nsecond_above = 20000000\n";
    Result r = pg ? as_runner({"init", "--clerk-role"}) : as_runner({"init"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = as_runner({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    runner = database->user();
    ASSERT_EQ(as_runner({"grant", "--approver", runner}).exit_code, 0);
  }
  void TearDown() override {
    if (!database) return;
    auto admin = database->open();
    for (const auto& [name, role] : roles) admin->exec("DROP OWNED BY " + role);
    for (const auto& [name, role] : roles) admin->exec("DROP ROLE IF EXISTS " + role);
  }

  Result as(const std::string& role, std::vector<std::string> args) {
    if (pg) {
      args.push_back("--pg");
      args.push_back(database->where() + (role.empty() ? "" : " user=" + role));
    } else {
      args.push_back("--db");
      args.push_back(database->where());
    }
    args.push_back("--config");
    args.push_back(scratch.path("kpl52.toml"));
    return kpl52(args, scratch.dir());
  }
  Result as_runner(std::vector<std::string> args) { return as("", std::move(args)); }

  // The approver `who`: on PostgreSQL a login role of the test's own in kpl52_approver.
  std::string approver(const std::string& who) {
    if (!pg || who == runner) return who;
    if (roles.count(who) == 0) {
      const std::string role = "kpl52_a" + std::to_string(getpid()) + "_" + who;
      database->open()->exec("DROP ROLE IF EXISTS " + role);
      database->open()->exec("CREATE ROLE " + role + " LOGIN IN ROLE kpl52_approver");
      roles[who] = role;
      EXPECT_EQ(as_runner({"grant", "--approver", role}).exit_code, 0);
    }
    return roles[who];
  }
  // `who` approves the entries; the approvals' user as the books then hold it.
  Result approve(const std::string& who, const std::string& select) {
    if (pg) return as(approver(who), {"approve", "--select", select});
    auto db = database->open();
    const std::string before = db->value("SELECT COALESCE(MAX(ID), 0) FROM APR");
    Result r = as_runner({"approve", "--select", select});
    db->exec("UPDATE APR SET USUARIO = '" + who + "' WHERE ID > " + before);
    return r;
  }
  std::string user_of(const std::string& who) { return pg ? approver(who) : who; }

  nlohmann::json run(const std::string& select, const std::string& out) {
    const Result r = as_runner({"run", "--select", select, "--dest", "MetaFile", "--tmpfile",
                                scratch.path(out + "/EG"), "--post", "--no-print", "--summary-json",
                                scratch.path(out + ".json")});
    EXPECT_LE(r.exit_code, 1) << r.err;
    return read_json(scratch.path(out + ".json"));
  }

  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
  bool pg = false;
  std::string runner;
  std::map<std::string, std::string> roles;
};

struct Case {
  const char* entry;
  std::vector<std::string> approvers;  // "runner" for the user who runs the cheques
  std::string change;                  // committed after the approvals, before the run
  bool revoked;
  const char* refusal;  // nullptr: posted
};

TEST_P(Approval, TheRunPostsOnlyWhatOthersApprovedAsItStands) {
  if (database->where().empty()) GTEST_SKIP();
  const std::vector<Case> cases = {
      {"1001", {"ana"}, "", false, nullptr},
      {"1003", {"runner"}, "", false, "ORDEN 1003 SIN APROBACION"},
      {"1004", {}, "", false, "ORDEN 1004 SIN APROBACION"},
      {"1002", {"ana", "runner"}, "", false, "ORDEN 1002 SIN SEGUNDA APROBACION"},
      {"G:2002", {"ana", "luis"}, "", false, nullptr},
      {"1005",
       {"ana"},
       "UPDATE CIG SET OTRO_BENEF = '1', BENEFICIARIO = 'ANA CLERK PERSONAL' WHERE CNSCIG = '1005'",
       false,
       "ORDEN 1005 MODIFICADA DESPUES DE APROBADA: BENEFICIARIO"},
      {"1006",
       {"ana"},
       "UPDATE CIG SET VR_NETO = 7150000 WHERE CNSCIG = '1006'; "
       "UPDATE CIGD SET VALOR = 7150000 WHERE CNSCIG = '1006'",
       false,
       "ORDEN 1006 MODIFICADA DESPUES DE APROBADA: VALOR"},
      {"1009",
       {"ana"},
       "UPDATE CIGD SET BANCO = '051', SUCURSAL = '0120', CTA_BCO = '0550-1234-5678' "
       "WHERE CNSCIG = '1009'",
       false,
       "ORDEN 1009 MODIFICADA DESPUES DE APROBADA: CUENTA BANCARIA"},
      {"G:2003",
       {"ana"},
       "UPDATE CIGD SET VALOR = 400000 WHERE CNSCIG = '1023' AND CNSFCT = 'F000129'; "
       "UPDATE CIGD SET VALOR = 580000 WHERE CNSCIG = '1023' AND CNSFCT = 'F000130'",
       false,
       "ORDEN GLOBAL 2003 MODIFICADA DESPUES DE APROBADA: FACTURAS"},
      {"1007", {"ana"}, "", true, "ORDEN 1007 SIN APROBACION"},
  };
  std::string select;
  for (const Case& c : cases) {
    for (const std::string& who : c.approvers) {
      const Result r = approve(who == "runner" ? runner : who, c.entry);
      ASSERT_EQ(r.exit_code, 0) << c.entry << ": " << r.err;
    }
    if (c.revoked) {
      const Result r = as(approver(c.approvers.front()),
                          {"approve", "--revoke", "--select", c.entry, "--reason", "pagada ya"});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    if (!c.change.empty()) database->open()->exec(c.change);
    select += (select.empty() ? "" : ",") + std::string(c.entry);
  }
  // What waits shows how far each order is approved.
  Result listed = as_runner({"pending", "--json"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::map<std::string, std::string> state;
  for (const auto& o : nlohmann::json::parse(listed.out))
    state[o["entry"].get<std::string>()] = o["approval"].get<std::string>();
  EXPECT_EQ(state["1001"], "approved");
  EXPECT_EQ(state["1004"], "unapproved");
  EXPECT_EQ(state["1002"], "approved");  // two approvers, one of them the runner
  EXPECT_EQ(state["G:2002"], "approved");
  EXPECT_EQ(state["1007"], "unapproved");  // withdrawn

  auto db = database->open();
  const long long cheque_before = db->count("SELECT SUM(SIG_CHEQUE) FROM BCT");
  const long long movements_before = db->count("SELECT COUNT(*) FROM MCP");

  const nlohmann::json s = run(select, "out");
  ASSERT_EQ(s["orders"].size(), cases.size());
  std::string log;
  for (const auto& line : s["log"]) log += line.get<std::string>() + "\n";
  int posted = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto& o = s["orders"][i];
    if (c.refusal) {
      EXPECT_EQ(o["status"], "failed") << c.entry;
      EXPECT_THAT(log, HasSubstr("ERROR CONTABILIZACION " + std::string(c.refusal))) << c.entry;
    } else {
      EXPECT_EQ(o["status"], "printed") << c.entry << "\n" << log;
      ++posted;
    }
  }
  // Nothing of a refused order is in the books, and its cheque number was not used.
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM MCP"), movements_before + posted);
  EXPECT_EQ(db->count("SELECT SUM(SIG_CHEQUE) FROM BCT"), cheque_before + posted);
  // The approvals the postings relied on are used, by the order's first cheque; the rest stand.
  EXPECT_EQ(db->column("SELECT A.ORDEN FROM APR A JOIN APRU U ON U.APR_ID = A.ID "
                       "WHERE U.PAGO = 1 ORDER BY A.ORDEN, A.USUARIO"),
            (std::vector<std::string>{"1001", "2002", "2002"}));

  // The register says who approved the cheque.
  Result r = as_runner({"register", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto reg = nlohmann::json::parse(r.out);
  std::map<std::string, nlohmann::json> by_order;
  for (const auto& c : reg) by_order[c["order"].get<std::string>()] = c;
  ASSERT_TRUE(by_order.count("1001"));
  ASSERT_EQ(by_order["1001"]["approvals"].size(), 1u);
  EXPECT_EQ(by_order["1001"]["approvals"][0]["user"], user_of("ana"));
  EXPECT_EQ(by_order["2002"]["approvals"].size(), 2u);

  // A void leaves the approval used: the order needs approving again before it is paid again.
  r = as_runner({"void", "--order", "1001", "--reason", "cheque roto"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(run("1001", "again")["orders"][0]["status"], "failed");
  EXPECT_THAT(as_runner({"log"}).out, HasSubstr("ORDEN 1001 SIN APROBACION"));
  ASSERT_EQ(approve("bea", "1001").exit_code, 0);
  EXPECT_EQ(run("1001", "third")["orders"][0]["status"], "printed");
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM APRU WHERE ORDEN = '1001'"), 2);
  r = as_runner({"approvals", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int used = 0;
  for (const auto& a : nlohmann::json::parse(r.out)) used += a["state"] == "used";
  EXPECT_EQ(used, 4);
}

// A spoiled form moves the payment to the next cheque without a new approval: the register
// names the approvers on the cheque that now pays, and a later payment of the order keeps its
// own approvers apart.
TEST_P(Approval, TheChequeThatReplacesASpoiledOneShowsItsApprovals) {
  if (database->where().empty()) GTEST_SKIP();
  ASSERT_EQ(approve("ana", "1001").exit_code, 0);
  ASSERT_EQ(run("1001", "first")["orders"][0]["status"], "printed");
  // The cheques of order 1001, in the order they were handed out, with their approvers.
  auto approvers_by_cheque = [&] {
    const Result r = as_runner({"register", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& c : nlohmann::json::parse(r.out)) {
      if (c["order"] != "1001") continue;
      std::vector<std::string> users;
      for (const auto& a : c["approvals"]) users.push_back(a["user"]);
      out.emplace_back(c["bank"].get<std::string>() + "/" + c["branch"].get<std::string>() + "/" +
                           c["account"].get<std::string>() + "/" + c["cheque"].get<std::string>(),
                       users);
    }
    return out;
  };
  const auto first = approvers_by_cheque();
  ASSERT_EQ(first.size(), 1u);
  Result r = as_runner({"spoil", "--cheque", first[0].first, "--reason", "atasco"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto now = approvers_by_cheque();
  ASSERT_EQ(now.size(), 2u);
  const std::vector<std::string> ana = {user_of("ana")};
  EXPECT_EQ(now[0].second, ana);
  EXPECT_EQ(now[1].second, ana) << now[1].first;

  r = as_runner({"void", "--order", "1001", "--reason", "cheque roto"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(approve("bea", "1001").exit_code, 0);
  ASSERT_EQ(run("1001", "again")["orders"][0]["status"], "printed");
  now = approvers_by_cheque();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[1].second, ana);
  EXPECT_EQ(now[2].second, std::vector<std::string>{user_of("bea")});
}

// The register names as a cheque's approvers only approvals of the cheque's own order: a row
// of APRU (which the clerk's role may write) that ties another order's approval to the cheque
// does not make it approved.
TEST_P(Approval, TheRegisterNamesOnlyApprovalsOfTheChequesOwnOrder) {
  if (database->where().empty()) GTEST_SKIP();
  ASSERT_EQ(approve("ana", "1001").exit_code, 0);
  ASSERT_EQ(approve("ana", "1004").exit_code, 0);
  ASSERT_EQ(run("1001", "first")["orders"][0]["status"], "printed");
  // Order 1005 is paid with the rule off; then an approval of order 1004 is put down as used by
  // its cheque.
  std::ofstream(scratch.path("kpl52.toml")) << "[approval]\nrequired = false\n";
  ASSERT_EQ(run("1005", "off")["orders"][0]["status"], "printed");
  auto db = database->open();
  db->exec(
      "INSERT INTO APRU (APR_ID, TIPO_ORDEN, ORDEN, PAGO, USUARIO) SELECT ID, 'N', '1005', 1, "
      "'x' FROM APR WHERE ORDEN = '1004'");
  const Result r = as_runner({"register", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::size_t> approvals;
  for (const auto& c : nlohmann::json::parse(r.out))
    approvals[c["order"].get<std::string>()] = c["approvals"].size();
  EXPECT_EQ(approvals["1001"], 1u);
  EXPECT_EQ(approvals["1005"], 0u);
}

TEST_P(Approval, ApprovingRefusesWhatARunWouldAndNeedsItsOwnRight) {
  if (database->where().empty()) GTEST_SKIP();
  ASSERT_EQ(approve("ana", "1003").exit_code, 0);
  ASSERT_LE(as_runner({"run", "--select", "1003", "--dest", "MetaFile", "--tmpfile",
                       scratch.path("o/EG"), "--post", "--no-print"})
                .exit_code,
            1);
  auto db = database->open();
  ASSERT_EQ(db->count("SELECT COUNT(*) FROM MCP WHERE MCPCNS = '1003'"), 1);
  // Posted already, unknown, paid through its global order, failing the run's checks: each
  // refused with its reason; the rest approved.
  Result r = as_runner({"approve", "--select", "1003,4711,1020,1008,1001"});
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_THAT(r.err, HasSubstr("ORDEN 1003 YA CONTABILIZADA"));
  EXPECT_THAT(r.err, HasSubstr("ORDEN 4711 NO ENCONTRADA"));
  EXPECT_THAT(r.err, HasSubstr("ORDEN 1020 SE PAGA EN LA ORDEN GLOBAL 2002"));
  EXPECT_THAT(r.err, HasSubstr("ORDEN 1008"));
  EXPECT_THAT(r.out, HasSubstr("ORDEN 1001 approved: DISTRIBUIDORA ANDINA DE PAPELES S.A.S., "
                               "1250000.00, bank account 001/0012/123-45678-9"));
  // The same approval twice is one.
  r = as_runner({"approve", "--select", "1001"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("ORDEN 1001: approved by " + runner + " already"));
  EXPECT_EQ(db->count("SELECT COUNT(*) FROM APR"), 2);
  // Withdrawn with a reason; one that no approval stands for is said so.
  EXPECT_EQ(as_runner({"approve", "--revoke", "--select", "1001"}).exit_code, 64);
  r = as_runner({"approve", "--revoke", "--select", "1001,1002", "--reason", "cambia"});
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_THAT(r.err, HasSubstr("ORDEN 1002: no approval in force to withdraw"));
  EXPECT_EQ(db->rows("SELECT ESTADO, USUARIO_RETIRO, MOTIVO_RETIRO FROM APR WHERE ORDEN = '1001'"),
            (std::vector<std::vector<std::string>>{{"revoked", runner, "cambia"}}));

  // The run's right is not the right to approve, and the administrator's is not either.
  db->exec("DELETE FROM USP WHERE PROCESO = 'KPL52:APPROVE'");
  r = as_runner({"approve", "--select", "1002"});
  EXPECT_EQ(r.exit_code, 77);
  EXPECT_THAT(r.err, HasSubstr("kpl52 grant --approver"));
  // A note or a reason is one line.
  for (const std::string note : {"a\nb",
                                 "a\xC2\x85"
                                 "b"})
    EXPECT_EQ(as_runner({"approve", "--select", "1002", "--note", note}).exit_code, 64);
}

// A PNG image of w x h pixels, drawn by Python's own zlib: no image library of ours involved.
void write_png(const std::string& path, int w, int h, const std::string& cwd) {
  const std::string script =
      "import sys, zlib, struct\n"
      "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
      "raw = b''.join(b'\\x00' + bytes(0 if (x // 4 + y // 4) % 2 else 255 for x in range(w))"
      " for y in range(h))\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
      "zlib.crc32(t + d) & 0xffffffff)\n"
      "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
      "struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + "
      "chunk(b'IEND', b''))\n";
  const Result r =
      run_program({"python3", "-c", script, path, std::to_string(w), std::to_string(h)}, cwd);
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// The images of each page of a PDF, as poppler's pdfimages lists them: page to count.
std::map<int, int> images_by_page(const std::string& pdf, const std::string& cwd) {
  const Result r = run_program({"pdfimages", "-list", pdf}, cwd);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<int, int> out;
  std::istringstream lines(r.out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (++n <= 2) continue;  // the heading and its rule
    std::istringstream fields(line);
    int page = 0;
    if (fields >> page) ++out[page];
  }
  return out;
}

TEST_P(Approval, FacsimileSignaturesArePrintedOnApprovedChequesAndNeverOnCopies) {
  if (database->where().empty()) GTEST_SKIP();
  write_png(scratch.path("firma.png"), 240, 80, scratch.dir());
  write_png(scratch.path("firma2.png"), 200, 80, scratch.dir());
  for (const char* f : {"firma.png", "firma2.png"}) chmod(scratch.path(f).c_str(), 0600);
  std::ofstream(scratch.path("kpl52.toml"))
      << "[approval]\nrequired = true\nsecond_above = 20000000\n"
      << "[signature]\nimage = \"" << scratch.path("firma.png") << "\"\nsecond_image = \""
      << scratch.path("firma2.png") << "\"\n";
  ASSERT_EQ(approve("ana", "1001,1002").exit_code, 0);
  ASSERT_EQ(approve("luis", "1002").exit_code, 0);
  const Result r =
      as_runner({"run", "--select", "1001,1002,1004", "--dest", "Disco", "--post", "--print",
                 "--tmpfile", scratch.path("sg"), "--summary-json", scratch.path("sg.json")});
  ASSERT_LE(r.exit_code, 1) << r.err;
  const auto s = read_json(scratch.path("sg.json"));
  ASSERT_EQ(s["orders"][0]["status"], "printed") << s.dump();
  ASSERT_EQ(s["orders"][1]["status"], "printed") << s.dump();
  // The printed page: one signature on the cheque of 1001, two on that of 1002 (above the
  // amount needing two approvals); the preview shows none.
  EXPECT_EQ(images_by_page(scratch.path("sg"), scratch.dir()), (std::map<int, int>{{1, 3}}));
  EXPECT_EQ(images_by_page(scratch.path("sg-preview.pdf"), scratch.dir()), (std::map<int, int>{}));

  // Reprinted without posting, or posted with the rule off: no facsimile on the cheque.
  std::ofstream(scratch.path("kpl52.toml"))
      << "[signature]\nimage = \"" << scratch.path("firma.png") << "\"\n";
  ASSERT_LE(as_runner({"run", "--select", "1001,1003", "--dest", "Disco", "--print", "--tmpfile",
                       scratch.path("again")})
                .exit_code,
            1);
  EXPECT_EQ(images_by_page(scratch.path("again"), scratch.dir()), (std::map<int, int>{}));
}

// The image of a signature is checked as a private file: the user's own, no one else's to read
// or change, never a link, and a PNG image.
TEST(SignatureImage, IsRefusedUnlessAPrivatePngOfTheUser) {
  Scratch scratch;
  write_png(scratch.path("ok.png"), 40, 20, scratch.dir());
  std::filesystem::copy_file(scratch.path("ok.png"), scratch.path("open.png"));
  std::ofstream(scratch.path("text.png")) << "not an image";
  std::filesystem::create_symlink(scratch.path("ok.png"), scratch.path("link.png"));
  chmod(scratch.path("ok.png").c_str(), 0600);
  chmod(scratch.path("open.png").c_str(), 0644);
  chmod(scratch.path("text.png").c_str(), 0600);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ok.png", ""},
      {"open.png", "others may read or change it (mode 0644)"},
      {"link.png", "is a symbolic link"},
      {"text.png", "not a PNG image"},
      {"missing.png", "No such file"},
  };
  for (const auto& [file, refusal] : cases) {
    std::ofstream(scratch.path("k.toml"))
        << "[signature]\nimage = \"" << scratch.path(file) << "\"\n";
    const Result r = kpl52({"config", "--config", scratch.path("k.toml")}, scratch.dir(),
                           {"LANGUAGE=en", "LC_ALL=C.UTF-8"});
    if (refusal.empty()) {
      EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
    } else {
      EXPECT_EQ(r.exit_code, 78) << file;
      EXPECT_THAT(r.err, HasSubstr(refusal)) << file;
      EXPECT_THAT(r.err, HasSubstr("signature.image")) << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Approval, kBackends, backend_name);

// On the server only the approver's role writes approvals, and the server says who wrote them.
TEST(ApproverRole, OnlyApproversWriteApprovalsAndTheServerNamesThem) {
  Scratch scratch;
  TestDatabase database(Backend::kPostgres, scratch);
  if (database.where().empty()) GTEST_SKIP() << "no PostgreSQL server";
  auto run = [&](std::vector<std::string> args, const std::string& as) {
    args.push_back("--pg");
    args.push_back(database.where() + (as.empty() ? "" : " user=" + as));
    return kpl52(args, scratch.dir());
  };
  ASSERT_EQ(run({"init", "--clerk-role"}, "").exit_code, 0);
  ASSERT_EQ(run({"demo"}, "").exit_code, 0);
  const std::string tag = std::to_string(getpid());
  const std::string clerk = "kpl52_c" + tag, approver = "kpl52_v" + tag;
  auto admin = database.open();
  admin->exec("CREATE ROLE " + clerk + " LOGIN IN ROLE kpl52_clerk");
  admin->exec("CREATE ROLE " + approver + " LOGIN IN ROLE kpl52_approver");
  auto holds = [&](const std::string& what) { return admin->value("SELECT " + what) == "t"; };
  // The catalogue: the clerk reads approvals and records their use; the approver adds and
  // withdraws them and changes nothing else.
  EXPECT_TRUE(holds("has_table_privilege('" + clerk + "', 'apr', 'SELECT')"));
  EXPECT_FALSE(holds("has_table_privilege('" + clerk + "', 'apr', 'INSERT')"));
  EXPECT_FALSE(holds("has_any_column_privilege('" + clerk + "', 'apr', 'UPDATE')"));
  EXPECT_TRUE(holds("has_table_privilege('" + clerk + "', 'apru', 'INSERT')"));
  EXPECT_TRUE(holds("has_table_privilege('" + approver + "', 'apr', 'INSERT')"));
  EXPECT_TRUE(holds("has_column_privilege('" + approver + "', 'apr', 'estado', 'UPDATE')"));
  for (const char* column : {"usuario", "beneficiario", "valor_centavos", "cta_bco", "facturas"})
    EXPECT_FALSE(holds(std::string("has_column_privilege('") + approver + "', 'apr', '" + column +
                       "', 'UPDATE')"))
        << column;
  for (const char* table : {"cig", "cigd", "mcp", "chq", "usp", "vsv", "apru"}) {
    EXPECT_FALSE(
        holds(std::string("has_table_privilege('") + approver + "', '" + table + "', 'INSERT')"))
        << table;
    EXPECT_FALSE(holds(std::string("has_any_column_privilege('") + approver + "', '" + table +
                       "', 'UPDATE')"))
        << table;
  }
  // Written by hand, an approval still names the role that wrote it and the server's time.
  const std::string insert =
      "INSERT INTO APR (COMPANIA, TIPO_ORDEN, ORDEN, BENEFICIARIO, VALOR_CENTAVOS, USUARIO, "
      "FECHA, ESTADO) VALUES ('01', 'N', '1001', 'X', 1, 'jefe', '2020-01-01', 'revoked')";
  const Result by_clerk = run_program({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", insert,
                                       database.where() + " user=" + clerk},
                                      scratch.dir());
  EXPECT_NE(by_clerk.exit_code, 0);
  EXPECT_THAT(by_clerk.err, HasSubstr("permission denied"));
  const Result by_approver = run_program({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", insert,
                                          database.where() + " user=" + approver},
                                         scratch.dir());
  EXPECT_EQ(by_approver.exit_code, 0) << by_approver.err;
  EXPECT_EQ(admin->rows("SELECT USUARIO, ESTADO, FECHA > '2021-01-01' FROM APR"),
            (std::vector<std::vector<std::string>>{{approver, "approved", "t"}}));
  admin.reset();
  auto cleanup = database.open();
  cleanup->exec("DROP OWNED BY " + clerk + ", " + approver);
  cleanup->exec("DROP ROLE " + clerk + ", " + approver);
}

}  // namespace
}  // namespace kpl52::e2e
