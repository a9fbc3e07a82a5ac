// Each cheque reaches paper once, and the run says exactly what it did, through the real binary:
// an entry repeated in a selection and a member of a posted global order print nothing of their
// own; a run that does not print records no printing and leaves its orders "posted", with the
// selection that prints them; what the run leaves to print is written down and prints alone; the
// exit status tells a script whether every order got where it was going.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../support/cups_test_server.h"
#include "books.h"

namespace kpl52::e2e {
namespace {

namespace fs = std::filesystem;

// The entries of a selection file, remarks and blank lines left out.
std::vector<std::string> selection_entries(const std::string& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto remark = line.find(" #");
    if (remark != std::string::npos) line.resize(remark);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line);
  }
  return out;
}

// The last line a command wrote to its standard error.
std::string last_line(const std::string& err) {
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const auto nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

class PrintOnce : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<TestDatabase>(GetParam(), scratch_);
    if (IsSkipped() || HasFailure()) return;
    ASSERT_EQ(k({"init"}).exit_code, 0);
    auto db = database_->open();
    open_books(*db, database_->user());
    add_two_suppliers(*db, {"800100", "Papelería Ñandú S.A.S.", ""});
    add_order(*db, {"5", "800100", "2026-12-18", {{"FE-5", 75, 0, 75}}, "", ""});
  }

  // kpl52 COMMAND --db/--pg ... ARGS
  Result k(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return kpl52(database_->command(args), scratch_.dir(), env);
  }

  // A run; its summary in `summary`.
  Result run(const std::vector<std::string>& args, nlohmann::json& summary,
             const std::vector<std::string>& env = {}) {
    const std::string file = scratch_.path("s" + std::to_string(++runs_) + ".json");
    std::vector<std::string> all = {"run"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--summary-json", file});
    const Result r = k(all, env);
    summary = fs::exists(file) ? read_json(file) : nlohmann::json();
    return r;
  }

  // The printings on record of the order's cheque (kind "order" or "global"), as "kind@dest".
  std::vector<std::string> printings(const std::string& kind, const std::string& order) {
    const Result r = k({"register", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    for (const auto& c : nlohmann::json::parse(r.out)) {
      if (c["kind"] != kind || c["order"] != order) continue;
      for (const auto& p : c["printings"])
        out.push_back(p["kind"].get<std::string>() + "@" + p["destination"].get<std::string>());
    }
    return out;
  }

  // Status and reason of each order of the summary, in selection order.
  static std::vector<std::string> statuses(const nlohmann::json& s) {
    std::vector<std::string> out;
    for (const auto& o : s["orders"]) {
      std::string line = o["kind"].get<std::string>() + ":" + o["number"].get<std::string>() + " " +
                         o["status"].get<std::string>();
      if (o.contains("reason") && o["status"] == "failed")
        line += " " + o["reason"].get<std::string>();
      out.push_back(line);
    }
    return out;
  }

  Scratch scratch_;
  std::unique_ptr<TestDatabase> database_;
  int runs_ = 0;
};

// In one selection, repeats of an entry (in any spelling of the same order) and a member of the
// posted global order are refused with their reason, and each cheque gets exactly one block and
// one printing.
TEST_P(PrintOnce, MembersAndRepeatsInOneSelectionPrintEachChequeOnce) {
  if (IsSkipped() || HasFailure()) return;
  nlohmann::json s;
  // Posting: the second copy of an entry posts nothing.
  Result r = run({"--select", "1,2,G:9,1", "--dest", "MetaFile", "--tmpfile", "post/EG", "--post",
                  "--no-print"},
                 s);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"N:1 printed", "N:2 printed", "G:9 printed",
                                                   "N:1 failed ERROR ENTRADA REPETIDA 1"}));
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQ"), 3);

  // Reprinting: members and repeats among the entries.
  r = run({"--select", "1,1,G:9,3,X:9,2,4,1  ", "--dest", "MetaFile", "--tmpfile", "again/EG",
           "--no-post", "--no-print"},
          s);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(statuses(s),
            (std::vector<std::string>{
                "N:1 printed", "N:1 failed ERROR ENTRADA REPETIDA 1", "G:9 printed",
                "N:3 failed ERROR ORDEN 3 PAGADA EN LA ORDEN GLOBAL 9: SE IMPRIME SOLO CON LA "
                "ORDEN GLOBAL G:9",
                "X:9 failed ERROR ENTRADA REPETIDA X:9", "N:2 printed",
                "N:4 failed ERROR ORDEN 4 PAGADA EN LA ORDEN GLOBAL 9: SE IMPRIME SOLO CON LA "
                "ORDEN GLOBAL G:9",
                "N:1 failed ERROR ENTRADA REPETIDA 1"}));
  // Three blocks on the page, one reprint of each cheque, none of a member.
  int blocks = 0;
  for (const auto& o : s["orders"]) blocks += o["block"].get<int>() > 0;
  EXPECT_EQ(blocks, 3);
  for (const auto& [kind, order] : std::vector<std::pair<std::string, std::string>>{
           {"order", "1"}, {"order", "2"}, {"global", "9"}})
    EXPECT_EQ(printings(kind, order),
              (std::vector<std::string>{"original@MetaFile", "reprint@MetaFile"}))
        << order;

  // A long selection of one entry: one block.
  {
    std::ofstream out(scratch_.path("ones.sel"));
    for (int i = 0; i < 2000; ++i) out << "1\n";
  }
  r = run({"--select", "@" + scratch_.path("ones.sel"), "--dest", "MetaFile", "--tmpfile",
           "ones/EG", "--no-post", "--no-print"},
          s);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  ASSERT_EQ(s["orders"].size(), 2000u);
  EXPECT_EQ(s["orders"][0]["status"], "printed");
  EXPECT_EQ(s["orders"][1999]["reason"], "ERROR ENTRADA REPETIDA 1");
  EXPECT_EQ(s["pages"], 1);
  EXPECT_EQ(printings("order", "1").size(), 3u);
}

// A run that does not print, to Disco or to a CUPS printer: the orders it posted are "posted",
// no printing is on record and nothing reached the printer; its last line says how many and
// the command that prints them, which then prints exactly those as their original printing.
TEST_P(PrintOnce, DeclinedPrintingIsNotPrintedAndThePendingSelectionPrintsIt) {
  if (IsSkipped() || HasFailure()) return;
  const auto& cups = support::CupsTestServer::get();
  std::vector<std::string> destinations = {"Disco"};
  if (!cups.server().empty()) destinations.push_back(cups.queue());
  std::vector<std::string> env;
  if (!cups.server().empty()) env.push_back("CUPS_SERVER=" + cups.server());
  const std::string orders[][2] = {{"1", "2"}, {"5", "G:9"}};
  for (std::size_t d = 0; d < destinations.size(); ++d) {
    const std::string& dest = destinations[d];
    SCOPED_TRACE(dest);
    const std::string base = "declined" + std::to_string(d) + "/EG";
    nlohmann::json s;
    Result r = run({"--select", orders[d][0] + "," + orders[d][1], "--dest", dest, "--tmpfile",
                    base, "--post", "--no-print"},
                   s, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "posted") << o.dump();
    EXPECT_EQ(s["posted"], 2);
    EXPECT_EQ(s["printed"], false);
    EXPECT_FALSE(s["printer"].contains("job"));
    EXPECT_FALSE(fs::exists(scratch_.path(base)));  // no print file
    EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQI"), d == 0 ? 0 : 2);
    const std::string pending = base + "-pendientes.sel";
    EXPECT_EQ(s["pending"], pending);
    EXPECT_EQ(selection_entries(scratch_.path(pending)),
              (std::vector<std::string>{orders[d][0], orders[d][1]}));
    EXPECT_NE(r.err.find(", 2 posted without printing,"), std::string::npos) << r.err;
    EXPECT_EQ(last_line(r.err),
              "kpl52: 2 orders posted without printing (status \"posted\" in the summary); "
              "print them with kpl52 run --no-post --select @" +
                  pending + " --dest " + dest)
        << r.err;

    // The command it names prints them, once, as their original printing.
    r = run({"--select", "@" + pending, "--no-post", "--dest", dest, "--tmpfile",
             "printed" + std::to_string(d) + "/EG", "--print"},
            s, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "printed") << o.dump();
    EXPECT_TRUE(s["pending"].is_null());
    EXPECT_FALSE(fs::exists(scratch_.path("printed" + std::to_string(d) + "/EG-pendientes.sel")));
    if (dest == "Disco") {
      EXPECT_TRUE(fs::exists(scratch_.path("printed0/EG")));
    } else {
      ASSERT_TRUE(s["printer"].contains("job")) << s["printer"].dump();
      EXPECT_FALSE(cups.wait_for_pdf(s["printer"]["job"].get<int>()).empty());
    }
    for (const std::string& entry : orders[d]) {
      const bool global = entry.rfind("G:", 0) == 0;
      EXPECT_EQ(printings(global ? "global" : "order", global ? entry.substr(2) : entry),
                std::vector<std::string>{"original@" + dest})
          << entry;
    }
  }
}

// The pending selection holds exactly the orders left to print, never a refused one nor a
// printed one: it prints them where the printer takes them, and no others. (The orders of pages
// that did not reach the destination are in it too: outputs_test.cc, a full disk.)
TEST_P(PrintOnce, ThePendingSelectionHoldsExactlyWhatIsLeftToPrint) {
  if (IsSkipped() || HasFailure()) return;
  const auto& cups = support::CupsTestServer::get();
  if (cups.server().empty()) GTEST_SKIP() << "no CUPS server for the tests: " << cups.problem();
  const std::vector<std::string> env = {"CUPS_SERVER=" + cups.server()};
  nlohmann::json s;
  // 77 does not exist; the rest are posted, and not printed.
  Result r =
      run({"--select", "1,77,G:9,2", "--dest", cups.queue(), "--tmpfile", "out/EG", "--no-print"},
          s, env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"N:1 posted",
                                                   "N:77 failed ERROR ORDEN NO ENCONTRADA PARA "
                                                   "CONSECUTIVO 77",
                                                   "G:9 posted", "N:2 posted"}));
  EXPECT_EQ(selection_entries(scratch_.path("out/EG-pendientes.sel")),
            (std::vector<std::string>{"1", "G:9", "2"}));
  EXPECT_NE(last_line(r.err).find("print them with kpl52 run --no-post --select "
                                  "@out/EG-pendientes.sel"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQI"), 0);

  // Printed where the printer takes it: those three, and only they.
  r = run({"--select", "@out/EG-pendientes.sel", "--no-post", "--dest", cups.queue(), "--tmpfile",
           "again/EG", "--print"},
          s, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(statuses(s), (std::vector<std::string>{"N:1 printed", "G:9 printed", "N:2 printed"}));
  EXPECT_EQ(printings("order", "1"), std::vector<std::string>{"original@" + cups.queue()});
  EXPECT_EQ(database_->open()->count("SELECT COUNT(*) FROM CHQI"), 3);

  // A later run under the same base that leaves nothing to print removes the earlier selection.
  r = run({"--select", "5", "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"}, s, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(scratch_.path("out/EG-pendientes.sel")));
  EXPECT_FALSE(fs::exists(scratch_.path("out/EG-pendientes.sel.reserva")));
}

// The exit status of a table of runs, one after the other over the same books.
TEST_P(PrintOnce, TheExitStatusTellsWhetherEveryOrderGotWhereItWasGoing) {
  if (IsSkipped() || HasFailure()) return;
  const auto& cups = support::CupsTestServer::get();
  const std::vector<std::string> env = {
      "CUPS_SERVER=" + (cups.server().empty() ? scratch_.path("no-cups.sock") : cups.server())};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    bool needs_cups = false;
  };
  const Case cases[] = {
      {"every order printed", {"--select", "1", "--dest", "MetaFile", "--no-print"}, 0},
      {"posted, deliberately not printed", {"--select", "2", "--dest", "Disco", "--no-print"}, 0},
      {"reprinted", {"--select", "1,2", "--no-post", "--dest", "Disco", "--print"}, 0},
      {"one order refused", {"--select", "5,77", "--dest", "MetaFile", "--no-print"}, 1},
      {"every order refused", {"--select", "77,78", "--dest", "MetaFile", "--no-print"}, 1},
      {"posted before", {"--select", "1", "--dest", "MetaFile", "--no-print"}, 1},
      {"a repeated entry", {"--select", "G:9,G:9", "--dest", "MetaFile", "--no-print"}, 1},
      {"a member alone", {"--select", "3", "--no-post", "--dest", "MetaFile", "--no-print"}, 1},
      {"a printer that takes no jobs",
       {"--select", "1", "--no-post", "--dest", "", "--print"},
       69,
       true},
      {"no destination and no terminal", {"--select", "1"}, 2},
      {"a selection with a control character", {"--select", "1\x01"}, 64},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_cups && cups.server().empty()) continue;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.empty()) a = cups.rejecting();
    args.insert(args.end(), {"--tmpfile", "t" + std::to_string(++n) + "/EG"});
    nlohmann::json s;
    const Result r = run(args, s, env);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PrintOnce, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
