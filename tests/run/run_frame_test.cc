// The thermometer of the run's frame: one call per order found, on a fixed basis of 500 orders
// whatever was selected, redrawn only when its whole percentage changes, never beyond 100.
#include "run/run_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace kpl52::run {
namespace {

class ShownWindow : public ProgressWindow {
 public:
  void open() override {}
  void set_title(std::string_view) override {}
  void set_progress(int control, std::uint8_t value) override {
    if (control == kProgressThermometer) thermometer = value;
  }
  void set_text(int control, std::string_view text) override {
    if (control == kProgressPctText) percent_text = text;
  }
  void display() override { ++redraws; }
  void close() override {}

  int thermometer = 0;
  std::string percent_text;
  int redraws = 0;
};

TEST(RunFrame, ThermometerMovesOnItsFixedBasisOf500) {
  const struct {
    int found;  // thermometer updates, one per order found
    int thermometer;
    const char* text;
    int redraws;
  } cases[] = {
      {4, 0, "", 0},
      {5, 1, "  1% Procesado", 1},
      {9, 1, "  1% Procesado", 1},
      {10, 2, "  2% Procesado", 2},
      {499, 99, " 99% Procesado", 99},
      {500, 100, "100% Procesado", 100},
      {1200, 100, "100% Procesado", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    ShownWindow window;
    RunFrame f;
    f.window = &window;
    f.expected_total = 500;
    for (int i = 0; i < c.found; ++i) f.thermometer_update();
    EXPECT_EQ(f.processed, c.found);
    EXPECT_EQ(window.thermometer, c.thermometer);
    EXPECT_EQ(window.percent_text, c.text);
    EXPECT_EQ(window.redraws, c.redraws);
  }
}

}  // namespace
}  // namespace kpl52::run
