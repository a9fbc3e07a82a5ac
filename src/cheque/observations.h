// The voucher's observation lines: the payment order's observations cut into the ten entries
// of LOC.OBSERVACIONES.
//
// Lines are separated by a two-character break whose first character is a carriage return
// (13); the character after it, normally a line feed, is skipped unseen, whatever it is. A line
// feed alone does not separate lines. n carriage returns give n + 1 lines; each keeps its
// leading blanks, loses its trailing blanks and is cut to the entry's 99 characters.
//
// Choices where the run's behaviour was open:
//   - More than ten lines: the first ten are kept, the rest are dropped. LOC.ENTERS still
//     holds the full count of carriage returns; nothing is written past the tenth entry.
//   - A line is emptied only when it holds nothing but blanks. A line that begins with a tab or
//     another control character keeps its text (such a line counts as above the empty text).
//
// The text is always that of the payment-order record; for a global order the loop has cleared
// that record, so all ten entries come out empty.
#pragma once

#include <string_view>

#include "host/records.h"
#include "host/work_areas.h"

namespace kpl52::cheque {

// Counts the carriage returns of the observations into LOC.ENTERS; the character after each
// one is not examined.
void count_line_breaks(WorkAreas& wa, std::string_view observations);

// Counts, then fills the ten entries of LOC.OBSERVACIONES from the payment order's
// observations; entries past the last line are empty.
void split_observations(WorkAreas& wa, const CigRecord& cig);

}  // namespace kpl52::cheque
