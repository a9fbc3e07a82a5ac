// The host's report definitions, fonts and cells in the report engine's terms.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/report.h"
#include "platform/report/report_definition.h"

namespace kpl52::report {

// A control's font: where it names no face or size, the report's base font gives them.
Font engine_font(const kpl52::FontSpec& wanted, const kpl52::FontSpec& base);
// The host's font choice: style is a weight (0 is regular) plus the kFontItalic,
// kFontUnderline and kFontStrikeout flags; colour 0x00BBGGRR, negative for the printer's
// default. A blank face or a size of 0 is left to each control (see ReportEngine::set_font).
Font engine_font(const kpl52::FontChoice& choice);

// Throws std::invalid_argument for a definition the engine cannot print (unknown picture).
ReportDefinition engine_definition(const kpl52::ReportDefinition& host);

// The cell a bound control shows, after the control's name: "?LOC:N_CBTE", and a second
// control "?LOC:N_CBTE:2", show "LOC.N_CBTE"; "?VLRNET" shows "VLRNET".
std::string shown_cell(std::string_view control);

// The cells in the order of the definition's bound controls, each found by its name. Throws
// std::invalid_argument when a bound control has no cell, a cell no control, or two cells
// share a name.
std::vector<Cell> engine_cells(const kpl52::ReportDefinition& host,
                               std::span<const kpl52::CellRef> cells);

}  // namespace kpl52::report
