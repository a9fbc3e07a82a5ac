/*
 * Sends the .eml files kept in a folder through SMTP, one at a time in name order. A file is first
 * moved to the sending folder, then read; its From and To fields supply the addresses for the SMTP
 * exchange, and the text goes out without the host's note fields. Afterwards it moves on to the
 * sent folder or back to its old place, so the folder a file lies in tells its state. Once no
 * server can be reached, the remaining files are reported as failed without being touched.
 */
#include "platform/mail/outbox_sender.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "host/messages.h"
#include "platform/mail/smtp_sender.h"

namespace kpl52::mail {

namespace {

namespace fs = std::filesystem;

// The header of a message: its text up to the first empty line.
std::string_view header_of(std::string_view eml) {
  // The cut at end + 2 keeps the CRLF of the last field and leaves the empty line to the body.
  // Text without an empty line counts as header throughout.
  const std::size_t end = eml.find("\r\n\r\n");
  return end == std::string_view::npos ? eml : eml.substr(0, end + 2);
}

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The message as it goes out: the host's own note fields, and their folded lines, left out.
std::string without_notes(const std::string& eml) {
  const std::string_view header = header_of(eml);
  std::string out;
  out.reserve(eml.size());
  // Carried from line to line: a folded line has no name of its own and shares the fate of the
  // field it continues.
  bool in_note = false;
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find("\r\n", at);
    end = end == std::string_view::npos ? header.size() : end + 2;
    const std::string_view line = header.substr(at, end - at);
    const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!folded) in_note = starts_with_nocase(line, "X-KPL52-");
    if (!in_note) out.append(line);
    at = end;
  }
  // The header is a prefix of `eml`, so its size is also the offset of the rest, which starts with
  // the empty line and is copied unchanged.
  out.append(eml, header.size(), std::string::npos);
  return out;
}

// An empty file is read successfully as empty text; send_outbox then refuses it for want of a
// sender.
bool read_whole(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return !in.bad();
}

// Moves `from` to the folder `to`, under its own name.
bool move_into(const fs::path& from, const fs::path& to, fs::path& moved, std::string& why) {
  std::error_code ec;
  fs::create_directories(to, ec);
  moved = to / from.filename();
  // fs::rename would replace a file of the same name on POSIX systems, so a name already taken is
  // refused and the source stays where it is.
  if (fs::exists(moved, ec)) {
    why = say(_("%s is there already"), moved.c_str());
    return false;
  }
  fs::rename(from, moved, ec);
  if (ec) why = ec.message();
  return !ec;
}

}  // namespace

std::vector<std::string> header_addresses(const std::string& eml, const std::string& field) {
  // The field's whole value, its folded lines joined.
  const std::string_view header = header_of(eml);
  std::string value;
  bool in_field = false;
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find("\r\n", at);
    end = end == std::string_view::npos ? header.size() : end;
    const std::string_view line = header.substr(at, end - at);
    const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // The colon belongs to the comparison: "To" must not match a field such as "Topic:".
    if (!folded) in_field = starts_with_nocase(line, field + ":");
    // The first line loses the field name and colon; a folded line is added whole, and its leading
    // blank keeps the words apart.
    if (in_field) value += folded ? std::string(line) : std::string(line.substr(field.size() + 1));
    at = end + 2;
  }
  std::vector<std::string> out;
  // With angle brackets, only what stands inside them counts: "Name <x>, Other <y>" gives x and y.
  // Without them the value is read as a plain comma list.
  if (value.find('<') != std::string::npos) {
    for (std::size_t open = value.find('<'); open != std::string::npos;
         open = value.find('<', open + 1)) {
      const std::size_t close = value.find('>', open);
      if (close == std::string::npos) break;
      out.push_back(value.substr(open + 1, close - open - 1));
    }
    return out;
  }
  std::string word;
  // The added comma closes the last word, so nothing is left over after the loop. Empty pieces are
  // dropped: "x, ,y" gives x and y.
  for (const char c : value + ",") {
    if (c == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      word += c;
    }
  }
  return out;
}

OutboxSendReport send_outbox(const fs::path& dir, const SmtpConfig& config) {
  OutboxSendReport report;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (fs::exists(dir, ec)) report.problem = say(_("%s: is not a folder"), dir.c_str());
    return report;  // no outbox yet: nothing to send
  }
  // The names are gathered before any file is moved, because a directory_iterator leaves open
  // whether it sees changes made to the folder during the walk.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // is_regular_file follows links, so a link to a file would pass it; the second test keeps
    // links out.
    if (entry.is_regular_file(ec) && !entry.is_symlink(ec) && entry.path().extension() == ".eml")
      files.push_back(entry.path());
  }
  if (ec) {
    report.problem = say(_("%s: cannot be read: %s"), dir.c_str(), ec.message().c_str());
    return report;
  }
  // The iterator's order is unspecified. Names made by write_outbox begin with date and time, so
  // sorting puts earlier seconds first.
  std::sort(files.begin(), files.end());
  // Listed before this call claims anything, so these are files of other calls: interrupted, still
  // at work, or sent but not moved on. They are reported and not sent again. A missing folder
  // gives an empty walk.
  for (const auto& entry : fs::directory_iterator(dir / kSendingFolder, ec))
    report.in_doubt.push_back(entry.path());
  std::sort(report.in_doubt.begin(), report.in_doubt.end());

  std::string unreachable;  // the reason of the first message that found no server
  for (const fs::path& file : files) {
    // Checked before the claim, so these files stay in the outbox for a later call.
    if (!unreachable.empty()) {
      report.failed.push_back({file, unreachable});
      continue;
    }
    // Claimed first: a message in "sending" is one no other call sends.
    fs::path claimed;
    std::string why;
    if (!move_into(file, dir / kSendingFolder, claimed, why)) {
      report.failed.push_back({file, why});
      continue;
    }
    std::string eml;
    SendResult result;
    if (!read_whole(claimed, eml)) {
      result.reason = say(_("%s: cannot be read"), claimed.c_str());
    } else {
      const std::vector<std::string> sender = header_addresses(eml, "From");
      const std::vector<std::string> to = header_addresses(eml, "To");
      // Exactly one sender is required: none and several are both refused before any server is
      // contacted.
      if (sender.size() != 1) {
        result.reason = _("the message names no single sender (From)");
      } else if (to.empty()) {
        result.reason = _("the message names no recipient (To)");
      } else {
        result = send_raw(config, sender.front(), to, without_notes(eml));
      }
    }
    fs::path moved;
    if (result.sent) {
      if (move_into(claimed, dir / kSentFolder, moved, why)) {
        report.sent.push_back(moved);
      } else {
        // Sent: it stays in "sending", never to be sent again.
        report.sent.push_back(claimed);
      }
      continue;
    }
    // Only a missing server stops the others; a message refused for its own sake leaves
    // `unreachable` empty, and the next file is tried.
    if (result.unreachable) unreachable = result.reason;
    // Back in the outbox, the file is tried again by the next call. If the move back fails, the
    // report names it where it still lies, in the sending folder.
    fs::rename(claimed, file, ec);
    report.failed.push_back({ec ? claimed : file, result.reason});
  }
  return report;
}

}  // namespace kpl52::mail
