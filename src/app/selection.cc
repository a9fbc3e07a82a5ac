#include "app/selection.h"

#include <fstream>

#include "platform/encoding/cp1252.h"

namespace kpl52::app {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

SelectionEntry entry_of(const std::string& text, const std::string& where) {
  const std::string t = trim(text);
  if (t.empty()) throw SelectionError(where + ": empty selection entry");
  SelectionEntry e;
  const auto colon = t.find(':');
  std::string kind = "N", number = t;
  if (colon != std::string::npos) {
    kind = trim(t.substr(0, colon));
    number = trim(t.substr(colon + 1));
    if (kind.empty() || number.empty())
      throw SelectionError(where + ": entry \"" + t + "\" needs KIND:ORDER");
  }
  if (number.size() > SelectionEntry{}.CNSCIG.capacity)
    throw SelectionError(where + ": order number longer than " +
                         std::to_string(SelectionEntry{}.CNSCIG.capacity) + " characters");
  e.CNSCIG = encoding::cp1252_from_utf8(number);
  e.TIPO = encoding::cp1252_from_utf8(kind);
  return e;
}

}  // namespace

void parse_selection(const std::string& list, SelectionQueue& into) {
  into.free();
  const auto add = [&into](const SelectionEntry& e) {
    into.rec = e;
    into.add();
  };
  if (!list.empty() && list[0] == '@') {
    const std::string file = list.substr(1);
    std::ifstream in(file);
    if (!in) throw SelectionError(file + ": cannot be read");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      // A remark: a line that starts with "#", or what follows a blank and "#" after an entry.
      for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '#' && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line.resize(i);
          break;
        }
      }
      const std::string t = trim(line);
      if (t.empty() || t[0] == '#') continue;  // blank lines and remarks
      add(entry_of(t, file + ":" + std::to_string(n)));
    }
    return;
  }
  std::size_t start = 0;
  int n = 0;
  while (true) {
    const auto comma = list.find(',', start);
    const std::string piece =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    add(entry_of(piece, "--select entry " + std::to_string(++n)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace kpl52::app
