/*
 * Translates what the host says about a report into the engine's own types: fonts, the page with
 * its controls, and the data cells. Layout and data are translated separately but must agree,
 * because cells are listed in the order of the controls that are not captions. Names tie the two
 * together: a control's name is reduced to a cell name and looked up among the cells given. A
 * mismatch in either direction throws, so a report is not printed with a value missing or left
 * over.
 */
#include "platform/report/host_definition.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "host/messages.h"

namespace kpl52::report {
namespace {

std::optional<Colour> colour_of(std::int32_t color) {
  if (color < 0) return std::nullopt;
  // The lowest byte comes first: 0x00FF8000 gives 0x00, 0x80, 0xFF.
  return Colour{static_cast<std::uint8_t>(color & 0xFF),
                static_cast<std::uint8_t>((color >> 8) & 0xFF),
                static_cast<std::uint8_t>((color >> 16) & 0xFF)};
}

}  // namespace

// Only face and size fall back to the base; bold, italic, underline and colour come from the
// control's own font, even when the base sets them.
Font engine_font(const kpl52::FontSpec& wanted, const kpl52::FontSpec& base) {
  Font font(wanted.face.empty() ? base.face : wanted.face,
            wanted.size > 0 ? wanted.size : base.size, wanted.bold ? kWeightBold : kWeightRegular);
  font.italic = wanted.italic;
  font.underline = wanted.underline;
  font.colour = colour_of(wanted.color);
  return font;
}

Font engine_font(const kpl52::FontChoice& choice) {
  const int weight = choice.style & kpl52::kFontWeightMask;
  Font font(choice.face, choice.size, weight == 0 ? kWeightRegular : std::clamp(weight, 1, 1000));
  font.italic = (choice.style & kpl52::kFontItalic) != 0;
  font.underline = (choice.style & kpl52::kFontUnderline) != 0;
  font.strikeout = (choice.style & kpl52::kFontStrikeout) != 0;
  font.colour = colour_of(choice.color);
  return font;
}

ReportDefinition engine_definition(const kpl52::ReportDefinition& host) {
  ReportDefinition d;
  d.name = host.name;
  d.page.paper = {host.paper_width, host.paper_height};
  d.page.area_x = host.area_x;
  d.page.area_y = host.area_y;
  d.page.area_width = host.area_width;
  d.page.area_height = host.area_height;
  d.detail.width = host.band_width;
  d.detail.height = host.band_height;
  // The base is completed before the loop, so a control without a face or size ends up with Tahoma
  // or 9 when the host's base names none either.
  kpl52::FontSpec base = host.base_font;
  if (base.face.empty()) base.face = "Tahoma";
  if (base.size <= 0) base.size = 9;
  for (const auto& c : host.controls) {
    Control control;
    control.name = c.name;
    control.bound = c.kind != kpl52::ControlKind::kCaption;
    control.caption = c.caption;
    control.picture = c.picture;
    control.x = c.x;
    control.y = c.y;
    // A control of 1000 by 200 gets a full size, one of 1000 by 0 only a width, and one without a
    // width neither.
    if (c.width > 0 && c.height > 0) control.size = Size{c.width, c.height};
    if (c.width > 0 && c.height <= 0) control.width = c.width;
    control.font = engine_font(c.font, base);
    control.align = c.align == kpl52::Align::kRight    ? Align::kRight
                    : c.align == kpl52::Align::kCenter ? Align::kCentre
                                                       : Align::kLeft;
    control.inset = c.inset;
    control.text_box = c.kind == kpl52::ControlKind::kTextBox;
    d.detail.controls.push_back(std::move(control));
  }
  return d;
}

// "?LOC:N_CBTE:2" loses its "?", then ":2" because only digits follow the last colon, and the
// colon left becomes a point: "LOC.N_CBTE". A last part of digits alone is taken for a repeat
// number, so "LOC:12" gives "LOC", while a colon at the very end is kept and becomes a point.
std::string shown_cell(std::string_view control) {
  if (control.starts_with('?')) control.remove_prefix(1);
  const std::size_t last = control.rfind(':');
  if (last != std::string_view::npos && last + 1 < control.size() &&
      control.find_first_not_of("0123456789", last + 1) == std::string_view::npos) {
    control = control.substr(0, last);
  }
  std::string cell(control);
  std::replace(cell.begin(), cell.end(), ':', '.');
  return cell;
}

std::vector<Cell> engine_cells(const kpl52::ReportDefinition& host,
                               std::span<const kpl52::CellRef> cells) {
  struct Named {
    const kpl52::CellRef* cell;
    bool shown;
  };
  // The entries point into the caller's cells instead of copying them, so the map is good only
  // during this call.
  std::map<std::string_view, Named, std::less<>> by_name;
  for (const auto& c : cells) {
    if (!by_name.emplace(c.name, Named{&c, false}).second) {
      throw std::invalid_argument(say(_("report %s is given cell %s twice"), host.name.c_str(),
                                      std::string(c.name).c_str()));
    }
  }
  std::vector<Cell> out;
  out.reserve(cells.size());
  // Walking the controls, not the cells, sets the output order; two controls that show one cell
  // add it twice, so the result can be longer than the input.
  for (const auto& control : host.controls) {
    if (control.kind == kpl52::ControlKind::kCaption) continue;
    const std::string name = shown_cell(control.name);
    const auto found = by_name.find(name);
    if (found == by_name.end()) {
      throw std::invalid_argument(say(_("report %s has no cell %s for control %s"),
                                      host.name.c_str(), name.c_str(), control.name.c_str()));
    }
    found->second.shown = true;
    const kpl52::CellRef& c = *found->second.cell;
    switch (c.type) {
      case kpl52::CellRef::Type::kText:
        out.push_back(Cell::text(static_cast<const char*>(c.address), c.size));
        break;
      case kpl52::CellRef::Type::kReal:
        out.push_back(Cell::real(static_cast<const double*>(c.address)));
        break;
      case kpl52::CellRef::Type::kWhole:
        out.push_back(Cell::whole(static_cast<const std::int32_t*>(c.address)));
        break;
    }
  }
  // Runs last, once each control has marked its cell; the map is sorted, so the first unused name
  // in that order is the one reported.
  for (const auto& [name, named] : by_name) {
    if (!named.shown) {
      throw std::invalid_argument(say(_("report %s has cell %s that no control shows"),
                                      host.name.c_str(), std::string(name).c_str()));
    }
  }
  return out;
}

}  // namespace kpl52::report
