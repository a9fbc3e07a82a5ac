// The same failure through every command: one exit status and one first line, whichever
// command meets it, and never a line about work that was not done.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "smtp_server.h"

namespace kpl52::e2e {
namespace {

// Every command that opens the database, with the arguments it needs besides the database.
struct Command {
  std::string name;  // as the messages name it
  std::vector<std::string> args;
  bool needs_right;  // refused without a right to run or to administer
};

const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"run", {"run", "--select", "1", "--dest", "MetaFile", "--tmpfile", "out/EG"}, true},
      {"log", {"log"}, true},
      {"pending", {"pending"}, true},
      {"register", {"register"}, true},
      {"positive-pay",
       {"positive-pay", "--bank", "001", "--account", "1", "--out", "pp.csv"},
       true},
      {"void", {"void", "--cheque", "001/01/1/9", "--reason", "r"}, true},
      {"grant", {"grant", "ana"}, true},
      {"revoke", {"revoke", "ana"}, true},
      {"param list", {"param", "list"}, true},
      {"param set", {"param", "set", "RPT:AutoEmail", "1"}, true},
      {"init", {"init"}, false},
      {"demo", {"demo"}, false},
  };
  return all;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::vector<std::string> with(const Command& c, const std::vector<std::string>& more) {
  std::vector<std::string> args = c.args;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Errors, OneFailureOneExitStatusAndOneFirstLineInEveryCommand) {
  Scratch scratch;
  const std::string unreachable =
      "host=127.0.0.1 port=" + std::to_string(closed_port()) + " connect_timeout=5";
  // A database whose user holds no right at all.
  ASSERT_EQ(kpl52({"init", "--db", "books.db"}, scratch.dir()).exit_code, 0);
  Db(scratch.path("books.db")).exec("DELETE FROM USP");

  struct Failure {
    const char* what;
    std::vector<std::string> args;  // added to the command's own
    int exit_code;
    // The first line, before the command's name and after it; the command is named when
    // `named` is set.
    std::string starts;
    bool named;
    bool all_commands;  // false: only the commands that need a right
  };
  const Failure failures[] = {
      {"a PostgreSQL server that cannot be reached",
       {"--pg", unreachable},
       69,
       "kpl52: PostgreSQL: the server cannot be reached: ",
       false,
       true},
      {"a database that does not exist",
       {"--db", "none.db"},
       66,
       "kpl52: none.db: no such database (create it with kpl52 init --db none.db)",
       false,
       false},
      {"a right the user lacks", {"--db", "books.db"}, 77, "kpl52: ", true, false},
      {"an unknown option",
       {"--db", "books.db", "--bogus"},
       64,
       "kpl52: --bogus: unknown option of kpl52 ",
       true,
       true},
  };
  for (const Failure& f : failures) {
    for (const Command& c : commands()) {
      if (!f.all_commands && !c.needs_right) continue;
      SCOPED_TRACE(std::string(f.what) + ", kpl52 " + c.name);
      const Result r = kpl52(with(c, f.args), scratch.dir());
      EXPECT_EQ(r.exit_code, f.exit_code) << r.err;
      const std::string line = first_line(r.err);
      EXPECT_EQ(line.rfind(f.starts, 0), 0u) << r.err;
      if (f.exit_code == 77) {
        // Who is refused what, and the grant that would give it; nothing else.
        EXPECT_NE(line.find(" may not use kpl52 " + c.name + ": it needs the right to "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(line.find("kpl52 grant "), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.out, "");
      } else if (f.exit_code == 64) {
        EXPECT_EQ(line, f.starts + c.name);
        EXPECT_EQ(r.err, line + "\nkpl52: kpl52 " + c.name + " --help lists its options\n");
      } else {
        EXPECT_EQ(lines(r.err), 1) << r.err;
      }
    }
  }
  // libpq's own words come in the clerk's language and characters, never "?" for "ó".
  const Result spanish = kpl52({"log", "--pg", unreachable}, scratch.dir(),
                               {"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="});
  EXPECT_EQ(spanish.exit_code, 69);
  EXPECT_EQ(spanish.err.rfind("kpl52: PostgreSQL: no se puede llegar al servidor: falló la "
                              "conexión al servidor en «127.0.0.1»",
                              0),
            0u)
      << spanish.err;
  EXPECT_EQ(spanish.err.find("conexi?n"), std::string::npos) << spanish.err;

  // Nothing was written by a refused command.
  Db books(scratch.path("books.db"));
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM USP"), 0);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM RRU"), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("pp.csv")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("none.db")));
}

// Every command the help lists reaches its own work once the command line is read: one that
// works on a database says, when none is given, how to give one, before anything else; one
// that needs none does its work.
TEST(Errors, EveryCommandListedReachesItsWork) {
  Scratch scratch;
  // What each command needs besides a database.
  const std::map<std::string, std::vector<std::string>> on_database = {
      {"init", {}},
      {"demo", {}},
      {"run", {"--select", "1"}},
      {"log", {}},
      {"grant", {"ana"}},
      {"revoke", {"ana"}},
      {"approve", {"--select", "1"}},
      {"approvals", {}},
      {"param list", {}},
      {"param set", {"RPT:AutoEmail", "1"}},
      {"pending", {}},
      {"register", {"--from", "2027-01-01"}},
      {"void", {"--order", "1", "--reason", "r"}},
      {"positive-pay", {"--bank", "001", "--account", "1", "--out", "pp.csv"}},
      {"chequebook add",
       {"--bank", "001", "--branch", "01", "--account", "1", "--first", "1", "--last", "9"}},
      {"chequebook list", {}},
      {"spoil", {"--form", "001/01/1/9", "--reason", "r"}},
      {"desk", {}},
  };
  struct Alone {
    std::vector<std::string> args;
    std::string out;  // how its output starts
  };
  const std::map<std::string, Alone> alone = {
      {"align",
       {{"--dest", "Disco", "--tmpfile", "align.pdf"},
        "kpl52: calibration page written to align.pdf "}},
      {"config", {{}, "# no configuration file found; built-in defaults\n"}},
      {"outbox send", {{}, "kpl52: 0 sent from the outbox outbox "}},
  };

  std::vector<std::string> listed;
  const Result top = kpl52({"--help"}, scratch.dir());
  for (const std::string& c : commands_listed(top.out, "Subcommands:")) {
    const Result sub = kpl52({c, "--help"}, scratch.dir());
    const std::vector<std::string> subs = commands_listed(sub.out, "Subcommands:");
    if (subs.empty()) listed.push_back(c);
    for (const std::string& s : subs) listed.push_back(c + " " + s);
  }
  EXPECT_EQ(listed.size(), on_database.size() + alone.size()) << top.out;

  for (const std::string& name : listed) {
    SCOPED_TRACE("kpl52 " + name);
    std::vector<std::string> args;
    for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
      to = name.find(' ', from);
      args.push_back(name.substr(from, to - from));
    }
    if (const auto c = on_database.find(name); c != on_database.end()) {
      args.insert(args.end(), c->second.begin(), c->second.end());
      const Result r = kpl52(args, scratch.dir());
      EXPECT_EQ(r.exit_code, 64);
      EXPECT_EQ(r.err,
                "kpl52: no database: give --db FILE or --pg CONNINFO, or [database] in the "
                "configuration\n");
      EXPECT_EQ(r.out, "");
    } else if (const auto a = alone.find(name); a != alone.end()) {
      args.insert(args.end(), a->second.args.begin(), a->second.args.end());
      const Result r = kpl52(args, scratch.dir());
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out.rfind(a->second.out, 0), 0u) << r.out;
    } else {
      ADD_FAILURE() << "a command this test does not know";
    }
  }
  // No command that needs a database made one, or wrote anything but the calibration page.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.dir())) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == "align.pdf" || file == ".config" || file == "outbox") << file;
  }
}

}  // namespace
}  // namespace kpl52::e2e
