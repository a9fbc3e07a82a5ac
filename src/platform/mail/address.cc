/*
 * Checks the syntax of single e-mail addresses and turns a recipient text into a list of usable
 * ones. address_problem first scans the whole text for forbidden characters, then checks the
 * length and the single @, and hands the two sides to local_problem and domain_problem; the first
 * reason found ends the check. An empty string means "no problem" in all three. split_recipients
 * puts its entries through the same check, so a bad entry adds a reason without stopping the
 * others. Nothing is kept between calls.
 */
#include "platform/mail/address.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "host/messages.h"

namespace kpl52::mail {

namespace {

// The address as it may be quoted in a one-line reason.
std::string shown(std::string_view address) {
  std::string out;
  // Control bytes become "?" so that a rejected address cannot break the one-line reason it is
  // quoted in; the cut at 120 bytes keeps that reason short.
  for (const char ch : address.substr(0, 120)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += (c < 0x20 || c == 0x7F) ? '?' : ch;
  }
  if (address.size() > 120) out += "...";
  return "\"" + out + "\"";
}

// strchr also matches the terminating zero of its string, so without the c != 0 test a NUL byte
// would pass as allowed.
bool atext(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool let_dig(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string local_problem(std::string_view local) {
  if (local.empty()) return _("the part before @ is missing");
  if (local.size() > 64) return _("the part before @ is longer than 64 characters");
  // With the dots checked here, the loop below can let every dot through.
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return _("the part before @ has a dot at its start, at its end or twice in a row");
  }
  for (const char ch : local) {
    if (ch != '.' && !atext(static_cast<unsigned char>(ch))) {
      return say(_("the part before @ holds the character '%c', which is not allowed"), ch);
    }
  }
  return {};
}

// Checks the domain label by label, a label being the text between dots. A single label such as
// "localhost" passes, since no dot is demanded.
std::string domain_problem(std::string_view domain) {
  if (domain.empty()) return _("the domain after @ is missing");
  if (domain.size() > 253) return _("the domain is longer than 253 characters");
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    // For "mail..org" the first label is "mail", start becomes 5, and the dot found at 5 gives an
    // empty label. After a dot at the very end start equals the size, where substr still returns
    // an empty view, so that case is caught too.
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return _("the domain has a dot at its start, at its end or twice in a row");
    if (label.size() > 63) return _("a part of the domain is longer than 63 characters");
    for (const char ch : label) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (!let_dig(c) && c != '-') {
        return say(_("the domain holds the character '%c', which is not allowed"), ch);
      }
    }
    if (label.front() == '-' || label.back() == '-') {
      return _("a part of the domain starts or ends with a hyphen");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

}  // namespace

std::string address_problem(std::string_view address) {
  const auto who = [&](const std::string& problem) {
    return say(_("e-mail address %s: %s"), shown(address).c_str(), problem.c_str());
  };
  if (address.empty()) return _("empty e-mail address");
  // This scan comes before the split at @, so the two part checks only see ASCII without blanks or
  // control characters.
  for (const char ch : address) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') return who(_("holds a line break"));
    if (c < 0x20 || c == 0x7F) return who(_("holds a control character"));
    if (c == ' ' || c == '\t') return who(_("holds blanks"));
    if (c >= 0x80) return who(_("holds characters outside ASCII"));
    if (c == '<' || c == '>') return who(_("holds < or >; only user@domain is expected"));
    if (c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\\' || c == ',' ||
        c == ';' || c == ':') {
      return who(say(_("holds the character '%c', which is not allowed"), ch));
    }
  }
  // A limit of its own: the parts alone could reach 64 + 1 + 253 = 318 characters.
  if (address.size() > 254) return who(_("is longer than 254 characters"));
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return who(_("has no @ (user@domain)"));
  // The last @ was found above; a first @ at another place means there are at least two.
  if (address.find('@') != at) return who(_("has more than one @"));
  std::string problem = local_problem(address.substr(0, at));
  if (problem.empty()) problem = domain_problem(address.substr(at + 1));
  return problem.empty() ? std::string() : who(problem);
}

RecipientList split_recipients(std::string_view text) {
  RecipientList list;
  std::size_t start = 0;
  // The test is <= because start may equal the size after a final separator; that last entry is
  // empty and skipped. Then end + 1 passes the size and the loop ends, also for an empty text.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";,", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(start, end - start);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (!entry.empty()) {
      std::string problem = address_problem(entry);
      if (!problem.empty()) {
        list.problems.push_back(std::move(problem));
      } else {
        const bool seen =
            std::any_of(list.addresses.begin(), list.addresses.end(), [&](const std::string& a) {
              // The sizes are compared first because entry is a view without a terminating zero,
              // and strncasecmp must not read past it. The spelling seen first is the one kept.
              return a.size() == entry.size() && strncasecmp(a.data(), entry.data(), a.size()) == 0;
            });
        if (!seen) list.addresses.emplace_back(entry);
      }
    }
    start = end + 1;
  }
  return list;
}

// The result is a view into the argument and lives no longer than its text; without an @ it is
// empty.
std::string_view address_domain(std::string_view address) {
  const std::size_t at = address.rfind('@');
  return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

}  // namespace kpl52::mail
