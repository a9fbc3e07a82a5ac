#include "app/selection.h"

#include <cstdio>
#include <functional>

#include "app/input_file.h"
#include "host/messages.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::app {

namespace {

// No line of a selection file is longer than an entry can be: kind, colon, order number and
// blanks around them.
constexpr std::size_t kMaxLineBytes = 1024;

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Characters of a UTF-8 text; each malformed byte counts as one.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

void check_field(const std::string& value, const char* what, std::size_t capacity,
                 const std::string& where) {
  if (characters(value) > capacity) {
    throw SelectionError(
        say(_("%s: %s longer than %zu characters"), where.c_str(), _(what), capacity));
  }
}

SelectionEntry entry_of(const std::string& text, const std::string& where) {
  const std::string t = trim(text);
  if (const int c = control_character(t); c >= 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
    throw SelectionError(say(_("%s: entry holds the control character %s"), where.c_str(), code));
  }
  if (t.empty()) throw SelectionError(say(_("%s: empty selection entry"), where.c_str()));
  SelectionEntry e;
  const auto colon = t.find(':');
  std::string kind = "N", number = t;
  if (colon != std::string::npos) {
    kind = trim(t.substr(0, colon));
    number = trim(t.substr(colon + 1));
    if (kind.empty() || number.empty())
      throw SelectionError(say(_("%s: entry \"%s\" needs KIND:ORDER"), where.c_str(), t.c_str()));
  }
  check_field(number, N_("order number"), SelectionEntry{}.CNSCIG.capacity, where);
  check_field(kind, N_("kind flag"), SelectionEntry{}.TIPO.capacity, where);
  e.CNSCIG = encoding::cp1252_from_utf8(number);
  e.TIPO = encoding::cp1252_from_utf8(kind);
  return e;
}

// Reads the entries of a selection file, one a line. Only a regular file is read, and no line
// is read past its limit, so a device or an endless line cannot fill the memory.
void read_selection_file(const std::string& file,
                         const std::function<void(const SelectionEntry&)>& add) {
  InputFile in(file);
  if (!in.problem().empty()) throw SelectionError(in.problem());

  std::string line;
  int n = 1;
  const auto take = [&] {
    const std::string where = file + ":" + std::to_string(n);
    // A remark: a line that starts with "#", or what follows a blank and "#" after an entry.
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '#' && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line.resize(i);
        break;
      }
    }
    const std::string t = trim(line);
    if (!t.empty() && t[0] != '#') add(entry_of(line, where));  // blanks and remarks
    line.clear();
    ++n;
  };
  char buffer[8192];
  while (true) {
    const ssize_t got = in.read(buffer, sizeof buffer);
    if (got < 0) throw SelectionError(in.problem());
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        take();
        continue;
      }
      if (line.size() == kMaxLineBytes) {
        throw SelectionError(say(_("%s:%d: line longer than %zu bytes"), file.c_str(),
                                 static_cast<int>(n), static_cast<std::size_t>(kMaxLineBytes)));
      }
      line += buffer[i];
    }
  }
  if (!line.empty()) take();
}

}  // namespace

int control_character(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return c;
    if (c == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return next;
    }
  }
  return -1;
}

void parse_selection(const std::string& list, SelectionQueue& into) {
  into.free();
  const auto add = [&into](const SelectionEntry& e) {
    into.rec = e;
    into.add();
  };
  if (!list.empty() && list[0] == '@') {
    read_selection_file(list.substr(1), add);
    return;
  }
  std::size_t start = 0;
  int n = 0;
  while (true) {
    const auto comma = list.find(',', start);
    const std::string piece =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    add(entry_of(piece, say(_("entry %d"), ++n)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace kpl52::app
