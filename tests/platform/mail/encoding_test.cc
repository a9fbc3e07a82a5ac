// Transfer encodings and header fields, checked against known values; the full round trip
// through a real reader is in the outbox and SMTP tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/mail/header_text.h"
#include "platform/mail/transfer_encoding.h"

namespace kpl52::mail {
namespace {

// A line length of 0 turns line breaks off. The last input gives its length explicitly because it
// starts with a NUL, which would otherwise end the string; its bytes 00 FF FE reach the last two
// symbols of the alphabet, / and +.
TEST(Base64, KnownValues) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64(c.in, 0), c.out) << c.in;
}

TEST(Base64, LinesOf76EndedByCrlf) {
  // 100 bytes make 34 groups of 4 characters, 136 in all, laid out as lines of 76 and 60. Each
  // ends in CRLF, the last one too, hence the 4 extra.
  const std::string out = base64(std::string(100, 'x'));  // 136 characters of base64
  ASSERT_EQ(out.size(), 136u + 4u);
  EXPECT_EQ(out.find("\r\n"), 76u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_EQ(base64(""), "");
  // 57 bytes fill exactly one line of 76, which must get a single CRLF and no empty line after it.
  EXPECT_EQ(base64(std::string(57, 'a')), std::string(base64(std::string(57, 'a'), 0)) + "\r\n");
}

// A blank or tab is encoded only at the end of a line or of the text, where mail transport may
// strip it. CRLF passes through as a line end, and a lone dot is left alone, so dot stuffing is
// not this function's work.
TEST(QuotedPrintable, KnownValues) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Pago recibido", "Pago recibido"},
      {"a=b", "a=3Db"},
      {"Descripci\xc3\xb3n", "Descripci=C3=B3n"},
      {"fin \r\nsigue", "fin=20\r\nsigue"},  // a blank before a line end is encoded
      {"tab\t", "tab=09"},
      {"uno\r\ndos\r\n", "uno\r\ndos\r\n"},
      {".\r\n", ".\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_printable(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, LongLinesGetSoftBreaksNeverSplittingAnEscape) {
  // The 70 letters put the escapes right at the limit. A line holds 75 characters and the "=" of
  // the soft break: after =C3 there are 73, and a following =B1 would make 76 and leave no room
  // for the break.
  const std::string in = std::string(70, 'a') + "\xc3\xb1\xc3\xb1\xc3\xb1" + std::string(80, 'b');
  const std::string out = quoted_printable(in);
  std::string joined;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    EXPECT_LE(line.size(), 76u) << line;
    ASSERT_FALSE(line.empty());
    // Every line but the last ends in the soft break; no escape is cut by it.
    if (end != out.size()) {
      EXPECT_EQ(line.back(), '=');
      // The last "=" is the soft break itself. An escape cut after its "=" would show another one
      // just before it, and one cut after its first digit would show it two places before.
      EXPECT_NE(line[line.size() - 2], '=');
      EXPECT_NE(line.size() >= 3 ? line[line.size() - 3] : 'x', '=');
      joined += line.substr(0, line.size() - 1);
    } else {
      joined += line;
    }
    start = end + 2;
  }
  // With the soft breaks taken out, the text must be the plain encoding of the input, with nothing
  // lost or doubled at a break.
  EXPECT_EQ(joined, std::string(70, 'a') + "=C3=B1=C3=B1=C3=B1" + std::string(80, 'b'));
}

// A CRLF pair becomes one blank, and so does a CR or LF alone, so two pairs give two blanks. A tab
// stays. Bytes that are not UTF-8 become one "?" each, which is why the three-byte surrogate gives
// three.
TEST(HeaderSafe, LineBreaksAndControlsBecomeBlanks) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Pago\r\nBcc: otro@example.com", "Pago Bcc: otro@example.com"},
      {"a\nb", "a b"},
      {"a\rb", "a b"},
      {"a\r\n\r\nb", "a  b"},
      {"a\tb", "a\tb"},
      {std::string("a\0b", 3), "a b"},
      {"a\x7f", "a "},
      {"Descripci\xc3\xb3n", "Descripci\xc3\xb3n"},
      {"Descripci\xf3n", "Descripci?n"},  // Windows-1252 byte, not UTF-8
      {"\xed\xa0\x80", "???"},            // a UTF-16 surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(header_safe(c.in), c.out) << c.in;
}

// Every line of a header field, split at the folds.
std::vector<std::string> field_lines(const std::string& field) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = field.find("\r\n", start);
    // The rest after the last CRLF is also a line, so a field without folds gives one line and the
    // result is never empty.
    lines.push_back(field.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

TEST(UnstructuredField, AsciiStaysReadableAndFoldsAtBlanks) {
  EXPECT_EQ(unstructured_field("Subject", "Pago de Facturas con Comprobante No. 123"),
            "Subject: Pago de Facturas con Comprobante No. 123");
  std::string words;
  for (int i = 0; i < 30; ++i) words += "palabra" + std::to_string(i) + " ";
  const std::string field = unstructured_field("Subject", words);
  std::string unfolded;
  for (const std::string& line : field_lines(field)) {
    EXPECT_LE(line.size(), 76u);
    unfolded += line;
  }
  // A fold only puts CRLF before a blank that was already there, so joining the lines must give
  // back the text exactly, its final blank included.
  EXPECT_EQ(unfolded, "Subject: " + words);
  EXPECT_GT(field_lines(field).size(), 1u);
  for (std::size_t i = 1; i < field_lines(field).size(); ++i) {
    EXPECT_EQ(field_lines(field)[i][0], ' ');  // a continuation line starts with a blank
  }
}

// The subject is 340 bytes of UTF-8. The opening and closing marks take 12 of the 75 characters,
// which leaves room for 60 of base64, or 45 bytes, so at least eight encoded words are needed.
TEST(UnstructuredField, NonAsciiBecomesEncodedWordsOfAtMost75) {
  std::string subject;
  for (int i = 0; i < 20; ++i) subject += "Descripci\xc3\xb3n \xe2\x82\xac ";  // ó and €
  const std::string field = unstructured_field("Subject", subject);
  const auto lines = field_lines(field);
  ASSERT_GT(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 76u);
    // The first line has the field name before its encoded word and the others have the folding
    // blank, so the 75 are counted from where the word opens.
    const std::size_t open = line.find("=?UTF-8?B?");
    ASSERT_NE(open, std::string::npos) << line;
    EXPECT_LE(line.size() - open, 75u);
    EXPECT_EQ(line.substr(line.size() - 2), "?=");
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << line;
  }
}

TEST(UnstructuredField, TextThatLooksEncodedIsEncoded) {
  // Shown raw, "=?UTF-8?B?QUJD?=" would be read as "ABC".
  EXPECT_EQ(unstructured_field("Subject", "=?UTF-8?B?QUJD?=").rfind("Subject: =?UTF-8?B?", 0), 0u);
}

// A line break that survived would turn "Bcc:" into a header of its own. The first CRLF becomes
// one blank, and the final LF and CRLF one each, hence the two blanks at the end.
TEST(UnstructuredField, CrLfNeverReachesTheField) {
  const std::string field = unstructured_field("Subject", "Hola\r\nBcc: x@example.com\n\r\n");
  EXPECT_EQ(field, "Subject: Hola Bcc: x@example.com  ");
}

TEST(AttachmentDisposition, AsciiNamesAreQuoted) {
  EXPECT_EQ(attachment_disposition_field("PAGOS007.wmf"),
            "Content-Disposition: attachment; filename=\"PAGOS007.wmf\"");
  // A quote would end the quoted name and a backslash would escape the next character, so both
  // become "_".
  EXPECT_EQ(attachment_disposition_field("a\"b\\c.wmf"),
            "Content-Disposition: attachment; filename=\"a_b_c.wmf\"");
  EXPECT_EQ(attachment_disposition_field("a\r\nb.wmf"),
            "Content-Disposition: attachment; filename=\"a b.wmf\"");
  // On one line the field would take 43 characters up to the opening quote, 60 of name and the
  // closing quote, 104 in all, so the name moves to a folded line of 72.
  const std::string long_name(60, 'x');
  EXPECT_EQ(attachment_disposition_field(long_name),
            "Content-Disposition: attachment;\r\n filename=\"" + long_name + "\"");
}

TEST(AttachmentDisposition, Utf8NamesUseNumberedPiecesOfOneLine) {
  EXPECT_EQ(attachment_disposition_field("n\xc3\xb3mina 7.wmf"),
            "Content-Disposition: attachment;\r\n filename*0*=UTF-8''n%C3%B3mina%207.wmf");
  std::string name;
  for (int i = 0; i < 10; ++i) name += "descripci\xc3\xb3n ";
  const std::string field = attachment_disposition_field(name);
  std::string joined;
  // Starts after the first line, which holds only the disposition and no part of the name.
  std::size_t start = field.find("\r\n") + 2;
  int piece = 0;
  while (start < field.size() + 2) {
    std::size_t end = field.find("\r\n", start);
    if (end == std::string::npos) end = field.size();
    std::string line = field.substr(start, end - start);
    EXPECT_LE(line.size(), 76u);
    // The charset stands only in piece 0, while the pieces are numbered from 0 without gaps; a
    // reader needs both to join them again.
    const std::string head = " filename*" + std::to_string(piece) + "*=" + (piece ? "" : "UTF-8''");
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    // Every piece but the last ends in a semicolon, which separates parameters and is not part of
    // the name, so it goes before joining.
    if (end != field.size()) {
      ASSERT_EQ(line.back(), ';');
      line.pop_back();
    }
    // A %XX escape is never cut between pieces.
    EXPECT_NE(line[line.size() - 1], '%');
    EXPECT_NE(line[line.size() - 2], '%');
    joined += line.substr(head.size());
    start = end + 2;
    ++piece;
  }
  EXPECT_GT(piece, 2);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "descripci%C3%B3n%20";
  EXPECT_EQ(joined, expected);
}

TEST(Rfc5322Date, Format) {
  const std::string d = rfc5322_date(0);
  // e.g. "Thu, 01 Jan 1970 00:00:00 +0000" in UTC; the zone follows the machine.
  ASSERT_EQ(d.size(), 31u) << d;
  EXPECT_EQ(d.substr(3, 2), ", ");
  EXPECT_TRUE(d[26] == '+' || d[26] == '-');
}

TEST(MessageId, UniqueAndShaped) {
  const std::string a = new_message_id("example.com"), b = new_message_id("example.com");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.front(), '<');
  EXPECT_EQ(a.substr(a.size() - 13), "@example.com>");
  // An empty domain falls back to localhost, so the id still has something after its @.
  EXPECT_EQ(new_message_id("").substr(new_message_id("").size() - 11), "@localhost>");
}

}  // namespace
}  // namespace kpl52::mail
