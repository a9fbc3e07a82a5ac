/*
 * Lays out the block that prints a cheque on the left and its payment voucher on the right, and
 * supplies the values that fill it. Small builders turn a name, a place and a font into a control,
 * and build() gathers the controls into one report definition, which is made once and then shared.
 * Layout and values meet by name: the control "?LOC:N_CBTE" shows the cell "LOC.N_CBTE", and a
 * value control ending in ":2" shows the cell without that ending. A value control added or
 * renamed on one side therefore needs the same change on the other.
 */
#include "output/voucher_report.h"

#include "host/data.h"
#include "host/globals.h"

namespace kpl52::output {
namespace {

// Black is 0, so a font without a colour of its own needs a mark that is no RGB value; -1 serves
// for that.
constexpr int kBlack = 0x000000;
constexpr int kPrinterDefault = -1;

// Each text has a box, and a text wider than its box is cut at the box, so that none is ever
// drawn over another. Where the layout has room, the box reaches the next control on its line:
// the cheque's texts reach the cheque's right edge, the voucher's the band's. Texts that
// realistically fill their fields fit their boxes; only a field filled to its last character
// with the widest letters is cut.
constexpr int kBandWidth = 14167;
// Must stay below the voucher's first column. A cheque text that starts at 906 gets a box of 7300
// - 906 = 6394 and so ends 33 short of the voucher.
constexpr int kChequeEdge = 7300;               // the voucher's first column stands at 7333
// 14167 - 8583 = 5584. It fits only a box that starts at 8583; a value placed elsewhere needs its
// width counted from its own x, or it would miss the band's edge.
constexpr int kValueWidth = kBandWidth - 8583;  // the voucher's values right of their captions
// The accounting lines' value column holds the largest amount a cheque can carry,
// 999,999,999,999.99 (18 characters, right-aligned): its box reaches 1210 from 8010, and the
// cost centre, the description and their captions stand that much further right.
constexpr int kAmountWidth = 1210;
// The value box ends at 8010 + 1210 = 9220, 30 is the gap after it, and 8875 is the cost centre's
// place before the shift, so this comes to 375. The cost centre then stands at 9250 and the
// description at 9469. A change of kAmountWidth moves both along.
constexpr int kWider = 8010 + kAmountWidth + 30 - 8875;

FontSpec font(const char* face, int size, bool bold, int color) {
  FontSpec f;
  f.face = face;
  f.size = size;
  f.bold = bold;
  f.color = color;
  return f;
}

// A control at (x, y) of the band; a size of 0 is the engine's to choose.
ReportControl control(ControlKind kind, const char* name, int x, int y, int width, int height,
                      const FontSpec& f) {
  // Picture, caption, alignment and inset keep their defaults here; cell() and caption() set those
  // their kind needs, and a text box takes the control as it is.
  ReportControl c;
  c.name = name;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.font = f;
  return c;
}

// Shows a run value through a picture. Leave the width at 0 only for short values of known length;
// a text that can run long needs a width up to its neighbour, since that is where it gets cut.
ReportControl cell(const char* name, const char* picture, int x, int y, const FontSpec& f,
                   Align align = Align::kLeft, int inset = 0, int width = 0, int height = 0) {
  ReportControl c = control(ControlKind::kCell, name, x, y, width, height, f);
  c.picture = picture;
  c.align = align;
  c.inset = inset;
  return c;
}

// The text is part of the definition, so a caption has no entry in voucher_report_cells().
ReportControl caption(const char* name, const char* text, int x, int y, const FontSpec& f,
                      int width = 0, int height = 0) {
  ReportControl c = control(ControlKind::kCaption, name, x, y, width, height, f);
  c.caption = text;
  return c;
}

// Width and height have no defaults here, so a text box must be given both.
ReportControl text_box(const char* name, int x, int y, int width, int height, const FontSpec& f) {
  return control(ControlKind::kTextBox, name, x, y, width, height, f);
}

// Uses constants alone and no run data, which is what allows one definition to serve every caller.
// Controls are placed by their x and y, not by the order in which they are added.
ReportDefinition build() {
  const FontSpec kMsSans10 = font("MS Sans Serif", 10, false, kPrinterDefault);
  const FontSpec kMsSans9 = font("MS Sans Serif", 9, false, kPrinterDefault);
  const FontSpec kTahoma8Black = font("Tahoma", 8, false, kBlack);
  const FontSpec kTahoma8 = font("Tahoma", 8, false, kPrinterDefault);
  const FontSpec kTahoma9 = font("Tahoma", 9, false, kPrinterDefault);
  const FontSpec kTahoma9BoldBlack = font("Tahoma", 9, true, kBlack);
  const FontSpec kTahoma9Bold = font("Tahoma", 9, true, kPrinterDefault);
  const FontSpec kGaramond9Black = font("Garamond", 9, false, kBlack);
  const FontSpec kArial9Black = font("Arial", 9, false, kBlack);

  ReportDefinition r;
  r.name = "P1$REPORT";
  // User paper 14.5 x 11 inches; the printing area starts at (10, 10).
  r.paper_width = 14500;
  // Measures are thousandths of an inch. Across, the area runs from 10 to 10 + 14396 = 14406,
  // inside the paper's 14500, and the band of 14167 fits within it.
  r.paper_height = 11000;
  r.area_x = 10;
  r.area_y = 10;
  r.area_width = 14396;
  r.area_height = 11000;
  r.band_width = kBandWidth;
  r.voucher_from = kChequeEdge;
  r.band_height = 3667;
  r.base_font = font("Tahoma", 9, false, kPrinterDefault);

  // A reference, so that the controls land in r itself; a plain auto would fill a copy and r would
  // be returned empty.
  auto& c = r.controls;
  // Cheque: amount in figures, date boxes (year, month, day), payee, amount in words.
  c.push_back(cell("?VLRNET", "s18", 5010, 698, kMsSans10, Align::kRight, 4));
  // The same amount a second time, lower in the block. Both controls draw on the one VLRNET cell,
  // so the two figures cannot differ.
  c.push_back(cell("?VLRNET:2", "s18", 4969, 2990, kMsSans10, Align::kRight, 4));
  // One character per box, each box starting where the one before it ends: 3573 + 135 = 3708. The
  // wider steps, to 4240 and 4594, separate year, month and day.
  c.push_back(cell("?ANO_1", "s1", 3573, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(cell("?ANO_2", "s1", 3708, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(cell("?ANO_3", "s1", 3844, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(cell("?ANO_4", "s1", 3979, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(cell("?MES_1", "s1", 4240, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(cell("?MES_2", "s1", 4375, 698, kMsSans9, Align::kRight, 10, 135, 208));
  // Only 125 wide, because the day's second box starts at 4594 + 125 = 4719.
  c.push_back(cell("?DIA_1", "s1", 4594, 698, kMsSans9, Align::kRight, 10, 125, 208));
  c.push_back(cell("?DIA_2", "s1", 4719, 698, kMsSans9, Align::kRight, 10, 135, 208));
  c.push_back(
      cell("?LOC:RAZONSOCIAL", "s65", 906, 1042, kMsSans10, Align::kLeft, 4, kChequeEdge - 906));
  c.push_back(cell("?LINMNT1", "s75", 906, 1344, kMsSans10, Align::kLeft, 4, kChequeEdge - 906));
  // Starts 63 further right than the first line of words; counting the width from its own x makes
  // both lines end at the cheque's edge.
  c.push_back(cell("?LINMNT2", "s100", 969, 1646, kMsSans10, Align::kLeft, 4, kChequeEdge - 969));
  // Voucher header: number, then the payment date as year, month and day.
  c.push_back(cell("?RPT:ANOPAG:2", "n4b", 8958, 281, kTahoma8Black));
  // Added before the month but printed after it: the day stands at 9656, the month at 9365.
  c.push_back(cell("?RPT:DIAPAG:2", "n2b", 9656, 281, kTahoma8Black));
  c.push_back(cell("?RPT:MESPAG:2", "n2b", 9365, 281, kTahoma8Black));
  c.push_back(
      cell("?LOC:N_CBTE", "s16", 7438, 271, kTahoma9BoldBlack, Align::kLeft, 0, 8958 - 7438));
  // Voucher captions and their values.
  c.push_back(
      cell("?LOC:BCO_DESCRIPCION", "s20", 8583, 958, kTahoma8Black, Align::kLeft, 1, kValueWidth));
  c.push_back(caption("?STRING21", "Banco Gira:", 7823, 958, kTahoma9BoldBlack));
  c.push_back(
      cell("?CIGD:CTA_BCO", "s15", 8583, 1104, kTahoma8Black, Align::kLeft, 0, kValueWidth));
  c.push_back(caption("?STRING133", "Cbte Contable:", 7573, 1521, kTahoma9Bold));
  c.push_back(cell("?LOC:CBTE_CNT", "s20", 8583, 1521, kTahoma8, Align::kLeft, 0, kValueWidth));
  c.push_back(caption("?STRING44", "Nit:", 8313, 458, kTahoma9BoldBlack));
  // This caption has a fixed box, which ends at 7750 + 781 = 8531, ahead of its value at 8583.
  c.push_back(caption("?STRING39", "Cheque Nro:", 7750, 1656, kTahoma9BoldBlack, 781, 188));
  c.push_back(
      cell("?LOC:N_CHEQUE", "s20", 8583, 1667, kTahoma8Black, Align::kLeft, 0, kValueWidth));
  c.push_back(caption("?STRING22", "Cuenta Bco. Prov:", 7385, 1281, kTahoma9BoldBlack));
  // Starts at 8594, not 8583, so kValueWidth would carry it 11 past the band's edge; the width is
  // counted from its own x.
  c.push_back(text_box("?LOC:CUENTA_PRO:2", 8594, 1281, kBandWidth - 8594, 229, kTahoma9));
  c.push_back(
      cell("?GLO:USUARIO", "s12", 7646, 3281, kTahoma9, Align::kLeft, 0, kBandWidth - 7646));
  c.push_back(caption("?STRING22:2", "Cuenta Bco. Gira :", 7396, 1104, kTahoma9BoldBlack));
  c.push_back(
      cell("?LOC:BENEFICIARIO", "s50", 8583, 802, kTahoma8Black, Align::kLeft, 0, kValueWidth));
  c.push_back(caption("?STRING61", "Otro Beneficiario:", 7427, 802, kTahoma9BoldBlack));
  c.push_back(
      cell("?LOC:DSC_TERCERO", "s50", 8583, 646, kTahoma8Black, Align::kLeft, 0, kValueWidth));
  c.push_back(caption("?STRING25:2", "Beneficiario:", 7760, 646, kTahoma9BoldBlack));
  c.push_back(cell("?PRO:NIT", "s15", 8583, 469, kTahoma8Black, Align::kLeft, 0, kValueWidth));
  // Accounting lines: column captions, then four lines of account, value, cost centre and
  // description.
  c.push_back(caption("?STRING139", "Cuenta", 7333, 2010, kTahoma9));
  // The captions from here to the right carry the same kWider as their columns; without it they
  // would stand over the amounts.
  c.push_back(caption("?STRING140", "Valor", 8531 + kWider, 2000, kTahoma9));
  c.push_back(caption("?STRING141", "CP", 8885 + kWider, 2000, kTahoma9));
  // \xF3 is the single byte for an accented o in Windows-1252. The escape ends at the n because n
  // is no hexadecimal digit; a letter from a to f in that place would be read as part of it.
  c.push_back(caption("?STRING142", "Descripci\xF3n", 9417 + kWider, 2000, kTahoma9));
  c.push_back(
      cell("?LOC:CUENTA_1", "s12", 7333, 2188, kGaramond9Black, Align::kLeft, 0, 8010 - 7333));
  c.push_back(
      cell("?LOC:CUENTA_2", "s12", 7333, 2344, kGaramond9Black, Align::kLeft, 0, 8010 - 7333));
  c.push_back(
      cell("?LOC:CUENTA_3", "s12", 7333, 2490, kGaramond9Black, Align::kLeft, 0, 8010 - 7333));
  c.push_back(
      cell("?LOC:CUENTA_4", "s12", 7333, 2646, kGaramond9Black, Align::kLeft, 0, 8010 - 7333));
  // Right-aligned in boxes of equal place, width and inset, so the four amounts line up at their
  // right ends. Each box spans 8010 to 9220.
  c.push_back(cell("?LOC:VR_CUENTA_1", "N18.2B", 8010, 2188, kArial9Black, Align::kRight, 60,
                   kAmountWidth));
  c.push_back(cell("?LOC:VR_CUENTA_2", "N18.2B", 8010, 2344, kArial9Black, Align::kRight, 60,
                   kAmountWidth));
  c.push_back(cell("?LOC:VR_CUENTA_3", "N18.2B", 8010, 2490, kArial9Black, Align::kRight, 60,
                   kAmountWidth));
  c.push_back(cell("?LOC:VR_CUENTA_4", "N18.2B", 8010, 2646, kArial9Black, Align::kRight, 60,
                   kAmountWidth));
  // Both this column and the description are shifted by kWider, so the shift cancels out of the
  // width: 9094 - 8875 = 219, from 9250 to 9469.
  c.push_back(cell("?LOC:CCOSTO_1", "s3", 8875 + kWider, 2188, kGaramond9Black, Align::kLeft, 0,
                   9094 - 8875));
  c.push_back(cell("?LOC:CCOSTO_2", "s3", 8875 + kWider, 2344, kGaramond9Black, Align::kLeft, 0,
                   9094 - 8875));
  c.push_back(cell("?LOC:CCOSTO_3", "s3", 8875 + kWider, 2500, kGaramond9Black, Align::kLeft, 0,
                   9094 - 8875));
  c.push_back(cell("?LOC:CCOSTO_4", "s3", 8875 + kWider, 2656, kGaramond9Black, Align::kLeft, 0,
                   9094 - 8875));
  // Observations.
  c.push_back(cell("?LOC:OBSERVACIONES_1", "s70", 7469, 2958, kTahoma9, Align::kLeft, 0,
                   kBandWidth - 7469));
  c.push_back(cell("?LOC:OBSERVACIONES_2", "s70", 7469, 3125, kTahoma9, Align::kLeft, 0,
                   kBandWidth - 7469));
  // The shift must come off the width as well: 14167 - 9094 - 375 = 4698. Without that the box
  // would pass the band's edge by 375.
  c.push_back(cell("?LOC:DCS_FCT_1", "s25", 9094 + kWider, 2188, kGaramond9Black, Align::kLeft, 0,
                   kBandWidth - 9094 - kWider));
  c.push_back(cell("?LOC:DCS_FCT_2", "s25", 9094 + kWider, 2344, kGaramond9Black, Align::kLeft, 0,
                   kBandWidth - 9094 - kWider));
  c.push_back(cell("?LOC:DCS_FCT_3", "s25", 9094 + kWider, 2490, kGaramond9Black, Align::kLeft, 0,
                   kBandWidth - 9094 - kWider));
  c.push_back(cell("?LOC:DCS_FCT_4", "s25", 9094 + kWider, 2646, kGaramond9Black, Align::kLeft, 0,
                   kBandWidth - 9094 - kWider));
  return r;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. C++ makes
// the initialisation of a local static happen once even when threads arrive together.
const ReportDefinition& voucher_report_definition() {
  static const ReportDefinition definition = build();
  return definition;
}

// The values come from three places: the run's work areas, the global user name and the database
// record buffers. The order detail and the supplier must already be loaded in those buffers when
// this is called.
std::vector<CellRef> voucher_report_cells(const WorkAreas& w) {
  const Loc& loc = w.LOC;
  const ReportCells& cells = w.CELLS;
  const Records& rec = DATA().rec;
  // Names count from 1 and arrays from 0, so "LOC.CUENTA_1" is CUENTA[0]. VLRNET is listed once
  // although two controls show it.
  return {
      CellRef::of("VLRNET", cells.VLRNET),
      CellRef::of("ANO_1", cells.ANO_1),
      CellRef::of("ANO_2", cells.ANO_2),
      CellRef::of("ANO_3", cells.ANO_3),
      CellRef::of("ANO_4", cells.ANO_4),
      CellRef::of("MES_1", cells.MES_1),
      CellRef::of("MES_2", cells.MES_2),
      CellRef::of("DIA_1", cells.DIA_1),
      CellRef::of("DIA_2", cells.DIA_2),
      CellRef::of("LOC.RAZONSOCIAL", loc.RAZONSOCIAL),
      CellRef::of("LINMNT1", cells.LINMNT1),
      CellRef::of("LINMNT2", cells.LINMNT2),
      CellRef::of("RPT.ANOPAG", w.RPT.ANOPAG),
      CellRef::of("RPT.DIAPAG", w.RPT.DIAPAG),
      CellRef::of("RPT.MESPAG", w.RPT.MESPAG),
      CellRef::of("LOC.N_CBTE", loc.N_CBTE),
      CellRef::of("LOC.BCO_DESCRIPCION", loc.BCO_DESCRIPCION),
      CellRef::of("CIGD.CTA_BCO", rec.CIGD.CTA_BCO),
      CellRef::of("LOC.CBTE_CNT", loc.CBTE_CNT),
      CellRef::of("LOC.N_CHEQUE", loc.N_CHEQUE),
      CellRef::of("LOC.CUENTA_PRO", loc.CUENTA_PRO),
      CellRef::of("GLO.USUARIO", GLO.USUARIO),
      CellRef::of("LOC.BENEFICIARIO", loc.BENEFICIARIO),
      CellRef::of("LOC.DSC_TERCERO", loc.DSC_TERCERO),
      CellRef::of("PRO.NIT", rec.PRO.NIT),
      CellRef::of("LOC.CUENTA_1", loc.CUENTA[0]),
      CellRef::of("LOC.CUENTA_2", loc.CUENTA[1]),
      CellRef::of("LOC.CUENTA_3", loc.CUENTA[2]),
      CellRef::of("LOC.CUENTA_4", loc.CUENTA[3]),
      CellRef::of("LOC.VR_CUENTA_1", loc.VR_CUENTA[0]),
      CellRef::of("LOC.VR_CUENTA_2", loc.VR_CUENTA[1]),
      CellRef::of("LOC.VR_CUENTA_3", loc.VR_CUENTA[2]),
      CellRef::of("LOC.VR_CUENTA_4", loc.VR_CUENTA[3]),
      CellRef::of("LOC.CCOSTO_1", loc.CCOSTO[0]),
      CellRef::of("LOC.CCOSTO_2", loc.CCOSTO[1]),
      CellRef::of("LOC.CCOSTO_3", loc.CCOSTO[2]),
      CellRef::of("LOC.CCOSTO_4", loc.CCOSTO[3]),
      CellRef::of("LOC.OBSERVACIONES_1", loc.OBSERVACIONES[0]),
      CellRef::of("LOC.OBSERVACIONES_2", loc.OBSERVACIONES[1]),
      CellRef::of("LOC.DCS_FCT_1", loc.DCS_FCT[0]),
      CellRef::of("LOC.DCS_FCT_2", loc.DCS_FCT[1]),
      CellRef::of("LOC.DCS_FCT_3", loc.DCS_FCT[2]),
      CellRef::of("LOC.DCS_FCT_4", loc.DCS_FCT[3]),
  };
}

}  // namespace kpl52::output
