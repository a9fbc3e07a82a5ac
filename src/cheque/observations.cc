/*
 * Cuts an observation text into a fixed set of lines in two passes: one counts the breaks, the
 * other copies the lines. Both passes must step over a break in the same way, or the count and the
 * lines would disagree.
 */
#include "cheque/observations.h"

#include <cstddef>

#include "host/text.h"

namespace kpl52::cheque {

namespace {
constexpr char kCarriageReturn = '\r';
constexpr std::size_t kBreak = 2;  // carriage return and the character after it
}  // namespace

void count_line_breaks(WorkAreas& wa, std::string_view observations) {
  wa.LOC.ENTERS = 0;
  std::size_t start = 0;
  while (start < observations.size()) {
    const std::size_t found = observations.find(kCarriageReturn, start);
    if (found == std::string_view::npos) break;
    ++wa.LOC.ENTERS;
    // The skipped character may itself be a carriage return, so two in a row count once.
    start = found + kBreak;
  }
}

void split_observations(WorkAreas& wa, const CigRecord& cig) {
  const std::string_view text = cig.OBSERVACIONES.view();
  count_line_breaks(wa, text);
  auto& lines = wa.LOC.OBSERVACIONES;
  const std::size_t count = static_cast<std::size_t>(wa.LOC.ENTERS) + 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i >= count) {
      lines[i].clear();
      continue;
    }
    std::string_view line = text.substr(text.size());  // empty, past the last line
    std::size_t next = text.size();
    // A carriage return in the last position puts `start` one past the end, where substr() would
    // throw; that last line stays empty.
    if (start < text.size()) {
      const std::size_t found = text.find(kCarriageReturn, start);
      const std::size_t end = found == std::string_view::npos ? text.size() : found;
      line = text.substr(start, end - start);
      if (found != std::string_view::npos) next = found + kBreak;
    }
    lines[i] = clip(line);
    start = next;
  }
}

}  // namespace kpl52::cheque
