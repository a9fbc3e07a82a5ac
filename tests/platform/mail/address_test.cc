// Which addresses the mail platform takes, and how a recipient text is split.
#include "platform/mail/address.h"

#include <gtest/gtest.h>

#include <string>

namespace kpl52::mail {
namespace {

// An empty text is the sign of acceptance. The list includes a domain without a dot, a numeric
// one, and the characters + ' _ = in the part before the @.
TEST(Address, Accepted) {
  for (const char* a : {"a@b.co", "pagos.proveedor+x@mi-empresa.com.co", "user@localhost",
                        "o'brien@example.com", "A_B-c=d@EXAMPLE.COM", "x@1.2.3.4"}) {
    EXPECT_EQ(address_problem(a), "") << a;
  }
}

// Only a fragment of the reason is compared, so the wording may change around it. The length cases
// are one past the limit: 65 characters before the @ where 64 fit, and a domain label of 64 where
// 63 fit.
TEST(Address, RejectedWithTheReason) {
  const struct {
    std::string address, reason_part;
  } cases[] = {
      {"", "empty"},
      {"proveedor.example.com", "has no @"},
      {"a@b@example.com", "more than one @"},
      {"juan perez@example.com", "blanks"},
      {"a@example.com\r\nBcc: x@example.com", "line break"},
      {"a@example.com\n", "line break"},
      {"<a@example.com>", "< or >"},
      {"Juan <a@example.com>", "blanks"},
      {"a@-example.com", "hyphen"},
      {"a@example-.com", "hyphen"},
      {"a@example..com", "dot"},
      {"a@example.com.", "dot"},
      {".a@example.com", "dot"},
      {"a..b@example.com", "dot"},
      {"a.@example.com", "dot"},
      {"a\xc3\xb1o@example.com", "outside ASCII"},
      {"a@ex_ample.com", "'_'"},
      {"a@", "domain after @ is missing"},
      {"@example.com", "before @"},
      {"\"a\"@example.com", "'\"'"},
      {"a(b)@example.com", "'('"},
      {std::string(65, 'a') + "@example.com", "64"},
      {"a@" + std::string(64, 'b') + ".com", "63"},
      {std::string(std::string("a\x01@example.com")), "control"},
  };
  for (const auto& c : cases) {
    const std::string problem = address_problem(c.address);
    // An address wrongly accepted gives an empty reason, in which no fragment is found, so it
    // fails here too.
    EXPECT_NE(problem.find(c.reason_part), std::string::npos)
        << "address [" << c.address << "] gave [" << problem << "]";
    // The reason is one line even for an address holding a line break.
    EXPECT_EQ(problem.find_first_of("\r\n"), std::string::npos) << problem;
  }
}

// Blanks around an entry are trimmed, and the empty entries left by ";;" and the final comma are
// dropped without being reported as problems.
TEST(Recipients, SplitAtSemicolonsAndCommas) {
  const RecipientList list =
      split_recipients(" uno@example.com; dos@example.com,tres@example.org ;; ,");
  EXPECT_EQ(list.addresses,
            (std::vector<std::string>{"uno@example.com", "dos@example.com", "tres@example.org"}));
  EXPECT_TRUE(list.problems.empty());
}

// The first spelling met is the one kept, and the order of first appearance stays.
TEST(Recipients, EachAddressOnceIgnoringCase) {
  const RecipientList list = split_recipients("Uno@Example.com;uno@example.com;dos@example.com");
  EXPECT_EQ(list.addresses, (std::vector<std::string>{"Uno@Example.com", "dos@example.com"}));
}

TEST(Recipients, BadEntriesAreReportedAndGoodOnesKept) {
  const RecipientList list = split_recipients("uno@example.com; no es correo ; dos@");
  EXPECT_EQ(list.addresses, (std::vector<std::string>{"uno@example.com"}));
  // The size is asserted because the next lines index the list. Each problem quotes its entry
  // already trimmed, "no es correo" without the outer blanks.
  ASSERT_EQ(list.problems.size(), 2u);
  EXPECT_NE(list.problems[0].find("\"no es correo\""), std::string::npos);
  EXPECT_NE(list.problems[1].find("\"dos@\""), std::string::npos);
}

// Blank text is no error: a caller that needs a recipient must check for an empty address list, as
// no problem tells it.
TEST(Recipients, BlankTextHasNone) {
  const RecipientList list = split_recipients("   ");
  EXPECT_TRUE(list.addresses.empty());
  EXPECT_TRUE(list.problems.empty());
}

}  // namespace
}  // namespace kpl52::mail
