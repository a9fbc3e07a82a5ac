// Payment notices through the real binary and a real SMTP server: each supplier receives its
// own voucher block and nothing of the others', the sender and supplier checks with their
// messages, the outbox when the server is gone or when sending is switched off.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "books.h"
#include "e2e.h"
#include "platform/encoding/cp1252.h"
#include "smtp_server.h"
#include "test_ca.h"
#include "tools.h"

// Drives the real program through scratch databases and small SMTP servers, then checks its
// payment notices from both ends: the JSON summary and terminal text of the run, and the messages
// a server received or the outbox kept. A test typically writes the configuration and parameters,
// adds orders, calls run and compares the result through expect_notice. The scratch directory is
// the shared state: the configuration, page and block images, summary and outbox live there under
// fixed names, so results of one run must be read before the next run replaces them. Voucher
// numbers and block positions follow from the order of posting and printing, which is why the
// expected values depend on the order of the steps.
extern char** environ;

namespace kpl52::e2e {
namespace {

const std::string kSender = "tesoreria@empresa.example";
// The payer's name, in From and under the letter.
const std::string kFromName = "Distribuciones Ámbar y Cía. S.A.S.";

// Decodes two hex digits at a time, so "4142" gives "AB". The condition i + 1 < size keeps an
// empty string from wrapping below zero and drops an unpaired last digit; a pair such as "zz"
// makes std::stoi throw, which ends the test.
std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The text of a PDF as pdftotext reads it (UTF-8).
std::string pdf_texts(const std::string& pdf, const std::string& cwd) {
  // The empty text returned here still fails the checks that look for the supplier, amount and
  // voucher, but it would satisfy the leak checks, which only look for absence. So the leak checks
  // mean something only together with the positive ones.
  if (!support::have_tool("pdftotext")) return {};
  const Result r = run_program({"pdftotext", "-layout", pdf, "-"}, cwd);
  // ADD_FAILURE records the failure and goes on. The fatal ASSERT macros return without a value,
  // so they cannot be used in a function that returns a string.
  if (r.exit_code != 0) ADD_FAILURE() << "pdftotext cannot read " << pdf << ": " << r.err;
  return r.out;
}

// An empty part is found in any text. The tables of cases below rely on this: a row whose expected
// reason is "" passes whatever the reason is.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A supplier with one order paying one invoice, and how its voucher and its letter show the
// amount.
struct Payee {
  // The address text inside is stored exactly as written, separators included, and the summary
  // repeats it that way. The list in addresses is what it must become once split.
  Supplier supplier;
  std::vector<std::string> addresses;  // what the e-mail text names
  // Also gives the invoice its number: order "1" pays invoice "F-1" when add stores it.
  std::string order;
  double amount = 0;
  std::string shown_amount;  // on the voucher
  std::string peso_amount;   // in the letter
};

// The checks on these payees are plain substring searches, so no name or shown amount may be
// contained in another's. "777.77" is in none of "1,234.50", "56,789.01" and "4,321.00"; a new
// payee has to keep to this, or the leak checks fail on a correct notice.
const Payee kNandu = {{"800100", "Papelería Ñandú S.A.S.", "ventas@nandu.example"},
                      {"ventas@nandu.example"},
                      "1",
                      1234.5,
                      "1,234.50",
                      "$ 1,234.50"};
// Two addresses parted by a semicolon and a space. The envelope and the To header must list them
// as two recipients without the space.
const Payee kTornillo = {
    {"800200", "Ferretería El Tornillo Ltda.", "cartera@tornillo.example; pagos@tornillo.example"},
    {"cartera@tornillo.example", "pagos@tornillo.example"},
    "2",
    56789.01,
    "56,789.01",
    "$ 56,789.01"};
const Payee kAmbar = {{"800300", "Café Ámbar S.A.", "pagos@ambar.example"},
                      {"pagos@ambar.example"},
                      "3",
                      4321,
                      "4,321.00",
                      "$ 4,321.00"};
// Here the separator is a comma with no space after it, the other form that must split into two
// recipients.
const Payee kOlivo = {{"800400", "Aceites El Olivo", "olivo@olivo.example,compras@olivo.example"},
                      {"olivo@olivo.example", "compras@olivo.example"},
                      "4",
                      777.77,
                      "777.77",
                      "$ 777.77"};

// A printed order: its payee, the voucher number the posting gave it, its block in print order.
struct Printed {
  // A copy, not a reference, so a test can change a payee's address or amount for one run without
  // touching the shared constants.
  Payee payee;
  std::string voucher;
  // Counts printed blocks from 1 across pages. An order that was not found takes no number, so
  // this can be lower than the order's position in the selection.
  int block = 0;
};

// Block 7 gives "EG-cbte007.wmf". The "EG" is the last part of the --tmpfile value that run
// passes, so the two must change together.
std::string block_name(int block) {
  char name[32];
  std::snprintf(name, sizeof name, "EG-cbte%03d.wmf", block);
  return name;
}

// Swaps the last four characters, ".wmf", for ".pdf": block 1 gives "EG-cbte001.pdf", next to the
// metafile of the same block.
std::string block_pdf_name(int block) {
  const std::string wmf = block_name(block);
  return wmf.substr(0, wmf.size() - 4) + ".pdf";
}

// Ends in a space because the voucher number is appended to it, as in "... No. CE1001". The notice
// without a number has no such trailing space, so its test spells the subject out.
const std::string kSubject = "Pago de Facturas con Comprobante No. ";

// The run of one test: its database with the small company, a kpl52.toml naming the SMTP
// server and the outbox, the run parameters, the run for "Email" and what it left.
class NoticeRun : public ::testing::Test {
 protected:
  // Virtual so that a derived fixture can choose another database. This works because it is called
  // from SetUp, when the object is complete; a call from this class's constructor would not reach
  // the override.
  virtual Backend backend() const { return Backend::kSqlite; }

  void SetUp() override {
    database = std::make_unique<TestDatabase>(backend(), scratch);
    // A constructor cannot make its caller return, so a skip or failure raised while the database
    // was being made is looked for here. Without this line the setup would go on with a database
    // that may not be usable.
    if (IsSkipped() || HasFailure()) return;
    std::vector<std::string> init = {"init"};
    for (const auto& a : database->args()) init.push_back(a);
    const Result r = kpl52(init, scratch.dir());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    open_books(*db(), database->user());
  }

  // Each call asks for a Db of its own, owned by the caller. Used as a temporary it is gone at the
  // end of the statement, so the test holds none open while the program runs.
  std::unique_ptr<Db> db() const { return database->open(); }

  void add(const Payee& p) {
    auto d = db();
    // Several orders may belong to one supplier, and a second add must not insert the supplier
    // again. The first add therefore decides the stored address: a later payee with the same id
    // and another address leaves it as it was.
    if (d->count("SELECT COUNT(*) FROM PRO WHERE IDTERCERO = " + q(p.supplier.id)) == 0)
      add_supplier(*d, p.supplier);
    Order o;
    o.number = p.order;
    o.supplier = p.supplier.id;
    o.invoices = {{"F-" + p.order, p.amount, 0, p.amount}};
    o.observations = "Pago de la orden " + p.order;
    add_order(*d, o);
  }

  // Deletes before inserting, so a second call for the same key replaces the value and never
  // leaves two rows. Tests use this to change a flag between two runs.
  void parameter(const std::string& key, const std::string& value) {
    db()->exec("DELETE FROM VSV WHERE CLAVE = " + q(key));
    db()->exec("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (" + q(key) + ", " +
               q(value) + ", '', '')");
  }
  // With the default flag the run may send; any test that calls neither this nor parameter leaves
  // both keys to be created by the run itself.
  void sender_and_flag(const std::string& flag = "1") {
    parameter("RPT:DirEnviaPago", kSender);
    parameter("RPT:AutoEmail", flag);
  }

  // Writes the file anew on each call, dropping whatever was added before. The position of the
  // tables matters, since a TOML key belongs to the last header above it: the text in more lands
  // inside [smtp], and the file ends inside [email], so a line appended afterwards becomes an
  // [email] key.
  void configure(int port, const std::string& more = "", int timeout = 5) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // program started next reads a complete file.
    std::ofstream(scratch.path("kpl52.toml"))
        << "[smtp]\nhost = \"127.0.0.1\"\nport = " << port << "\ntimeout = " << timeout << "\n"
        << more << "\n[outbox]\ndir = \"outbox\"\n[email]\nfrom_name = \"" << kFromName << "\"\n";
  }

  // Starts the program in the scratch directory, so the relative names out/EG, s.json and
  // kpl52.toml resolve there. Extra environment entries go to the program only through env, and
  // more is placed last on the command line.
  Result run(const std::string& selection, const std::vector<std::string>& env = {},
             const std::vector<std::string>& more = {}) {
    std::vector<std::string> all = {"run"};
    for (const auto& a : database->args()) all.push_back(a);
    for (const char* a : {"--tmpfile", "out/EG", "--no-print", "--summary-json", "s.json"})
      all.push_back(a);
    all.insert(all.end(), {"--select", selection});
    // The option is given only when a test has written the file, so a test may also run with no
    // configuration at all.
    if (std::filesystem::exists(scratch.path("kpl52.toml")))
      all.insert(all.end(), {"--config", "kpl52.toml"});
    // The destination defaults to Email, but a test that passes its own --dest in more must not
    // end up with the option twice.
    if (std::find(more.begin(), more.end(), "--dest") == more.end())
      all.insert(all.end(), {"--dest", "Email"});
    all.insert(all.end(), more.begin(), more.end());
    // Does nothing if the directory exists, so files a test has put there beforehand survive until
    // the program itself replaces them.
    std::filesystem::create_directories(scratch.path("out"));
    return kpl52(all, scratch.dir(), env);
  }

  // Reads what the latest run wrote. The name is the same for each run, so a test with several
  // runs must call this before starting the next.
  nlohmann::json summary() const { return read_json(scratch.path("s.json")); }

  std::vector<std::string> outbox() const {
    std::vector<std::string> out;
    // A run that kept nothing may leave no directory, and iterating a missing one throws; a
    // missing outbox therefore counts as empty.
    if (!std::filesystem::exists(scratch.path("outbox"))) return out;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path("outbox"))) {
      // Looks at the top level only. Notices moved into the sent and sending subdirectories are no
      // longer counted as waiting.
      if (e.path().extension() == ".eml") out.push_back(e.path().string());
    }
    // Directory iteration has no defined order. Sorting by path makes outbox()[0] the same file on
    // repeated calls, as long as the contents do not change.
    std::sort(out.begin(), out.end());
    return out;
  }

  nlohmann::json eml(const std::string& file) const { return read_eml(file, scratch.dir()); }

  // The outbox messages read back, by their subject.
  std::map<std::string, nlohmann::json> outbox_by_subject() const {
    // Two messages with the same subject would collapse into one entry. The size checks made on
    // the result therefore also prove that the subjects differ.
    std::map<std::string, nlohmann::json> out;
    for (const auto& f : outbox()) {
      auto m = eml(f);
      out[m["headers"]["Subject"].get<std::string>()] = m;
    }
    return out;
  }

  // The metafile shows this order's block: its payee, amount and voucher, and nothing of the
  // other orders of the run.
  void expect_only_its_block(const std::string& wmf, const Printed& own,
                             const std::vector<Printed>& run) const {
    expect_only_its_block_text(wmf_texts(wmf, scratch.dir()), wmf, own, run);
  }
  static void expect_only_its_block_text(const std::string& texts, const std::string& wmf,
                                         const Printed& own, const std::vector<Printed>& run) {
    // The order's own texts must be present first; only then does the absence of the others' texts
    // say anything, since an empty reading would hold no leak either.
    EXPECT_TRUE(has(texts, own.payee.supplier.name)) << wmf << "\n" << texts;
    EXPECT_TRUE(has(texts, own.payee.shown_amount)) << wmf << "\n" << texts;
    EXPECT_TRUE(has(texts, own.voucher)) << wmf << "\n" << texts;
    for (const Printed& other : run) {
      // The order's own entry is recognised by voucher number, so the numbers within run must be
      // distinct. With a run of one entry this loop checks nothing, and only the three checks
      // above count.
      if (other.voucher == own.voucher) continue;
      EXPECT_FALSE(has(texts, other.payee.supplier.name)) << wmf << " leaks\n" << texts;
      EXPECT_FALSE(has(texts, other.payee.shown_amount)) << wmf << " leaks\n" << texts;
      EXPECT_FALSE(has(texts, other.voucher)) << wmf << " leaks\n" << texts;
    }
  }

  // A notice as its reader sees it: sender, recipients, subject, the letter, and the image of
  // the order's own block under its own name, byte for byte the block copy of the run.
  void expect_notice(const nlohmann::json& m, const Printed& own,
                     const std::vector<Printed>& run) const {
    // Must be called before another run prints, because the attachments are compared with the
    // block files now in out/, and a later run writes block 1 again under the same name.
    SCOPED_TRACE(own.payee.supplier.name);
    EXPECT_EQ(m["from"], std::vector<std::string>{kSender});
    // The display name is expected in quotes: it contains full stops, which the mail header
    // grammar does not allow in an unquoted name.
    EXPECT_EQ(m["headers"]["From"], "\"" + kFromName + "\" <" + kSender + ">");
    EXPECT_EQ(m["to"], own.payee.addresses);
    EXPECT_EQ(m["headers"]["Subject"], kSubject + own.voucher);
    EXPECT_TRUE(m["defects"].empty()) << m["defects"].dump();
    EXPECT_EQ(m["bare_lf"], 0);
    EXPECT_EQ(m["body_charset"], "utf-8");
    // A message without a readable text body may give a value that is not a string, and get would
    // throw on it. An empty body instead lets the checks below fail one by one and show what is
    // missing.
    const std::string body = m["body"].is_string() ? m["body"].get<std::string>() : "";
    EXPECT_TRUE(has(body, "No. " + own.voucher)) << body;
    EXPECT_TRUE(has(body, own.payee.peso_amount)) << body;
    EXPECT_TRUE(has(body, own.payee.supplier.name)) << body;
    // The cheque by number, bank and date, the invoice it pays, the payer's name under it.
    EXPECT_TRUE(has(body, "con el cheque No. ")) << body;
    EXPECT_TRUE(has(body, " del Banco de Prueba, de fecha ")) << body;
    // Accepts the singular and the plural heading because this check serves both orders with one
    // invoice and the global order that gathers two. The "F-" ties the first listed line to the
    // invoice numbers the tests give.
    EXPECT_TRUE(has(body, "Factura pagada:\n\n  F-") || has(body, "Facturas pagadas:\n\n  F-"))
        << body;
    EXPECT_TRUE(has(body, "Cordialmente,\n\n" + kFromName + "\n")) << body;
    // Fatal because the code below indexes both attachments, and reading past the end of a const
    // JSON array is undefined. It leaves only this method; the calling test goes on.
    ASSERT_EQ(m["attachments"].size(), 2u);
    // Named after the voucher, as the supplier files it.
    const auto& a = m["attachments"][0];
    EXPECT_EQ(a["filename"], own.voucher + ".wmf");
    EXPECT_EQ(a["content_type"], "application/x-msmetafile");
    const std::string bytes = unhex(a["hex"].get<std::string>());
    EXPECT_EQ(bytes, read_file(scratch.path("out/" + block_name(own.block))));
    // The received bytes are written back to a file because the text readers take a path. The
    // voucher number in the name keeps the copies of several notices apart.
    const std::string received = scratch.path("received-" + own.voucher + ".wmf");
    std::ofstream(received, std::ios::binary) << bytes;
    expect_only_its_block(received, own, run);
    // The same block as a PDF, as the supplier opens it.
    const auto& pdf = m["attachments"][1];
    EXPECT_EQ(pdf["filename"], own.voucher + ".pdf");
    EXPECT_EQ(pdf["content_type"], "application/pdf");
    const std::string pdf_bytes = unhex(pdf["hex"].get<std::string>());
    EXPECT_EQ(pdf_bytes, read_file(scratch.path("out/" + block_pdf_name(own.block))));
    const std::string opened = scratch.path("received-" + own.voucher + ".pdf");
    std::ofstream(opened, std::ios::binary) << pdf_bytes;
    expect_only_its_block_text(pdf_texts(opened, scratch.dir()), opened, own, run);
  }

  // Declared before the database on purpose: members are destroyed in reverse order, so the
  // database goes while the directory it was given still exists.
  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
};

// Tests declared with TEST_P on this class run once for each backend. Those declared with TEST_F
// on NoticeRun run once, on SQLite, which suits the cases that concern mail rather than the
// database.
class Notices : public NoticeRun, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

// The box alone, as the program words it. The order and supplier it concerns are merged in by
// about, so one constant serves any payee.
const nlohmann::json kSenderMessage = {{"caption", "Revise la Variable RPT:DirEnviaPago"},
                                       {"text", "Defina el Email del Remiten del Correo"}};
const nlohmann::json kSupplierMessage = {{"caption", "Email del Proveedor No Encontrado"},
                                         {"text", "Defina el Email del Proveedor"}};

// A notice's box as the summary keeps it: the run's own caption and text, and the order and
// supplier it is about.
nlohmann::json about(nlohmann::json box, const Payee& p) {
  // The box was taken by value, so these keys go into a copy and the shared constants stay bare
  // for the next payee.
  box["order"] = p.order;
  box["kind"] = "N";
  box["supplier"] = p.supplier.id;
  box["supplier_name"] = p.supplier.name;
  return box;
}
// The line below the box on the terminal that names them.
std::string about_line(const Payee& p) {
  // Begins with a line break, so when appended to the box's text it matches only if it follows
  // directly on the next line. The closing line break keeps a longer supplier name from matching.
  return "\n    about order " + p.order + ", supplier " + p.supplier.id + " " + p.supplier.name +
         "\n";
}

TEST_P(Notices, EachSupplierReceivesOnlyItsOwnVoucher) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  for (const Payee& p : {kNandu, kTornillo, kAmbar, kOlivo}) add(p);
  // Order 99 does not exist, so every order after it prints one block before its position; the
  // fourth printed block starts the second page.
  // Block copies of an earlier, longer run are never attached.
  std::filesystem::create_directories(scratch.path("out"));
  // Five stale copies against four printed blocks: 1 to 4 must be replaced and 5 must keep its
  // text, which shows that attachments come from this run's blocks and not from whatever files
  // exist.
  for (int block = 1; block <= 5; ++block)
    std::ofstream(scratch.path("out/" + block_name(block))) << "earlier run";
  const Result r = run("1,99,2,3,4");
  // The missing order 99 makes the exit code 1, yet the four others are printed, posted and
  // notified as usual.
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const std::vector<Printed> printed = {{kNandu, "CE1001", 1},
                                        {kTornillo, "CE1002", 2},
                                        {kAmbar, "CE1003", 3},
                                        {kOlivo, "CE1004", 4}};

  const auto s = summary();
  EXPECT_TRUE(s["messages"].empty()) << s["messages"].dump();
  EXPECT_EQ(s["log"], std::vector<std::string>{"ERROR ORDEN NO ENCONTRADA PARA CONSECUTIVO 99"});
  ASSERT_EQ(s["emails"].size(), printed.size()) << s["emails"].dump();
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto& e = s["emails"][i];
    // The summary repeats the stored address text, for instance with its semicolon. The split list
    // is checked further down, on the envelope the server received.
    EXPECT_EQ(e["to"], printed[i].payee.supplier.email);
    EXPECT_EQ(e["subject"], kSubject + printed[i].voucher);
    EXPECT_EQ(e["attachment"], "out/" + block_name(printed[i].block));
    EXPECT_EQ(e["status"], "sent") << e.dump();
  }

  EXPECT_EQ(s["block_copies"].size(), printed.size());
  EXPECT_EQ(read_file(scratch.path("out/" + block_name(5))), "earlier run");

  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), printed.size());
  // The server's messages are matched by position, so this also checks that notices go out in
  // print order.
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto envelope = SmtpServer::envelope(sent[i]);
    EXPECT_EQ(envelope["mail_from"], kSender);
    EXPECT_EQ(envelope["rcpt_tos"], printed[i].payee.addresses);
    expect_notice(eml(sent[i]), printed[i], printed);
  }
  EXPECT_TRUE(outbox().empty());

  // The pages and their index stay as they are: the first page carries three suppliers.
  EXPECT_EQ(s["page_copies"], (std::vector<std::string>{"out/EG001.wmf", "out/EG002.wmf"}));
  EXPECT_EQ(read_file(scratch.path("out/EG.wqv")),
            "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()\r\n"
            "out/EG001.wmf\r\nout/EG002.wmf\r\n");
  const std::string page1 = wmf_texts(scratch.path("out/EG001.wmf"), scratch.dir());
  for (const Payee& p : {kNandu, kTornillo, kAmbar}) EXPECT_TRUE(has(page1, p.supplier.name));
  EXPECT_FALSE(has(page1, kOlivo.supplier.name));
  // One row for each order posted: four, and none for order 99.
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), 4);
}

TEST_P(Notices, ParametersTakeTheirDefaultsAndABlankSenderSendsNothing) {
  auto server = SmtpServer::sink();
  configure(server->port());
  // This payee has neither sender nor supplier address to go by. It must get the sender's message,
  // which proves that the sender is checked first.
  Payee no_address = kTornillo;
  no_address.supplier.email = "";
  for (const Payee& p : {kNandu, no_address, kAmbar}) add(p);
  const Result r = run("1,2,3");
  // Notices that cannot be made are no failure of the payment run: it ends with 0 and the three
  // orders are posted, as the count at the end confirms.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = summary();
  // The sender is checked for every row, also before the supplier's blank address; each box
  // names its order and supplier.
  EXPECT_EQ(s["messages"],
            nlohmann::json::array({about(kSenderMessage, kNandu), about(kSenderMessage, no_address),
                                   about(kSenderMessage, kAmbar)}));
  for (const Payee& p : {kNandu, no_address, kAmbar}) {
    EXPECT_TRUE(has(r.err,
                    "[i] Revise la Variable RPT:DirEnviaPago: Defina el Email del Remiten "
                    "del Correo" +
                        about_line(p)))
        << r.err;
  }
  EXPECT_TRUE(s["emails"].empty()) << s["emails"].dump();
  EXPECT_TRUE(server->messages().empty());
  EXPECT_TRUE(outbox().empty());
  const std::vector<std::vector<std::string>> created = {
      {"RPT:AutoEmail", "1", "Generar Email de Pagos Automatico", "Numerica"},
      {"RPT:DirEnviaPago", "", "Direccion que Remite Email de Pagos", "Alfanumerica"}};
  // The run itself must have created both keys, since this test sets neither. COALESCE makes a
  // NULL value compare equal to an empty one, so either way of storing the blank sender passes.
  EXPECT_EQ(db()->rows("SELECT CLAVE, COALESCE(VALOR, ''), DESCRIPCION, TIPO FROM VSV WHERE "
                       "CLAVE LIKE 'RPT:%' ORDER BY CLAVE"),
            created);
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), 3);
}

TEST_P(Notices, ASupplierWithoutAddressGetsItsMessageAndTheOthersAreSent) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  Payee no_address = kTornillo;
  // Spaces alone count as no address, just like the empty text.
  no_address.supplier.email = "   ";
  for (const Payee& p : {kNandu, no_address, kAmbar}) add(p);
  const Result r = run("1,2,3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = summary();
  EXPECT_EQ(s["messages"], nlohmann::json::array({about(kSupplierMessage, no_address)}));
  EXPECT_TRUE(has(r.err, "[i] Email del Proveedor No Encontrado: Defina el Email del Proveedor" +
                             about_line(no_address)))
      << r.err;
  ASSERT_EQ(s["emails"].size(), 2u) << s["emails"].dump();
  // The order without a notice still took voucher CE1002 and block 2, so the third payee is CE1003
  // in block 3. It stays in this list so that the other notices are checked for its texts too.
  const std::vector<Printed> printed = {
      {kNandu, "CE1001", 1}, {no_address, "CE1002", 2}, {kAmbar, "CE1003", 3}};
  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 2u);
  expect_notice(eml(sent[0]), printed[0], printed);
  // The second message received belongs to the third order, hence index 1 against index 2.
  expect_notice(eml(sent[1]), printed[2], printed);
}

// On a terminal a box waits for Enter and the progress shows the order in hand of the total and
// the time left beside the run's own texts; with its messages going elsewhere the run never
// waits, even when its input is a terminal.
TEST_F(NoticeRun, OnATerminalBoxesWaitAndTheProgressCountsTheOrders) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  Payee no_address = kTornillo;
  no_address.supplier.email = "";
  int order = 0;
  // Gives orders 1 to 3 for the run on a terminal and 4 to 6 for the one with only its input
  // there. A run posts its orders, so the second needs fresh ones.
  for (int round = 0; round < 2; ++round) {
    for (Payee p : {kNandu, no_address, kAmbar}) {
      p.order = std::to_string(++order);
      add(p);
    }
  }
  // Needed here because the program is started through a helper script and not through run, which
  // otherwise makes this directory.
  std::filesystem::create_directories(scratch.path("out"));
  const auto on_terminal = [&](const std::string& selection, bool input_only) {
    std::vector<std::string> argv = {kPython, source("tests/e2e/on_terminal.py")};
    if (input_only) argv.push_back("--input-only");
    argv.insert(argv.end(), {"--timeout", "30"});
    argv.insert(argv.end(), {"--", KPL52_BIN, "run"});
    for (const auto& a : database->args()) argv.push_back(a);
    argv.insert(argv.end(), {"--select", selection, "--dest", "Email", "--tmpfile", "out/EG",
                             "--no-print", "--summary-json", "s.json", "--config", "kpl52.toml"});
    const Result r = run_program(argv, scratch.dir());
    // This is the exit code of the helper script. The program's own code comes back inside the
    // JSON as "exit" and is checked by the caller.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };

  const auto terminal = on_terminal("1,2,3", false);
  EXPECT_FALSE(terminal["timed_out"]);
  EXPECT_EQ(terminal["exit"], 0) << terminal.dump();
  const std::string shown = terminal["terminal"];
  EXPECT_TRUE(has(shown, "Email del Proveedor No Encontrado: Defina el Email del Proveedor"))
      << shown;
  EXPECT_TRUE(has(shown, "[Enter] OK")) << shown;
  for (const char* part :
       {"Generando Cheques 33", "order 1 of 3", "order 3 of 3", " left", "Generando   Reporte"})
    EXPECT_TRUE(has(shown, part)) << part << "\n" << shown;
  // The line the finished loop leaves is full, whatever the run's thermometer counted to.
  EXPECT_TRUE(has(shown, "[####################] 100% Proceso")) << shown;

  const auto input_only = on_terminal("4,5,6", true);
  EXPECT_FALSE(input_only["timed_out"]) << "a box waited without a terminal to show it";
  EXPECT_EQ(input_only["exit"], 0) << input_only.dump();
  const std::string err = input_only["err"];
  EXPECT_TRUE(has(err, "Email del Proveedor No Encontrado: Defina el Email del Proveedor")) << err;
  EXPECT_FALSE(has(err, "[Enter]")) << err;
  EXPECT_FALSE(has(err, "order 1 of 3")) << err;  // no progress drawn into a file
  // Two runs of three orders, each with one supplier that has no address: 2 + 2 messages.
  EXPECT_EQ(server->messages().size(), 4u);
}

TEST_P(Notices, TheServerStoppingMidRunCostsNoMessage) {
  // The server takes one message and then stops, so the first of three notices is sent and the
  // other two find nobody there.
  auto server = SmtpServer::stopping_after(1);
  configure(server->port());
  sender_and_flag();
  for (const Payee& p : {kNandu, kTornillo, kAmbar}) add(p);
  const Result r = run("1,2,3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Printed> printed = {
      {kNandu, "CE1001", 1}, {kTornillo, "CE1002", 2}, {kAmbar, "CE1003", 3}};

  const auto s = summary();
  ASSERT_EQ(s["emails"].size(), 3u);
  EXPECT_EQ(s["emails"][0]["status"], "sent");
  const std::string where = "SMTP 127.0.0.1:" + std::to_string(server->port());
  for (int i : {1, 2}) {
    const auto& e = s["emails"][i];
    EXPECT_EQ(e["status"], "outbox") << e.dump();
    // A missing reason reads as "" here and as "?" in the terminal check below. The two defaults
    // differ so that an absent reason cannot pass as a match.
    EXPECT_TRUE(has(e.value("reason", ""), where)) << e.dump();
    // One line on the terminal for each notice not sent.
    EXPECT_TRUE(has(r.err, "notice to " + e["to"].get<std::string>() +
                               " kept in the outbox: " + e.value("reason", "?")))
        << r.err;
  }
  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 1u);
  expect_notice(eml(sent[0]), printed[0], printed);

  auto kept = outbox_by_subject();
  ASSERT_EQ(kept.size(), 2u);
  for (int i : {1, 2}) {
    const auto& m = kept[kSubject + printed[i].voucher];
    // The same reason must stand in the summary and in the kept file, so that whoever opens the
    // outbox later learns why without the run's output.
    EXPECT_EQ(m["headers"]["X-KPL52-Reason"], s["emails"][i]["reason"]);
    expect_notice(m, printed[i], printed);
  }
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), 3);
}

TEST_P(Notices, AutoEmailFlagOtherThanOneKeepsTheNoticesInTheOutbox) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag("0");
  for (const Payee& p : {kNandu, kTornillo, kAmbar}) add(p);
  const Result r = run("1,2,3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Printed> printed = {
      {kNandu, "CE1001", 1}, {kTornillo, "CE1002", 2}, {kAmbar, "CE1003", 3}};
  const auto s = summary();
  ASSERT_EQ(s["emails"].size(), 3u);
  for (const auto& e : s["emails"]) EXPECT_EQ(e["status"], "outbox") << e.dump();
  EXPECT_TRUE(server->messages().empty());
  auto kept = outbox_by_subject();
  ASSERT_EQ(kept.size(), 3u);
  for (const Printed& p : printed) {
    const auto& m = kept[kSubject + p.voucher];
    EXPECT_TRUE(has(m["headers"].value("X-KPL52-Reason", ""), "flag 0")) << m["headers"];
    EXPECT_EQ(m["headers"]["X-KPL52-Company"], "01");
    expect_notice(m, p, printed);
  }

  // Only the low byte of the value counts: 256 is 0, 257 is 1.
  struct Case {
    std::string flag;
    std::string status;
  } cases[] = {{"256", "outbox"}, {"257", "sent"}};
  // Incremented before use, so the two cases post orders 11 and 12, clear of orders 1 to 3 posted
  // above.
  int order = 10;
  for (const auto& c : cases) {
    parameter("RPT:AutoEmail", c.flag);
    Payee p = kOlivo;
    p.order = std::to_string(++order);
    add(p);
    ASSERT_EQ(run(p.order).exit_code, 0);
    const auto e = summary()["emails"];
    ASSERT_EQ(e.size(), 1u) << c.flag;
    EXPECT_EQ(e[0]["status"], c.status) << c.flag << ": " << e.dump();
  }
  // Only the case with 257 reached the server. The outbox holds the three notices of the first run
  // and the one of the case with 256.
  EXPECT_EQ(server->messages().size(), 1u);
  EXPECT_EQ(outbox().size(), 4u);
}

TEST_P(Notices, AGlobalOrderNoticeNamesTheGlobalVoucherAndItsWholeAmount) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  {
    // The braces end the life of this connection before the program starts, so the test holds none
    // open during the run.
    auto d = db();
    add_supplier(*d, kNandu.supplier);
    // Two orders of 100 and 250 share the global order 2001, whose own amount is 350. The notice
    // must show 350.00, not either part.
    add_order(*d, {"21", "800100", "2026-12-15", {{"F-21", 100, 0, 100}}, "", "2001"});
    add_order(*d, {"22", "800100", "2026-12-15", {{"F-22", 250, 0, 250}}, "", "2001"});
    add_global_order(*d, "2001", "800100", 350);
  }
  // The prefix G: selects a global order by its number; the two orders inside are not selected one
  // by one.
  const Result r = run("G:2001");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Payee global = kNandu;
  global.amount = 350;
  global.shown_amount = "350.00";
  global.peso_amount = "$ 350.00";
  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 1u) << summary().dump();
  expect_notice(eml(sent[0]), {global, "CE1001", 1}, {{global, "CE1001", 1}});
}

TEST_F(NoticeRun, AServerThatIsDownRefusesOrTimesOutCostsNoMessage) {
  sender_and_flag();
  auto refusing_rcpt = SmtpServer::sink({"--refuse-rcpt"});
  auto refusing_data = SmtpServer::sink({"--refuse-data"});
  auto plain = SmtpServer::sink();
  SilentServer silent;
  struct Case {
    std::string what;
    int port;
    std::string more;
    int timeout;
    std::string reason;
  } cases[] = {
      {"down", closed_port(), "", 5, "the mail server cannot be reached"},
      {"refuses the recipients", refusing_rcpt->port(), "", 5, "550"},
      {"refuses the message", refusing_data->port(), "", 5, "554"},
      {"never answers", silent.port(), "", 1, "did not answer in time"},
      {"offers no STARTTLS", plain->port(), "starttls = true\n", 5, "STARTTLS"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.port, c.more, c.timeout);
    Payee p = kNandu;
    p.order = std::to_string(100 + n);
    add(p);
    // The payment is posted even though its notice fails, so the number moves on by one with each
    // case: order 100 gets CE1001 and order 104 gets CE1005.
    const std::string voucher = "CE" + std::to_string(1001 + n);
    ++n;
    const Result r = run(p.order);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto e = summary()["emails"];
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["status"], "outbox") << e.dump();
    const std::string reason = e[0].value("reason", "");
    EXPECT_TRUE(has(reason, "SMTP 127.0.0.1:" + std::to_string(c.port))) << reason;
    EXPECT_TRUE(has(reason, c.reason)) << reason;
    EXPECT_TRUE(has(r.err, "outbox: " + reason)) << r.err;
    auto kept = outbox_by_subject();
    // The outbox is not emptied between cases and n has already been raised, so after the third
    // case three notices must be there.
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(n));
    const auto& m = kept[kSubject + voucher];
    EXPECT_EQ(m["headers"]["X-KPL52-Reason"], reason);
    expect_notice(m, {p, voucher, 1}, {{p, voucher, 1}});
  }
  // Even the servers that answered and then refused must not have recorded a message.
  for (const auto* s : {refusing_rcpt.get(), refusing_data.get(), plain.get()})
    EXPECT_TRUE(s->messages().empty());
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), n);
}

// A run waits for its server once at most: after the first notice that finds no server or
// none that answers, the others are kept with the same reason without trying again.
TEST_F(NoticeRun, AfterTheFirstNoticeThatFindsNoServerTheOthersAreKeptWithoutWaiting) {
  sender_and_flag();
  int order = 0;
  for (int round = 0; round < 2; ++round) {
    for (Payee p : {kNandu, kTornillo, kAmbar}) {
      p.order = std::to_string(++order);
      add(p);
    }
  }
  SilentServer silent;
  struct Case {
    std::string what;
    int port;
    std::string selection;
  } cases[] = {{"never answers", silent.port(), "1,2,3"}, {"down", closed_port(), "4,5,6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case so that the three notices counted below come from this run alone.
    std::filesystem::remove_all(scratch.path("outbox"));
    configure(c.port, "", 1);
    const Result r = run(c.selection);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto e = summary()["emails"];
    ASSERT_EQ(e.size(), 3u) << e.dump();
    const std::string reason = e[0].value("reason", "");
    EXPECT_TRUE(has(reason, "SMTP 127.0.0.1:" + std::to_string(c.port))) << reason;
    for (const auto& m : e) {
      EXPECT_EQ(m["status"], "outbox") << m.dump();
      // The first notice's reason is repeated word for word on the others, which fits their being
      // kept without an attempt of their own.
      EXPECT_EQ(m.value("reason", ""), reason) << m.dump();
    }
    const auto kept = outbox();
    ASSERT_EQ(kept.size(), 3u);
    for (const auto& f : kept) EXPECT_EQ(eml(f)["headers"]["X-KPL52-Reason"], reason);
  }
  // Three notices but a single connection: this count is what proves that the second and third did
  // not try again. The closed port can count nothing, so there only the equal reasons are checked.
  EXPECT_EQ(silent.connections(), 1);
}

// Mail over TLS: a server offering STARTTLS with a certificate of an authority the tests make,
// named in the configuration, and a login that travels only inside TLS. A server whose
// certificate does not verify gets nothing, and the notice stays in the outbox with the reason.
TEST_F(NoticeRun, StartTlsWithLoginToAServerWhoseCertificateVerifies) {
  const std::string secret = "Clave-tls-e2e-41";
  // Two separate authorities: the first is the one the configuration names, the second signs a
  // certificate that the first cannot vouch for.
  support::TestCa ca(scratch.dir().string(), "ca-oficina");
  support::TestCa stranger(scratch.dir().string(), "ca-ajena");
  std::ofstream(scratch.path("clave.txt")) << secret << "\n";
  // Leaves the file that holds the password readable and writable by its owner only.
  std::filesystem::permissions(scratch.path("clave.txt"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
  sender_and_flag();
  const std::string tls = "starttls = true\nuser = \"pagos\"\npassword_file = \"clave.txt\"\n";
  struct Case {
    std::string what;
    support::ServerCertificate certificate;
    std::string ca_file;  // empty: the system's authorities
    std::string status;
    std::string reason;
  } cases[] = {
      {"ours", ca.issue("correo", {"IP:127.0.0.1"}), ca.certificate(), "sent", ""},
      {"system trust", ca.issue("correo2", {"IP:127.0.0.1"}), "", "outbox",
       "the server's certificate does not verify"},
      {"another authority", stranger.issue("ajeno", {"IP:127.0.0.1"}), ca.certificate(), "outbox",
       "the server's certificate does not verify"},
      {"another host", ca.issue("otro", {"DNS:correo.example"}), ca.certificate(), "outbox",
       "the server's certificate does not verify"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, since the certificate is fixed when it starts. Its messages
    // therefore belong to this case alone.
    auto server = SmtpServer::sink(
        {"--starttls", c.certificate.certificate, c.certificate.key, "--auth", "pagos:" + secret});
    configure(server->port(), tls + (c.ca_file.empty() ? "" : "ca_file = \"" + c.ca_file + "\"\n"));
    Payee p = kNandu;
    p.order = std::to_string(300 + n);
    add(p);
    // Raises n after using it, so the order number above must be made first: in the third case n
    // is 2, giving order 302 and voucher CE1003.
    const std::string voucher = "CE" + std::to_string(1001 + n++);
    const Result r = run(p.order);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto e = summary()["emails"];
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["status"], c.status) << e.dump();
    const std::string reason = e[0].value("reason", "");
    EXPECT_TRUE(has(reason, c.reason)) << reason;
    // The password must show in neither output stream nor in the summary, whether the login took
    // place or not.
    EXPECT_FALSE(has(r.out + r.err + read_file(scratch.path("s.json")), secret));
    if (c.status == "sent") {
      const auto sent = server->messages();
      ASSERT_EQ(sent.size(), 1u);
      expect_notice(eml(sent[0]), {p, voucher, 1}, {{p, voucher, 1}});
    } else {
      EXPECT_TRUE(server->messages().empty());
      auto kept = outbox_by_subject();
      // Looks for this case's subject and not for a size, because notices kept by earlier cases
      // are still in the outbox.
      ASSERT_EQ(kept.count(kSubject + voucher), 1u);
      const auto& m = kept[kSubject + voucher];
      EXPECT_EQ(m["headers"]["X-KPL52-Reason"], reason);
      EXPECT_FALSE(has(read_file(outbox().back()), secret));
      expect_notice(m, {p, voucher, 1}, {{p, voucher, 1}});
    }
  }
}

TEST_F(NoticeRun, OutsideTextsNeverBreakAHeaderAndBadAddressesAreNotSent) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  // The voucher prefix, and so every subject, carries a line break and a header of its own.
  db()->exec("UPDATE CBTN SET PREFIJO = " + q("É\r\nX-Inj:"));
  // The address text hides a second header behind a line break. The notice must be kept as having
  // a bad recipient, and the summary must show the text on one line.
  Payee injected = kNandu;
  injected.supplier.email = "ventas@nandu.example\r\nBcc: intruso@evil.example";
  Payee not_an_address = kTornillo;
  not_an_address.supplier.email = "no es un correo";
  Payee several = kAmbar;
  several.supplier.email = "pagos@ambar.example, cobros@ambar.example";
  several.addresses = {"pagos@ambar.example", "cobros@ambar.example"};
  for (const Payee& p : {injected, not_an_address, several}) add(p);
  const Result r = run("1,2,3");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const auto e = summary()["emails"];
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]["status"], "outbox") << e.dump();
  EXPECT_TRUE(has(e[0].value("reason", ""), "recipient")) << e.dump();
  EXPECT_EQ(e[1]["status"], "outbox") << e.dump();
  EXPECT_TRUE(has(e[1].value("reason", ""), "no es un correo")) << e.dump();
  EXPECT_EQ(e[2]["status"], "sent") << e.dump();
  // One whole line on the terminal for each notice not sent.
  EXPECT_TRUE(has(r.err, "notice to no es un correo kept in the outbox: ")) << r.err;
  EXPECT_FALSE(has(r.err, "\nBcc:")) << r.err;
  EXPECT_EQ(e[0]["to"], "ventas@nandu.example Bcc: intruso@evil.example");
  // The line break in the prefix has become one space, so prefix and number 1003 read as a single
  // line of subject.
  EXPECT_EQ(e[2]["subject"], kSubject + "É X-Inj:1003");

  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(SmtpServer::envelope(sent[0])["rcpt_tos"], several.addresses);
  const auto m = eml(sent[0]);
  EXPECT_EQ(m["to"], several.addresses);
  EXPECT_EQ(m["headers"]["Subject"], kSubject + "É X-Inj:1003");
  // Checked in the raw file, because the reader gives the subject decoded. A subject with É
  // travels as a base64 encoded word, which holds no raw line break.
  EXPECT_TRUE(has(read_file(sent[0]), "\r\nSubject: =?UTF-8?B?")) << read_file(sent[0]);
  const std::string body = m["body"].is_string() ? m["body"].get<std::string>() : "";
  EXPECT_TRUE(has(body, several.peso_amount)) << body;
  EXPECT_TRUE(has(body, "É")) << body;

  std::vector<std::string> all = outbox();
  all.push_back(sent[0]);
  for (const auto& file : all) {
    SCOPED_TRACE(file);
    const auto read = eml(file);
    // Looks at the names the reader found, in the kept files as well as the sent one. The raw
    // search below repeats the check without relying on the reader's parsing.
    for (const auto& name : read["header_names"]) {
      EXPECT_NE(name, "X-Inj");
      EXPECT_NE(name, "Bcc");
    }
    EXPECT_EQ(read["bare_lf"], 0);
    EXPECT_EQ(read["bare_cr"], 0);
    const std::string raw = read_file(file);
    // Cuts at the first empty line, which ends the headers; the + 2 keeps the line end of the last
    // one. The body is left out because the prefix may rightly appear there as text.
    const std::string header = raw.substr(0, raw.find("\r\n\r\n") + 2);
    EXPECT_FALSE(has(header, "\r\nBcc:")) << header;
    EXPECT_FALSE(has(header, "\r\nX-Inj:")) << header;
  }
}

TEST_F(NoticeRun, LoginFromTheConfigurationWithThePasswordNeverShown) {
  const std::string secret = "Clave-9f2k-pagos";
  const std::string wrong = "otra-clave-mala";
  auto server = SmtpServer::sink({"--auth", "pagos:" + secret});
  sender_and_flag();
  std::ofstream(scratch.path("clave.txt")) << secret << "\n";
  std::filesystem::permissions(scratch.path("clave.txt"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
  // The configuration holds the name of the variable, not the password. The "not set" case uses
  // the same text without the variable, and its reason must name what is missing.
  const std::string by_env = "user = \"pagos\"\npassword_env = \"KPL52_TEST_SMTP_CLAVE\"\n";
  struct Case {
    std::string what;
    std::string more;
    std::vector<std::string> env;
    std::string status;
    std::string reason;
  } cases[] = {
      {"from the environment", by_env, {"KPL52_TEST_SMTP_CLAVE=" + secret}, "sent", ""},
      {"from a file", "user = \"pagos\"\npassword_file = \"clave.txt\"\n", {}, "sent", ""},
      {"wrong", by_env, {"KPL52_TEST_SMTP_CLAVE=" + wrong}, "outbox", "535"},
      {"not set", by_env, {}, "outbox", "KPL52_TEST_SMTP_CLAVE"},
      {"no login", "", {}, "outbox", "530"},
  };
  int n = 0;
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configure(server->port(), c.more);
    Payee p = kNandu;
    p.order = std::to_string(200 + n++);
    add(p);
    const Result r = run(p.order, c.env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto e = summary()["emails"];
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["status"], c.status) << e.dump();
    EXPECT_TRUE(has(e[0].value("reason", ""), c.reason)) << e.dump();
    if (c.status == "sent") ++sent;
    // Gathers both output streams, the summary and the outbox files of the cases so far, so a
    // password written by an earlier case would be found too.
    std::string shown = r.out + r.err + read_file(scratch.path("s.json"));
    for (const auto& f : outbox()) shown += read_file(f);
    EXPECT_FALSE(has(shown, secret));
    EXPECT_FALSE(has(shown, wrong));
  }
  EXPECT_EQ(server->messages().size(), sent);
}

TEST_F(NoticeRun, AnOutboxThatCannotBeWrittenIsRefusedBeforeAnythingIsPosted) {
  // Written by hand because configure always names a usable outbox. Here the directory would lie
  // below kpl52.toml, which is a plain file, so it cannot be created whatever the user's rights
  // are.
  std::ofstream(scratch.path("kpl52.toml"))
      << "[smtp]\nport = " << closed_port() << "\n[outbox]\ndir = \"kpl52.toml/salida\"\n";
  sender_and_flag();
  for (const Payee& p : {kNandu, kTornillo}) add(p);
  const Result r = run("1,2");
  EXPECT_EQ(r.exit_code, 73) << r.err;
  EXPECT_TRUE(has(r.err, "kpl52: outbox: kpl52.toml/salida")) << r.err;
  // One line break means one line of message: the run stops at this error and reports nothing
  // further.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(summary()["emails"].empty());
  // No posting may exist, since a payment posted without a place to keep its notice would leave
  // the supplier untold.
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), 0);
}

// A block whose PDF cannot be written is not sent with the metafile alone: its notice is kept
// with the reason, and the others go out whole.
TEST_F(NoticeRun, ANoticeWhosePdfCannotBeWrittenIsKeptWithTheReason) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  for (const Payee& p : {kNandu, kTornillo}) add(p);
  // A directory already holding the PDF's name makes writing that file fail, even for a user who
  // may write anywhere. Only block 1 is affected, so the second notice shows that the run goes on.
  std::filesystem::create_directories(scratch.path("out/" + block_pdf_name(1)));
  const Result r = run("1,2");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto e = summary()["emails"];
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]["status"], "outbox") << e.dump();
  EXPECT_TRUE(has(e[0].value("reason", ""), "the block's PDF could not be written")) << e.dump();
  EXPECT_EQ(e[1]["status"], "sent") << e.dump();
  EXPECT_EQ(e[1]["attachments"],
            (std::vector<std::string>{"out/" + block_name(2), "out/" + block_pdf_name(2)}));
  ASSERT_EQ(server->messages().size(), 1u);
  const std::vector<Printed> printed = {{kNandu, "CE1001", 1}, {kTornillo, "CE1002", 2}};
  // The second order keeps voucher CE1002 and block 2; the failed notice before it shifts nothing.
  expect_notice(eml(server->messages()[0]), printed[1], printed);
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_EQ(eml(outbox()[0])["headers"]["X-KPL52-Reason"], e[0]["reason"]);
}

TEST_F(NoticeRun, AnOrderPrintedWithoutVoucherNumberGetsALetterNamingNone) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  add(kNandu);
  // Posted by the payables application, which stored no voucher number on the order: printed
  // without posting, it has none to show.
  db()->exec("INSERT INTO MCP (MCPCNS, COMPANIA) VALUES ('1', '01')");
  const Result r = run("1", {}, {"--no-post"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 1u) << summary().dump();
  const auto m = eml(sent[0]);
  // The space that normally parts the text from the number is gone as well. expect_notice cannot
  // be used here, as it needs a voucher number to compare.
  EXPECT_EQ(m["headers"]["Subject"], "Pago de Facturas con Comprobante No.");
  const std::string body = m["body"].is_string() ? m["body"].get<std::string>() : "";
  // The letter names the amount of the cheque attached, and no voucher number.
  EXPECT_TRUE(has(body, "realizamos el pago de sus facturas, por un valor de $ ")) << body;
  EXPECT_FALSE(has(body, "No.")) << body;
  ASSERT_EQ(m["attachments"].size(), 2u);
  const std::string received = scratch.path("received.wmf");
  std::ofstream(received, std::ios::binary) << unhex(m["attachments"][0]["hex"].get<std::string>());
  EXPECT_TRUE(has(wmf_texts(received, scratch.dir()), kNandu.supplier.name));
}

// With [email] attach = "voucher" the notice carries the voucher side of its block alone: the
// supplier sees what was paid, never the cheque's face (payee line, amount in words).
TEST_F(NoticeRun, AVoucherAttachmentCarriesNoChequeFace) {
  auto server = SmtpServer::sink();
  configure(server->port());
  // Opened for appending after configure, whose text ends inside [email], so the key falls into
  // that table. Calling configure again would erase it.
  std::ofstream(scratch.path("kpl52.toml"), std::ios::app) << "attach = \"voucher\"\n";
  sender_and_flag();
  add(kNandu);
  const Result r = run("1");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto sent = server->messages();
  ASSERT_EQ(sent.size(), 1u) << summary().dump();
  const auto m = eml(sent[0]);
  ASSERT_EQ(m["attachments"].size(), 2u);
  const std::string received = scratch.path("received.wmf");
  std::ofstream(received, std::ios::binary) << unhex(m["attachments"][0]["hex"].get<std::string>());
  const std::string texts = wmf_texts(received, scratch.dir());
  EXPECT_TRUE(has(texts, "Cheque Nro:")) << texts;
  EXPECT_TRUE(has(texts, kNandu.supplier.name)) << texts;
  // The asterisks and the word PESOS come from the cheque's face, and the page image checked below
  // still carries the latter. The voucher side is recognised by "Cheque Nro:".
  EXPECT_FALSE(has(texts, "*** ")) << texts;
  EXPECT_FALSE(has(texts, "PESOS")) << texts;
  // The page images keep the whole block.
  EXPECT_TRUE(has(wmf_texts(scratch.path("out/EG001.wmf"), scratch.dir()), "PESOS"));
}

// A supplier is told once per cheque: a reprint sends no notice of a cheque whose notice was
// sent or kept in the outbox, unless asked to; every notice is on record with what became of it.
TEST_P(Notices, AReprintTellsNoSupplierTwiceUnlessAskedTo) {
  auto server = SmtpServer::sink();
  configure(server->port());
  sender_and_flag();
  for (const Payee& p : {kNandu, kTornillo}) add(p);
  // Counts the recorded notices by state, over all runs so far. Zero counts are kept in the map,
  // so it can be compared whole with the expected one.
  const auto states = [this] {
    std::map<std::string, long long> n;
    for (const char* state : {"sent", "outbox", "skipped"})
      n[state] =
          db()->count(std::string("SELECT COUNT(*) FROM CHQA WHERE ESTADO = '") + state + "'");
    return n;
  };
  struct Case {
    std::string what;
    std::string flag;  // RPT:AutoEmail
    std::vector<std::string> more;
    std::string status;               // of each notice of the run
    std::size_t received;             // by the server, all runs so far
    long long sent, outbox, skipped;  // on record, all runs so far
  } cases[] = {
      {"the run that posts", "1", {}, "sent", 2, 2, 0, 0},
      {"a reprint", "1", {"--no-post"}, "skipped", 2, 2, 0, 2},
      {"a reprint asked to send again", "1", {"--no-post", "--resend-notices"}, "sent", 4, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sender_and_flag(c.flag);
    const Result r = run("1,2", {}, c.more);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto s = summary();
    ASSERT_EQ(s["emails"].size(), 2u) << s["emails"].dump();
    for (const auto& e : s["emails"]) {
      EXPECT_EQ(e["status"], c.status) << e.dump();
      if (c.status == "skipped") {
        EXPECT_TRUE(has(e.value("reason", ""), "the supplier was told of this cheque on "))
            << e.dump();
      }
    }
    EXPECT_EQ(server->messages().size(), c.received);
    EXPECT_EQ(states(), (std::map<std::string, long long>{
                            {"sent", c.sent}, {"outbox", c.outbox}, {"skipped", c.skipped}}));
  }
  // Each row names its cheque, to whom, when and which run.
  EXPECT_EQ(db()->count("SELECT COUNT(*) FROM CHQA WHERE N_CBTE = 'CE1002' AND "
                        "DESTINATARIO = " +
                        q(kTornillo.supplier.email) +
                        " AND FECHA IS NOT NULL AND CORRIDA <> '' AND USUARIO <> ''"),
            3);
  EXPECT_EQ(db()->count("SELECT COUNT(DISTINCT CORRIDA) FROM CHQA"), 3);

  // A notice kept in the outbox has told the supplier as well: a reprint leaves it out too.
  sender_and_flag("0");
  // Added only now, so the run that follows posts it with sending switched off and its notice is
  // kept.
  add(kAmbar);
  ASSERT_EQ(run("3").exit_code, 0);
  EXPECT_EQ(summary()["emails"][0]["status"], "outbox");
  sender_and_flag("1");
  ASSERT_EQ(run("3", {}, {"--no-post"}).exit_code, 0);
  const auto e = summary()["emails"][0];
  EXPECT_EQ(e["status"], "skipped");
  EXPECT_TRUE(has(e.value("reason", ""), "(notice kept in the outbox)")) << e.dump();
  // Unchanged from the table above: neither the kept notice nor its skipped reprint reached the
  // server, and the outbox still holds just the one.
  EXPECT_EQ(server->messages().size(), 4u);
  EXPECT_EQ(outbox().size(), 1u);
}

// kpl52 outbox send: each kept notice goes once, as it was kept less the host's notes, and is
// moved aside; what the server did not take stays, with why.
TEST_F(NoticeRun, TheOutboxIsSentOnceAndWhatDidNotGoStays) {
  sender_and_flag("0");
  for (const Payee& p : {kNandu, kTornillo}) add(p);
  // Needed for the outbox directory it names, not for the server: with the flag at 0 the notices
  // are kept without being sent, so the port plays no part in this run.
  configure(1);
  ASSERT_EQ(run("1,2").exit_code, 0);
  ASSERT_EQ(outbox().size(), 2u);
  // Read before sending, as the reference for later: the files moved aside must equal these texts
  // exactly.
  const std::vector<std::string> kept = {read_file(outbox()[0]), read_file(outbox()[1])};
  const auto send = [this] {
    return kpl52({"outbox", "send", "--config", "kpl52.toml"}, scratch.dir());
  };

  // A server that refuses the recipients takes nothing: both stay where they were.
  auto refusing = SmtpServer::sink({"--refuse-rcpt"});
  configure(refusing->port());
  Result r = send();
  // A send that leaves notices behind ends with 69, so a caller can tell it from the 0 of a
  // complete one.
  EXPECT_EQ(r.exit_code, 69) << r.err;
  EXPECT_TRUE(
      has(r.out, "kpl52: 0 sent from the outbox outbox (moved into outbox/sent), 2 not sent"))
      << r.out;
  EXPECT_TRUE(has(r.err, "not sent: SMTP 127.0.0.1:")) << r.err;
  EXPECT_TRUE(has(r.err, "refused")) << r.err;
  EXPECT_EQ(outbox().size(), 2u);
  EXPECT_TRUE(refusing->messages().empty());

  // A message an earlier call was sending when it stopped is said, never sent again.
  std::filesystem::create_directories(scratch.path("outbox/sending"));
  // The name is not one of the kept notices and the content is a copy of the first, so sending it
  // again would show up as a third message.
  std::ofstream(scratch.path("outbox/sending/earlier.eml")) << kept[0];
  auto server = SmtpServer::sink();
  configure(server->port());
  // The second call finds an empty outbox: it must report 0 sent, and the server must still have
  // two messages. The leftover file is mentioned in both calls and does not change the exit code.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    r = send();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string says = call == 1 ? "kpl52: 2 sent" : "kpl52: 0 sent";
    EXPECT_TRUE(has(r.out, says + " from the outbox outbox (moved into outbox/sent), 0 not sent"))
        << r.out;
    EXPECT_TRUE(has(r.err, "earlier.eml was being sent when an earlier call stopped")) << r.err;
    ASSERT_EQ(server->messages().size(), 2u);
    EXPECT_TRUE(outbox().empty());
  }
  const std::vector<Payee> payees = {kNandu, kTornillo};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string received = server->messages()[i];
    const auto envelope = SmtpServer::envelope(received);
    EXPECT_EQ(envelope["mail_from"], kSender);
    EXPECT_EQ(envelope["rcpt_tos"], payees[i].addresses);
    const auto m = eml(received);
    EXPECT_EQ(m["headers"]["Subject"], kSubject + "CE100" + std::to_string(i + 1));
    // The program's own X-KPL52- headers, such as the reason, are meant for the outbox and must
    // not reach the supplier.
    for (const auto& [name, value] : m["headers"].items())
      EXPECT_FALSE(name.starts_with("X-KPL52-")) << name << ": " << value;
    ASSERT_EQ(m["attachments"].size(), 2u);
  }
  std::size_t moved = 0;
  for (const auto& f : std::filesystem::directory_iterator(scratch.path("outbox/sent"))) {
    ++moved;
    const std::string text = read_file(f.path().string());
    // The moved copy is the file as it was kept, notes included; only what went to the server was
    // stripped of them.
    EXPECT_TRUE(text == kept[0] || text == kept[1]) << f.path();
  }
  EXPECT_EQ(moved, 2u);
  // The interrupted message stays where it was, neither sent nor moved, since it cannot be known
  // whether the supplier received it.
  EXPECT_TRUE(std::filesystem::exists(scratch.path("outbox/sending/earlier.eml")));
}

// Runs the TEST_P tests once for each entry of kBackends, with backend_name supplying the suffix
// of the test names. The TEST_F tests are not repeated by it.
INSTANTIATE_TEST_SUITE_P(Backends, Notices, kBackends, backend_name);

}  // namespace
}  // namespace kpl52::e2e
