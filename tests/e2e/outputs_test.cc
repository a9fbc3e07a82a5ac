// Posted means printed: everything the run will write is checked before its first posting (a
// refused run posts nothing and says why in one line); an output that fails after that (a full
// disk) leaves the orders it hits "unprinted" in the summary, says how many and how to print
// them again, and ends with exit status 73; outputs never go through a link; the output names
// are the same bytes in every file of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "books.h"
#include "e2e.h"

namespace kpl52::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kIndexHeader =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A small tmpfs mounted for one test, unmounted at its end; `refused` says why when the test
// machine does not allow it.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    fs::create_directories(dir);
    const Result r = run_program({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir}, "/");
    if (r.exit_code == 0) {
      mounted_ = true;
    } else {
      refused = r.err.empty() ? "mount exited with " + std::to_string(r.exit_code) : r.err;
    }
  }
  ~SmallDisk() {
    if (mounted_) run_program({"umount", "-l", dir_}, "/");
  }
  bool remount_read_only() {
    return run_program({"mount", "-o", "remount,ro", dir_}, "/").exit_code == 0;
  }
  std::string refused;

 private:
  std::string dir_;
  bool mounted_ = false;
};

class Outputs : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr const char* kSupplier = "800100";

  void SetUp() override {
    database = std::make_unique<TestDatabase>(GetParam(), scratch);
    if (IsSkipped() || HasFailure()) return;
    std::vector<std::string> init = {"init"};
    for (const auto& a : database->args()) init.push_back(a);
    ASSERT_EQ(kpl52(init, scratch.dir()).exit_code, 0);
    auto d = db();
    open_books(*d, database->user());
    add_supplier(*d, {kSupplier, "Papelería Ñandú S.A.S.", "ventas@nandu.example"});
    d->exec(
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('RPT:AutoEmail', '0', '', "
        "'Numerica'), ('RPT:DirEnviaPago', 'pagos@empresa.example', '', 'Alfanumerica') "
        "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
    fs::create_directories(scratch.path("tmp"));
  }

  std::unique_ptr<Db> db() const { return database->open(); }

  // Sound orders 1 to n, each paying one invoice; their selection.
  std::string orders(int n) {
    auto d = db();
    std::string list;
    for (int i = 1; i <= n; ++i) {
      const std::string number = std::to_string(i);
      add_order(*d, {number,
                     kSupplier,
                     "2026-12-15",
                     {{"FE-" + number, 1000.0 * i, 0, 1000.0 * i}},
                     "Pago de la orden " + number,
                     ""});
      list += (list.empty() ? "" : ",") + number;
    }
    return list;
  }

  // kpl52 run over the database with these arguments, the private pages in tmp/ unless `env`
  // says otherwise.
  Result run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {"run"};
    for (const auto& a : database->args()) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& v) { return v.rfind("TMPDIR=", 0) == 0; }))
      env.push_back("TMPDIR=" + scratch.path("tmp"));
    return kpl52(argv, scratch.dir(), env);
  }

  long long movements() { return db()->count("SELECT COUNT(*) FROM MCP"); }

  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
};

// What the run would write cannot be written: it says so in one line and posts nothing.
TEST_P(Outputs, AnOutputThatCannotBeWrittenIsRefusedBeforeAnythingIsPosted) {
  const std::string list = orders(2);
  const std::string victim = scratch.path("victim.txt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::function<void()> plant;  // what stands there before the run
    int exit_code;
    std::string says;  // the one line holds this
  };
  const auto link_at = [&](const std::string& name) {
    return [this, victim, name] {
      fs::create_directories(fs::path(scratch.path(name)).parent_path());
      fs::create_symlink(victim, scratch.path(name));
    };
  };
  const std::string long_base = "out/" + std::string(57, 'x');  // 61 characters
  const std::vector<Case> cases = {
      {"the outputs' folder cannot be written",
       {"--dest", "MetaFile", "--tmpfile", "/proc/EG"},
       {},
       nullptr,
       73,
       "/proc"},
      {"the temporary folder does not exist",
       {"--dest", "MetaFile", "--tmpfile", "out/EG"},
       {"TMPDIR=" + scratch.path("none")},
       nullptr,
       73,
       "TMPDIR"},
      {"the summary cannot be written",
       {"--dest", "MetaFile", "--tmpfile", "out/EG", "--summary-json", "/proc/kpl52/s.json"},
       {},
       nullptr,
       73,
       "/proc/kpl52"},
      {"a base name longer than its 60 characters",
       {"--dest", "MetaFile", "--tmpfile", long_base},
       {},
       nullptr,
       64,
       "61 characters"},
      {"a base name Windows-1252 cannot hold",
       {"--dest", "MetaFile", "--tmpfile", "out/\xE2\x9C\x93"},
       {},
       nullptr,
       64,
       "--tmpfile"},
      {"a link at the preview",
       {"--dest", "MetaFile", "--tmpfile", "out/EG"},
       {},
       link_at("out/EG-preview.pdf"),
       73,
       "out/EG-preview.pdf: is a symbolic link"},
      {"a link at the index",
       {"--dest", "MetaFile", "--tmpfile", "out/EG"},
       {},
       link_at("out/EG.wqv"),
       73,
       "out/EG.wqv: is a symbolic link"},
      {"a link at an earlier run's page copy",
       {"--dest", "Email", "--tmpfile", "out/EG"},
       {},
       link_at("out/EG002.wmf"),
       73,
       "out/EG002.wmf: is a symbolic link"},
      {"a link at an earlier run's block copy",
       {"--dest", "Email", "--tmpfile", "out/EG"},
       {},
       link_at("out/EG-cbte001.wmf"),
       73,
       "out/EG-cbte001.wmf: is a symbolic link"},
      {"a link at the print file",
       {"--dest", "Disco", "--tmpfile", "out/EG"},
       {},
       link_at("out/EG"),
       73,
       "out/EG: is a symbolic link"},
      {"a link at the summary",
       {"--dest", "MetaFile", "--tmpfile", "out/EG", "--summary-json", "out/s.json"},
       {},
       link_at("out/s.json"),
       73,
       "out/s.json: is a symbolic link"},
      {"a folder at the print file",
       {"--dest", "Disco", "--tmpfile", "out/EG"},
       {},
       [this] { fs::create_directories(scratch.path("out/EG")); },
       73,
       "out/EG: is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch.path("out"));
    std::ofstream(victim) << "not the run's";
    if (c.plant) c.plant();
    std::vector<std::string> args = {"--select", list, "--no-print"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args, c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("kpl52: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(movements(), 0);
    EXPECT_EQ(db()->count("SELECT COUNT(*) FROM RRU"), 0);
    EXPECT_EQ(db()->value("SELECT SIGUIENTE FROM CBTN"), "1001");
    EXPECT_EQ(read_file(victim), "not the run's");
    EXPECT_FALSE(fs::exists(scratch.path("out/EG001.wmf")));
  }
}

// Every name of the outputs, on disk and in the files that list them, is the same UTF-8.
TEST_P(Outputs, ANonAsciiBaseNameIsTheSameBytesInEveryFile) {
  const std::string list = orders(4);
  const std::string base = "out/ñandú";
  const Result r = run({"--select", list, "--dest", "Email", "--tmpfile", base, "--no-print",
                        "--summary-json", "s.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  EXPECT_EQ(s["preview"], base + "-preview.pdf");
  EXPECT_TRUE(fs::exists(scratch.path(base + "-preview.pdf")));
  const auto index = lines_of(read_file(scratch.path(base + ".wqv")));
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0], kIndexHeader);
  for (int p = 1; p <= 2; ++p) {
    const std::string name = base + "00" + std::to_string(p) + ".wmf";
    EXPECT_EQ(index[static_cast<std::size_t>(p)], name);
    EXPECT_EQ(s["page_copies"][p - 1], name);
    EXPECT_GT(fs::file_size(scratch.path(name)), 0u) << name;
  }
  EXPECT_EQ(s["block_copies"][0], base + "-cbte001.wmf");
  EXPECT_TRUE(fs::exists(scratch.path(base + "-cbte001.wmf")));
  for (const auto& e : fs::directory_iterator(scratch.path("out"))) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.rfind("ñandú", 0), 0u) << "another spelling: " << name;
  }
}

// The orders whose page did not reach the destination (a full disk under the page copies or
// under the private page folder): "unprinted" with the reason, the rest "printed" with their page
// copy listed in the index; one line says how many and how to print them again, which then
// prints them without posting them a second time.
TEST_P(Outputs, AFullDiskLeavesTheOrdersItHitsUnprinted) {
  struct Case {
    const char* name;
    const char* disk_size;
    bool pages_on_disk;  // the private page folder on the small disk (else the copies)
    bool some_printed;   // the first pages reach the destination
  } cases[] = {{"copies on a full disk", "48k", false, false},
               {"private pages on a full disk", "40k", true, true}};
  const int n = 30;
  const std::string list = orders(n);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    const std::string disk = scratch.path("disk" + std::to_string(round));
    SmallDisk small(disk, c.disk_size);
    if (!small.refused.empty()) {
      GTEST_SKIP() << "mounting a small tmpfs was refused on this machine (" << small.refused
                   << "): the full-disk case cannot run";
    }
    const std::string base = c.pages_on_disk ? "out" + std::to_string(round) + "/EG" : disk + "/EG";
    std::vector<std::string> env;
    if (c.pages_on_disk) env.push_back("TMPDIR=" + disk);
    const Result r =
        run({"--select", list, "--dest", "MetaFile", "--tmpfile", base,
             round == 1 ? "--post" : "--no-post", "--no-print", "--summary-json", "s.json"},
            env);
    EXPECT_EQ(r.exit_code, 73) << r.err;
    const auto s = read_json(scratch.path("s.json"));
    int printed = 0, unprinted = 0;
    std::set<int> pages_printed;
    for (const auto& o : s["orders"]) {
      if (o["status"] == "printed") {
        ++printed;
        pages_printed.insert(o["page"].get<int>());
      } else {
        ASSERT_EQ(o["status"], "unprinted") << o.dump();
        EXPECT_FALSE(o["reason"].get<std::string>().empty()) << o.dump();
        ++unprinted;
      }
    }
    EXPECT_EQ(printed + unprinted, n);
    EXPECT_GT(unprinted, 0);
    if (c.some_printed) {
      EXPECT_GT(printed, 0);
    }
    EXPECT_EQ(s["unprinted"], unprinted);
    EXPECT_NE(r.err.find("kpl52: " + std::to_string(unprinted) + " cheque(s) did not print"),
              std::string::npos)
        << r.err;
    // What is left to print is written down, on the full disk too (its room was kept before the
    // first posting), and its last line names it.
    const std::string pending = base + "-pendientes.sel";
    EXPECT_EQ(s["pending"], pending);
    std::set<std::string> left;
    for (const auto& o : s["orders"])
      if (o["status"] == "unprinted") left.insert(o["number"].get<std::string>());
    std::set<std::string> listed;
    for (const std::string& line : lines_of(read_file(scratch.path(pending))))
      if (!line.empty() && line[0] != '#') listed.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(listed, left);
    EXPECT_NE(r.err.find("kpl52 run --no-post --select @" + pending), std::string::npos) << r.err;
    // What is listed is whole; nothing half-written is left under an output's name.
    const auto index = lines_of(read_file(scratch.path(base + ".wqv")));
    if (printed > 0) {
      ASSERT_FALSE(index.empty());
      EXPECT_EQ(index[0], kIndexHeader);
    }
    // The index lists every copy it numbered; one the full disk kept from being written (its
    // page unprinted) is not there at all, never there in part.
    std::size_t whole = 0;
    for (std::size_t i = 1; i < index.size(); ++i) {
      if (!fs::exists(scratch.path(index[i]))) continue;
      EXPECT_GT(fs::file_size(scratch.path(index[i])), 0u) << index[i];
      ++whole;
    }
    EXPECT_EQ(printed > 0 ? whole : 0, pages_printed.size());
    for (const auto& e : fs::directory_iterator(fs::path(scratch.path(base)).parent_path()))
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
    EXPECT_EQ(movements(), n);  // posted once, by the first round

    // Printed again without posting, where there is room: every cheque, the books as they were.
    const Result again = run({"--select", list, "--dest", "MetaFile", "--tmpfile",
                              "again" + std::to_string(round) + "/EG", "--no-post", "--no-print",
                              "--summary-json", "again.json"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    const auto a = read_json(scratch.path("again.json"));
    for (const auto& o : a["orders"]) EXPECT_EQ(o["status"], "printed") << o.dump();
    EXPECT_EQ(movements(), n);
    EXPECT_EQ(db()->value("SELECT SIGUIENTE FROM CBTN"), std::to_string(1001 + n));

    // The selection it wrote prints exactly the orders it left.
    const Result pending_run = run({"--select", "@" + scratch.path(pending), "--dest", "MetaFile",
                                    "--tmpfile", "left" + std::to_string(round) + "/EG",
                                    "--no-post", "--no-print", "--summary-json", "left.json"});
    EXPECT_EQ(pending_run.exit_code, 0) << pending_run.err;
    std::set<std::string> printed_now;
    const auto left_summary = read_json(scratch.path("left.json"));
    for (const auto& o : left_summary["orders"]) {
      EXPECT_EQ(o["status"], "printed") << o.dump();
      printed_now.insert(o["number"].get<std::string>());
    }
    EXPECT_EQ(printed_now, left);
  }
}

// A database the run cannot write is refused before the loop, in one line.
TEST_P(Outputs, ADatabaseThatCannotBeWrittenIsRefusedBeforeTheLoop) {
  const std::string list = orders(2);
  std::vector<std::string> args = {"run"};
  std::unique_ptr<SmallDisk> disk;
  int expected = 0;
  if (GetParam() == Backend::kSqlite) {
    disk = std::make_unique<SmallDisk>(scratch.path("ro"), "4m");
    if (!disk->refused.empty()) {
      GTEST_SKIP() << "mounting a small tmpfs was refused on this machine (" << disk->refused
                   << "): the read-only database case cannot run";
    }
    fs::copy_file(database->where(), scratch.path("ro/p.db"));
    ASSERT_TRUE(disk->remount_read_only());
    args.insert(args.end(), {"--db", scratch.path("ro/p.db")});
    expected = 66;
  } else {
    args.insert(args.end(),
                {"--pg", database->where() + " options='-c default_transaction_read_only=on'"});
    expected = 69;
  }
  args.insert(args.end(), {"--select", list, "--dest", "MetaFile", "--tmpfile", "out/EG",
                           "--no-print", "--summary-json", "s.json"});
  const Result r = kpl52(args, scratch.dir(), {"TMPDIR=" + scratch.path("tmp")});
  EXPECT_EQ(r.exit_code, expected) << r.err;
  EXPECT_EQ(line_count(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("cannot"), std::string::npos) << r.err;
  EXPECT_EQ(movements(), 0);
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM RRU"), 0);
  EXPECT_FALSE(fs::exists(scratch.path("out/EG001.wmf")));
}

INSTANTIATE_TEST_SUITE_P(Backends, Outputs, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
