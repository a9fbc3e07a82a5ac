// The outbox copy of a message, read back by Python's email package.
#include "platform/mail/outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ios>
#include <set>
#include <string>

#include "mail_test_support.h"
#include "platform/mail/eml_writer.h"

namespace kpl52::mail {
namespace {

using test::read_eml;
using test::TempDir;

// The attachment's name and type are left empty, and the tests expect them to be filled in from
// the path: PAGOS007.wmf with the metafile type.
Message notice(const std::filesystem::path& attachment) {
  Message m;
  m.from = "pagos@empresa.example";
  m.to = "uno@proveedor.example;dos@proveedor.example";
  m.subject = "Pago de Facturas con Comprobante No. 000123 — año";
  // Mixes CRLF and LF and holds what mail encodings can spoil: a line starting with a dot, an
  // equals sign and a space at a line's end. It must read back with LF throughout and a line end
  // after the last word.
  m.body = "Señores:\r\nSe realizó el pago.\r\n\r\n.punto\n= igual \nfin";
  m.attachments.push_back({attachment, "", ""});
  return m;
}

TEST(Outbox, WritesAMessageThatReadsBack) {
  TempDir dir;
  const std::string bytes = test::binary_sample();
  test::write_file(dir / "PAGOS007.wmf", bytes);
  const PreparedMessage m = prepare(notice(dir / "PAGOS007.wmf"));
  ASSERT_TRUE(m.sendable()) << m.problem_text();

  // The folder does not exist yet, so the call has to make it. The reason has accents, which must
  // survive being written as a header.
  const OutboxResult r = write_outbox(dir / "outbox", m, "envío automático desactivado");
  ASSERT_TRUE(r.written) << r.reason;
  EXPECT_EQ(r.file.parent_path(), dir / "outbox");
  EXPECT_EQ(r.file.extension(), ".eml");

  const auto eml = read_eml(r.file);
  EXPECT_EQ(eml["from"], nlohmann::json{"pagos@empresa.example"});
  EXPECT_EQ(eml["to"], (nlohmann::json{"uno@proveedor.example", "dos@proveedor.example"}));
  EXPECT_EQ(eml["headers"]["Subject"], "Pago de Facturas con Comprobante No. 000123 — año");
  EXPECT_EQ(eml["headers"]["X-KPL52-Reason"], "envío automático desactivado");
  EXPECT_EQ(eml["headers"]["MIME-Version"], "1.0");
  EXPECT_TRUE(eml["headers"].contains("Date"));
  EXPECT_TRUE(eml["headers"].contains("Message-ID"));
  EXPECT_EQ(eml["body"], "Señores:\nSe realizó el pago.\n\n.punto\n= igual \nfin\n");
  ASSERT_EQ(eml["attachments"].size(), 1u);
  EXPECT_EQ(eml["attachments"][0]["filename"], "PAGOS007.wmf");
  EXPECT_EQ(eml["attachments"][0]["content_type"], "application/x-msmetafile");
  EXPECT_EQ(eml["attachments"][0]["hex"], test::hex(bytes));
  EXPECT_EQ(eml["defects"], nlohmann::json::array());
  // No LF and no CR stands alone, so the lines of the file end in CRLF pairs, though the body came
  // in with both kinds.
  EXPECT_EQ(eml["bare_lf"], 0);
  EXPECT_EQ(eml["bare_cr"], 0);
  // 76 characters is the MIME limit for a line of quoted-printable or base64 text.
  EXPECT_LE(eml["longest_line"].get<int>(), 76);
}

// A message carries a supplier's voucher and bank account: its owner's alone, whatever the
// umask lets through.
TEST(Outbox, AMessageIsReadableByItsOwnerAloneWhateverTheUmask) {
  TempDir dir;
  test::write_file(dir / "PAGOS007.wmf", "x");
  const PreparedMessage m = prepare(notice(dir / "PAGOS007.wmf"));
  ASSERT_TRUE(m.sendable()) << m.problem_text();
  // Octal masks: 0000 takes no permission away, so a file made with open permissions would show
  // here, while 0077 alone could hide it. The mode must come out as 0600 each time.
  for (const mode_t mask : {0000, 0022, 0077}) {
    const mode_t before = umask(mask);
    const OutboxResult r = write_outbox(dir / "outbox", m, "revisar");
    // The umask belongs to the whole process, so it is put back before the assertion, which can
    // leave the test early.
    umask(before);
    ASSERT_TRUE(r.written) << r.reason;
    EXPECT_EQ(std::filesystem::status(r.file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << std::oct << mask;
  }
}

TEST(Outbox, KeepsAMessageThatCannotBeSentWithTheReason) {
  TempDir dir;
  Message msg = notice(dir / "falta.wmf");
  // One good address and one with a space and a line break in it: the good one stays in To, and
  // the other is named in the reason alone.
  msg.to = "uno@proveedor.example; no es\r\ncorreo";
  msg.subject = "Pago\r\nBcc: intruso@example.com";
  const PreparedMessage m = prepare(msg);
  EXPECT_FALSE(m.sendable());
  const OutboxResult r = write_outbox(dir.path(), m, m.problem_text());
  ASSERT_TRUE(r.written) << r.reason;
  const auto eml = read_eml(r.file);
  EXPECT_EQ(eml["to"], nlohmann::json{"uno@proveedor.example"});
  // The line break in the subject becomes one space, so "Bcc:" stays text inside the subject and
  // starts no header of its own.
  EXPECT_EQ(eml["headers"]["Subject"], "Pago Bcc: intruso@example.com");
  EXPECT_FALSE(eml["headers"].contains("Bcc"));
  const std::string reason = eml["headers"]["X-KPL52-Reason"];
  // In the reason, CR and LF each turn into a question mark, which gives two between the words;
  // the space after the semicolon is dropped.
  EXPECT_NE(reason.find("\"no es??correo\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("falta.wmf"), std::string::npos) << reason;
  EXPECT_TRUE(eml["attachments"].empty());
  EXPECT_EQ(eml["defects"], nlohmann::json::array());
}

TEST(Outbox, NeverReplacesAFile) {
  TempDir dir;
  test::write_file(dir / "a.wmf", "abc");
  const PreparedMessage m = prepare(notice(dir / "a.wmf"));
  // Files under the names the outbox would choose now and in the next seconds.
  std::set<std::filesystem::path> planted;
  const std::time_t now = std::time(nullptr);
  // Three seconds with three numbers each make nine files, so the outbox meets taken names even if
  // the clock moves on during the test.
  for (std::time_t t = now; t < now + 3; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 1; n <= 3; ++n) {
      const auto f = dir / (std::string(stamp) + "-" + std::to_string(getpid()) + "-" +
                            std::to_string(n) + ".eml");
      test::write_file(f, "keep");
      planted.insert(f);
    }
  }
  std::set<std::filesystem::path> written;
  for (int i = 0; i < 5; ++i) {
    const OutboxResult r = write_outbox(dir.path(), m, "prueba");
    ASSERT_TRUE(r.written) << r.reason;
    EXPECT_EQ(planted.count(r.file), 0u) << r.file;
    written.insert(r.file);
  }
  // A set drops duplicates, so five entries mean that no two messages shared a name, even when
  // written within the same second.
  EXPECT_EQ(written.size(), 5u);
  for (const auto& f : planted) EXPECT_EQ(test::read_file(f), "keep") << f;
}

TEST(Outbox, AFolderThatCannotBeMadeGivesAReason) {
  TempDir dir;
  test::write_file(dir / "archivo", "x");
  test::write_file(dir / "a.wmf", "abc");
  // "archivo" is a regular file, so no folder can be made beneath it. The failure comes back in
  // the result, with the path in the reason.
  const OutboxResult r =
      write_outbox(dir / "archivo" / "outbox", prepare(notice(dir / "a.wmf")), "prueba");
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.reason.find("archivo"), std::string::npos) << r.reason;
}

TEST(EmlWriter, LongReasonAndManyRecipientsStayWithinLineLimits) {
  TempDir dir;
  Message msg;
  msg.from = "pagos@empresa.example";
  // The list ends in a semicolon, and the empty piece after it must not count: twelve addresses
  // are expected, not thirteen.
  for (int i = 0; i < 12; ++i) msg.to += "proveedor" + std::to_string(i) + "@example.com;";
  msg.subject = "x";
  // 300 letters without a space leave no natural place to break, so the line has to be cut inside
  // the word and joined again by the reader.
  msg.body = std::string(300, 'y');
  std::string reason;
  for (int i = 0; i < 10; ++i)
    reason += "SMTP 127.0.0.1:25: no responde (intento " + std::to_string(i) + ") ";
  const std::string text = render_eml(prepare(msg), reason);
  test::write_file(dir / "m.eml", text);
  const auto eml = read_eml(dir / "m.eml");
  EXPECT_EQ(eml["to"].size(), 12u);
  // The reason is folded over several lines yet must read back exactly, down to the space at its
  // end.
  EXPECT_EQ(eml["headers"]["X-KPL52-Reason"], reason);
  EXPECT_EQ(eml["body"], std::string(300, 'y') + "\n");
  EXPECT_LE(eml["longest_line"].get<int>(), 76);
  EXPECT_EQ(eml["defects"], nlohmann::json::array());
}

}  // namespace
}  // namespace kpl52::mail
