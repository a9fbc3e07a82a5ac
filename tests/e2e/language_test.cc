// The clerk's language: the command speaks Spanish unless the configuration or the
// environment asks for English (LC_MESSAGES=en_US.UTF-8, or LANGUAGE=en), in its help, its command
// line errors, its notes and the summary line of a run; the system's own Spanish texts stay as they
// are in English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "books.h"
#include "cups_test_server.h"
#include "e2e.h"
#include "smtp_server.h"
#include "tools.h"

namespace kpl52::e2e {
namespace {

// The environments of each language. Spanish is what a machine with no locale chosen gets.
const std::vector<std::string> kNoLocale = {"LANG=", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
const std::vector<std::string> kSpanish = {"LANG=es_CO.UTF-8",
                                           "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
// C.UTF-8, what many servers run with, names no language: Spanish too.
const std::vector<std::string> kCLocale = {"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
const std::vector<std::string> kEnglishLocale = {"LANG=es_CO.UTF-8",
                                                 "LC_ALL=", "LC_MESSAGES=en_US.UTF-8", "LANGUAGE="};
const std::vector<std::string> kEnglishLanguage = {"LANG=es_CO.UTF-8",
                                                   "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=en"};

// Words that only one of the two languages writes in a sentence.
const std::regex kEnglishWord(
    "\\b(the|is|are|of|and|with|without|cannot|failed|printed|written|given|expected|missing|"
    "for|this|every|each|print|write|show|run the|no such|holds|needs)\\b");
const std::regex kSpanishWord(
    "\\b(el|la|los|las|del|que|una|por|para|con|sin|esta|este|cada|escribe|muestra|"
    "impresos|fallidos|página|órdenes|falta|esperaba)\\b");

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` that read like the other language; `except` names lines left aside
// (options and names that are the same in both, the system's own texts).
std::vector<std::string> foreign_lines(const std::string& text, const std::regex& foreign,
                                       const std::regex& except = std::regex("^$")) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    if (std::regex_search(line, except)) continue;
    // The options' names are the command's own words in any language.
    static const std::regex option("--?[a-z][a-z-]*");
    if (std::regex_search(std::regex_replace(line, option, ""), foreign)) found.push_back(line);
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// The help's own words of each language: headings, placeholders of values.
const std::regex kEnglishHelpWord(
    "\\b(Usage|Options|Positionals|Subcommands|REQUIRED|Excludes|Needs|TEXT|INT|UINT|FLOAT|USER|"
    "KEY|VALUE|FILE|LIST|NAME|DATE|BANK|ACCOUNT|CONNINFO)\\b");
const std::regex kSpanishHelpWord(
    "\\b(Uso|Opciones|Argumentos|Comandos|OBLIGATORIO|Excluye|Necesita|TEXTO|USUARIO|CLAVE|"
    "VALOR|ARCHIVO|LISTA|NOMBRE|FECHA|BANCO|CUENTA|CONEXIÓN)\\b");

// The help of every command, read in both languages for words of the other.
TEST(Language, HelpOfEveryCommandInTheLanguageAsked) {
  Scratch scratch;
  std::vector<std::vector<std::string>> commands = {{"--help"}, {"--help-all"}};
  const Result top = kpl52({"--help"}, scratch.dir(), kEnglishLanguage);
  for (const std::string& c : commands_listed(top.out, "Subcommands:")) {
    commands.push_back({c, "--help"});
    const Result sub = kpl52({c, "--help"}, scratch.dir(), kEnglishLanguage);
    for (const std::string& s : commands_listed(sub.out, "Subcommands:"))
      commands.push_back({c, s, "--help"});
  }
  ASSERT_GE(commands.size(), 17u);  // every command, param's two included
  for (const std::vector<std::string>& command : commands) {
    const std::string named = command.size() > 1 ? command[0] + " " + command[1] : command[0];
    for (const auto& env : {kNoLocale, kSpanish, kCLocale}) {
      const Result r = kpl52(command, scratch.dir(), env);
      EXPECT_EQ(r.exit_code, 0) << named;
      EXPECT_NE(r.out.find("Uso:"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Opciones:"), std::string::npos) << r.out;
      EXPECT_EQ(joined(foreign_lines(r.out, kEnglishWord)), "") << named << "\n" << r.out;
      EXPECT_EQ(joined(foreign_lines(r.out, kEnglishHelpWord)), "") << named << "\n" << r.out;
    }
    for (const auto& env : {kEnglishLocale, kEnglishLanguage}) {
      const Result r = kpl52(command, scratch.dir(), env);
      EXPECT_EQ(r.exit_code, 0) << named;
      EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Options:"), std::string::npos) << r.out;
      // The destinations are the system's own names (Disco, Archivo).
      EXPECT_EQ(joined(foreign_lines(r.out, kSpanishWord)), "") << named << "\n" << r.out;
      EXPECT_EQ(joined(foreign_lines(r.out, kSpanishHelpWord)), "") << named << "\n" << r.out;
    }
  }
  // The headings the manual page and the completion are checked against stay English.
  const Result english = kpl52({"--help"}, scratch.dir(), kEnglishLocale);
  EXPECT_NE(english.out.find("\nSubcommands:\n"), std::string::npos) << english.out;
  const Result spanish = kpl52({"--help"}, scratch.dir(), kSpanish);
  EXPECT_NE(spanish.out.find("\nComandos:\n"), std::string::npos) << spanish.out;
}

// Each kind of error the command line parser reports, in both languages, with what it was
// about.
TEST(Language, CommandLineErrorsInTheLanguageAsked) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    const char* spanish;
    const char* english;
    const char* command;  // whose help the last line points to; empty: kpl52's own
  };
  const Case cases[] = {
      {{}, "kpl52: falta el comando", "kpl52: a command is required", ""},
      {{"run", "--db", "x.db"}, "kpl52: falta --select", "kpl52: --select is required", "run"},
      {{"run", "--select", "1", "--copies", "0"},
       "kpl52: --copies: 0 no está entre 1 y 999",
       "kpl52: --copies: 0 is not between 1 and 999",
       "run"},
      {{"grant"}, "kpl52: falta USUARIO", "kpl52: USER is required", "grant"},
      {{"init", "--db", "x.db", "again", "more"},
       "kpl52: argumento inesperado: again more",
       "kpl52: unexpected argument: again more",
       "init"},
      {{"run", "--select", "1", "--post", "--no-post"},
       "kpl52: --post no puede darse junto con --no-post",
       "kpl52: --post cannot be given with --no-post",
       "run"},
      {{"register", "--state", "lost"},
       "kpl52: --state: «lost» no es ninguno de",
       "kpl52: --state: \"lost\" is not one of",
       "register"},
      {{"run", "--select"},
       "kpl52: --select: falta(n) 1 valor(es)",
       "kpl52: --select: 1 value(s) missing",
       "run"},
      // An unknown word is named before anything else is checked (here the missing --select).
      {{"frobnicate"},
       "kpl52: frobnicate: comando desconocido",
       "kpl52: frobnicate: unknown command",
       ""},
      {{"help"}, "kpl52: help: comando desconocido", "kpl52: help: unknown command", ""},
      {{"-V"}, "kpl52: -V: opción desconocida", "kpl52: -V: unknown option", ""},
      {{"run", "--bogus"},
       "kpl52: --bogus: opción desconocida de kpl52 run",
       "kpl52: --bogus: unknown option of kpl52 run",
       "run"},
      {{"log", "--bogus"},
       "kpl52: --bogus: opción desconocida de kpl52 log",
       "kpl52: --bogus: unknown option of kpl52 log",
       "log"},
      {{"param", "frob"},
       "kpl52: frob: comando desconocido de kpl52 param",
       "kpl52: frob: unknown command of kpl52 param",
       "param"},
      {{"param", "set", "--bad", "K", "V"},
       "kpl52: --bad: opción desconocida de kpl52 param set",
       "kpl52: --bad: unknown option of kpl52 param set",
       "param set"},
      // A value that looks like an option is the option's value.
      {{"void", "--reason", "--cheque", "--order", "1", "--global", "2"},
       "kpl52: --order no puede darse junto con --global",
       "kpl52: --order cannot be given with --global",
       "void"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    const std::string command = c.command;
    const Result es = kpl52(c.args, scratch.dir(), kSpanish);
    EXPECT_EQ(es.exit_code, 64);
    EXPECT_EQ(es.err.rfind(c.spanish, 0), 0u) << es.err;
    const std::string help_es = command.empty()
                                    ? "\nkpl52: kpl52 --help lista los comandos y sus opciones\n"
                                    : "\nkpl52: kpl52 " + command + " --help lista sus opciones\n";
    EXPECT_TRUE(es.err.ends_with(help_es)) << es.err;
    EXPECT_EQ(std::count(es.err.begin(), es.err.end(), '\n'), 2) << es.err;
    EXPECT_EQ(joined(foreign_lines(es.err, kEnglishWord)), "") << es.err;
    const Result en = kpl52(c.args, scratch.dir(), kEnglishLocale);
    EXPECT_EQ(en.exit_code, 64);
    EXPECT_EQ(en.err.rfind(c.english, 0), 0u) << en.err;
    const std::string help_en = command.empty()
                                    ? "\nkpl52: kpl52 --help lists the commands and their options\n"
                                    : "\nkpl52: kpl52 " + command + " --help lists its options\n";
    EXPECT_TRUE(en.err.ends_with(help_en)) << en.err;
    EXPECT_EQ(joined(foreign_lines(en.err, kSpanishWord)), "") << en.err;
  }
}

// The configuration's language wins over the environment, for the help (read before the
// configuration is) as for what a command says after reading it.
TEST(Language, TheLanguageSettingWinsOverTheEnvironment) {
  Scratch scratch;
  std::ofstream(scratch.path("en.toml")) << "language = \"en\"\n";
  std::ofstream(scratch.path("es.toml")) << "language = \"es\"\n";
  const struct {
    const char* config;
    std::vector<std::string> env;
    const char* help;
    const char* refusal;
  } cases[] = {
      {"en.toml", kSpanish, "Usage:", "kpl52: none.db: no such database"},
      {"en.toml", kCLocale, "Usage:", "kpl52: none.db: no such database"},
      {"es.toml", kEnglishLanguage, "Uso:", "kpl52: none.db: no existe la base de datos"},
      {"es.toml", kEnglishLocale, "Uso:", "kpl52: none.db: no existe la base de datos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    const Result help = kpl52({"log", "--help", "--config", c.config}, scratch.dir(), c.env);
    EXPECT_NE(help.out.find(c.help), std::string::npos) << help.out;
    const Result refused =
        kpl52({"log", "--config", c.config, "--db", "none.db"}, scratch.dir(), c.env);
    EXPECT_EQ(refused.exit_code, 66);
    EXPECT_EQ(refused.err.rfind(c.refusal, 0), 0u) << refused.err;
  }
  std::ofstream(scratch.path("fr.toml")) << "language = \"fr\"\n";
  const Result wrong = kpl52({"config", "--config", "fr.toml"}, scratch.dir(), kEnglishLanguage);
  EXPECT_EQ(wrong.exit_code, 78);
  EXPECT_NE(wrong.err.find("fr.toml:1: language must be one of \"es\", \"en\""), std::string::npos)
      << wrong.err;
}

// The commands' own lines before and after a run: the demo, the command's own errors.
TEST(Language, CommandsSpeakTheLanguageAsked) {
  Scratch scratch;
  const Result demo_es = kpl52({"demo", "--db", "demo.db"}, scratch.dir(), kSpanish);
  ASSERT_EQ(demo_es.exit_code, 0) << demo_es.err;
  EXPECT_NE(demo_es.out.find("empresa de demostración escrita en demo.db"), std::string::npos)
      << demo_es.out;
  const Result demo_en = kpl52({"demo", "--db", "other.db"}, scratch.dir(), kEnglishLocale);
  ASSERT_EQ(demo_en.exit_code, 0) << demo_en.err;
  EXPECT_NE(demo_en.out.find("demo company written to other.db"), std::string::npos) << demo_en.out;

  const Result void_es =
      kpl52({"void", "--db", "demo.db", "--cheque", "x", "--reason", "r"}, scratch.dir(), kSpanish);
  EXPECT_EQ(void_es.err, "kpl52: --cheque: se esperaba BANCO/SUCURSAL/CUENTA/NÚMERO, se dio «x»\n");
  const Result void_en = kpl52({"void", "--db", "demo.db", "--cheque", "x", "--reason", "r"},
                               scratch.dir(), kEnglishLocale);
  EXPECT_EQ(void_en.err, "kpl52: --cheque: expected BANK/BRANCH/ACCOUNT/NUMBER, got \"x\"\n");
}

// A run of the demo company, its failed orders included: what it says on standard error and
// the notes of its summary, in each language; the error log's texts are the system's own and
// stay Spanish in both.
TEST(Language, ARunSpeaksTheLanguageAsked) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> env;
    const std::regex* foreign;
    const char* summary;
  };
  const Case cases[] = {{kSpanish, &kEnglishWord, "impresas, "},
                        {kCLocale, &kEnglishWord, "impresas, "},
                        {kNoLocale, &kEnglishWord, "impresas, "},
                        {kEnglishLocale, &kSpanishWord, "printed, "},
                        {kEnglishLanguage, &kSpanishWord, "printed, "}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string db = "run" + std::to_string(++n) + ".db";
    const std::string sel = "run" + std::to_string(n) + ".sel";
    ASSERT_EQ(kpl52({"demo", "--db", db}, scratch.dir(), c.env).exit_code, 0);
    const Result r = kpl52({"run", "--db", db, "--select", "@" + sel, "--dest", "Disco",
                            "--tmpfile", "out" + std::to_string(n), "--no-print", "--summary-json",
                            "s" + std::to_string(n) + ".json"},
                           scratch.dir(), c.env);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
    EXPECT_EQ(joined(foreign_lines(r.err, *c.foreign)), "") << r.err;
    const nlohmann::json summary = read_json(scratch.path("s" + std::to_string(n) + ".json"));
    std::string notes;
    for (const auto& note : summary["notes"]) notes += note.get<std::string>() + "\n";
    EXPECT_EQ(joined(foreign_lines(notes, *c.foreign)), "") << notes;
    // The failed orders' reasons are the error log's own texts, the same in both languages.
    const Result log = kpl52({"log", "--db", db}, scratch.dir(), c.env);
    EXPECT_NE(log.out.find("ERROR BANCO 066 NO ENCONTRADO"), std::string::npos) << log.out;
  }
}

// Words of a sentence in each language, beyond the commonest: what the failures below say.
const std::regex kEnglishFailureWord(
    "\\b(the|is|are|of|and|with|cannot|could|not|was|were|failed|printed|written|missing|for|"
    "no such|holds|needs|server|reached|refused|answer|kept|notice|sent|folder|right|may|"
    "printer|reply|orders|order|supplier|database|neither|nor|empty|entry|must|whole|such|file|"
    "directory|permission|denied)\\b");
const std::regex kSpanishFailureWord(
    "\\b(el|la|los|las|del|que|una|por|para|con|sin|esta|este|puede|pudo|servidor|correo|aviso|"
    "bandeja|salida|carpeta|conexión|ejecución|impresora|derecho|existe|orden|órdenes|proveedor|"
    "respuesta|debe|entrada|vacía|ninguna|fallidas|impresas|base de datos)\\b");

// What a line says in the tool's own words: the system's own texts (the message boxes, the
// progress texts, the error log's capitals), the data it quotes (names after a supplier's
// number, addresses, paths, a printer's own message in quotes) and the options' names are the same
// in both languages and are left out.
std::string own_words(std::string line) {
  static const std::vector<std::regex> kSame = {
      std::regex("Defina el Email del (Remiten del Correo|Proveedor)"),
      std::regex("Email del Proveedor No Encontrado|Revise la Variable RPT:DirEnviaPago"),
      std::regex("Pago de Facturas con Comprobante No\\."),
      std::regex("(supplier|proveedor) [0-9]+ .*$"),
      std::regex("[^ ]*[@/][^ ]*"),
      std::regex("\"[^\"]*\""),
      std::regex("--?[a-z][a-z-]*"),
  };
  for (const std::regex& same : kSame) line = std::regex_replace(line, same, " ");
  return line;
}

std::vector<std::string> foreign_failure_lines(const std::string& text, const std::regex& foreign) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    if (std::regex_search(own_words(line), foreign)) found.push_back(line);
  }
  return found;
}

// The demo company's creator administers it: without that right.
void take_administration(const std::string& dir) {
  Db(dir + "/d.db").exec("DELETE FROM USP WHERE PROCESO = 'KPL52:ADMIN'");
}

// Every line a run or a command prints on the way to a failure, its summary's notes and the
// reasons of its notices, in the language asked: a company of the demo in a folder of its own
// for each case and language, the failure planted, the command run.
TEST(Language, FailuresSpeakTheLanguageAsked) {
  Scratch scratch;
  const auto& cups = support::CupsTestServer::get();
  const int nobody = closed_port();
  auto refusing = SmtpServer::sink({"--refuse-rcpt"});
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> plant;  // prepares the company's folder
    std::vector<std::string> args;                      // after the command's name
    const char* english;                                // a piece of what the failure says
    const char* spanish;
    bool needs_cups = false;  // the queues of the tests' CUPS server
  };
  const auto mail_to = [](int port) {
    return [port](const std::string& dir) {
      Db db(dir + "/d.db");
      db.exec("DELETE FROM VSV WHERE CLAVE IN ('RPT:DirEnviaPago', 'RPT:AutoEmail')");
      db.exec(
          "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES "
          "('RPT:DirEnviaPago', 'tesoreria@empresa.example', '', ''), "
          "('RPT:AutoEmail', '1', '', '')");
      std::ofstream(dir + "/kpl52.toml") << "[smtp]\nhost = \"127.0.0.1\"\nport = " << port
                                         << "\ntimeout = 5\n[outbox]\ndir = \"outbox\"\n";
    };
  };
  const std::vector<std::string> run = {
      "run",       "--db",   "d.db",       "--select",       "@d.sel",
      "--tmpfile", "out/EG", "--no-print", "--summary-json", "s.json"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = run;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      {"no mail server listens", mail_to(nobody),
       with({"--dest", "Email", "--config", "kpl52.toml"}), "kept in the outbox: SMTP 127.0.0.1",
       "guardado en la bandeja de salida: SMTP 127.0.0.1"},
      {"the mail server refuses the recipients", mail_to(refusing->port()),
       with({"--dest", "Email", "--config", "kpl52.toml"}),
       "the mail server refused the message (reply 550)",
       "el servidor de correo rechazó el mensaje (respuesta 550)"},
      {"a printer CUPS does not know", nullptr, with({"--dest", "NoSuchPrinter"}),
       "--dest NoSuchPrinter: no such printer", "--dest NoSuchPrinter: no existe esa impresora",
       true},
      {"a printer that refuses every job",
       nullptr,
       {"run", "--db", "d.db", "--select", "@d.sel", "--dest", cups.rejecting(), "--print",
        "--tmpfile", "out/EG", "--summary-json", "s.json"},
       "the printer is not accepting jobs",
       "la impresora no está aceptando trabajos",
       true},
      {"an output folder that cannot be written",
       nullptr,
       {"run", "--db", "d.db", "--select", "@d.sel", "--dest", "MetaFile", "--tmpfile", "/proc/EG"},
       "/proc: no file can be written there",
       "/proc: allí no se puede escribir ningún archivo"},
      {"a base name too long",
       nullptr,
       {"run", "--db", "d.db", "--select", "1001", "--tmpfile", std::string(61, 'x')},
       "61 characters, more than the 60",
       "61 caracteres, más de los 60"},
      {"a selection with an empty entry",
       nullptr,
       {"run", "--db", "d.db", "--select", "1001,,x"},
       "--select",
       "--select"},
      {"a database that is not there",
       nullptr,
       {"run", "--db", "none.db", "--select", "1"},
       "none.db: no such database",
       "none.db: no existe la base de datos"},
      {"a file that is no database",
       [](const std::string& dir) { std::ofstream(dir + "/junk.db") << std::string(4096, 'x'); },
       {"run", "--db", "junk.db", "--select", "1"},
       "junk.db: the file is not a database",
       "junk.db: el archivo no es una base de datos"},
      {"a configuration that is not sound",
       [](const std::string& dir) { std::ofstream(dir + "/bad.toml") << "[smtp]\nport = \"x\"\n"; },
       {"run", "--config", "bad.toml", "--db", "d.db", "--select", "1"},
       "bad.toml:2: smtp.port",
       "bad.toml:2: smtp.port"},
      {"grant without the right to administer",
       take_administration,
       {"grant", "bob", "--db", "d.db"},
       "may not use kpl52 grant",
       "no puede usar kpl52 grant"},
      {"param set without the right to administer",
       take_administration,
       {"param", "set", "RPT:AutoEmail", "1", "--db", "d.db"},
       "may not use kpl52 param set",
       "no puede usar kpl52 param set"},
      {"a cheque the register does not hold",
       nullptr,
       {"void", "--db", "d.db", "--cheque", "001/01/1/999", "--reason", "r"},
       "",
       ""},
      {"a log since a date that is none",
       nullptr,
       {"log", "--db", "d.db", "--since", "zz"},
       "--since: \"zz\" is neither",
       "--since: «zz» no es"},
  };
  const struct Language {
    const char* name;
    std::vector<std::string> env;
    const std::regex* foreign;
    bool spanish;
  } languages[] = {{"es_CO", kSpanish, &kEnglishFailureWord, true},
                   {"C", kEnglishLocale, &kSpanishFailureWord, false},
                   {"LANGUAGE=en", kEnglishLanguage, &kSpanishFailureWord, false}};
  int n = 0;
  for (const Case& c : cases) {
    if (c.needs_cups && cups.server().empty()) {
      if (support::tools_required()) ADD_FAILURE() << c.what << ": " << cups.problem();
      continue;
    }
    for (const Language& l : languages) {
      SCOPED_TRACE(std::string(c.what) + ", " + l.name);
      const std::string dir = scratch.path("c" + std::to_string(++n));
      std::filesystem::create_directories(dir + "/out");
      std::vector<std::string> env = l.env;
      env.push_back("TMPDIR=" + dir);
      if (!cups.server().empty()) env.push_back("CUPS_SERVER=" + cups.server());
      ASSERT_EQ(kpl52({"demo", "--db", "d.db"}, dir, env).exit_code, 0);
      if (c.plant) c.plant(dir);
      const Result r = kpl52(c.args, dir, env);
      std::string said = r.out + r.err;
      if (std::filesystem::exists(dir + "/s.json")) {
        const nlohmann::json summary = read_json(dir + "/s.json");
        for (const auto& note : summary["notes"]) said += note.get<std::string>() + "\n";
        for (const auto& e : summary["emails"]) said += e.value("reason", "") + "\n";
      }
      EXPECT_NE(said.find(l.spanish ? c.spanish : c.english), std::string::npos) << said;
      EXPECT_EQ(joined(foreign_failure_lines(said, *l.foreign)), "") << said;
    }
  }
}

// A PostgreSQL database the run may read but not write, and a clerk refused the tables.
TEST(Language, ADatabaseThatRefusesTheRunInTheLanguageAsked) {
  Scratch scratch;
  TestDatabase database(Backend::kPostgres, scratch);
  if (database.where().empty()) return;  // no server: skipped
  ASSERT_EQ(kpl52({"demo", "--pg", database.where()}, scratch.dir()).exit_code, 0);
  for (const bool spanish : {true, false}) {
    const Result r =
        kpl52({"run", "--pg", database.where() + " options='-c default_transaction_read_only=on'",
               "--select", "1001", "--tmpfile", "out/EG", "--no-print"},
              scratch.dir(), spanish ? kSpanish : kEnglishLocale);
    EXPECT_NE(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(spanish ? "la ejecución no puede escribir en la tabla"
                                 : "the run cannot write table"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(
        joined(foreign_failure_lines(r.err, spanish ? kEnglishFailureWord : kSpanishFailureWord)),
        "")
        << r.err;
  }
}

}  // namespace
}  // namespace kpl52::e2e
