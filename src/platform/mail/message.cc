/*
 * Turns a message as the caller hands it over into one ready for rendering: the sender and
 * recipients are checked, the header values cleaned, the body brought to CRLF and the attachments
 * read into memory. A fault adds a line to the problem list and the work goes on, so a single pass
 * gathers several faults and keeps what is sound. The Message-ID is made last, since its domain
 * comes from the accepted sender.
 */
#include "platform/mail/message.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "host/messages.h"
#include "platform/mail/address.h"
#include "platform/mail/header_text.h"

namespace kpl52::mail {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Normalises every line end (CRLF, CR, LF) to CRLF and ends the text with one.
std::string crlf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      // Steps over the LF of a pair so that CRLF counts as one line end: "a\r\nb\rc" becomes
      // "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // Empty text gets a CRLF too, so the result is never empty.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

// A plain type/subtype, or empty when the text is not one.
std::string plain_content_type(std::string_view type) {
  if (type.empty() || type.size() > 127) return {};
  std::size_t slashes = 0;
  for (const char ch : type) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '/') {
      ++slashes;
    } else if (!std::isalnum(c) && c != '-' && c != '+' && c != '.' && c != '_') {
      return {};
    }
  }
  // One slash with text on both sides: "text/" and "a/b/c" are refused here, while "text/plain;
  // x=y" has already failed at its semicolon.
  if (slashes != 1 || type.front() == '/' || type.back() == '/') return {};
  return std::string(type);
}

}  // namespace

std::string content_type_for(const std::filesystem::path& file) {
  // The extension keeps its dot and is only the last one: "Page.WMF" gives ".wmf", "a.tar.gz"
  // gives ".gz".
  const std::string ext = lower(file.extension().string());
  if (ext == ".wmf") return kMetafileType;
  if (ext == ".emf") return "image/emf";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".png") return "image/png";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

std::string PreparedMessage::problem_text() const {
  std::string out;
  for (const std::string& p : problems) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

PreparedMessage prepare(const Message& message) {
  PreparedMessage p;
  p.date = std::time(nullptr);

  std::string_view from = message.from;
  while (!from.empty() && (from.front() == ' ' || from.front() == '\t')) from.remove_prefix(1);
  while (!from.empty() && (from.back() == ' ' || from.back() == '\t')) from.remove_suffix(1);
  // An empty problem means the address is accepted. The sender's name is taken over only together
  // with an accepted address.
  if (std::string problem = address_problem(from); problem.empty()) {
    p.from = std::string(from);
    p.from_name = message.from_name;
  } else {
    p.problems.push_back(say(_("sender: %s"), problem.c_str()));
  }

  RecipientList rcpt = split_recipients(message.to);
  p.to = std::move(rcpt.addresses);
  for (std::string& problem : rcpt.problems)
    p.problems.push_back(say(_("recipient: %s"), problem.c_str()));
  // Said only when splitting found neither an address nor a fault; a list of bad addresses has
  // already given its reasons.
  if (p.to.empty() && rcpt.problems.empty()) p.problems.push_back(_("no recipient"));

  p.subject = header_safe(message.subject);
  p.body = crlf_text(valid_utf8(message.body));

  for (const Attachment& a : message.attachments) {
    LoadedAttachment loaded;
    loaded.name = header_safe(a.name.empty() ? a.path.filename().string() : a.name);
    loaded.content_type = plain_content_type(a.content_type);
    // A given type that is not plain falls back to the extension of the path, not of the name
    // shown.
    if (loaded.content_type.empty()) loaded.content_type = content_type_for(a.path);
    std::ifstream in(a.path, std::ios::binary);
    std::error_code ec;
    // Opening a folder as a stream can succeed on Linux, so the stream's state alone does not rule
    // one out.
    if (!in || std::filesystem::is_directory(a.path, ec)) {
      p.problems.push_back(
          say(_("cannot read the attachment %s"), header_safe(a.path.string()).c_str()));
      continue;
    }
    loaded.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      p.problems.push_back(
          say(_("error reading the attachment %s"), header_safe(a.path.string()).c_str()));
      continue;
    }
    p.attachments.push_back(std::move(loaded));
  }

  // A refused sender leaves p.from empty, and the empty domain then gives "localhost".
  p.message_id = new_message_id(p.from.empty() ? std::string_view() : address_domain(p.from));
  return p;
}

}  // namespace kpl52::mail
