// The run's frame through the real binary: the user's right, the empty selection, the device
// choice, the destinations' preparation, the thermometer, and how the run tells it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "cups_test_server.h"
#include "e2e.h"

namespace kpl52::e2e {
namespace {

// Runs the kpl52 binary as a separate process and judges it by its exit status, its standard
// error, the JSON summary and the database it leaves. Frame repeats its tests for the backends it
// is instantiated with: SetUp prepares an initialised database, a test grants the right and plants
// orders, run() starts the binary, and the summary and tables are read afterwards. The right has
// to be granted before run(), or the run is refused with 77. FrameInput stands outside the fixture
// and uses SQLite files for bad input and a locked database.
class Frame : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database = std::make_unique<TestDatabase>(GetParam(), scratch);
    // A skip or fatal failure raised inside a constructor or helper only leaves that function, so
    // SetUp has to look for it before running init.
    if (IsSkipped() || HasFailure()) return;
    std::vector<std::string> init = {"init"};
    for (const auto& a : database->args()) init.push_back(a);
    const Result r = kpl52(init, scratch.dir());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Gives a new handle on each call; used as a temporary it is destroyed at the end of the
  // statement, so the test holds none while the binary runs.
  std::unique_ptr<Db> db() const { return database->open(); }

  // Writes the right straight into USP for the backend's user, without going through the grant
  // command.
  void grant() {
    db()->exec("INSERT INTO USP (USUARIO, APLICACION, PROCESO) VALUES ('" + database->user() +
               "', 'CXP', 'KPL52')");
  }

  // `n` payment orders that are found but whose supplier is missing: each one moves the
  // thermometer and then fails.
  std::string orders_without_supplier(int n) {
    // One handle is kept for the whole loop, because BEGIN, the inserts and COMMIT must share a
    // connection.
    auto d = db();
    d->exec("BEGIN");
    std::string list;
    for (int i = 1; i <= n; ++i) {
      d->exec("INSERT INTO CIG (CNSCIG, IDTERCERO, VR_NETO) VALUES ('" + std::to_string(i) +
              "', 'NOPRO', 10)");
      // The comma goes before every number but the first: n = 3 gives "1,2,3". An empty item would
      // make --select fail with 64.
      list += (i > 1 ? "," : "") + std::to_string(i);
    }
    // The binary is another process and sees the orders only once they are committed.
    d->exec("COMMIT");
    return list;
  }

  // Puts the database and summary options first and the test's own arguments after them.
  Result run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"run"};
    for (const auto& a : database->args()) all.push_back(a);
    all.push_back("--summary-json");
    all.push_back(summary_path());
    all.insert(all.end(), args.begin(), args.end());
    return kpl52(all, scratch.dir(), env);
  }
  // Runs within one test share this path, so a test expecting no summary must first remove an
  // earlier one.
  std::string summary_path() const { return scratch.path("summary.json"); }

  // Declared before database, so it is built first and destroyed last; the database is constructed
  // from it.
  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
};

TEST_P(Frame, RefusedRightStopsBeforeAnythingIsOpenedOrShown) {
  const std::string list = orders_without_supplier(2);
  db()->exec("DELETE FROM VSV");  // a parameter read would then be told among the notes
  const Result r = run({"--select", list, "--dest", "MetaFile", "--tmpfile", "EG"});
  // One line, the exit status of a missing right, and the grant that would give it; no count of
  // what a run that never began did.
  EXPECT_EQ(r.exit_code, 77) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("may not use kpl52 run: it needs the right to run KPL52 in CXP (an "
                       "administrator gives it with kpl52 grant "),
            std::string::npos)
      << r.err;
  // A refused run still writes its summary, with response 2 and nothing opened.
  const auto s = read_json(summary_path());
  EXPECT_EQ(s["response"], 2);
  EXPECT_TRUE(s["messages"].empty());
  EXPECT_FALSE(s["progress"]["opened"]);
  EXPECT_EQ(s["tables"]["opened"], 0);
  EXPECT_TRUE(s["orders"].empty());
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM RRU"), 0);
  EXPECT_EQ(r.err.find("CIG:NRO_EGRESO"), std::string::npos) << r.err;  // no parameter read
}

TEST_P(Frame, EmptySelectionShowsItsMessageAndClosesTheTables) {
  grant();
  // The selection file is readable but names no order. The temporary stream closes at the end of
  // the statement, so the text is on disk before the binary starts.
  std::ofstream(scratch.path("empty.sel")) << "# nothing selected today\n\n";
  const Result r = run({"--select", "@empty.sel", "--dest", "MetaFile"});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  const auto s = read_json(summary_path());
  EXPECT_EQ(s["response"], 2);
  ASSERT_EQ(s["messages"].size(), 1u);
  EXPECT_EQ(s["messages"][0]["text"], "No existen Comprobantes para Generar");
  EXPECT_EQ(s["messages"][0]["caption"], "Revise formato KPL52");
  EXPECT_FALSE(s["progress"]["opened"]);
  EXPECT_EQ(s["tables"]["opened"], 11);
  EXPECT_EQ(s["tables"]["used"], 20);
  // Leaving early must still close as many tables as were opened.
  EXPECT_EQ(s["tables"]["closed"], 11);
  EXPECT_EQ(s["pages"], 0);
}

TEST_P(Frame, CancelledDeviceChoiceEndsQuietly) {
  grant();
  // With an order to select, response 2 cannot come from an empty selection; the empty message
  // list below confirms it.
  const std::string list = orders_without_supplier(1);
  // No destination and no terminal to ask: the choice is cancelled.
  const Result r = run({"--select", list});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  const auto s = read_json(summary_path());
  EXPECT_EQ(s["response"], 2);
  EXPECT_TRUE(s["messages"].empty());
  EXPECT_FALSE(s["progress"]["opened"]);
  EXPECT_EQ(s["tables"]["closed"], 11);
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM RRU"), 0);
}

TEST_P(Frame, OnlyDiscoSpeltExactlySwitchesToPrintingIntoTheFile) {
  grant();
  const std::string list = orders_without_supplier(1);
  // Any other spelling names a printer, which CUPS must know: the tests' CUPS server does not.
  const auto& cups = kpl52::support::CupsTestServer::get();
  // Without a test server this points at a socket that does not exist, so the machine's own CUPS
  // is not asked; the expected status is then 69 instead of 64.
  const std::string server = cups.server().empty() ? scratch.path("no-cups.sock") : cups.server();
  struct Case {
    std::string dest;
    bool to_file;
  } cases[] = {{"Disco", true}, {"DISCO", false}, {"disco", false}};
  for (const auto& c : cases) {
    const std::string base = scratch.path("out");
    const Result r = run({"--select", list, "--dest", c.dest, "--tmpfile", base, "--printer",
                          "generico", "--copies", "2"},
                         {"CUPS_SERVER=" + server});
    if (c.to_file) {
      EXPECT_EQ(r.exit_code, 1) << c.dest << ": " << r.err;  // its order has no supplier
      const auto p = read_json(summary_path())["printer"];
      EXPECT_EQ(p["print_to_file"], true) << c.dest;
      EXPECT_EQ(p["copies"], 2) << c.dest;
      EXPECT_EQ(p["device"], "generico");
      EXPECT_EQ(p["file"], base);
      EXPECT_EQ(p["saved_device"], "");  // the device in use before the switch
      // The other spellings must leave no summary, and this one would be mistaken for theirs.
      std::filesystem::remove(summary_path());
    } else {
      EXPECT_EQ(r.exit_code, cups.server().empty() ? 69 : 64) << c.dest << ": " << r.err;
      EXPECT_NE(r.err.find("--dest " + c.dest + ": "), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(summary_path())) << c.dest;
    }
  }
}

TEST_P(Frame, ArchivoInAnyCaseReplacesAnEarlierFileWithAnEmptyOne) {
  grant();
  const std::string list = orders_without_supplier(1);
  for (const std::string dest : {"Archivo", "ARCHIVO", "archivo"}) {
    const std::string base = scratch.path("arch");
    // Planted again for each spelling, with content, so that a size of zero proves the
    // replacement.
    std::ofstream(base + ".qvt") << "left by an earlier run\n";
    // The trailing blanks must not reach the file name: the result is looked for at base + ".qvt".
    const Result r = run({"--select", list, "--dest", dest, "--tmpfile", base + "   "});
    EXPECT_EQ(r.exit_code, 1) << dest << ": " << r.err;
    // Fatal, because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(base + ".qvt")) << dest;
    EXPECT_EQ(std::filesystem::file_size(base + ".qvt"), 0u) << dest;
  }
}

TEST_P(Frame, ThermometerAdvancesOnItsFixedBasisOf500) {
  grant();
  const std::string list = orders_without_supplier(501);
  // The percentage is orders * 100 / 500 in whole numbers, whatever the selection's size: 4 orders
  // give 0.8, shown as 0; 5 give 1; 501 give 100.2, shown as 100.
  struct Case {
    int orders;
    int thermometer;
    std::string text;
  } cases[] = {{4, 0, "0% Proceso"}, {5, 1, "  1% Procesado"}, {501, 100, "100% Procesado"}};
  for (const auto& c : cases) {
    std::string sel;
    for (int i = 1; i <= c.orders; ++i) sel += (i > 1 ? "," : "") + std::to_string(i);
    const Result r = run({"--select", sel, "--dest", "MetaFile", "--tmpfile", "T"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto s = read_json(summary_path());
    EXPECT_EQ(s["progress"]["thermometer"], c.thermometer) << c.orders;
    EXPECT_EQ(s["progress"]["percent_text"], c.text) << c.orders;
    EXPECT_EQ(s["progress"]["title"], "Generando   Reporte");
  }
}

TEST_P(Frame, EveryOrderFailingStillEndsTheLoopWithResponseOne) {
  grant();
  // Neither order exists in the new database; the G: prefix asks for a global order.
  const Result r = run({"--select", "77,G:78", "--dest", "MetaFile", "--tmpfile", "EG"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto s = read_json(summary_path());
  EXPECT_EQ(s["response"], 1);
  EXPECT_EQ(s["pages"], 0);
  ASSERT_EQ(s["orders"].size(), 2u);
  EXPECT_EQ(s["orders"][0]["status"], "failed");
  EXPECT_EQ(s["orders"][1]["kind"], "G");
  const std::vector<std::string> log = {"ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 77",
                                        "ERROR ORDEN GLOBAL NO ENCONTRADA PARA CONSECUTIVO 78"};
  EXPECT_EQ(s["log"].get<std::vector<std::string>>(), log);
  // The summary and RRU must hold the same messages in the same order.
  EXPECT_EQ(db()->column("SELECT MENSAJE FROM RRU ORDER BY ID"), log);
  // Each failed order carries its own reason.
  EXPECT_EQ(s["orders"][0]["reason"], log[0]);
  EXPECT_EQ(s["orders"][1]["reason"], log[1]);
  // No page was made, so no index file may appear either.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("EG.wqv")));
}

TEST(FrameInput, BadInputEndsWithOneLineAndItsExitCode) {
  Scratch scratch;
  const std::string db_path = scratch.path("cxp.db");
  ASSERT_EQ(kpl52({"init", "--db", db_path}, scratch.dir()).exit_code, 0);
  std::ofstream(scratch.path("bad.toml")) << "company = \"01\"\n[printer\ndevice = 1\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"run", "--db", scratch.path("missing.db"), "--select", "1", "--dest", "MetaFile"},
       66,
       "missing.db"},
      {{"run", "--db", db_path, "--select", "1,,2", "--dest", "MetaFile"}, 64, "empty"},
      {{"run", "--db", db_path, "--select", "1", "--bogus"}, 64, "bogus"},
      {{"run", "--db", db_path, "--select", "1", "--config", scratch.path("bad.toml")},
       78,
       "bad.toml:2"},
      {{"run", "--pg", "host=127.0.0.1 port=1 connect_timeout=2", "--select", "1"},
       69,
       "PostgreSQL"},
  };
  for (const auto& c : cases) {
    const Result r = kpl52(c.args, scratch.dir());
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Usage errors are exempt because they can add a second line pointing to --help.
    if (c.code != 64) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  // SQLite creates a missing file by default when it opens one; the run must not.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("missing.db")));
}

TEST(FrameInput, DatabaseLockedByAnotherWriterIsWaitedForThenReported) {
  Scratch scratch;
  const std::string db_path = scratch.path("cxp.db");
  ASSERT_EQ(kpl52({"init", "--db", db_path}, scratch.dir()).exit_code, 0);
  std::ofstream(scratch.path("kpl52.toml")) << "[database]\nwait = 1\n";
  Db other(db_path);
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write.
  // The handle has to outlive the run to keep the lock.
  other.exec("BEGIN IMMEDIATE");
  const Result r = kpl52({"run", "--db", db_path, "--config", "kpl52.toml", "--select", "1",
                          "--dest", "MetaFile", "--summary-json", "s.json"},
                         scratch.dir());
  EXPECT_EQ(r.exit_code, 69) << r.err;
  EXPECT_NE(r.err.find("locked by another writer"), std::string::npos) << r.err;
  // Unlike a refused right, a locked database leaves no summary.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("s.json")));
  other.exec("ROLLBACK");
}

// Frame's tests run only through this instantiation, once for each value in kBackends.
INSTANTIATE_TEST_SUITE_P(Backends, Frame, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
