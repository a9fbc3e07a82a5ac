// Send now or keep: no message is lost when the server is down.
#include "platform/mail/delivery.h"

#include <gtest/gtest.h>

#include "mail_test_support.h"

namespace kpl52::mail {
namespace {

using test::TempDir;

Message notice(const std::filesystem::path& attachment) {
  Message m;
  m.from = "pagos@empresa.example";
  m.to = "uno@proveedor.example";
  m.subject = "Pago de Facturas con Comprobante No. 9";
  m.body = "Pago realizado.";
  m.attachments.push_back({attachment, "", ""});
  return m;
}

// A folder that does not exist counts as 0 files, so a test can ask for an empty outbox whether or
// not it was ever created. Subfolders are not counted.
std::size_t files_in(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return 0;
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(Delivery, SentWhenTheServerTakesIt) {
  TempDir dir;
  test::write_file(dir / "a.wmf", "abc");
  test::SmtpSink sink;
  MailSettings s;
  s.smtp.port = sink.port();
  s.outbox = dir / "outbox";
  // The flag true asks for sending now; the last argument is the reason to record when the message
  // is held instead.
  const Delivery d = deliver(s, notice(dir / "a.wmf"), true, "");
  EXPECT_EQ(d.outcome, Outcome::kSent) << d.reason;
  EXPECT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(files_in(s.outbox), 0u);
}

TEST(Delivery, HeldMessagesGoToTheOutboxWithTheirReason) {
  TempDir dir;
  test::write_file(dir / "a.wmf", "abc");
  // The server is up and reachable on purpose: that it receives nothing shows the flag held the
  // message, not a failed connection.
  test::SmtpSink sink;
  MailSettings s;
  s.smtp.port = sink.port();
  s.outbox = dir / "outbox";
  const Delivery d = deliver(s, notice(dir / "a.wmf"), false, "envío automático desactivado");
  ASSERT_EQ(d.outcome, Outcome::kOutbox) << d.reason;
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_EQ(test::read_eml(d.file)["headers"]["X-KPL52-Reason"], "envío automático desactivado");
}

TEST(Delivery, AServerThatIsDownCostsNoMessage) {
  TempDir dir;
  test::write_file(dir / "a.wmf", "abc");
  MailSettings s;
  // Nothing listens on this port, so the connection fails and the message must fall back to the
  // outbox.
  s.smtp.port = test::unused_port();
  s.outbox = dir / "outbox";
  const Delivery d = deliver(s, notice(dir / "a.wmf"), true, "");
  ASSERT_EQ(d.outcome, Outcome::kOutbox) << d.reason;
  const auto eml = test::read_eml(d.file);
  EXPECT_EQ(eml["headers"]["X-KPL52-Reason"], d.reason);
  EXPECT_NE(d.reason.find("SMTP 127.0.0.1:"), std::string::npos) << d.reason;
  // The attachment is read back out of the kept file, so the outbox copy is shown to be complete:
  // "abc" comes back as 616263.
  EXPECT_EQ(eml["attachments"][0]["hex"], test::hex("abc"));
}

TEST(Delivery, FailedOnlyWhenTheOutboxCannotBeWrittenEither) {
  TempDir dir;
  test::write_file(dir / "a.wmf", "abc");
  test::write_file(dir / "archivo", "x");
  MailSettings s;
  s.smtp.port = test::unused_port();
  // The outbox path is an ordinary file, so no folder can be made there, whatever rights the user
  // running the test has. Both ways out are then closed, and the reason must name both failures.
  s.outbox = dir / "archivo";
  const Delivery d = deliver(s, notice(dir / "a.wmf"), true, "");
  EXPECT_EQ(d.outcome, Outcome::kFailed);
  EXPECT_NE(d.reason.find("SMTP 127.0.0.1:"), std::string::npos) << d.reason;
  EXPECT_NE(d.reason.find("archivo"), std::string::npos) << d.reason;
}

}  // namespace
}  // namespace kpl52::mail
