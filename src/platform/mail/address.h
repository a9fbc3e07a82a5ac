// E-mail addresses as the mail platform accepts them: a plain address "local@domain" in
// ASCII (RFC 5321 mailbox without quoted local parts, domain literals or display names), and
// recipient texts holding several such addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kpl52::mail {

// Empty when `address` is acceptable, else the reason (Spanish, one line, quoting the
// address with control characters shown as "?").
std::string address_problem(std::string_view address);

struct RecipientList {
  std::vector<std::string> addresses;  // acceptable ones, in order, each once
  std::vector<std::string> problems;   // one reason per rejected entry
};

// Splits a recipient text at ";" and ",", drops blanks around each entry and empty entries,
// keeps each address once (compared ignoring case) and checks every entry.
RecipientList split_recipients(std::string_view text);

// The domain part of an acceptable address.
std::string_view address_domain(std::string_view address);

}  // namespace kpl52::mail
