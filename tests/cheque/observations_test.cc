/*
 * Checks how split_observations cuts one text into the entries of LOC.OBSERVACIONES and counts its
 * breaks in LOC.ENTERS. Both tests go through split(), which prepares the two records, makes the
 * call and copies the results out as plain strings. The table covers one cutting rule per case;
 * the second test uses far more breaks than entries.
 */
#include "cheque/observations.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kpl52::cheque {
namespace {

struct Split {
  long enters;
  std::vector<std::string> lines;  // all ten entries
};

Split split(const std::string& observations) {
  auto wa = std::make_unique<WorkAreas>();
  // Old text exposes any entry the call leaves unwritten: after "UNO\r\nDOS" the other eight must
  // come back empty.
  for (auto& line : wa->LOC.OBSERVACIONES) line = "left over from the last order";
  auto cig = std::make_unique<CigRecord>();
  cig->OBSERVACIONES = observations;
  split_observations(*wa, *cig);
  Split out{wa->LOC.ENTERS, {}};
  for (const auto& line : wa->LOC.OBSERVACIONES) out.lines.emplace_back(line.view());
  return out;
}

std::vector<std::string> ten(std::vector<std::string> first) {
  // Pads with empty strings, so a case lists only its leading entries.
  first.resize(10);
  return first;
}

// A carriage return ends the line and takes the next character with it, whatever that is: "AB\rCD"
// expects "AB" and "D".
TEST(Observations, Lines) {
  const std::string l120(120, 'L');
  const struct {
    const char* name;
    std::string text;
    // Breaks, not lines kept: twelve lines expect 11 although ten are stored.
    long enters;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", 0, ten({})},
      {"one line, trailing blanks removed", "PAGO PARCIAL   ", 0, ten({"PAGO PARCIAL"})},
      {"leading blanks stay", "  SANGRIA", 0, ten({"  SANGRIA"})},
      {"break at the end", "UNO\r\n", 1, ten({"UNO", ""})},
      {"two lines", "UNO\r\nDOS", 1, ten({"UNO", "DOS"})},
      {"two breaks in a row", "UNO\r\n\r\nTRES", 2, ten({"UNO", "", "TRES"})},
      {"carriage return alone hides the next character", "A\rB", 1, ten({"A", ""})},
      {"carriage return alone in the middle", "AB\rCD", 1, ten({"AB", "D"})},
      {"line feeds alone do not separate", "UNO\nDOS\nTRES", 0, ten({"UNO\nDOS\nTRES"})},
      {"a tab at the start keeps the line", "\tTAB", 0, ten({"\tTAB"})},
      {"a line of blanks is empty", "   \r\nDOS", 1, ten({"", "DOS"})},
      {"120 characters keep 99", l120, 0, ten({l120.substr(0, 99)})},
      {"ten lines fill ten entries",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10",
       9,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"lines past the tenth are dropped",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12",
       11,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const auto& c : cases) {
    const Split s = split(c.text);
    EXPECT_EQ(s.enters, c.enters) << c.name;
    EXPECT_EQ(s.lines, c.lines) << c.name;
  }
}

TEST(Observations, ManyBreaksWriteNothingPastTheTenthEntry) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "X\r\n";
  // Counting must go on to 1000 after storing has stopped at ten.
  const Split s = split(text);
  EXPECT_EQ(s.enters, 1000);
  EXPECT_EQ(s.lines, std::vector<std::string>(10, "X"));
}

}  // namespace
}  // namespace kpl52::cheque
