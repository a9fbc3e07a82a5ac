// The voucher block as the report engine prints it: every control at its place with its cell's
// value as its picture shows it, the pictures' edge cases, and the pages the blocks fill.
#include "output/voucher_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_report.h"
#include "host/globals.h"
#include "platform/report/font_library.h"
#include "platform/report/metafile_reader.h"

namespace kpl52::output {
namespace {

using report::Metafile;
using report::MetafileText;

constexpr int kArea = 10;  // the printing area's origin on the page

// Prints blocks through the real engine and reads the page images back, so the checks are made on
// what was drawn and not on what was asked for.
class VoucherReport : public ::testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<WorkAreas>();
    report = std::make_unique<support::EngineReport>(voucher_report_definition());
    // The values are set before the cells are collected and the report is opened, so each test can
    // print at once.
    fill();
    const std::vector<CellRef> cells = voucher_report_cells(*w);
    report->open(cells);
    report->set_preview(&w->PREVIEW, nullptr);
  }

  // Every cell with a value of its own; the long ones longer than their pictures.
  void fill() {
    w->CELLS.VLRNET = "****$12,345.67****";
    w->CELLS.ANO_1 = "2";
    w->CELLS.ANO_2 = "0";
    w->CELLS.ANO_3 = "2";
    w->CELLS.ANO_4 = "4";
    w->CELLS.MES_1 = "3";
    w->CELLS.MES_2 = " ";
    w->CELLS.DIA_1 = "5";
    w->CELLS.DIA_2 = " ";
    // The letters after the sixty R's show exactly where the text was cut: a picture of 65
    // characters must end in ABCDE.
    w->LOC.RAZONSOCIAL = std::string(60, 'R') + "ABCDEFGHIJ" + std::string(30, 'Z');  // 100
    w->CELLS.LINMNT1 =
        "***DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE "
        "CENTAVOS M/CTE*******";
    w->CELLS.LINMNT2 = std::string(100, '*');
    w->RPT.ANOPAG = "2024";
    w->RPT.MESPAG = "3 ";
    w->RPT.DIAPAG = "5 ";
    w->LOC.N_CBTE = "CE-0000123";
    w->LOC.BCO_DESCRIPCION = "BANCO DE LA PRUEBA";
    data.rec.CIGD.CTA_BCO = "001-2345-678";
    w->LOC.CBTE_CNT = "EG 2024-0042";
    w->LOC.N_CHEQUE = "0004711";
    w->LOC.CUENTA_PRO = "987654 - BANCO UNO";
    GLO.USUARIO = "operadora";
    w->LOC.BENEFICIARIO = "OTRA PERSONA";
    w->LOC.DSC_TERCERO = "PROVEEDOR DE PRUEBA LTDA";
    data.rec.PRO.NIT = "900123456-7";
    const char* accounts[] = {"1105050100000001", "2205050200000002", "2365", "1110"};
    // One amount for each case of the picture: a plain one, a zero that prints as nothing, one
    // rounded to two decimals (1,234,567.89) and a negative one.
    const double values[] = {12345.67, 0, 1234567.891, -250};
    const char* centres[] = {"0100", "02", "", "9"};
    const char* descriptions[] = {"FACTURA PROVEEDOR 12345-6789", "RETENCION", "", "BANCO"};
    for (int i = 0; i < 4; ++i) {
      w->LOC.CUENTA[i] = accounts[i];
      w->LOC.VR_CUENTA[i] = values[i];
      w->LOC.CCOSTO[i] = centres[i];
      w->LOC.DCS_FCT[i] = descriptions[i];
    }
    // Lines past the fourth, and observations past the second, are never printed.
    w->LOC.CUENTA[4] = "QUINTA";
    w->LOC.VR_CUENTA[4] = 5.55;
    w->LOC.DCS_FCT[4] = "QUINTA LINEA";
    for (int i = 0; i < 10; ++i) w->LOC.OBSERVACIONES[i] = "OBSERVACION " + std::to_string(i + 1);
  }

  // Ends the page first, because its image reaches the queue only then. Call it once, after the
  // blocks are printed.
  Metafile first_page() {
    report->end_page();
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_GE(w->PREVIEW.records(), 1u);
    w->PREVIEW.get(1);
    return report::read_metafile(std::string(w->PREVIEW.rec.FILENAME.clipped()));
  }

  support::BuffersOnly data;
  std::unique_ptr<WorkAreas> w;
  std::unique_ptr<support::EngineReport> report;
};

TEST(VoucherReportDefinition, HasTheBlockThePageAndFiftySixControls) {
  const ReportDefinition& r = voucher_report_definition();
  EXPECT_EQ(r.name, "P1$REPORT");
  EXPECT_EQ(std::make_pair(r.paper_width, r.paper_height), std::make_pair(14500, 11000));
  EXPECT_EQ(std::make_pair(r.area_x, r.area_y), std::make_pair(10, 10));
  EXPECT_EQ(std::make_pair(r.area_width, r.area_height), std::make_pair(14396, 11000));
  EXPECT_EQ(std::make_pair(r.band_width, r.band_height), std::make_pair(14167, 3667));
  ASSERT_EQ(r.controls.size(), 56u);
  int captions = 0;
  // Each comparison adds 1 or 0. The 56 controls are 12 captions and 44 others, which is also the
  // number of cells below.
  for (const auto& c : r.controls) captions += c.kind == ControlKind::kCaption;
  EXPECT_EQ(captions, 12);
  const WorkAreas w;
  support::BuffersOnly data;
  EXPECT_EQ(voucher_report_cells(w).size(), 44u);
}

// Where each control's text must be drawn, and what it must show.
struct Shown {
  const char* control;
  std::string text;
};

TEST_F(VoucherReport, EveryControlShowsItsCellAtItsPlace) {
  report->print_band();
  const Metafile page = first_page();
  report::FontLibrary& fonts = report::FontLibrary::shared();
  const report::Font ms_sans("MS Sans Serif", 10);
  const report::Font arial("Arial", 9);
  // Lists 51 of the 56 controls. The other five have nothing to print: the blank second digits of
  // month and day, the zero second amount, and the empty third cost centre and description.
  const std::vector<Shown> expected = {
      {"?VLRNET", "****$12,345.67****"},
      {"?VLRNET:2", "****$12,345.67****"},
      {"?ANO_1", "2"},
      {"?ANO_2", "0"},
      {"?ANO_3", "2"},
      {"?ANO_4", "4"},
      {"?MES_1", "3"},
      {"?DIA_1", "5"},
      {"?LOC:RAZONSOCIAL", std::string(60, 'R') + "ABCDE"},  // 65 of 100
      {"?LINMNT1",
       "***DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE CENTAVOS"},  // 75
      {"?LINMNT2", std::string(100, '*')},
      {"?RPT:ANOPAG:2", "2024"},
      {"?RPT:DIAPAG:2", "5"},  // a one-digit day prints as that number
      {"?RPT:MESPAG:2", "3"},
      {"?LOC:N_CBTE", "CE-0000123"},
      {"?LOC:BCO_DESCRIPCION", "BANCO DE LA PRUEBA"},
      {"?STRING21", "Banco Gira:"},
      {"?CIGD:CTA_BCO", "001-2345-678"},
      {"?STRING133", "Cbte Contable:"},
      {"?LOC:CBTE_CNT", "EG 2024-0042"},
      {"?STRING44", "Nit:"},
      {"?STRING39", "Cheque Nro:"},
      {"?LOC:N_CHEQUE", "0004711"},
      {"?STRING22", "Cuenta Bco. Prov:"},
      {"?LOC:CUENTA_PRO:2", "987654 - BANCO UNO"},
      {"?GLO:USUARIO", "operadora"},
      {"?STRING22:2", "Cuenta Bco. Gira :"},
      {"?LOC:BENEFICIARIO", "OTRA PERSONA"},
      {"?STRING61", "Otro Beneficiario:"},
      {"?LOC:DSC_TERCERO", "PROVEEDOR DE PRUEBA LTDA"},
      {"?STRING25:2", "Beneficiario:"},
      {"?PRO:NIT", "900123456-7"},
      {"?STRING139", "Cuenta"},
      {"?STRING140", "Valor"},
      {"?STRING141", "CP"},
      {"?STRING142", "Descripci\xF3n"},
      {"?LOC:CUENTA_1", "110505010000"},  // 12 of 16
      {"?LOC:CUENTA_2", "220505020000"},
      {"?LOC:CUENTA_3", "2365"},
      {"?LOC:CUENTA_4", "1110"},
      {"?LOC:VR_CUENTA_1", "12,345.67"},
      {"?LOC:VR_CUENTA_3", "1,234,567.89"},
      {"?LOC:VR_CUENTA_4", "-250.00"},
      {"?LOC:CCOSTO_1", "010"},  // 3 characters
      {"?LOC:CCOSTO_2", "02"},
      {"?LOC:CCOSTO_4", "9"},
      {"?LOC:OBSERVACIONES_1", "OBSERVACION 1"},
      {"?LOC:OBSERVACIONES_2", "OBSERVACION 2"},
      {"?LOC:DCS_FCT_1", "FACTURA PROVEEDOR 12345-6"},  // 25 of 28
      {"?LOC:DCS_FCT_2", "RETENCION"},
      {"?LOC:DCS_FCT_4", "BANCO"},
  };
  // The table above gives only names and texts; places and fonts are looked up in the definition
  // by name.
  std::map<std::string, const ReportControl*> controls;
  for (const auto& c : voucher_report_definition().controls) controls[c.name] = &c;

  // Each drawn text may be claimed once, so one text cannot satisfy two controls, and what is left
  // unclaimed at the end was not expected.
  std::vector<bool> used(page.texts.size(), false);
  for (const auto& e : expected) {
    // Must stop the test here: looking up an unknown name in the map would insert a null pointer,
    // which the next line follows.
    ASSERT_TRUE(controls.count(e.control)) << e.control;
    const ReportControl& c = *controls[e.control];
    double x = kArea + c.x + c.inset;
    // Right-aligned text is placed by its right edge, so the inset is taken off the far side
    // instead of being added to the near one.
    if (c.align == Align::kRight) {
      double width = c.width;
      // A control without a width gets it from its picture: 18 letters for s18, 13 digits for
      // N13.2B. The sizes are the fonts' points in thousandths of an inch: 10 points are 139 and 9
      // points are 125.
      if (width == 0 && c.picture == "s18") width = 18 * fonts.letter_width(ms_sans, 139);
      if (width == 0 && c.picture == "N13.2B") width = 13 * fonts.digit_width(arial, 125);
      x = kArea + c.x + width - c.inset;
    }
    const double y = kArea + c.y;
    bool found = false;
    for (std::size_t i = 0; i < page.texts.size(); ++i) {
      const MetafileText& t = page.texts[i];
      // The horizontal place may be off by less than one unit, as a width measured from a font
      // need not be whole; the vertical one must match exactly.
      if (!used[i] && std::abs(t.x - x) < 1 && t.y == y) {
        EXPECT_EQ(t.text, e.text) << e.control;
        EXPECT_EQ(t.font.face, c.font.face) << e.control;
        used[i] = found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << e.control << " drew nothing at (" << x << ", " << y << ")";
  }
  // Nothing else: zero values, blank cells, fifth lines and later observations print nothing.
  for (std::size_t i = 0; i < page.texts.size(); ++i) {
    EXPECT_TRUE(used[i]) << "unexpected text \"" << page.texts[i].text << "\" at ("
                         << page.texts[i].x << ", " << page.texts[i].y << ")";
  }
}

TEST_F(VoucherReport, SevenBlocksGiveThreePages) {
  for (int i = 0; i < 7; ++i) report->print_band();
  report->end_page();
  // Three blocks fill a page, so seven make pages of 3, 3 and 1. The last page counts only because
  // it was ended by hand.
  EXPECT_EQ(w->PREVIEW.records(), 3u);
}

TEST_F(VoucherReport, TheHostFontChoiceReachesEveryControl) {
  // The colour keeps red in its lowest byte, so 0x0000FF must come back as full red. The style
  // number joins the weight 700, which is bold, with the italic flag.
  report->set_font(FontChoice{"Arial", 12, 0x0000FF, 700 | kFontItalic});
  report->print_band();
  const Metafile page = first_page();
  ASSERT_FALSE(page.texts.empty());
  for (const auto& t : page.texts) {
    EXPECT_EQ(t.font.face, "Arial") << t.text;
    // 12 points are 12 * 1000 / 72 = 166.67 thousandths of an inch, rounded to 167.
    EXPECT_DOUBLE_EQ(t.em, 167) << t.text;
    EXPECT_TRUE(t.font.bold() && t.font.italic) << t.text;
    EXPECT_EQ(t.font.colour, (report::Colour{0xFF, 0, 0})) << t.text;
  }
}

}  // namespace
}  // namespace kpl52::output
