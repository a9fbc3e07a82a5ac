// The payment-notice step against a recording host: what it reads, what it shows, what it asks
// the host to send, in order.
#include "output/payment_email.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "aborting_host.h"
#include "host/globals.h"
#include "host/services.h"

namespace kpl52::output {
namespace {

// Records every call the step makes, as one line each, in order.
class RecordingHost : public support::AbortingHost {
 public:
  std::map<std::string, std::string> parameters;  // key -> stored value
  std::vector<std::string> calls;
  struct Mail {
    Byte auto_email;
    std::string company, to, from, subject, attachment, process;
    Byte flag;
    std::string body;
  };
  std::vector<Mail> mails;

  // Logs all five arguments, then gives the stored value, or the caller's default when the key is
  // not in the map. A key stored as an empty text counts as stored and does not fall back to the
  // default.
  std::string LEERVSV(std::string_view key, Byte flag, std::string_view description,
                      std::string_view type, std::string_view default_value) override {
    calls.push_back("LEERVSV|" + std::string(key) + "|" + std::to_string(flag) + "|" +
                    std::string(description) + "|" + std::string(type) + "|" +
                    std::string(default_value));
    const auto it = parameters.find(std::string(key));
    return it == parameters.end() ? std::string(default_value) : it->second;
  }
  void O_ENVIARMAIL(Byte auto_email, std::string_view company, std::string_view to,
                    std::string_view from, std::string_view subject, std::string_view attachment,
                    std::string_view process, Byte flag, std::string_view body) override {
    // The call log gets only the recipient, enough to check the order among boxes and mails; the
    // full arguments go to the mail list. They are copied into strings because the views may point
    // into buffers that the next row overwrites.
    calls.push_back("MAIL|" + std::string(to));
    mails.push_back({auto_email, std::string(company), std::string(to), std::string(from),
                     std::string(subject), std::string(attachment), std::string(process), flag,
                     std::string(body)});
  }
  void message_box(std::string_view text, std::string_view caption, MessageIcon icon) override {
    calls.push_back("BOX|" + std::string(text) + "|" + std::string(caption) + "|" +
                    (icon == MessageIcon::kInformation ? "information" : "other"));
  }
  // What each box was about: the row's block number and supplier.
  std::vector<std::string> about;
  // Goes through message_box, so the call log reads the same for both kinds of box. Only this one
  // also records the row it was about.
  void notice_box(std::string_view text, std::string_view caption, MessageIcon icon, Long block,
                  std::string_view supplier) override {
    message_box(text, caption, icon);
    about.push_back(std::to_string(block) + "|" + std::string(supplier));
  }
};

const char* kSenderBox =
    "BOX|Defina el Email del Remiten del Correo|Revise la Variable RPT:DirEnviaPago|information";
const char* kSupplierBox =
    "BOX|Defina el Email del Proveedor|Email del Proveedor No Encontrado|information";
const char* kReadAuto = "LEERVSV|RPT:AutoEmail|1|Generar Email de Pagos Automatico|Numerica|1";
const char* kReadSender =
    "LEERVSV|RPT:DirEnviaPago|1|Direccion que Remite Email de Pagos|Alfanumerica|";

// Starts each test with a valid sender and no RPT:AutoEmail, so that parameter is answered with
// its default "1" unless a test stores a value.
class PaymentEmail : public ::testing::Test {
 protected:
  RecordingHost host;
  std::unique_ptr<WorkAreas> w = std::make_unique<WorkAreas>();

  void SetUp() override {
    install_host_services(&host);
    host.parameters["RPT:DirEnviaPago"] = "tesoreria@empresa.example";
    GLO.CIAUSR = "01";
    QVT.TMPFILE = "out/EG";
    QVT.PROCESO = "KPL52";
  }
  // The host is a member of the fixture and is destroyed after this, so the global pointer to it
  // must be dropped first.
  void TearDown() override { install_host_services(nullptr); }

  void add_row(std::string_view email, Long nro, std::string_view voucher,
               std::string_view supplier = "900123") {
    // Clears the whole buffer first, so that no field of the previous row is carried into this
    // one.
    w->QUEEMAIL.rec = QueemailEntry{};
    w->QUEEMAIL.rec.EMAIL = email;
    w->QUEEMAIL.rec.NRO = nro;
    w->QUEEMAIL.rec.IDTERCERO = supplier;
    w->QUEEMAIL.rec.COMPROBANTE = voucher;
    // Rows are kept ascending by NRO whatever the order of the calls, and rows with the same
    // number keep the order in which they were added. The expected calls follow that order.
    w->QUEEMAIL.add_ordered(&QueemailEntry::NRO);
  }
};

TEST_F(PaymentEmail, EmptyQueueStillReadsBothParameters) {
  payment_email(*w);
  // The parameters are read once, before any row is looked at, and the sender is not complained
  // about while there is no row to send.
  EXPECT_EQ(host.calls, (std::vector<std::string>{kReadAuto, kReadSender}));
}

TEST_F(PaymentEmail, OneCallPerRowWithItsArgumentsInOrder) {
  add_row("uno@proveedor.example; dos@proveedor.example   ", 1, "000123");
  add_row("tres@otro.example", 7, "CE-77   ");
  payment_email(*w);

  EXPECT_EQ(host.calls,
            (std::vector<std::string>{kReadAuto, kReadSender,
                                      "MAIL|uno@proveedor.example; dos@proveedor.example",
                                      "MAIL|tres@otro.example"}));
  ASSERT_EQ(host.mails.size(), 2u);
  const auto& m = host.mails[0];
  EXPECT_EQ(m.auto_email, 1);
  EXPECT_EQ(m.company, "01");
  EXPECT_EQ(m.from, "tesoreria@empresa.example");
  EXPECT_EQ(m.subject, "Pago de Facturas con Comprobante No. 000123");
  // The row's NRO, filled up to three digits, names the attachment: 1 gives -cbte001 and 7 gives
  // -cbte007.
  EXPECT_EQ(m.attachment, "out/EG-cbte001.wmf");
  EXPECT_EQ(m.process, "KPL52" + std::string(20, ' '));  // all 25 characters
  EXPECT_EQ(m.flag, 0);
  EXPECT_EQ(m.body, "");
  // Trailing blanks of the voucher number end the subject.
  EXPECT_EQ(host.mails[1].subject, "Pago de Facturas con Comprobante No. CE-77");
  EXPECT_EQ(host.mails[1].attachment, "out/EG-cbte007.wmf");
}

TEST_F(PaymentEmail, BlankSenderShowsItsMessageOncePerRowAndSendsNothing) {
  // A sender of blanks only counts as missing, just like an empty one.
  host.parameters["RPT:DirEnviaPago"] = "   ";
  add_row("uno@proveedor.example", 1, "1", "800100");
  add_row("", 2, "2", "800200");  // both blank: only the sender's message
  add_row("tres@otro.example", 3, "3", "800300  ");
  payment_email(*w);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{kReadAuto, kReadSender, kSenderBox, kSenderBox, kSenderBox}));
  // Each box is about its row's block and supplier.
  EXPECT_EQ(host.about, (std::vector<std::string>{"1|800100", "2|800200", "3|800300"}));
}

// A missing supplier address costs only its own row; the rows after it are still sent.
TEST_F(PaymentEmail, RowWithoutSupplierAddressIsSkippedWithItsMessage) {
  add_row("uno@proveedor.example", 1, "1");
  add_row("    ", 2, "2", "800200");
  add_row("tres@otro.example", 3, "3");
  payment_email(*w);
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{kReadAuto, kReadSender, "MAIL|uno@proveedor.example",
                                      kSupplierBox, "MAIL|tres@otro.example"}));
  EXPECT_EQ(host.about, (std::vector<std::string>{"2|800200"}));
}

TEST_F(PaymentEmail, AutoEmailKeepsTheLowByteOfTheWholeNumber) {
  const struct {
    const char* stored;
    int flag;
  } cases[] = {{"1", 1},    {"0", 0},   {"256", 0}, {"257", 1}, {"  7", 7},       {"1.9", 1},
               {"-1", 255}, {"abc", 0}, {"", 0},    {"+3", 3},  {"4294967297", 1}};
  // One row serves all the cases, since the step reads the queue without emptying it. Each run
  // therefore sends exactly one mail.
  add_row("uno@proveedor.example", 1, "1");
  for (const auto& c : cases) {
    host.parameters["RPT:AutoEmail"] = c.stored;
    host.mails.clear();
    payment_email(*w);
    ASSERT_EQ(host.mails.size(), 1u);
    EXPECT_EQ(host.mails[0].auto_email, c.flag) << '"' << c.stored << '"';
  }
}

// The sender is cut from 300 to 254 characters, while 999 characters of recipient and 16 of
// voucher number pass whole. The attachment is built without a cut: 60 characters of name and 12
// of ending make 72.
TEST_F(PaymentEmail, TextsAreCutToTheirWidths) {
  host.parameters["RPT:DirEnviaPago"] = std::string(300, 's') + "   ";
  add_row(std::string(999, 'e'), 1, std::string(16, 'v'));
  QVT.TMPFILE = std::string(60, 't');
  payment_email(*w);
  ASSERT_EQ(host.mails.size(), 1u);
  EXPECT_EQ(host.mails[0].from, std::string(254, 's'));
  EXPECT_EQ(host.mails[0].to, std::string(999, 'e'));
  EXPECT_EQ(host.mails[0].subject, "Pago de Facturas con Comprobante No. " + std::string(16, 'v'));
  EXPECT_EQ(host.mails[0].attachment, std::string(60, 't') + "-cbte001.wmf");
}

}  // namespace
}  // namespace kpl52::output
