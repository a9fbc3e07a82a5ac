/*
 * Checks how a cheque's date and amount cells are filled, first step by step and then as a whole.
 * The date, the splitting of the words and the figure are run alone on tables of cases. The
 * AmountFields fixture then drives fill_amount_fields, which takes the amount from LOC.NETO,
 * chooses the date's record by ENTRY.TIPO and gets the words from the fake host. Its tests start
 * from cells that hold another order's values, so a cell neither filled nor cleared shows up. The
 * last test draws random amounts and accepts either a complete print or a refusal.
 */
#include "cheque/amount_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "cents_print.h"
#include "cheque/amount_figure.h"
#include "fake_host.h"
#include "host/date.h"
#include "platform/services/amount_words.h"

namespace kpl52::cheque {
namespace {

// Cells keep their blanks here: "3 " is the digit 3 and a blank cell.
std::string date_cells(const ReportCells& c) {
  std::string s;
  // The expected strings rely on this order: year, month, day. Each cell adds one character, blank
  // or not, so the result has eight.
  for (const PText<1>* cell :
       {&c.ANO_1, &c.ANO_2, &c.ANO_3, &c.ANO_4, &c.MES_1, &c.MES_2, &c.DIA_1, &c.DIA_2}) {
    s += cell->view();
  }
  return s;
}

// A single-digit month or day stands in the first of its two cells with a blank after it, so 5
// March 2024 reads "20243 5 " and not "20240305".
TEST(PaymentDate, DigitsWithoutLeadingZeros) {
  const struct {
    Date date;
    const char* year;
    const char* month;
    const char* day;
    const char* cells;  // ANO_1..ANO_4, MES_1, MES_2, DIA_1, DIA_2
  } cases[] = {
      {date_from_ymd(2024, 3, 5), "2024", "3 ", "5 ", "20243 5 "},
      {date_from_ymd(2023, 12, 25), "2023", "12", "25", "20231225"},
      {date_from_ymd(2024, 10, 1), "2024", "10", "1 ", "2024101 "},
      {0, "    ", "  ", "  ", "        "},  // no date: every cell blank
  };
  for (const auto& c : cases) {
    // Both targets are new for each case, so nothing but the two digits set below can be left
    // over.
    Rpt rpt;
    ReportCells cells;
    cells.ANO_1 = "9";  // a previous order's digits are overwritten
    cells.DIA_2 = "9";
    fill_payment_date(c.date, rpt, cells);
    EXPECT_EQ(rpt.ANOPAG.view(), c.year);
    EXPECT_EQ(rpt.MESPAG.view(), c.month);
    EXPECT_EQ(rpt.DIAPAG.view(), c.day);
    EXPECT_EQ(date_cells(cells), c.cells) << c.year << c.month << c.day;
  }
}

// The two records hold different dates, so the cells tell which one was read. Trailing blanks in
// the flag do not matter ("N  " is N), but case and further letters do ("n" and "NN" are not).
TEST(PaymentDate, KindFlagChoosesTheRecord) {
  // It is not passed to anything, yet must live through the calls below, because
  // fill_amount_fields gets the words from it.
  support::FakeHost host;
  const struct {
    const char* kind;
    const char* cells;
  } cases[] = {
      {"N", "20243 5 "}, {"N  ", "20243 5 "},  // payment order: CIG's date
      {"n", "20231225"}, {"", "20231225"},     // anything else: the global order's
      {" ", "20231225"}, {"G", "20231225"},   {"NN", "20231225"},
  };
  for (const auto& c : cases) {
    auto wa = std::make_unique<WorkAreas>();
    CigRecord cig{};
    CigtRecord cigt{};
    cig.FECHA_PAGO.value = date_from_ymd(2024, 3, 5);
    cigt.FECHA_PAGO.value = date_from_ymd(2023, 12, 25);
    wa->ENTRY.TIPO = c.kind;
    // Any printable amount would do; the date is what this test looks at.
    wa->LOC.NETO = 1;
    fill_amount_fields(*wa, cig, cigt);
    EXPECT_EQ(date_cells(wa->CELLS), c.cells) << '"' << c.kind << '"';
  }
}

TEST(SplitAmountWords, Lines) {
  const std::string w40 = "***" + std::string(16, 'A') + " " + std::string(17, 'B') + "***";
  const std::string w75 = "***" + std::string(34, 'A') + " " + std::string(34, 'B') + "***";
  const std::string w76 = "***" + std::string(34, 'A') + " " + std::string(35, 'B') + "***";
  // A blank at position 75 and a longer rest.
  const std::string blank75 = "***" + std::string(71, 'A') + " " + std::string(20, 'B') + "***";
  const std::string no_blank = "***" + std::string(72, 'A') + " " + "BB***";
  // 80 characters after the split fit; 81 do not.
  const std::string rest80 = "***" + std::string(60, 'A') + " " + std::string(77, 'B') + "***";
  // The split would be at 64 in both texts. The rest is 77 letters and three stars, 80, in the
  // first, and 78 and three, 81, in the second.
  const std::string rest81 = "***" + std::string(60, 'A') + " " + std::string(78, 'B') + "***";
  // Guards the cases themselves: they test the limit only if the texts are exactly 75 and 76
  // characters long.
  ASSERT_EQ(w40.size(), 40u);
  ASSERT_EQ(w75.size(), 75u);
  ASSERT_EQ(w76.size(), 76u);
  const struct {
    const std::string& wrapped;
    std::size_t split;
    std::string line1;
    std::string line2;
  } cases[] = {
      {w40, 75, w40, ""},
      {w75, 75, w75, ""},
      {w76, 38, w76.substr(0, 38), w76.substr(38)},
      {blank75, 75, blank75.substr(0, 75), blank75.substr(75)},
      {no_blank, 0, "", ""},
      {rest80, 64, rest80.substr(0, 64), rest80.substr(64)},
      {rest81, 0, "", ""},
  };
  for (const auto& c : cases) {
    // The lines start filled so that the two cases with split 0 prove that old text is blanked.
    PText<100> line1("old line 1");
    PText<100> line2("old line 2");
    EXPECT_EQ(split_amount_words(c.wrapped, line1, line2), c.split) << c.wrapped;
    EXPECT_EQ(line1, c.line1) << c.wrapped;
    EXPECT_EQ(line2, c.line2) << c.wrapped;
  }
  // Line 1 ends with the blank; line 2 starts with the next word and ends with the stars.
  PText<100> line1;
  PText<100> line2;
  split_amount_words(w76, line1, line2);
  EXPECT_EQ(line1.view()[37], ' ');
  EXPECT_EQ(line2.clipped(), std::string(35, 'B') + "***");
}

TEST(SplitAmountWords, SixStarsStandOnLineOne) {
  PText<100> line1;
  PText<100> line2;
  EXPECT_EQ(split_amount_words("******", line1, line2), 75u);
  EXPECT_EQ(line1, "******");
  EXPECT_TRUE(line2.blank());
}

// The 18 cells hold stars, one blank, the figure and stars. For 12,345.67, nine characters and the
// blank leave eight stars, four on each side; for 1,234.56 nine are left, five before and four
// after.
TEST(FigureCells, StarsBlankDigitsStars) {
  const struct {
    std::int64_t cents;
    const char* cells;
  } cases[] = {
      {1234567, "**** 12,345.67****"},
      {123456, "***** 1,234.56****"},  // odd: the extra star goes left
      {45, "******* 0.45******"},      // below 1: a zero before the point
      {0, "******* 0.00******"},
      {99999999999, "** 999,999,999.99*"},
      {100000000000, "* 1,000,000,000.00"},  // 17 characters still leave a star before
      {999999999999, "* 9,999,999,999.99"},
  };
  for (const auto& c : cases) {
    PText<18> cells;
    EXPECT_TRUE(figure_cells(Cents::from_count(c.cents), cells)) << c.cents;
    EXPECT_EQ(cells.view(), c.cells);
  }
}

// 1,000,000,000,000 cents are 10,000,000,000.00: 17 characters and the blank fill all 18 cells,
// leaving none for the star that must stand in front. The cells are then blanked, not left with
// the old text.
TEST(FigureCells, NoStarBeforeTheDigitsDoesNotFit) {
  for (std::int64_t cents : {1000000000000LL, 99999999999999LL}) {
    PText<18> cells("old");
    EXPECT_FALSE(figure_cells(Cents::from_count(cents), cells)) << cents;
    EXPECT_TRUE(cells.blank());
  }
}

// Holds one order's records and work areas together with the host. Tests read the host's call
// counters and replace its words function to feed in other texts.
class AmountFields : public ::testing::Test {
 protected:
  AmountFieldsOutcome fill(double amount) {
    wa->LOC.NETO = amount;
    return fill_amount_fields(*wa, cig, cigt);
  }
  // The date cells are left out because the date is filled even when the amount is refused.
  void expect_amount_cells_blank() {
    EXPECT_TRUE(wa->CELLS.VLRNET.blank());
    EXPECT_TRUE(wa->CELLS.LINMNT1.blank());
    EXPECT_TRUE(wa->CELLS.LINMNT2.blank());
    EXPECT_TRUE(wa->CELLS.MONTO_LETRAS.blank());
  }
  // A previous order's values, which a failing order must not leave behind.
  void SetUp() override {
    // The tests with tables call SetUp again before each case. It does not touch the host, so
    // counters and words have to be set there.
    wa->ENTRY.TIPO = "N";
    // This number ends the text of each fault message expected below.
    wa->ENTRY.CNSCIG = "2001";
    cig.FECHA_PAGO.value = date_from_ymd(2024, 3, 5);
    wa->CELLS.VLRNET = "**** 12,345.67****";
    wa->CELLS.LINMNT1 = "***OLD WORDS***";
    wa->CELLS.LINMNT2 = "OLD";
    wa->CELLS.MONTO_LETRAS = "***OLD WORDS***";
  }

  support::FakeHost host;
  std::unique_ptr<WorkAreas> wa = std::make_unique<WorkAreas>();
  CigRecord cig{};
  CigtRecord cigt{};
};

TEST_F(AmountFields, FillsFigureAndWordsOnTwoLines) {
  const AmountFieldsOutcome outcome = fill(12345.67);
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(outcome.cents, Cents::from_count(1234567));
  EXPECT_EQ(wa->LOC.VALOR, 12345.67);
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "**** 12,345.67****");
  EXPECT_EQ(wa->CELLS.MONTO_LETRAS,
            "***DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE CENTAVOS "
            "M/CTE***");
  EXPECT_EQ(wa->CELLS.LINMNT1,
            "***DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE ");
  EXPECT_EQ(wa->CELLS.LINMNT2, "CENTAVOS M/CTE***");
  EXPECT_EQ(date_cells(wa->CELLS), "20243 5 ");
  // The words are asked for once and read back once, and they are read without the stars around
  // them.
  EXPECT_EQ(host.montoesc_calls, 1);
  EXPECT_EQ(host.leermonto_calls, 1);
  EXPECT_EQ(host.last_read,
            "DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE CENTAVOS M/CTE");
}

TEST_F(AmountFields, ShortWordsStandOnLineOne) {
  ASSERT_TRUE(fill(1).ok());
  EXPECT_EQ(wa->CELLS.LINMNT1, "***UN PESO M/CTE***");
  EXPECT_TRUE(wa->CELLS.LINMNT2.blank());
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "******* 1.00******");
}

TEST_F(AmountFields, AmountBelowOneAndZero) {
  ASSERT_TRUE(fill(0.45).ok());
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "******* 0.45******");
  EXPECT_EQ(wa->CELLS.LINMNT1, "***CERO PESOS CON CUARENTA Y CINCO CENTAVOS M/CTE***");
  // Zero is a printable amount, not a fault. This fill runs over the cells of the one before,
  // without a new SetUp.
  ASSERT_TRUE(fill(0).ok());
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "******* 0.00******");
  EXPECT_EQ(wa->CELLS.LINMNT1, "***CERO PESOS M/CTE***");
}

TEST_F(AmountFields, FigureAndWordsRoundAlike) {
  // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
  // 1.00. Figure and words must both say 1.01.
  const AmountFieldsOutcome outcome = fill(1.005);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.cents, Cents::from_count(101));
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "******* 1.01******");
  EXPECT_EQ(wa->CELLS.LINMNT1, "***UN PESO CON UN CENTAVO M/CTE***");
}

TEST_F(AmountFields, LargestFigureThatFits) {
  const AmountFieldsOutcome outcome = fill(1000000000);
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  // Sixteen characters, the blank and one star fill the 18 cells. Figures up to 9,999,999,999.99
  // have this same width.
  EXPECT_EQ(wa->CELLS.VLRNET.view(), "* 1,000,000,000.00");
  EXPECT_EQ(wa->CELLS.LINMNT1, "***MIL MILLONES DE PESOS M/CTE***");
}

TEST_F(AmountFields, FaultsStopTheOrderWithAClearText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // words_asked shows the order of the checks: not a number, negative and too wide are found
  // before the host is asked for words. The messages use a single-byte character set, in which
  // \xDA is the accented U. They quote the amount unrounded: -0.004 is refused as negative
  // although it rounds to zero, and 9,999,999,999.995 because it rounds up to 10,000,000,000.00.
  const struct {
    double amount;
    AmountFault fault;
    const char* message;
    bool words_asked;
  } cases[] = {
      {nan, AmountFault::kNotANumber,
       "ERROR VALOR DEL CHEQUE NO ES UN N\xDAMERO PARA CONSECUTIVO 2001", false},
      {inf, AmountFault::kNotANumber,
       "ERROR VALOR DEL CHEQUE NO ES UN N\xDAMERO PARA CONSECUTIVO 2001", false},
      {-inf, AmountFault::kNotANumber,
       "ERROR VALOR DEL CHEQUE NO ES UN N\xDAMERO PARA CONSECUTIVO 2001", false},
      {-1, AmountFault::kNegative, "ERROR VALOR DEL CHEQUE NEGATIVO -1.00 PARA CONSECUTIVO 2001",
       false},
      {-0.004, AmountFault::kNegative,
       "ERROR VALOR DEL CHEQUE NEGATIVO -0.004 PARA CONSECUTIVO 2001", false},
      {10000000000, AmountFault::kFigureTooWide,
       "ERROR VALOR 10,000,000,000.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001", false},
      {9999999999.995, AmountFault::kFigureTooWide,
       "ERROR VALOR 9,999,999,999.995 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001", false},
      {1e15, AmountFault::kFigureTooWide,
       "ERROR VALOR 1,000,000,000,000,000.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001", false},
      // Real words, too long for the two lines (170 characters with the stars).
      {4454454454.74, AmountFault::kWordsTooLong,
       "ERROR VALOR EN LETRAS DE 4,454,454,454.74 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001",
       true},
      // Below a thousand million too: 153 characters, but the split at a blank wastes some.
      {254254354.54, AmountFault::kWordsTooLong,
       "ERROR VALOR EN LETRAS DE 254,254,354.54 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001", true},
  };
  for (const auto& c : cases) {
    SetUp();
    host.montoesc_calls = 0;
    const AmountFieldsOutcome outcome = fill(c.amount);
    EXPECT_EQ(outcome.fault, c.fault) << c.amount;
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(host.montoesc_calls, c.words_asked ? 1 : 0) << c.amount;
    expect_amount_cells_blank();
    EXPECT_EQ(date_cells(wa->CELLS), "20243 5 ");  // the date is filled in every case
    // NaN is not equal to itself, so EXPECT_EQ would fail on it. For the other amounts LOC.VALOR
    // holds the amount even when the order is refused.
    if (!std::isnan(c.amount)) {
      EXPECT_EQ(wa->LOC.VALOR, c.amount);
    }
  }
}

// Words that the host gives wrong are caught before the cheque is filled.
TEST_F(AmountFields, WordsFromTheHostAreChecked) {
  // The words must be exactly those of the amount: a missing DE after MILLÓN or a doubled blank is
  // already a mismatch. Blanks alone count as no words. The rows of X do not read as 7 either, yet
  // the fault given is their length, so that is checked first.
  const struct {
    double amount;
    std::string words;
    AmountFault fault;
    const char* message;
  } cases[] = {
      {5, "", AmountFault::kNoWords,
       "ERROR VALOR 5.00 NO SE PUEDE ESCRIBIR EN LETRAS PARA CONSECUTIVO 2001"},
      {5, "   ", AmountFault::kNoWords,
       "ERROR VALOR 5.00 NO SE PUEDE ESCRIBIR EN LETRAS PARA CONSECUTIVO 2001"},
      {2, "UN PESO M/CTE", AmountFault::kWordsMismatch,
       "ERROR VALOR EN LETRAS NO CORRESPONDE A 2.00 PARA CONSECUTIVO 2001"},
      {21, "VEINTIUNO PESOS M/CTE", AmountFault::kWordsMismatch,
       "ERROR VALOR EN LETRAS NO CORRESPONDE A 21.00 PARA CONSECUTIVO 2001"},
      {1000000, "UN MILL\xD3N PESOS M/CTE", AmountFault::kWordsMismatch,
       "ERROR VALOR EN LETRAS NO CORRESPONDE A 1,000,000.00 PARA CONSECUTIVO 2001"},
      // The cents left out.
      {1.5, "UN PESO M/CTE", AmountFault::kWordsMismatch,
       "ERROR VALOR EN LETRAS NO CORRESPONDE A 1.50 PARA CONSECUTIVO 2001"},
      // Right words, but two blanks where the lines are split.
      {12345.67, "DOCE MIL TRESCIENTOS CUARENTA Y CINCO PESOS CON SESENTA Y SIETE  CENTAVOS M/CTE",
       AmountFault::kWordsMismatch,
       "ERROR VALOR EN LETRAS NO CORRESPONDE A 12,345.67 PARA CONSECUTIVO 2001"},
      // One long word: no blank among the first 75 characters.
      {7, std::string(100, 'X'), AmountFault::kWordsTooLong,
       "ERROR VALOR EN LETRAS DE 7.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001"},
      // Longer than the 255-character buffer.
      {7, std::string(300, 'X') + " M/CTE", AmountFault::kWordsTooLong,
       "ERROR VALOR EN LETRAS DE 7.00 NO CABE EN EL CHEQUE PARA CONSECUTIVO 2001"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The lambda refers to this case's row and ignores the amount, so the host returns the listed
    // words whatever is asked.
    host.words = [&](double) { return c.words; };
    const AmountFieldsOutcome outcome = fill(c.amount);
    EXPECT_EQ(outcome.fault, c.fault) << c.words;
    EXPECT_EQ(outcome.message, c.message);
    expect_amount_cells_blank();
  }
}

TEST_F(AmountFields, TrailingBlanksOfTheWordsCarryNoMeaning) {
  // Left in place, the four blanks would stand between M/CTE and the closing stars.
  host.words = [](double a) { return services::amount_in_words(a) + "    "; };
  ASSERT_TRUE(fill(1).ok());
  EXPECT_EQ(wa->CELLS.LINMNT1, "***UN PESO M/CTE***");
}

// Over the range the figure can hold: either the cheque carries the whole amount, in figures
// and in words that read back as it, or the order stops; nothing is ever cut.
TEST_F(AmountFields, NeverCutOverTheRange) {
  // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
  std::mt19937_64 random(31);
  // Drawing the number of digits first gives small amounts their share; a plain draw over the
  // whole range would have twelve digits nine times in ten.
  std::uniform_int_distribution<int> digits(1, 12);
  for (int draw = 0; draw < 20000; ++draw) {
    const int d = digits(random);
    // Twelve digits give at most 999,999,999,999 cents, or 9,999,999,999.99, the largest figure
    // that fits. That is why words too long is the one fault accepted below.
    const std::int64_t high = static_cast<std::int64_t>(std::pow(10, d)) - 1;
    const std::int64_t cents = std::uniform_int_distribution<std::int64_t>(0, high)(random);
    const double amount = static_cast<double>(cents) / 100.0;
    const std::string wrapped = "***" + services::amount_in_words(amount) + "***";
    const AmountFieldsOutcome outcome = fill(amount);
    if (!outcome.ok()) {
      ASSERT_EQ(outcome.fault, AmountFault::kWordsTooLong) << amount << " " << outcome.message;
      ASSERT_GT(wrapped.size(), 75u + 1u);
      // The cells still held the previous draw's values, as SetUp is not called between draws.
      expect_amount_cells_blank();
      continue;
    }
    ASSERT_EQ(wa->CELLS.MONTO_LETRAS, wrapped);
    ASSERT_EQ(outcome.cents, Cents::from_count(cents)) << amount;
    const std::string printed =
        std::string(wa->CELLS.LINMNT1.clipped()) +
        (wa->CELLS.LINMNT2.blank() ? "" : " " + std::string(wa->CELLS.LINMNT2.clipped()));
    ASSERT_EQ(printed, wrapped) << amount;
    ASSERT_LE(wa->CELLS.LINMNT1.clipped().size(), 75u);
    ASSERT_LE(wa->CELLS.LINMNT2.clipped().size(), 80u);
    std::string figure(wa->CELLS.VLRNET.view());
    ASSERT_EQ(figure.front(), '*') << figure;
    // Cuts the digits out from between the first blank and the last character that is not a star.
    // In "**** 12,345.67****" these are positions 4 and 13, so nine characters from position 5 are
    // taken: 12,345.67. The substr(1) below drops the first character of dollar_figure's text
    // before comparing.
    const std::size_t first = figure.find(' ');
    const std::size_t last = figure.find_last_not_of('*');
    ASSERT_EQ(figure.substr(first + 1, last - first),
              dollar_figure(Cents::from_count(cents)).substr(1))
        << amount;
  }
}

}  // namespace
}  // namespace kpl52::cheque
