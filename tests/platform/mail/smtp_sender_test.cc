// Sending through a real SMTP server (aiosmtpd) and reading the delivered message back.
#include "platform/mail/smtp_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "mail_test_support.h"
#include "test_ca.h"

namespace kpl52::mail {
namespace {

using test::read_eml;
using test::SmtpSink;
using test::TempDir;

// Holds a line that starts with a dot, which SMTP has to double in transit, and a line of more
// than 76 characters with accents, which must be cut without splitting a letter for good. It ends
// in a line end already, so it is expected back unchanged.
const std::string kBody =
    "Señores Proveedor Ejemplo S.A.:\n"
    "\n"
    "Les informamos que se realizó el pago del comprobante No. 000123\n"
    "por valor de $ 1.234.567,89.\n"
    ".una línea que empieza con punto\n"
    "Una línea muy larga que pasa de setenta y seis caracteres para que el texto "
    "tenga que cortarse con saltos suaves sin perder ni un acento: áéíóú ñ ü ¿¡.\n";

// Lines stay within 76 characters, but for libcurl's own multipart Content-Type line; none
// reaches the 998 limit.
void expect_short_lines(const nlohmann::json& eml) {
  EXPECT_LE(eml["longest_line"].get<int>(), 998);
  // The list is empty when no line is long, and the loop then checks nothing.
  for (const std::string line : eml["long_lines"]) {
    EXPECT_EQ(line.rfind("Content-Type: multipart/mixed; boundary=", 0), 0u) << line;
  }
}

// Sets no user and no STARTTLS; tests that need them add them to the copy they get. The timeouts
// bound how long a failing server can hold up a test.
SmtpConfig local_config(int port) {
  SmtpConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  c.connect_timeout = std::chrono::milliseconds(2000);
  c.timeout = std::chrono::milliseconds(5000);
  return c;
}

Message notice(const std::filesystem::path& attachment) {
  Message m;
  m.from = "pagos@empresa.example";
  // Parts the addresses with a semicolon and a space, then with a comma: both separators must work
  // within one string and give three recipients.
  m.to = "uno@proveedor.example; dos@proveedor.example,tres@otro.example";
  m.subject = "Pago de Facturas con Comprobante No. 000123 — ñandú";
  m.body = kBody;
  // Name and type are given here, and the given name goes into the message whatever the file on
  // disk is called.
  m.attachments.push_back({attachment, "PAGOS007.wmf", kMetafileType});
  return m;
}

TEST(SmtpSend, DeliversWhatAReaderExpects) {
  TempDir dir;
  const std::string bytes = test::binary_sample();
  test::write_file(dir / "PAGOS007.wmf", bytes);
  SmtpSink sink;

  const SendResult r = send(local_config(sink.port()), prepare(notice(dir / "PAGOS007.wmf")));
  ASSERT_TRUE(r.sent) << r.reason;

  const auto saved = sink.messages();
  // One message for three recipients: they share a single delivery, and the envelope below lists
  // them all.
  ASSERT_EQ(saved.size(), 1u);
  const auto env = sink.envelope(saved[0]);
  EXPECT_EQ(env["mail_from"], "pagos@empresa.example");
  // The envelope says where the server delivers, the To header what the reader sees. They are sent
  // separately, so both are checked.
  EXPECT_EQ(env["rcpt_tos"], (nlohmann::json{"uno@proveedor.example", "dos@proveedor.example",
                                             "tres@otro.example"}));
  const auto eml = read_eml(saved[0]);
  EXPECT_EQ(eml["from"], nlohmann::json{"pagos@empresa.example"});
  EXPECT_EQ(eml["to"], (nlohmann::json{"uno@proveedor.example", "dos@proveedor.example",
                                       "tres@otro.example"}));
  EXPECT_EQ(eml["headers"]["Subject"], "Pago de Facturas con Comprobante No. 000123 — ñandú");
  EXPECT_TRUE(eml["headers"].contains("Date"));
  EXPECT_TRUE(eml["headers"].contains("Message-ID"));
  EXPECT_EQ(eml["content_type"], "multipart/mixed");
  EXPECT_EQ(eml["body"], kBody);
  EXPECT_EQ(eml["body_charset"], "utf-8");
  ASSERT_EQ(eml["attachments"].size(), 1u);
  EXPECT_EQ(eml["attachments"][0]["filename"], "PAGOS007.wmf");
  EXPECT_EQ(eml["attachments"][0]["content_type"], "application/x-msmetafile");
  EXPECT_EQ(eml["attachments"][0]["hex"], test::hex(bytes));
  EXPECT_EQ(eml["defects"], nlohmann::json::array());
  EXPECT_EQ(eml["bare_lf"], 0);
  expect_short_lines(eml);
}

TEST(SmtpSend, Utf8AttachmentNameAndLongAccentedSubject) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  SmtpSink sink;
  Message m = notice(dir / "x.wmf");
  m.to = "uno@proveedor.example";
  m.attachments[0].name = "comprobante de pago ñ 007.wmf";
  std::string subject;
  // Twelve times 25 characters make a subject of 300, or 324 bytes in UTF-8. It has to be split
  // into several encoded pieces and come back whole, with its last space.
  for (int i = 0; i < 12; ++i) subject += "Notificación de pago año ";
  m.subject = subject;

  const SendResult r = send(local_config(sink.port()), prepare(m));
  ASSERT_TRUE(r.sent) << r.reason;
  ASSERT_EQ(sink.messages().size(), 1u);
  const auto eml = read_eml(sink.messages()[0]);
  EXPECT_EQ(eml["headers"]["Subject"], subject);
  EXPECT_EQ(eml["attachments"][0]["filename"], "comprobante de pago ñ 007.wmf");
  // The three letters of the file in hex: a is 61, b is 62 and c is 63.
  EXPECT_EQ(eml["attachments"][0]["hex"], "616263");
  expect_short_lines(eml);
}

TEST(SmtpSend, LineBreaksInTheSubjectAddNoHeader) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  SmtpSink sink;
  Message m = notice(dir / "x.wmf");
  // Tries both forms of line break, CRLF and a lone LF. Each becomes one space, so the text after
  // it stays in the subject.
  m.subject = "Pago\r\nBcc: intruso@example.com\nX-Otro: 1";

  ASSERT_TRUE(send(local_config(sink.port()), prepare(m)).sent);
  const auto saved = sink.messages();
  ASSERT_EQ(saved.size(), 1u);
  const auto eml = read_eml(saved[0]);
  EXPECT_EQ(eml["headers"]["Subject"], "Pago Bcc: intruso@example.com X-Otro: 1");
  EXPECT_FALSE(eml["headers"].contains("Bcc"));
  EXPECT_FALSE(eml["headers"].contains("X-Otro"));
  // The three recipients of the notice and no fourth: the address written in the subject did not
  // reach the envelope either.
  EXPECT_EQ(sink.envelope(saved[0])["rcpt_tos"].size(), 3u);
}

TEST(SmtpSend, BadAddressesAreNotSent) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  SmtpSink sink;
  // Each case gives a sender, a recipient list and a piece of the expected reason. In the first
  // two, one good address does not save the message: nothing goes out, not even to that one.
  const struct {
    std::string from, to, reason_part;
  } cases[] = {
      {"pagos@empresa.example", "uno@proveedor.example; no es correo", "no es correo"},
      {"pagos@empresa.example", "uno@proveedor.example\r\nRCPT TO:<x@y.example>", "line break"},
      {"pagos@empresa.example", "", "no recipient"},
      {"pagos@empresa.example\r\nBcc: x@y.example", "uno@proveedor.example", "sender"},
      {"", "uno@proveedor.example", "sender"},
  };
  for (const auto& c : cases) {
    Message m = notice(dir / "x.wmf");
    m.from = c.from;
    m.to = c.to;
    // prepare does not stop at a bad address; it hands the problem on inside the message, and send
    // turns it into the reason.
    const SendResult r = send(local_config(sink.port()), prepare(m));
    EXPECT_FALSE(r.sent);
    EXPECT_NE(r.reason.find(c.reason_part), std::string::npos) << r.reason;
  }
  // Checked after all the cases, with a server that was ready to accept, so the refusals came from
  // the sender's side.
  EXPECT_TRUE(sink.messages().empty());
}

TEST(SmtpSend, MissingAttachmentIsNotSent) {
  TempDir dir;
  SmtpSink sink;
  // The file was never written, while the server is up and the addresses are good, which leaves
  // the attachment as the one cause of failure.
  const SendResult r = send(local_config(sink.port()), prepare(notice(dir / "PAGOS007.wmf")));
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.reason.find("PAGOS007.wmf"), std::string::npos) << r.reason;
  EXPECT_TRUE(sink.messages().empty());
}

// Each way the server can fail: a reason, no exception, no waiting beyond the timeouts.
TEST(SmtpSend, ServerFailuresGiveAReasonQuickly) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  const PreparedMessage m = prepare(notice(dir / "x.wmf"));
  // Runs one send and gives back its result with the time it took. The steady clock is used
  // because it does not jump when the system time is set.
  const auto timed = [&](const SmtpConfig& c) {
    const auto start = std::chrono::steady_clock::now();
    SendResult r = send(c, m);
    return std::make_pair(r, std::chrono::steady_clock::now() - start);
  };

  {  // nothing listens
    // A closed loopback port refuses at once, so the call should end well before the connection
    // timeout of two seconds.
    const auto [r, took] = timed(local_config(test::unused_port()));
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(r.unreachable);
    EXPECT_NE(r.reason.find("127.0.0.1:"), std::string::npos) << r.reason;
    EXPECT_LT(took, std::chrono::seconds(2));
  }
  {  // it listens but never greets
    // The system completes the connection for a listening socket even if the program never accepts
    // it. So connecting succeeds, and it is the overall timeout of 700 ms that must end the wait
    // for the greeting; three seconds leave room for a slow machine.
    test::SilentServer silent;
    SmtpConfig c = local_config(silent.port());
    c.timeout = std::chrono::milliseconds(700);
    const auto [r, took] = timed(c);
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(r.unreachable);
    EXPECT_NE(r.reason.find("SMTP 127.0.0.1:"), std::string::npos) << r.reason;
    EXPECT_LT(took, std::chrono::seconds(3));
  }
  {  // it refuses the recipients
    SmtpSink sink({"--refuse-rcpt"});
    const auto [r, took] = timed(local_config(sink.port()));
    EXPECT_FALSE(r.sent);
    // A server that answers with a refusal was reached, so it must not be reported like one that
    // is absent or silent.
    EXPECT_FALSE(r.unreachable);
    EXPECT_NE(r.reason.find("550"), std::string::npos) << r.reason;
  }
  {  // it refuses the message
    // The refusal comes later here, after the recipients were accepted, and its code 554 must
    // still reach the reason.
    SmtpSink sink({"--refuse-data"});
    const auto [r, took] = timed(local_config(sink.port()));
    EXPECT_FALSE(r.sent);
    EXPECT_NE(r.reason.find("554"), std::string::npos) << r.reason;
    EXPECT_TRUE(sink.messages().empty());
  }
  {  // STARTTLS is required and the server does not offer it
    SmtpSink sink;
    SmtpConfig c = local_config(sink.port());
    // The server would take the message in the clear, so the empty sink shows that the sender
    // gives up instead of falling back to an unencrypted session.
    c.starttls = true;
    const auto [r, took] = timed(c);
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(sink.messages().empty());
  }
}

TEST(SmtpSend, AuthenticatesWithThePasswordFromTheEnvironmentOrAFile) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  const PreparedMessage m = prepare(notice(dir / "x.wmf"));
  const std::string secret = "s3cr3t-clave";
  SmtpSink sink({"--auth", "pagos:" + secret});

  SmtpConfig c = local_config(sink.port());
  c.user = "pagos";
  c.password_env = "KPL52_MAIL_TEST_PASSWORD";
  // Removed first, so that a value left in the environment of the test run cannot stand in for the
  // missing password. The reason must then name the variable.
  unsetenv("KPL52_MAIL_TEST_PASSWORD");
  SendResult r = send(c, m);
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.reason.find("KPL52_MAIL_TEST_PASSWORD"), std::string::npos) << r.reason;

  setenv("KPL52_MAIL_TEST_PASSWORD", "equivocada", 1);
  r = send(c, m);
  EXPECT_FALSE(r.sent);
  // The wrong password was used for the login, but the reason, which may end up in logs or in the
  // outbox, must not repeat it.
  EXPECT_EQ(r.reason.find("equivocada"), std::string::npos) << r.reason;

  setenv("KPL52_MAIL_TEST_PASSWORD", secret.c_str(), 1);
  r = send(c, m);
  EXPECT_TRUE(r.sent) << r.reason;
  // Taken away before the file is tried, so a login that succeeds from here on can only have used
  // the password in the file.
  unsetenv("KPL52_MAIL_TEST_PASSWORD");

  c.password_file = dir / "clave.txt";
  // The file ends in a line end, as an editor would leave it; the login works, so that line end is
  // not taken as part of the password.
  test::write_file(c.password_file, secret + "\n");
  std::filesystem::permissions(
      c.password_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  r = send(c, m);
  EXPECT_TRUE(r.sent) << r.reason;
  // The same configuration now fails, which shows that the file is read again for this send and no
  // earlier password is kept.
  test::write_file(c.password_file, "equivocada\n");
  r = send(c, m);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.reason.find("equivocada"), std::string::npos) << r.reason;

  // Five sends, of which two had the right password: one from the variable and one from the file.
  EXPECT_EQ(sink.messages().size(), 2u);
}

// A server offering STARTTLS with a certificate of the tests' own authority, taking a login only
// after it.
struct TlsServer {
  // Must stay the first member: members are built in the order they are declared, and both
  // authorities take this folder's path.
  TempDir dir;
  support::TestCa ca{dir.path().string(), "ca-pruebas"};
  // A second authority that config() does not name as trusted, for certificates that must be
  // turned down.
  support::TestCa stranger{dir.path().string(), "ca-ajena"};
  std::string secret = "Clave-tls-7h3";

  // Gives a configuration that should succeed, and the tests then spoil one setting at a time. It
  // writes the password file anew on each call, though it is const, since it changes the folder
  // and not the object.
  SmtpConfig config(int port) const {
    SmtpConfig c = local_config(port);
    c.starttls = true;
    c.ca_file = ca.certificate();
    c.user = "pagos";
    c.password_file = dir / "clave.txt";
    test::write_file(c.password_file, secret + "\n");
    std::filesystem::permissions(
        c.password_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return c;
  }
  // The server gets the certificate, its key and the same login that config() uses, so the two
  // sides agree unless a test changes one.
  std::vector<std::string> options(const support::ServerCertificate& cert) const {
    return {"--starttls", cert.certificate, cert.key, "--auth", "pagos:" + secret};
  }
};

TEST(SmtpTls, SendsWithLoginOverStartTlsToAServerItVerifies) {
  TlsServer tls;
  // The certificate names both the address and localhost, because the test reaches the same server
  // under each and the name used must match.
  SmtpSink sink(tls.options(tls.ca.issue("correo", {"IP:127.0.0.1", "DNS:localhost"})));
  test::write_file(tls.dir / "PAGOS007.wmf", test::binary_sample());

  const SendResult r = send(tls.config(sink.port()), prepare(notice(tls.dir / "PAGOS007.wmf")));
  ASSERT_TRUE(r.sent) << r.reason;
  const auto saved = sink.messages();
  ASSERT_EQ(saved.size(), 1u);
  const auto eml = read_eml(saved[0]);
  EXPECT_EQ(eml["body"], kBody);
  EXPECT_EQ(eml["attachments"][0]["hex"], test::hex(test::binary_sample()));

  // The same server by name.
  SmtpConfig by_name = tls.config(sink.port());
  by_name.host = "localhost";
  EXPECT_TRUE(send(by_name, prepare(notice(tls.dir / "PAGOS007.wmf"))).sent);
  // The server takes no login before STARTTLS: the test proves the login went over TLS.
  SmtpConfig plain = tls.config(sink.port());
  // The configuration is otherwise the one that just succeeded, so the missing STARTTLS is what
  // makes this send fail.
  plain.starttls = false;
  EXPECT_FALSE(send(plain, prepare(notice(tls.dir / "PAGOS007.wmf"))).sent);
  // One message sent by address and one by name; the attempt without STARTTLS added none.
  EXPECT_EQ(sink.messages().size(), 2u);
}

// Nothing is sent, not even the login, to a server whose certificate does not verify; the
// reason says why.
TEST(SmtpTls, RefusesAServerWhoseCertificateDoesNotVerify) {
  TlsServer tls;
  test::write_file(tls.dir / "x.wmf", "abc");
  // This certificate is good for the address used, so in the cases that use it the fault lies in
  // the authorities the client is told to trust.
  const auto ours = tls.ca.issue("correo", {"IP:127.0.0.1"});
  const struct {
    std::string what;
    support::ServerCertificate certificate;
    // Three meanings: "-" clears the setting, an empty string keeps the tests' own authority from
    // config(), and anything else replaces it as a path.
    std::string ca_file;  // "-": the system's authorities
    std::string reason;
  } cases[] = {
      {"the system's authorities do not know ours", ours, "-",
       "the server's certificate does not verify: no trusted certificate authority signed it"},
      {"signed by another authority", tls.stranger.issue("ajeno", {"IP:127.0.0.1"}), "",
       "the server's certificate does not verify: no trusted certificate authority signed it"},
      {"made out to another host", tls.ca.issue("otro", {"DNS:correo.example"}), "",
       "the server's certificate does not verify: it is made out to another host"},
      {"the authority's file is missing", ours, (tls.dir / "no-hay.pem").string(), "smtp.ca_file"},
      {"the authority's file is no certificate", ours, (tls.dir / "x.wmf").string(),
       "smtp.ca_file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, since the certificate is fixed when the server starts.
    SmtpSink sink(tls.options(c.certificate));
    SmtpConfig config = tls.config(sink.port());
    if (c.ca_file == "-") config.ca_file.clear();
    if (!c.ca_file.empty() && c.ca_file != "-") config.ca_file = c.ca_file;
    const SendResult r = send(config, prepare(notice(tls.dir / "x.wmf")));
    EXPECT_FALSE(r.sent);
    // A certificate that fails, or an authority file that cannot be used, is not the same as an
    // absent server, and the result keeps them apart.
    EXPECT_FALSE(r.unreachable);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find(tls.secret), std::string::npos) << r.reason;
    EXPECT_TRUE(sink.messages().empty());
  }
}

TEST(SmtpSend, NoCredentialsInTheClearToAnotherMachine) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  SmtpConfig c;
  c.host = "smtp.example.com";
  c.user = "pagos";
  c.password_env = "KPL52_MAIL_TEST_PASSWORD";
  setenv("KPL52_MAIL_TEST_PASSWORD", "s3cr3t", 1);
  const SendResult r = send(c, prepare(notice(dir / "x.wmf")));
  // Removed before the checks, so the variable does not leak into other tests whatever they find.
  unsetenv("KPL52_MAIL_TEST_PASSWORD");
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.reason.find("starttls"), std::string::npos) << r.reason;
  EXPECT_EQ(r.reason.find("s3cr3t"), std::string::npos);
}

TEST(SmtpSend, HostThatIsNotAHostNameIsRefused) {
  TempDir dir;
  test::write_file(dir / "x.wmf", "abc");
  // An empty host and three with characters that no host name has. In a URL, a slash would end the
  // host and an @ would turn what precedes it into a user name, so the connection could go
  // elsewhere than the setting seems to say.
  for (const char* host : {"", "127.0.0.1/x", "evil@127.0.0.1", "127.0.0.1 x"}) {
    SmtpConfig c;
    c.host = host;
    const SendResult r = send(c, prepare(notice(dir / "x.wmf")));
    EXPECT_FALSE(r.sent);
    // The reason names the setting, so the fault is looked for in the configuration and not in the
    // network.
    EXPECT_NE(r.reason.find("smtp.host"), std::string::npos) << host << ": " << r.reason;
  }
}

}  // namespace
}  // namespace kpl52::mail
