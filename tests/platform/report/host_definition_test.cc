// The host's cells bound to the engine's controls by name: which cell a control's name shows,
// and a binding refused when a control has no cell, a cell no control, or a name two cells.
#include "platform/report/host_definition.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kpl52::report {
namespace {

// The leading "?" goes, the colon after a prefix becomes a dot, and a last colon with digits is
// dropped, so "?LOC:CUENTA_PRO:2" gives "LOC.CUENTA_PRO". Digits after an underscore belong to the
// name: "?LOC:CUENTA_1" keeps its 1.
TEST(ShownCell, IsTheControlsNameWithoutMarkOrSecondNumber) {
  const struct {
    const char* control;
    const char* cell;
  } cases[] = {
      {"?VLRNET", "VLRNET"},
      {"?VLRNET:2", "VLRNET"},
      {"?LOC:N_CBTE", "LOC.N_CBTE"},
      {"?LOC:CUENTA_PRO:2", "LOC.CUENTA_PRO"},
      {"?RPT:ANOPAG:12", "RPT.ANOPAG"},
      {"?LOC:CUENTA_1", "LOC.CUENTA_1"},
      {"?ANO_1", "ANO_1"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_cell(c.control), c.cell) << c.control;
}

kpl52::ReportControl control(const char* name, kpl52::ControlKind kind) {
  kpl52::ReportControl c;
  c.name = name;
  c.kind = kind;
  return c;
}

// Cells come back in the order of the controls, whatever order they were given in. The caption
// takes none and the two VLRNET controls share one, so five controls and three given cells make
// four engine cells.
TEST(EngineCells, BindsEachControlToTheCellOfItsNameOrRefuses) {
  kpl52::ReportDefinition host;
  host.name = "P1$REPORT";
  host.controls = {control("?LOC:N_CBTE", kpl52::ControlKind::kCell),
                   control("?STRING21", kpl52::ControlKind::kCaption),
                   control("?VLRNET", kpl52::ControlKind::kCell),
                   control("?LOC:CUENTA_PRO:2", kpl52::ControlKind::kTextBox),
                   control("?VLRNET:2", kpl52::ControlKind::kCell)};
  // The result is checked by address against these buffers, so a binding that pointed at copies
  // would fail.
  const Text<16> voucher;
  const Text<18> amount;
  const Text<50> account;
  const double value = 0;
  const kpl52::CellRef cbte = kpl52::CellRef::of("LOC.N_CBTE", voucher);
  const kpl52::CellRef net = kpl52::CellRef::of("VLRNET", amount);
  const kpl52::CellRef pro = kpl52::CellRef::of("LOC.CUENTA_PRO", account);
  const kpl52::CellRef stray = kpl52::CellRef::of("LOC.VR_CUENTA_1", value);
  // Each refused row differs from the accepted one by a single cell: one missing, one extra or one
  // repeated.
  const struct {
    const char* what;
    std::vector<kpl52::CellRef> cells;
    bool bound;
  } cases[] = {
      {"every control its cell, in any order", {pro, net, cbte}, true},
      {"a control without its cell", {cbte, net}, false},
      {"a cell no control shows", {cbte, net, pro, stray}, false},
      {"one cell given twice", {cbte, net, pro, net}, false},
  };
  for (const auto& c : cases) {
    if (!c.bound) {
      EXPECT_THROW(engine_cells(host, c.cells), std::invalid_argument) << c.what;
      continue;
    }
    const std::vector<Cell> cells = engine_cells(host, c.cells);
    // A fatal check, because the lines below index up to the fourth cell.
    ASSERT_EQ(cells.size(), 4u) << c.what;
    EXPECT_EQ(cells[0].data, voucher.data);
    EXPECT_EQ(cells[1].data, amount.data);
    EXPECT_EQ(cells[2].data, account.data);
    EXPECT_EQ(cells[2].size, sizeof account.data);
    EXPECT_EQ(cells[3].data, amount.data);
  }
}

}  // namespace
}  // namespace kpl52::report
