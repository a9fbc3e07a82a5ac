// What the run is given, checked before anything is posted: hostile selections and
// configurations end with one line naming the line at fault and their exit status; and which
// configuration file is read, as `kpl52 config` tells it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "books.h"
#include "e2e.h"

namespace kpl52::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the kpl52 command on small prepared databases and folders and judges it by exit status, its
// output and what it leaves on disk and in the database. The Input fixture builds a company with
// one open order in a scratch folder, and its run() supplies the usual arguments. The table-driven
// tests feed it bad files and, after a refusal, expect_nothing_done() looks for traces of work.
// Cases of a test share one database, so a successful run has to come after the refusals. The
// ConfigSearch test needs no database and varies just the working folder, arguments and
// environment.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// googletest builds a fresh fixture for each TEST_F, so the tests do not share a database or
// files, while the cases looped over inside one test do.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so a failed init is reported
    // here and not as a string of misleading failures further on.
    ASSERT_EQ(kpl52({"init", "--db", db_path()}, scratch.dir()).exit_code, 0);
    Db d(db_path());
    open_books(d, login());
    add_supplier(d, {"800100", "Papelería Ñandú S.A.S.", ""});
    // The single order that selections can find. It is the one that succeeds when a test selects
    // 1, and its empty voucher number is the sign that nothing was posted.
    add_order(d, {"1", "800100", "2026-12-15", {{"FE-1", 1000, 0, 1000}}, "", ""});
  }
  std::string db_path() const { return scratch.path("cxp.db"); }
  // The stream is a temporary, flushed and closed at the end of the statement, so the file is
  // complete before a command opens it. Passing a std::string keeps embedded NUL bytes.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(scratch.path(name), std::ios::binary) << content;
  }
  // Appends the test's arguments to a fixed set. out/EG and s.json are relative and resolve
  // against the scratch folder the command starts in, which is where expect_nothing_done() looks
  // for them.
  Result run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "run",       "--db",   db_path(),    "--dest",         "MetaFile",
        "--tmpfile", "out/EG", "--no-print", "--summary-json", "s.json"};
    all.insert(all.end(), args.begin(), args.end());
    return kpl52(all, scratch.dir());
  }
  // Nothing was posted, printed or summed up.
  void expect_nothing_done(const std::string& what) {
    // Opens the database anew after the command has ended, so the counts come from what was
    // stored. The checks are absolute, not compared with an earlier state: one posting by an
    // earlier case would fail the later ones too.
    Db d(db_path());
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM MCP"), 0) << what;
    // COALESCE makes a NULL voucher number and an empty one compare alike; either means that the
    // order has not been paid.
    EXPECT_EQ(d.value("SELECT COALESCE(N_CBTE, '') FROM CIG WHERE CNSCIG = '1'"), "") << what;
    EXPECT_FALSE(fs::exists(scratch.path("s.json"))) << what;
    EXPECT_FALSE(fs::exists(scratch.path("out/EG001.wmf"))) << what;
  }

  Scratch scratch;
};

TEST_F(Input, HostileSelectionsAreRefusedNamingTheLineAndNothingIsPosted) {
  // The length is given because a plain literal would end at the NUL: 5 covers 1, newline, 2, NUL
  // and 3. The literal is split since \03 written together would be read as one octal escape.
  write("nul.sel", std::string("1\n2\0"
                               "3\n",
                               5));
  write("tab.sel", "1\n\n# remark\n2\t3\n");
  write("long.sel", repeat("ñ", 101) + "\n");
  // Eleven letters before the colon, one more than a kind flag may have.
  write("kind.sel", "GLOBALESXYZ:1\n");
  // 5000 digits without a newline, so the limit has to act on the length of the line while its end
  // has not been seen.
  write("endless.sel", repeat("1", 5000));
  // C2 85 is the UTF-8 form of U+0085, a control character above the ASCII range. The expected
  // message names the character, 0x85, and not its two bytes.
  write("c1.sel", "1\n1\xC2\x85\n");
  fs::create_directories(scratch.path("folder.sel"));
  struct Case {
    std::string select;
    std::string says;
  } cases[] = {
      {"@nul.sel", "nul.sel:2: entry holds the control character 0x00"},
      {"@tab.sel", "tab.sel:4: entry holds the control character 0x09"},
      {"@c1.sel", "c1.sel:2: entry holds the control character 0x85"},
      {"1,2\x01", "kpl52: --select: entry 2: entry holds the control character 0x01"},
      // Counted in characters: 101 "ñ" are 202 bytes, and 100 would fit (below).
      {"@long.sel", "long.sel:1: order number longer than 100 characters"},
      {"@kind.sel", "kind.sel:1: kind flag longer than 10 characters"},
      {"1,ÑÑÑÑÑÑÑÑÑÑÑ:2", "kpl52: --select: entry 2: kind flag longer than 10 characters"},
      {"@endless.sel", "endless.sel:1: line longer than"},
      {"@/dev/zero", "/dev/zero: is not a regular file"},
      {"@folder.sel", "folder.sel: is not a regular file"},
      {"@missing.sel", "missing.sel: cannot be read"},
  };
  for (const auto& c : cases) {
    const Result r = run({"--select", c.select});
    EXPECT_EQ(r.exit_code, 64) << c.select << ": " << r.err;
    // Searched for rather than compared whole, so a case need give just the telling part, such as
    // the file, line and reason.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.select << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    expect_nothing_done(c.select);
  }
  // The longest order number and kind flag that fit are taken, in characters.
  write("fits.sel", "1\n" + repeat("Ñ", 10) + ":" + repeat("ñ", 100) + "\n");
  const Result r = run({"--select", "@fits.sel"});
  // Status 1, not 64: the selection is accepted and order 1 is printed, but the 100-character
  // number belongs to no order in the books, so the run is only partly successful.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto s = read_json(scratch.path("s.json"));
  ASSERT_EQ(s["orders"].size(), 2u);
  EXPECT_EQ(s["orders"][0]["status"], "printed");
  // Number and kind must come back uncut. A limit applied to bytes would refuse or shorten them,
  // as 100 "ñ" take 200 bytes and 10 "Ñ" take 20.
  EXPECT_EQ(s["orders"][1]["number"], repeat("ñ", 100));
  EXPECT_EQ(s["orders"][1]["kind"], repeat("Ñ", 10));
}

TEST_F(Input, HostileConfigurationsAreRefusedNamingFileLineAndKey) {
  // Made by hand because its case has empty content, for which the loop writes no file.
  fs::create_directories(scratch.path("folder.toml"));
  struct Case {
    std::string file;
    std::string content;
    std::string says;
  } cases[] = {
      {"typo.toml", "compnay = \"02\"\n", "typo.toml:1: compnay: unknown key"},
      {"section.toml", "[printr]\ndevice = \"x\"\n", "section.toml:1: printr: unknown key"},
      {"inner.toml", "[smtp]\nhost = \"x\"\nstarttsl = true\n",
       "inner.toml:3: smtp.starttsl: unknown key in [smtp]"},
      {"copies.toml", "[printer]\ncopies = -5\n",
       "copies.toml:2: printer.copies must be from 1 to 999, not -5"},
      {"copies0.toml", "[printer]\ncopies = 0\n", "copies0.toml:2: printer.copies"},
      {"copies1000.toml", "[printer]\ncopies = 1000\n", "copies1000.toml:2: printer.copies"},
      {"port.toml", "[smtp]\nport = 70000\n", "port.toml:2: smtp.port must be from 1 to 65535"},
      {"porttext.toml", "[smtp]\nport = \"25\"\n", "porttext.toml:2: smtp.port must be a whole"},
      {"offset.toml", "[printer]\noffset_x = 9999\n", "offset.toml:2: printer.offset_x"},
      {"own.toml", "[printer.cheques]\noffset_y = -5001\n",
       "own.toml:2: printer.cheques.offset_y must be from -5000 to 5000"},
      {"ownkey.toml", "[printer.cheques]\ncopies = 2\n",
       "ownkey.toml:2: printer.cheques.copies: unknown key"},
      {"company.toml", "company = \"\"\n", "company.toml:1: company must not be empty"},
      {"companylong.toml", "company = \"" + repeat("ñ", 21) + "\"\n",
       "companylong.toml:1: company is longer than 20 characters"},
      {"device.toml", "[printer]\ndevice = \"" + repeat("x", 31) + "\"\n",
       "device.toml:2: printer.device is longer than 30 characters"},
      {"smtppw.toml", "[smtp]\npassword = \"s3cret\"\n", "smtppw.toml:2: smtp.password"},
      {"toppw.toml", "company = \"01\"\npassword = \"s3cret\"\n", "toppw.toml:2: password"},
      {"dbpw.toml", "[database]\nPassword = \"s3cret\"\n", "dbpw.toml:2: database.Password"},
      {"passwd.toml", "[outbox]\ndir = \"o\"\nsmtp_passwd = \"s3cret\"\n",
       "passwd.toml:3: outbox.smtp_passwd"},
      {"conninfo.toml", "[database]\npostgres = \"host=db password=s3cret\"\n",
       "conninfo.toml:2: database.postgres: a password"},
      {"uri.toml", "[database]\npostgres = \"postgresql://clerk:s3cret@db/cxp\"\n",
       "uri.toml:2: database.postgres: a password"},
      {"broken.toml", "company = \"01\"\n[printer\n", "broken.toml:2"},
      {"folder.toml", "", "folder.toml: is a folder"},
      {"missing.toml", "", "missing.toml: cannot be read"},
  };
  for (const auto& c : cases) {
    // Empty content means that no file is written: folder.toml is then the folder made above, and
    // missing.toml does not exist.
    if (!c.content.empty()) write(c.file, c.content);
    // Both commands read the configuration, so a file refused by the one must be refused by the
    // other with the same status and reason. A check made in just one of them would fail here.
    for (const std::string command : {"run", "config"}) {
      const Result r = command == "run" ? run({"--select", "1", "--config", c.file})
                                        : kpl52({"config", "--config", c.file}, scratch.dir());
      EXPECT_EQ(r.exit_code, 78) << c.file << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      // Matters for the cases that plant a password: the refusal must name the key without quoting
      // its value, on either stream.
      EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    }
    expect_nothing_done(c.file);
  }
  // Every key at the end of its range is taken.
  write("full.toml",
        "company = \"01\"\napplication = \"CXP\"\n[database]\nwait = 0\n"
        "[printer]\ndevice = \"cheques\"\ncopies = 999\noffset_x = -5000\noffset_y = 5000\n"
        "[printer.cheques]\noffset_x = 5\n[smtp]\nhost = \"127.0.0.1\"\nport = 65535\n"
        "starttls = false\nuser = \"\"\npassword_env = \"X\"\npassword_file = \"\"\ntimeout = 1\n"
        "[outbox]\ndir = \"outbox\"\n");
  // Has to follow the refusals, since it posts order 1. The count of 1 below therefore also shows
  // that none of the runs before it posted.
  const Result r = run({"--select", "1", "--config", "full.toml"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Db(db_path()).count("SELECT COUNT(*) FROM MCP"), 1);
}

// A configuration steers where the payments go and which secret is sent where: a file another
// user owns or may write, and a password file that is not the user's alone, are refused.
TEST_F(Input, APlantedConfigurationOrALoosePasswordFileIsRefused) {
  constexpr uid_t kOther = 4242;  // a user of no one here
  const bool root = geteuid() == 0;
  enum class Kind { kFile, kLink, kFolder, kMissing };
  // The defaults describe a sound configuration: a regular file of the user's own, mode 0644. They
  // do not suit a password file, which is refused at 0644, so the cases meant to have a sound one
  // state 0600 or 0400.
  struct File {
    Kind kind = Kind::kFile;
    bool theirs = false;  // owned by kOther
    mode_t mode = 0644;
  };
  // The file `name` (a link points to a file of that owner and mode beside it).
  const auto make = [&](const std::string& name, const File& f, const std::string& content) {
    const std::string path = scratch.path(name);
    // For a link, content, mode and owner go to the file it points to, which lies beside it as
    // name.target.
    const std::string target = f.kind == Kind::kLink ? path + ".target" : path;
    if (f.kind == Kind::kFolder) {
      fs::create_directories(path);
      return;
    }
    if (f.kind == Kind::kMissing) return;
    std::ofstream(target) << content;
    // Set explicitly because the umask trims the mode of a newly created file; 0664 would become
    // 0644 under a umask of 022. An ASSERT here leaves just this lambda, and the test goes on.
    ASSERT_EQ(chmod(target.c_str(), f.mode), 0);
    if (f.theirs) {
      ASSERT_EQ(chown(target.c_str(), kOther, kOther), 0);
    }
    if (f.kind == Kind::kLink) fs::create_symlink(target, path);
  };
  // 0664 and 0646 each open one write bit, the group's and the others', so neither check can hide
  // behind the other.
  struct Case {
    std::string name;
    File config;
    File password;
    std::string says;  // in the refusal; empty: taken
  } cases[] = {
      {"theirs", {.theirs = true}, {.mode = 0600}, "is owned by uid 4242, neither by you"},
      {"group-writable", {.mode = 0664}, {.mode = 0600}, "has mode 0664, so others may write it"},
      {"world-writable", {.mode = 0646}, {.mode = 0600}, "has mode 0646"},
      {"a link to theirs", {.kind = Kind::kLink, .theirs = true}, {.mode = 0600}, "uid 4242"},
      {"a link to a sound file", {.kind = Kind::kLink}, {.mode = 0600}, ""},
      {"sound", {}, {.mode = 0600}, ""},
      {"read-only password", {}, {.mode = 0400}, ""},
      {"password read by the group", {}, {.mode = 0640}, "has mode 0640; a password file"},
      {"password read by all", {}, {.mode = 0644}, "has mode 0644; a password file"},
      {"their password file", {}, {.theirs = true, .mode = 0600}, "is owned by uid 4242"},
      {"a link as password file", {}, {.kind = Kind::kLink, .mode = 0600}, "symbolic link"},
      {"a folder as password file", {}, {.kind = Kind::kFolder}, "is not a regular file"},
      {"no password file yet", {}, {.kind = Kind::kMissing}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves on to the next case instead of using GTEST_SKIP, which would leave the whole test and
    // lose the cases that need no other owner.
    if ((c.config.theirs || c.password.theirs) && !root) {
      std::printf("skipped \"%s\": only root can give a file to another user\n", c.name.c_str());
      continue;
    }
    // n is raised here and used again for the password file, so the two files of a case share a
    // number and no case meets files left by another.
    const std::string config = "c" + std::to_string(++n) + ".toml";
    const std::string password = scratch.path("clave" + std::to_string(n));
    make("clave" + std::to_string(n), c.password, "s3cret\n");
    make(config, c.config, "[smtp]\nuser = \"pagos\"\npassword_file = \"" + password + "\"\n");
    const Result shown = kpl52({"config", "--config", config}, scratch.dir());
    // Accepted cases are judged by config alone. A run would post order 1, and
    // expect_nothing_done() would then fail for the refused cases that follow.
    if (c.says.empty()) {
      EXPECT_EQ(shown.exit_code, 0) << shown.err;
      EXPECT_NE(shown.out.find("# passed: " + config + ": a regular file owned by you"),
                std::string::npos)
          << shown.out;
      EXPECT_NE(shown.out.find("# passed: password_file " + password), std::string::npos)
          << shown.out;
      continue;
    }
    const Result r = run({"--select", "1", "--config", config});
    for (const Result* res : {&shown, &r}) {
      EXPECT_EQ(res->exit_code, 78) << res->err;
      EXPECT_NE(res->err.find(c.says), std::string::npos) << res->err;
      EXPECT_EQ(std::count(res->err.begin(), res->err.end(), '\n'), 1) << res->err;
      EXPECT_EQ(res->out.find("s3cret"), std::string::npos);
    }
    expect_nothing_done(config);
  }

  // A file planted in the folder the run starts from is never read: the run is the company's
  // own (01), not the planted one's, and nothing of it reaches the planted relay.
  write("kpl52.toml",
        "company = \"99\"\n[smtp]\nhost = \"192.0.2.1\"\nuser = \"x\"\n"
        "password_file = \"" +
            scratch.path("clave6") + "\"\n");
  // Both variables point to a folder that does not exist, so no configuration of the person
  // running the tests is picked up. A system-wide file may still be read, hence the check that 99
  // is absent rather than that 01 is shown.
  const Result shown =
      kpl52({"config"}, scratch.dir(),
            {"XDG_CONFIG_HOME=" + scratch.path("none"), "HOME=" + scratch.path("none")});
  EXPECT_EQ(shown.out.find("company = '99'"), std::string::npos) << shown.out;
  const Result r = run({"--select", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Order 1 was still open after the cases above, so this run leaves exactly one posting.
  EXPECT_EQ(Db(db_path()).count("SELECT COUNT(*) FROM MCP"), 1);
}

TEST(ConfigSearch, TheFirstFileOfTheSearchIsReadAndShownWithoutPasswords) {
  Scratch scratch;
  // The files differ just in their company, a two-letter mark of the place each lies in, so the
  // company shown tells which file was read.
  const auto put = [&](const std::string& name, const std::string& company) {
    fs::create_directories(fs::path(scratch.path(name)).parent_path());
    std::ofstream(scratch.path(name))
        << "company = \"" << company
        << "\"\n[smtp]\nuser = \"pagos\"\npassword_file = \"/run/secrets/smtp\"\n";
  };
  put("given/x.toml", "GI");
  put("work/kpl52.toml", "WD");
  put("xdg/kpl52/kpl52.toml", "XD");
  put("home/.config/kpl52/kpl52.toml", "HO");
  // A folder without a configuration, to compare with work, which holds one.
  fs::create_directories(scratch.path("bare"));
  const std::string xdg = "XDG_CONFIG_HOME=" + scratch.path("xdg");
  const std::string home = "HOME=" + scratch.path("home");
  struct Case {
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string file;  // read from
    std::string company;
  } cases[] = {
      {"work",
       {"--config", scratch.path("given/x.toml")},
       {xdg},
       scratch.path("given/x.toml"),
       "GI"},
      // The current folder is never searched: a file planted there steers nothing.
      {"work", {}, {xdg, home}, scratch.path("xdg/kpl52/kpl52.toml"), "XD"},
      {"bare", {}, {xdg, home}, scratch.path("xdg/kpl52/kpl52.toml"), "XD"},
      // An empty or relative $XDG_CONFIG_HOME is not used: ~/.config is.
      {"bare", {}, {"XDG_CONFIG_HOME=", home}, scratch.path("home/.config/kpl52/kpl52.toml"), "HO"},
      {"bare",
       {},
       {"XDG_CONFIG_HOME=xdg", home},
       scratch.path("home/.config/kpl52/kpl52.toml"),
       "HO"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"config"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = kpl52(args, scratch.path(c.cwd), c.env);
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    // The first line of the output names the file read; substr up to the first newline compares it
    // whole, so a longer path cannot pass as a match.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "# read from " + c.file) << r.out;
    EXPECT_NE(r.out.find("company = '" + c.company + "'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("user = 'pagos'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("password_file = '/run/secrets/smtp'\n"), std::string::npos) << r.out;
    // The blank before the equals sign matters: password_file = and password_env = do not contain
    // this text, a password key would.
    EXPECT_EQ(r.out.find("password ="), std::string::npos) << r.out;
  }
  // With no file anywhere the built-in defaults are in force (unless this machine has a
  // system-wide file, which then is the one read).
  const Result r =
      kpl52({"config"}, scratch.path("bare"),
            {"XDG_CONFIG_HOME=" + scratch.path("none"), "HOME=" + scratch.path("none")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Same command and environment as above, with work in place of bare. Equal output shows that the
  // working folder has no influence, whether or not a system-wide file exists.
  const Result in_work =
      kpl52({"config"}, scratch.path("work"),
            {"XDG_CONFIG_HOME=" + scratch.path("none"), "HOME=" + scratch.path("none")});
  ASSERT_EQ(in_work.exit_code, 0) << in_work.err;
  EXPECT_EQ(in_work.out, r.out);  // work/kpl52.toml is not read
  if (!fs::exists("/etc/kpl52/kpl52.toml")) {
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "# no configuration file found; built-in defaults");
    EXPECT_NE(r.out.find("company = '01'\n"), std::string::npos) << r.out;
  }
  // What it shows is a configuration that reads back to the same settings.
  std::ofstream(scratch.path("shown.toml")) << r.out;
  const Result again = kpl52({"config", "--config", "shown.toml"}, scratch.dir());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  // Drops the lines that begin with #, which tell where the settings came from and so differ
  // between the two outputs. A # further along a line is kept, as rfind with position 0 matches
  // just the start.
  const auto settings = [](const std::string& shown) {
    std::string out;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind('#', 0) != 0) out += line + "\n";
    return out;
  };
  EXPECT_EQ(settings(again.out), settings(r.out));
  // The stream created shown.toml with 0666 less the umask, so the mode expected here holds under
  // a umask of 022.
  EXPECT_NE(again.out.find("# passed: shown.toml: a regular file owned by you, writable by no "
                           "one else (mode 0644)"),
            std::string::npos)
      << again.out;
}

}  // namespace
}  // namespace kpl52::e2e
