// The O_ENVIARMAIL service as the run calls it: Windows-1252 texts in, a notice at a real SMTP
// server or an .eml file in the outbox out.
#include "platform/mail/o_enviarmail.h"

#include <gtest/gtest.h>

#include "mail_test_support.h"

namespace kpl52::mail {
namespace {

using test::TempDir;

// The process name as the run holds it: padded to 25.
const std::string kProcess = "KPL52" + std::string(20, ' ');

// Holds what a call to the service needs: a folder, settings that point at the given port with the
// outbox inside that folder, and an attachment already on disk. The folder is declared first, so
// it exists before the constructor body writes into it and is removed last. The host keeps its
// default, which the checks on the reason expect to be 127.0.0.1.
struct Fixture {
  TempDir dir;
  MailSettings settings;
  std::string attachment;
  explicit Fixture(int port) {
    settings.smtp.port = port;
    settings.smtp.connect_timeout = std::chrono::milliseconds(2000);
    settings.smtp.timeout = std::chrono::milliseconds(5000);
    settings.outbox = dir / "outbox";
    // The name on disk shares nothing with the voucher CE-Ñ001, so a check on the attachment's
    // name in the message can tell which of the two it was taken from.
    attachment = (dir / "EG-cbte003.wmf").string();
    test::write_file(attachment, test::binary_sample());
  }
  // Builds the same request each time, with the flag as the one thing that varies. The two
  // addresses travel in one string, parted by a semicolon, and come back from the message as two
  // recipients.
  EnviarMailArgs args(std::uint8_t auto_email) const {
    EnviarMailArgs a;
    a.auto_email = auto_email;
    a.company = "01";
    a.to = "uno@proveedor.example;dos@proveedor.example";
    a.from = "pagos@empresa.example";
    // The literal is cut after \xd1 because a hex escape takes in every hex digit that follows it:
    // written in one piece, the digits 001 would become part of the escape.
    a.subject =
        "Pago de Facturas con Comprobante No. CE-\xd1"
        "001";  // Ñ in Windows-1252
    a.attachment = attachment;
    a.process = kProcess;
    return a;
  }
};

// What a letter says about a cheque: its voucher, amount and supplier.
NoticeFacts facts(std::string voucher, std::optional<Cents> amount, std::string supplier) {
  NoticeFacts f;
  f.voucher = std::move(voucher);
  // An empty amount stays empty, and the letter then leaves out the whole phrase about the value
  // instead of showing $ 0.00.
  f.amount = amount;
  f.supplier = std::move(supplier);
  return f;
}

// The voucher in the facts is UTF-8 while the subject argument is Windows-1252; the checks expect
// the same Ñ from both, in the subject, the body and the attachment's name.
TEST(EnviarMail, FlagOneSendsTheNoticeWithItsVoucher) {
  test::SmtpSink sink;
  Fixture f(sink.port());
  const EnviarMailResult r =
      enviar_mail(f.settings, f.args(1),
                  facts("CE-Ñ001", Cents::from_count(123456789), "Proveedor Ejemplo S.A."));
  ASSERT_EQ(r.outcome, Outcome::kSent) << r.reason;
  EXPECT_EQ(r.subject, "Pago de Facturas con Comprobante No. CE-Ñ001");
  // Asserted rather than expected, because the next line indexes the first message.
  ASSERT_EQ(sink.messages().size(), 1u);
  const auto eml = test::read_eml(sink.messages()[0]);
  EXPECT_EQ(eml["to"], (nlohmann::json{"uno@proveedor.example", "dos@proveedor.example"}));
  EXPECT_EQ(eml["headers"]["Subject"], "Pago de Facturas con Comprobante No. CE-Ñ001");
  const std::string body = eml["body"];
  EXPECT_NE(body.find("Señores Proveedor Ejemplo S.A.:"), std::string::npos) << body;
  EXPECT_NE(body.find("comprobante de egreso No. CE-Ñ001"), std::string::npos) << body;
  // The amount is held in cents: in 123456789 the last two digits are the cents and the rest,
  // 1234567, is grouped by thousands.
  EXPECT_NE(body.find("$ 1,234,567.89"), std::string::npos) << body;
  // Named after the voucher the supplier reads on it.
  EXPECT_EQ(eml["attachments"][0]["filename"], "CE-Ñ001.wmf");
  EXPECT_EQ(eml["attachments"][0]["content_type"], "application/x-msmetafile");
  // The sample holds a CRLF, a dot and a CRLF, the sequence that ends a message in SMTP. Equal hex
  // shows that the bytes neither cut the message short nor changed on the way.
  EXPECT_EQ(eml["attachments"][0]["hex"], test::hex(test::binary_sample()));
  // The host's notes stay out of a sent message.
  EXPECT_FALSE(eml["headers"].contains("X-KPL52-Company"));
}

// The server listens throughout, so the empty list at the end shows that the flag kept the notices
// back, not a failed connection.
TEST(EnviarMail, OtherFlagsKeepTheNoticeInTheOutbox) {
  test::SmtpSink sink;
  Fixture f(sink.port());
  // Values on both sides of 1, up to the largest a std::uint8_t holds: anything but 1 here counts
  // as off, and the reason quotes the number, as in "(flag 2)".
  for (const int flag : {0, 2, 255}) {
    const EnviarMailResult r =
        enviar_mail(f.settings, f.args(static_cast<std::uint8_t>(flag)), facts("CE-Ñ001", {}, ""));
    ASSERT_EQ(r.outcome, Outcome::kOutbox) << r.reason;
    const auto eml = test::read_eml(r.file);
    EXPECT_EQ(eml["headers"]["X-KPL52-Reason"],
              "automatic e-mail is off (flag " + std::to_string(flag) + ")");
    EXPECT_EQ(eml["headers"]["X-KPL52-Company"], "01");
    // The process went in padded with 20 spaces; the header carries it without them.
    EXPECT_EQ(eml["headers"]["X-KPL52-Process"], "KPL52");
    EXPECT_EQ(eml["headers"]["Subject"], "Pago de Facturas con Comprobante No. CE-Ñ001");
    EXPECT_NE(std::string(eml["body"]).find("No. CE-Ñ001"), std::string::npos);
    EXPECT_EQ(eml["attachments"][0]["filename"], "CE-Ñ001.wmf");
  }
  EXPECT_TRUE(sink.messages().empty());
}

TEST(EnviarMail, UnsendableNoticesAreKeptWithTheReason) {
  Fixture f(test::unused_port());
  {  // the server is down
    const EnviarMailResult r = enviar_mail(f.settings, f.args(1));
    ASSERT_EQ(r.outcome, Outcome::kOutbox);
    // The reason returned to the caller and the one in the file are the same text, so the file
    // explains itself without the run's log.
    EXPECT_EQ(test::read_eml(r.file)["headers"]["X-KPL52-Reason"], r.reason);
    EXPECT_NE(r.reason.find("SMTP 127.0.0.1:"), std::string::npos) << r.reason;
  }
  {  // the page copy was never written
    // Flag 1 again with no server listening, yet the reason has to name the missing file.
    EnviarMailArgs a = f.args(1);
    const std::string missing = (f.dir / "EG-cbte009.wmf").string();
    a.attachment = missing;
    const EnviarMailResult r = enviar_mail(f.settings, a);
    ASSERT_EQ(r.outcome, Outcome::kOutbox);
    EXPECT_NE(r.reason.find("EG-cbte009.wmf"), std::string::npos) << r.reason;
  }
  {  // a supplier address that is not one
    // Two grounds at once, a bad address and flag 0: the reason must give both, with the address
    // in quotes.
    EnviarMailArgs a = f.args(0);
    a.to = "proveedor sin arroba";
    const EnviarMailResult r = enviar_mail(f.settings, a);
    ASSERT_EQ(r.outcome, Outcome::kOutbox);
    EXPECT_NE(r.reason.find("\"proveedor sin arroba\""), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("flag 0"), std::string::npos) << r.reason;
  }
}

// A run waits for a server once at most: after a notice that finds none, or none that answers
// in time, the others are kept with the same reason without trying again. A server that answers
// but refuses is tried for every notice.
TEST(RunMailer, AfterTheFirstNoticeThatFindsNoServerTheOthersGoStraightToTheOutbox) {
  test::SilentServer silent;
  const struct {
    std::string what;
    int port;
  } cases[] = {{"nothing listens", test::unused_port()}, {"it never answers", silent.port()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.port);
    // Set before the mailer is built, so it holds whether the mailer copies the settings or refers
    // to them. The silent server makes the first notice wait this long.
    f.settings.smtp.timeout = std::chrono::milliseconds(700);
    RunMailer mailer(f.settings);
    std::vector<EnviarMailResult> results;
    for (int i = 0; i < 3; ++i) results.push_back(mailer.send(f.args(1)));
    for (const EnviarMailResult& r : results) {
      ASSERT_EQ(r.outcome, Outcome::kOutbox) << r.reason;
      EXPECT_EQ(r.reason, results[0].reason);
      EXPECT_EQ(test::read_eml(r.file)["headers"]["X-KPL52-Reason"], results[0].reason);
    }
    EXPECT_NE(results[0].reason.find("SMTP 127.0.0.1:" + std::to_string(c.port)), std::string::npos)
        << results[0].reason;
    // Equal reasons alone would not prove that nothing was retried, since two timeouts can read
    // the same. The count does: three notices, one connection. With nothing listening there is no
    // socket to count on.
    if (c.port == silent.port()) {
      EXPECT_EQ(silent.connections(), 1);
    }
  }

  // Here the server answers and turns the recipients down with code 550, and the reason of both
  // notices must carry that code.
  test::SmtpSink refusing({"--refuse-rcpt"});
  Fixture f(refusing.port());
  RunMailer mailer(f.settings);
  for (int i = 0; i < 2; ++i) {
    const EnviarMailResult r = mailer.send(f.args(1));
    EXPECT_EQ(r.outcome, Outcome::kOutbox);
    EXPECT_NE(r.reason.find("550"), std::string::npos) << r.reason;
  }
}

TEST(EnviarMail, AGivenBodyIsSentAsIs) {
  test::SmtpSink sink;
  Fixture f(sink.port());
  EnviarMailArgs a = f.args(1);
  // A body that is not empty takes the place of the composed letter. It goes in as Windows-1252,
  // where \xf3 is ó, and is read back as UTF-8 with a line end added. The n after the escape is no
  // hex digit, so this literal needs no cut.
  a.body = "Texto propio con acento: Descripci\xf3n";
  ASSERT_EQ(enviar_mail(f.settings, a).outcome, Outcome::kSent);
  EXPECT_EQ(test::read_eml(sink.messages()[0])["body"], "Texto propio con acento: Descripción\n");
}

// Covers the padding of the cents (1 gives 0.01), the first thousands comma at 100000 cents, a
// minus sign that stands before the currency sign, and an amount too large for 32 bits.
TEST(PaymentNotice, PesoText) {
  const struct {
    std::int64_t cents;
    const char* text;
  } cases[] = {
      {0, "$ 0.00"},
      {1, "$ 0.01"},
      {100, "$ 1.00"},
      {100000, "$ 1,000.00"},
      {123456789, "$ 1,234,567.89"},
      {-250050, "-$ 2,500.50"},
      {99999999999999, "$ 999,999,999,999.99"},
  };
  for (const auto& c : cases) EXPECT_EQ(peso_text(Cents::from_count(c.cents)), c.text) << c.cents;
}

TEST(PaymentNotice, BodyWithoutAmountOrSupplier) {
  const std::string body = payment_notice_body(facts("000123", std::nullopt, ""));
  // rfind with position 0 matches at the start alone, so this means "begins with". Without a
  // supplier the colon follows the greeting directly, with no space left before it.
  EXPECT_EQ(body.rfind("Señores:\n", 0), 0u) << body;
  EXPECT_NE(body.find("No. 000123."), std::string::npos) << body;
  EXPECT_EQ(body.find("$"), std::string::npos) << body;
}

TEST(PaymentNotice, BodyWithoutVoucherNamesNone) {
  const std::string body = payment_notice_body(facts("", Cents::from_count(1000), "ACME"));
  EXPECT_NE(body.find("el pago de sus facturas, por un valor de $ 10.00."), std::string::npos)
      << body;
  // The cheque number is empty too, so "No." must appear nowhere, neither for the voucher nor for
  // the cheque.
  EXPECT_EQ(body.find("No."), std::string::npos) << body;
}

// The whole letter: the cheque by number, bank, date and amount, the voucher, every invoice it
// pays with its value, and the signature.
TEST(PaymentNotice, TheLetterNamesTheChequeAndListsItsInvoices) {
  NoticeFacts f = facts("CE1001", Cents::from_count(3235000000), "Ferretería Ámbar");
  f.cheque = "5001";
  f.bank = "BANCO DE PRUEBA";
  f.date = "15/12/2026";
  // The two values add up to the cheque: 3000000000 + 235000000 = 3235000000 cents. In the letter
  // both lines end at column 27: the shorter number F-77 is followed by six spaces and F-1024 by
  // five, because its value is one character shorter.
  f.invoices = {{"F-77", Cents::from_count(3000000000)}, {"F-1024", Cents::from_count(235000000)}};
  f.signature = "Distribuidora Ejemplo S.A.S.";
  EXPECT_EQ(payment_notice_body(f),
            "Señores Ferretería Ámbar:\n\n"
            "Les informamos que realizamos el pago de sus facturas con el cheque No. 5001 del "
            "BANCO DE PRUEBA, de fecha 15/12/2026, por un valor de $ 32,350,000.00, según el "
            "comprobante de egreso No. CE1001.\n\n"
            "Facturas pagadas:\n\n"
            "  F-77      $ 30,000,000.00\n"
            "  F-1024     $ 2,350,000.00\n\n"
            "Adjuntamos el comprobante de egreso con el detalle del pago.\n\n"
            "Cordialmente,\n\n"
            "Distribuidora Ejemplo S.A.S.\n");
  // Without a signature the letter is signed with a general name, so the closing is never left
  // bare.
  f.signature.clear();
  EXPECT_NE(payment_notice_body(f).find("Cordialmente,\n\nTesorería\n"), std::string::npos);
}

}  // namespace
}  // namespace kpl52::mail
