// The progress line as the terminal shows it: the run's own texts, the order in hand of the
// total and the time left, within the terminal's width.
#include "platform/terminal/progress_window.h"

#include <gtest/gtest.h>

namespace kpl52::terminal {
namespace {

using std::chrono::seconds;

TEST(ProgressWindow, OrdersInHandOfTheTotalAndTheTimeLeftAtThePaceSoFar) {
  const struct {
    int in_hand, total;
    seconds elapsed;
    std::string text;
  } cases[] = {
      {0, 500, seconds(0), ""},                                 // no order taken yet
      {3, 0, seconds(9), ""},                                   // no total
      {1, 500, seconds(0), "order 1 of 500"},                   // nothing done: no pace yet
      {26, 500, seconds(5), "order 26 of 500 \xB7 1:35 left"},  // 25 done in 5 s: 475 x 0.2 s
      {500, 500, seconds(499), "order 500 of 500 \xB7 0:01 left"},
      {2, 3000, seconds(1), "order 2 of 3000 \xB7 49:59 left"},
      {2, 3000, seconds(5), "order 2 of 3000 \xB7 4:09:55 left"},
      {7, 5, seconds(6), "order 7 of 5"},  // more found than counted: no time left to tell
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orders_text(c.in_hand, c.total, c.elapsed), c.text) << c.in_hand << " of " << c.total;
  }
}

TEST(ProgressWindow, TheLineKeepsTheRunsTextsAndFitsTheTerminal) {
  const std::string title = "Generando   Reporte";
  const std::string pct = " 26% Procesado";
  const std::string user = "Generando Cheques 5";
  const std::string orders = "order 26 of 500 \xB7 1:35 left";
  const std::string texts = pct + "  " + user + "  " + orders;
  const struct {
    std::size_t width;
    std::string line;
  } cases[] = {
      {200, title + " [#####...............] " + texts},
      {title.size() + 2 + texts.size(), title + "  " + texts},  // the bar goes first
      {texts.size(), texts},                                    // then the title
      {20, texts.substr(0, 20)},                                // then the texts are cut
  };
  for (const auto& c : cases) {
    const std::string line = progress_line(title, 26, pct, user, orders, c.width);
    EXPECT_EQ(line, c.line) << c.width;
    EXPECT_LE(line.size(), c.width);
  }
  EXPECT_EQ(progress_line(title, 0, "0% Proceso", "", "", 200),
            title + " [....................] 0% Proceso  ");
}

TEST(ProgressWindow, AFinishedLoopSaysAHundredPercentInTheRunsWords) {
  for (const auto& [given, finished] : {std::pair{"  0% Procesado", "100% Procesado"},
                                        std::pair{" 26% Procesado", "100% Procesado"},
                                        std::pair{"", ""}, std::pair{"Procesado", "Procesado"}})
    EXPECT_EQ(finished_percent_text(given), finished) << given;
}

}  // namespace
}  // namespace kpl52::terminal
