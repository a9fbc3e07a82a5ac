// The pages of a cheque run through the real kpl52 binary: the page images, their numbered
// copies and index, the preview PDF and PNG, printing into a file and through CUPS, and what other
// programs read from them (wmf2svg, LibreOffice, qpdf, pdftotext).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "books.h"
#include "cups_test_server.h"
#include "e2e.h"
#include "pdf_words.h"
#include "platform/encoding/cp1252.h"
#include "tools.h"

namespace kpl52::e2e {
namespace {

namespace fs = std::filesystem;
using kpl52::support::have_tool;

const std::string kIndexHeader =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";
constexpr double kArea = 10;    // the printing area's top left corner, both axes
constexpr double kBand = 3667;  // height of one voucher block

// Runs a program with these variables set (replacing any of the same name).
Result run_with(const std::vector<std::string>& env, const std::vector<std::string>& argv,
                const std::string& cwd) {
  std::vector<std::string> all = {"env"};
  all.insert(all.end(), env.begin(), env.end());
  all.insert(all.end(), argv.begin(), argv.end());
  return run_program(all, cwd);
}

std::string w(const std::string& utf8) { return encoding::cp1252_from_utf8(utf8); }

// What wmf2svg makes of a page image: the document's size and each text, in drawing order, as
// the metafile's bytes (Windows-1252), with its style.
struct Svg {
  bool ok = false;
  double width = 0;
  double height = 0;
  std::vector<std::string> texts;
  std::vector<std::string> styles;
  std::string all() const {
    std::string s;
    for (const auto& t : texts) s += t + "\n";
    return s;
  }
  bool has(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

double number_after(const std::string& s, const std::string& key, std::size_t from = 0) {
  const std::size_t at = s.find(key, from);
  return at == std::string::npos ? 0 : std::atof(s.c_str() + at + key.size());
}

Svg wmf2svg(const std::string& wmf, const std::string& scratch_dir) {
  Svg svg;
  const std::string out = scratch_dir + "/" + fs::path(wmf).filename().string() + ".svg";
  const Result r = run_program({"wmf2svg", "-o", out, wmf}, scratch_dir);
  EXPECT_EQ(r.exit_code, 0) << wmf << ": " << r.err;
  const std::string text = read_file(out);
  if (r.exit_code != 0 || text.empty()) return svg;
  svg.ok = true;
  const std::size_t root = text.find("<svg");
  svg.width = number_after(text, "width=\"", root);
  svg.height = number_after(text, "height=\"", root);
  for (std::size_t at = 0; (at = text.find("<text", at)) != std::string::npos;) {
    const std::size_t open_end = text.find('>', at);
    const std::size_t close = text.find("</text>", open_end);
    if (open_end == std::string::npos || close == std::string::npos) break;
    const std::size_t style = text.find("style=\"", at);
    svg.styles.push_back(style < open_end
                             ? text.substr(style + 7, text.find('"', style + 7) - style - 7)
                             : std::string());
    svg.texts.push_back(
        kpl52::support::xml_unescape(text.substr(open_end + 1, close - open_end - 1)));
    at = close;
  }
  return svg;
}

// The records of a page image that carry its paper, fonts, colours and texts, read straight
// from the file's bytes by the published layout of Windows metafiles.
struct MetafileFont {
  std::string face;
  int height = 0;
  int weight = 0;
  bool italic = false;
};
struct Metafile {
  bool placeable = false;
  int width = 0;  // bounding box, in units per inch
  int height = 0;
  int units_per_inch = 0;
  std::vector<MetafileFont> fonts;
  std::vector<std::uint32_t> colours;  // 0x00BBGGRR
  std::vector<std::string> texts;
};

Metafile read_metafile(const std::string& bytes) {
  Metafile m;
  const auto u16 = [&](std::size_t at) -> std::uint16_t {
    if (at + 2 > bytes.size()) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(u16(at)); };
  const auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
  std::size_t at = 0;
  if (u32(0) == 0x9AC6CDD7u) {
    m.placeable = true;
    m.width = s16(10) - s16(6);
    m.height = s16(12) - s16(8);
    m.units_per_inch = u16(14);
    at = 22;
  }
  at += 2 * u16(at + 2);  // the metafile header, its size in words
  while (at + 6 <= bytes.size()) {
    const std::size_t size = 2 * static_cast<std::size_t>(u32(at));
    const std::uint16_t function = u16(at + 4);
    if (size < 6 || at + size > bytes.size() || function == 0) break;
    const std::size_t p = at + 6;
    if (function == 0x02FB) {  // CreateFontIndirect
      MetafileFont f;
      f.height = s16(p);
      f.weight = s16(p + 8);
      f.italic = bytes[p + 10] != 0;
      const std::string face = bytes.substr(p + 18, std::min<std::size_t>(32, at + size - p - 18));
      f.face = face.substr(0, face.find('\0'));
      m.fonts.push_back(f);
    } else if (function == 0x0209) {  // SetTextColor
      m.colours.push_back(u32(p));
    } else if (function == 0x0A32) {  // ExtTextOut
      const std::size_t count = u16(p + 4);
      const std::size_t options = u16(p + 6);
      const std::size_t text = p + 8 + ((options & 0x0006) ? 8 : 0);
      m.texts.push_back(bytes.substr(text, count));
    }
    at += size;
  }
  return m;
}

// The words a PDF shows, with their boxes in points (pdftotext -bbox).
using Word = kpl52::support::PdfWord;

std::vector<Word> pdf_words(const std::string& pdf) {
  const Result r = run_program({"pdftotext", "-bbox", pdf, "-"}, "/");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return kpl52::support::bbox_words(r.out);
}

// Words that a PDF writer placed glyph by glyph can come apart where no blank stands; the
// pieces of one word on one line, less than a blank apart, are joined again.
std::vector<Word> joined(std::vector<Word> words, double gap) {
  std::vector<Word> out;
  for (Word& wd : words) {
    if (!out.empty()) {
      Word& last = out.back();
      if (last.page == wd.page && std::fabs(last.y_min - wd.y_min) < 0.01 &&
          wd.x_min >= last.x_max - 0.01 && wd.x_min - last.x_max < gap) {
        last.text += wd.text;
        last.x_max = wd.x_max;
        continue;
      }
    }
    out.push_back(std::move(wd));
  }
  return out;
}

std::string pdf_layout(const std::string& pdf) {
  const Result r = run_program({"pdftotext", "-layout", pdf, "-"}, "/");
  EXPECT_EQ(r.exit_code, 0) << pdf << ": " << r.err;
  return r.out;
}

void expect_pdf_sound(const std::string& pdf) {
  ASSERT_TRUE(fs::exists(pdf)) << pdf;
  EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-") << pdf;
  if (have_tool("qpdf")) {
    const Result check = run_program({"qpdf", "--check", pdf}, "/");
    EXPECT_EQ(check.exit_code, 0) << pdf << ":\n" << check.out << check.err;
  }
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The company of the tests, one supplier, the e-mail parameters set so that notices go to the
// outbox, and the run with its own folder for temporary files.
class Pages : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr const char* kSupplier = "800100";
  static constexpr const char* kSupplierName = "Papelería Ñandú S.A.S.";

  void SetUp() override {
    database = std::make_unique<TestDatabase>(GetParam(), scratch);
    if (IsSkipped() || HasFailure()) return;
    fs::create_directories(temp());
    std::vector<std::string> init = {"init"};
    for (const auto& a : database->args()) init.push_back(a);
    const Result r = kpl52(init, scratch.dir());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = db();
    open_books(*d, database->user());
    add_supplier(*d, {kSupplier, kSupplierName, "ventas@nandu.example"});
    d->exec(
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('RPT:AutoEmail', '0', '', "
        "'Numerica'), ('RPT:DirEnviaPago', 'pagos@empresa.example', '', 'Alfanumerica') "
        "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  }

  std::unique_ptr<Db> db() const { return database->open(); }
  std::string temp() const { return scratch.path("tmp"); }

  // Order `number` pays 100,000 times its number on one invoice; the amount it pays.
  static double amount_of(int number) { return 100000.0 * number; }

  // Sound orders `first` to `first + n - 1`; their selection list.
  std::string sound_orders(int first, int n) {
    auto d = db();
    std::string list;
    for (int i = first; i < first + n; ++i) {
      const std::string number = std::to_string(i);
      add_order(*d, {number,
                     kSupplier,
                     "2026-12-15",
                     {{"FE-" + number, amount_of(i), 0, amount_of(i)}},
                     "Pago de la orden " + number,
                     ""});
      list += (list.empty() ? "" : ",") + number;
    }
    return list;
  }

  // Orders that are found but fail: their supplier does not exist.
  std::string failing_orders(int first, int n) {
    auto d = db();
    std::string list;
    for (int i = first; i < first + n; ++i) {
      d->exec("INSERT INTO CIG (CNSCIG, IDTERCERO, VR_NETO) VALUES ('" + std::to_string(i) +
              "', 'NOPRO', 10)");
      list += (list.empty() ? "" : ",") + std::to_string(i);
    }
    return list;
  }

  // kpl52 run in the scratch folder, temporary files in its own folder, the summary written.
  Result run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {KPL52_BIN, "run"};
    for (const auto& a : database->args()) argv.push_back(a);
    argv.push_back("--summary-json");
    argv.push_back(scratch.path("summary.json"));
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + temp());
    // Only a configuration the test writes into its folder is read.
    env.push_back("XDG_CONFIG_HOME=" + scratch.path(".config"));
    if (std::filesystem::exists(scratch.path("kpl52.toml"))) {
      argv.push_back("--config");
      argv.push_back(scratch.path("kpl52.toml"));
    }
    return run_with(env, argv, scratch.dir());
  }
  nlohmann::json summary() const { return read_json(scratch.path("summary.json")); }

  // The run's private folder of page images went with the report.
  void expect_temporary_pages_removed() {
    for (const auto& name : names_in(temp())) ADD_FAILURE() << "left in " << temp() << ": " << name;
  }

  std::string index_of(const std::string& base, int copies) const {
    std::string index = kIndexHeader + "\r\n";
    for (int i = 1; i <= copies; ++i) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%03d", i);
      index += base + digits + ".wmf\r\n";
    }
    return index;
  }

  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
};

TEST_P(Pages, SevenOrdersGiveThreePagesCopiedAndIndexedToTheByte) {
  const std::string list = sound_orders(1, 7);
  const Result r = run({"--select", list, "--dest", "Email", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = summary();
  EXPECT_TRUE(s["log"].empty()) << s["log"].dump();
  EXPECT_EQ(s["pages"], 3);
  ASSERT_EQ(s["orders"].size(), 7u);
  const int page_of[] = {1, 1, 1, 2, 2, 2, 3};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s["orders"][i]["status"], "printed") << i;
    EXPECT_EQ(s["orders"][i]["page"], page_of[i]) << i;
  }
  const std::vector<std::string> copies = {"out/EG001.wmf", "out/EG002.wmf", "out/EG003.wmf"};
  EXPECT_EQ(s["page_copies"].get<std::vector<std::string>>(), copies);
  for (const auto& c : copies) EXPECT_TRUE(fs::exists(scratch.path(c))) << c;
  EXPECT_FALSE(fs::exists(scratch.path("out/EG004.wmf")));
  EXPECT_EQ(read_file(scratch.path("out/EG.wqv")), index_of("out/EG", 3));
  // Every page image opens in wmf2svg, which yields every text the page carries, and each
  // page holds the blocks of its orders.
  if (have_tool("wmf2svg")) {
    std::vector<Svg> pages;
    for (const auto& c : copies) {
      pages.push_back(wmf2svg(scratch.path(c), scratch.path(".")));
      ASSERT_TRUE(pages.back().ok) << c;
      const Metafile m = read_metafile(read_file(scratch.path(c)));
      EXPECT_EQ(pages.back().texts, m.texts) << c;
      EXPECT_GT(m.texts.size(), 40u) << c;
    }
    const char* hundreds[] = {"CIEN",       "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
                              "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS"};
    for (int i = 0; i < 7; ++i) {
      const Svg& svg = pages[page_of[i] - 1];
      const std::string n = std::to_string(i + 1);
      for (const std::string& text :
           {"CE" + std::to_string(1001 + i), std::to_string(5001 + i),
            w(std::string("*** ") + kSupplierName + " **********"),
            "***" + std::string(hundreds[i]) + " MIL PESOS M/CTE***", n + "00,000.00",
            "ABONO A FAC FE-" + n, "Pago de la orden " + n}) {
        EXPECT_TRUE(svg.has(text)) << "page " << page_of[i] << " lacks " << text << "\n"
                                   << svg.all();
      }
    }
  }
  // The notices went to the outbox; copies, index and notices stay, the page images do not.
  EXPECT_EQ(s["emails"].size(), 7u);
  expect_temporary_pages_removed();
}

TEST_P(Pages, BlankPaddedTmpfileNamesCopiesAndIndexWithoutTheBlanks) {
  const std::string list = sound_orders(1, 1);
  const Result r =
      run({"--select", list, "--dest", "MetaFile", "--tmpfile", "out/EG   ", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(scratch.path("out")),
            (std::vector<std::string>{"EG-preview.pdf", "EG.wqv", "EG001.wmf"}));
  EXPECT_EQ(read_file(scratch.path("out/EG.wqv")), index_of("out/EG", 1));
  expect_temporary_pages_removed();
}

TEST_P(Pages, OnlyMetaFileAndEmailInAnyCaseExportPages) {
  const std::string list = sound_orders(1, 2);
  struct Case {
    std::string dest;
    bool exports;
  };
  std::vector<Case> cases = {{"MetaFile", true},
                             {"mEtAfIlE", true},
                             {"EMAIL", true},
                             {"Archivo", false},
                             {"Disco", false}};
  // A printer, when the tests have a CUPS server.
  const auto& cups = kpl52::support::CupsTestServer::get();
  if (!cups.server().empty()) cases.push_back({cups.queue(), false});
  int n = 0;
  for (const auto& c : cases) {
    const std::string base = "out" + std::to_string(++n) + "/EG";
    // The first run posts the orders; the others print them again without posting.
    const Result r = run({"--select", list, "--dest", c.dest, "--tmpfile", base, "--no-print",
                          n == 1 ? "--post" : "--no-post"},
                         {"CUPS_SERVER=" + cups.server()});
    ASSERT_EQ(r.exit_code, 0) << c.dest << ": " << r.err;
    const auto s = summary();
    EXPECT_EQ(s["pages"], 1) << c.dest << " " << s["log"].dump();
    EXPECT_EQ(s["orders"][1]["voucher"], "CE1002") << c.dest;
    EXPECT_EQ(fs::exists(scratch.path(base + "001.wmf")), c.exports) << c.dest;
    EXPECT_EQ(fs::exists(scratch.path(base + ".wqv")), c.exports) << c.dest;
    if (c.exports) {
      EXPECT_EQ(read_file(scratch.path(base + ".wqv")), index_of(base, 1)) << c.dest;
    } else {
      EXPECT_TRUE(s["page_copies"].empty()) << c.dest;
    }
    // The preview is shown for every destination.
    expect_pdf_sound(scratch.path(base + "-preview.pdf"));
    // "Archivo" leaves its empty file; nothing else writes one.
    EXPECT_EQ(fs::exists(scratch.path(base + ".qvt")), c.dest == "Archivo") << c.dest;
    if (c.dest == "Archivo") {
      EXPECT_EQ(fs::file_size(scratch.path(base + ".qvt")), 0u);
    }
    expect_temporary_pages_removed();
  }
}

TEST_P(Pages, NoPageMeansNoCopyAndTheEarlierIndexStaysAsItWas) {
  const std::string list = failing_orders(1, 3);
  fs::create_directories(scratch.path("out"));
  const std::string earlier = kIndexHeader + "\r\nout/EG001.wmf\r\n";
  std::ofstream(scratch.path("out/EG.wqv"), std::ios::binary) << earlier;
  for (const std::string dest : {"Email", "MetaFile"}) {
    const Result r = run({"--select", list, "--dest", dest, "--tmpfile", "out/EG", "--no-print"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const auto s = summary();
    EXPECT_EQ(s["pages"], 0);
    EXPECT_EQ(s["log"].size(), 3u);
    EXPECT_TRUE(s["page_copies"].empty());
    EXPECT_EQ(names_in(scratch.path("out")), std::vector<std::string>{"EG.wqv"}) << dest;
    EXPECT_EQ(read_file(scratch.path("out/EG.wqv")), earlier) << dest;
    EXPECT_TRUE(s["emails"].empty());
    expect_temporary_pages_removed();
  }
}

TEST_P(Pages, CopiesOfAnEarlierLongerRunAreLeftAloneAndUnlisted) {
  const std::string first = sound_orders(1, 10);
  Result r = run({"--select", first, "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(summary()["pages"], 4);
  const std::string fourth = read_file(scratch.path("out/EG004.wmf"));
  const std::string first_page = read_file(scratch.path("out/EG001.wmf"));
  ASSERT_FALSE(fourth.empty());

  const std::string second = sound_orders(11, 7);
  r = run({"--select", second, "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(summary()["pages"], 3);
  EXPECT_EQ(read_file(scratch.path("out/EG.wqv")), index_of("out/EG", 3));
  EXPECT_EQ(read_file(scratch.path("out/EG004.wmf")), fourth);
  EXPECT_NE(read_file(scratch.path("out/EG001.wmf")), first_page);  // replaced by this run's
  if (have_tool("wmf2svg")) {
    EXPECT_TRUE(wmf2svg(scratch.path("out/EG001.wmf"), scratch.path(".")).has("CE1011"));
    EXPECT_TRUE(wmf2svg(scratch.path("out/EG004.wmf"), scratch.path(".")).has("CE1010"));
  }
  expect_temporary_pages_removed();
}

// What a reader of the printed PDF must find of order 1 (100,000.00, cheque 5001).
void expect_first_block_in(const std::string& layout) {
  for (const std::string& text :
       {std::string("*** ") + "Papelería Ñandú S.A.S." + " **********",  // payee line
        std::string("***CIEN MIL PESOS M/CTE***"),                       // amount in words
        std::string("100,000.00"),                                       // figure and lines
        std::string("CE1001"), std::string("5001"), std::string("800100-1"),
        std::string("Banco de Prueba"), std::string("123-456"), std::string("Cheque Nro:"),
        std::string("Cbte Contable:"), std::string("Descripción"), std::string("ABONO A FAC FE-1"),
        std::string("Pago de la orden 1")}) {
    EXPECT_NE(layout.find(text), std::string::npos) << "no \"" << text << "\" in\n" << layout;
  }
}

// Where the database plays no part: printing, paper and fonts, other readers.
class PagesOnSqlite : public Pages {};

TEST_P(PagesOnSqlite, DiscoPrintsThePagesIntoTheTmpfileAsPdf) {
  const std::string list = sound_orders(1, 4);
  Result r = run({"--select", list, "--dest", "Disco", "--tmpfile", "out/CHQ", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(summary()["printed"]);
  EXPECT_FALSE(fs::exists(scratch.path("out/CHQ")));  // declined in the preview

  // Trailing blanks of the temporary file name are no part of the printed file's name.
  r = run({"--select", list, "--dest", "Disco", "--tmpfile", "out/CHQ  ", "--print", "--no-post",
           "--png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = summary();
  EXPECT_TRUE(s["printed"]) << s["notes"].dump();
  EXPECT_EQ(s["preview"], "out/CHQ-preview.pdf");
  EXPECT_EQ(names_in(scratch.path("out")),
            (std::vector<std::string>{"CHQ", "CHQ-preview-001.png", "CHQ-preview-002.png",
                                      "CHQ-preview.pdf"}));
  for (const std::string pdf : {"out/CHQ", "out/CHQ-preview.pdf"}) {
    expect_pdf_sound(scratch.path(pdf));
    if (!have_tool("pdftotext")) continue;
    const std::string layout = pdf_layout(scratch.path(pdf));
    expect_first_block_in(layout);
    EXPECT_NE(layout.find("CE1004"), std::string::npos);
    EXPECT_NE(layout.find("\f"), layout.rfind("\f")) << "two pages";
  }
  // The preview as PNG pages of the paper's size at 100 dots per inch.
  for (const std::string png : {"out/CHQ-preview-001.png", "out/CHQ-preview-002.png"}) {
    const std::string bytes = read_file(scratch.path(png));
    ASSERT_GT(bytes.size(), 24u) << png;
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    EXPECT_EQ(be32(16), 1450u) << png;
    EXPECT_EQ(be32(20), 1100u) << png;
  }
  expect_temporary_pages_removed();
}

TEST_P(PagesOnSqlite, APrinterTakesOneTitledJobOfTheLayoutsPaperWithItsCopiesUnscaled) {
  const auto& cups = kpl52::support::CupsTestServer::get();
  if (cups.server().empty()) {
    if (kpl52::support::tools_required()) FAIL() << cups.problem();
    GTEST_SKIP() << cups.problem();
  }
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const std::string list = sound_orders(1, 2);
  struct Case {
    std::vector<std::string> args;
    std::string title;
    std::string size;  // of the queue's PDF, in points
  } cases[] = {
      {{"--copies", "3", "--post", "--select", list}, "KPL52 CE1001 - CE1002", "1044 x 792 pts"},
      {{"--copies", "1", "--landscape", "--no-post", "--select", "2"},
       "KPL52 CE1002",
       "792 x 1044 pts"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dest", cups.queue(), "--tmpfile", "out/EG", "--print"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args, {"CUPS_SERVER=" + cups.server()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto s = summary();
    EXPECT_TRUE(s["printed"]) << s["notes"].dump();
    ASSERT_TRUE(s["printer"].contains("job")) << s["printer"].dump();
    const int job = s["printer"]["job"];
    EXPECT_FALSE(s["printer"].contains("refused"));
    for (const auto& o : s["orders"]) EXPECT_EQ(o["status"], "printed");
    const auto held = cups.job_attributes(job);
    EXPECT_EQ(held.count("job-name") ? held.at("job-name") : "", c.title);
    EXPECT_EQ(held.count("copies") ? held.at("copies") : "", c.args[1]);
    EXPECT_EQ(held.count("print-scaling") ? held.at("print-scaling") : "", "none");
    const std::string pdf = cups.wait_for_pdf(job);
    ASSERT_FALSE(pdf.empty()) << "the queue made no PDF of job " << job;
    const std::string info = run_program({"pdfinfo", pdf}, "/").out;
    EXPECT_NE(info.find("Page size:       " + c.size + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(c.title), std::string::npos) << info;
  }
  expect_temporary_pages_removed();
}

TEST_P(PagesOnSqlite, APrinterThatCupsDoesNotKnowIsRefusedBeforeAnythingIsPosted) {
  const auto& cups = kpl52::support::CupsTestServer::get();
  const std::string list = sound_orders(1, 2);
  struct Case {
    std::string dest;
    std::string server;  // CUPS_SERVER
    int code;
    std::string says;
  };
  std::vector<Case> cases = {
      {"cheques", scratch.path("no-cups.sock"), 69, "--dest cheques: the CUPS server"},
  };
  if (!cups.server().empty()) {
    cases.push_back({"cheqes", cups.server(), 64,
                     "--dest cheqes: no such printer; CUPS knows " + cups.fixed() + ", " +
                         cups.queue() + ", " + cups.rejecting()});
  } else if (kpl52::support::tools_required()) {
    ADD_FAILURE() << cups.problem();
  }
  for (const Case& c : cases) {
    const Result r = run({"--select", list, "--dest", c.dest, "--tmpfile", "out/EG", "--print"},
                         {"CUPS_SERVER=" + c.server});
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(scratch.path("summary.json")));
    EXPECT_FALSE(fs::exists(scratch.path("out")));
    EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), 0);
    EXPECT_EQ(db()->count("SELECT COUNT(*) FROM CIG WHERE N_CBTE <> ''"), 0);
  }
}

TEST_P(Pages, APrinterNotReadyForTheChequesIsRefusedBeforeAnythingIsPosted) {
  const auto& cups = kpl52::support::CupsTestServer::get();
  if (cups.server().empty()) {
    if (kpl52::support::tools_required()) FAIL() << cups.problem();
    GTEST_SKIP() << cups.problem();
  }
  const std::string list = sound_orders(1, 2);
  // A queue known to take the cheque paper whatever its driver says is not asked about it.
  std::ofstream(scratch.path("unchecked.toml"))
      << "[printer.\"" << cups.fixed() << "\"]\ncheck_media = false\n";
  std::ofstream(scratch.path("checked.toml")) << "[printer.other]\ncheck_media = false\n";
  struct Case {
    std::string queue;
    std::string config;
    int code;
    std::string says;  // the refusal's one line; empty when the run prints
  } cases[] = {
      {cups.rejecting(), "checked.toml", 69,
       "printer " + cups.rejecting() +
           ": the printer is not accepting jobs (stopped): \"sin papel de cheques\""},
      {cups.fixed(), "checked.toml", 69,
       "printer " + cups.fixed() +
           ": the printer offers no paper of 14.5 x 11 in (it offers na_edp_11x14in, "
           "na_ledger_11x17in,"},
      {cups.fixed(), "unchecked.toml", 0, ""},
      {cups.queue(), "checked.toml", 0, ""},
  };
  int posted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue + " " + c.config);
    const Result r = run({"--config", scratch.path(c.config), "--select", list, "--dest", c.queue,
                          "--tmpfile", "out/EG", "--print", posted == 0 ? "--post" : "--no-post"},
                         {"CUPS_SERVER=" + cups.server()});
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), posted);
      EXPECT_FALSE(fs::exists(scratch.path("out/EG-preview.pdf")));
      continue;
    }
    posted = 2;
    EXPECT_EQ(db()->count("SELECT COUNT(*) FROM MCP"), posted);
    const auto s = summary();
    EXPECT_TRUE(s["printed"]) << s.dump();
    ASSERT_TRUE(s["printer"].contains("job")) << s["printer"].dump();
    const auto held = cups.job_attributes(s["printer"]["job"]);
    EXPECT_EQ(held.count("document-format-supplied") ? held.at("document-format-supplied") : "",
              "application/pdf");
  }
  expect_temporary_pages_removed();
}

TEST_P(PagesOnSqlite, PrinterOffsetsMoveTheDiscoPrintButNeitherThePreviewNorThePageImages) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string list = sound_orders(1, 1);
  std::ofstream(scratch.path("kpl52.toml"))
      << "[printer]\ndevice = \"cheques\"\noffset_x = 250\noffset_y = -100\n"
         "[printer.otra]\noffset_x = -1000\n";
  struct Case {
    std::string printer;  // the printer Disco switches to
    int x, y;             // thousandths of an inch
  } cases[] = {{"cheques", 250, -100}, {"otra", -1000, -100}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string base = "out" + std::to_string(++n) + "/EG";
    const Result r = run({"--select", list, "--dest", "Disco", "--printer", c.printer, "--tmpfile",
                          base, "--print", n == 1 ? "--post" : "--no-post"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto find = [](const std::string& pdf) {
      for (const Word& w : pdf_words(pdf))
        if (w.text == "CE1001") return w;
      ADD_FAILURE() << "no CE1001 in " << pdf;
      return Word{};
    };
    const Word printed = find(scratch.path(base));
    const Word laid_out = find(scratch.path(base + "-preview.pdf"));
    EXPECT_NEAR(printed.x_min - laid_out.x_min, c.x * 0.072, 0.05) << c.printer;
    EXPECT_NEAR(printed.y_min - laid_out.y_min, c.y * 0.072, 0.05) << c.printer;
    // The voucher number stands at (7438, 271) of the first block, in (10, 10).
    EXPECT_NEAR(laid_out.x_min, (10 + 7438) * 0.072, 1.0);
  }
  // The page images are the same bytes whatever the offsets.
  std::ofstream(scratch.path("kpl52.toml")) << "[printer]\noffset_x = 0\n";
  ASSERT_EQ(run({"--select", list, "--dest", "MetaFile", "--tmpfile", "plain/EG", "--no-post",
                 "--no-print"})
                .exit_code,
            0);
  std::ofstream(scratch.path("kpl52.toml")) << "[printer]\noffset_x = 999\noffset_y = 999\n";
  ASSERT_EQ(run({"--select", list, "--dest", "MetaFile", "--tmpfile", "moved/EG", "--no-post",
                 "--no-print"})
                .exit_code,
            0);
  EXPECT_EQ(read_file(scratch.path("plain/EG001.wmf")), read_file(scratch.path("moved/EG001.wmf")));
}

TEST_P(Pages, PicturesCutAndBlankTheValuesAsPrinted) {
  // A payee of 72 characters, an account of 16, an invoice number whose description is 28
  // characters long, a line of value 0 and a payment on the 5th.
  const std::string name =
      "Compañía Distribuidora Internacional de Papeles y Cartones del Caribe SA";
  ASSERT_EQ(w(name).size(), 72u);
  auto d = db();
  add_supplier(*d, {"900900", name, "compras@caribe.example"});
  add_order(*d, {"1",
                 "900900",
                 "2026-12-05",
                 {{"FE-2026-00012345", 250000, 0, 250000}, {"NC-7", 0, 0, 0}},
                 "Pago con nota",
                 ""});
  d->exec("UPDATE FCT SET CUENTA = '2205050100009999' WHERE N_FACTURA = 'FE-2026-00012345'");
  const Result r =
      run({"--select", "1", "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto s = summary();
  ASSERT_EQ(s["orders"][0]["status"], "printed") << s["log"].dump();
  if (!have_tool("wmf2svg")) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
  const Svg svg = wmf2svg(scratch.path("out/EG001.wmf"), scratch.path("."));
  ASSERT_TRUE(svg.ok);
  const std::string payee_line = w("*** " + name + " **********");
  EXPECT_TRUE(svg.has(payee_line.substr(0, 65))) << svg.all();  // cut at 65
  // "Beneficiario:" shows 50, here ending on a blank that is not drawn.
  EXPECT_TRUE(svg.has(w(name).substr(0, 49))) << svg.all();
  EXPECT_EQ(w(name)[49], ' ');
  EXPECT_TRUE(svg.has("220505010000")) << svg.all();  // account cut at 12
  EXPECT_FALSE(svg.all().find("2205050100009") != std::string::npos) << svg.all();
  EXPECT_TRUE(svg.has("ABONO A FAC FE-2026-00012")) << svg.all();  // description cut at 25
  EXPECT_FALSE(svg.all().find("FE-2026-000123") != std::string::npos) << svg.all();
  EXPECT_TRUE(svg.has("CANCELA FAC NC-7")) << svg.all();  // the zero line is there
  // ...with its value blank: the credit and the debit show 250,000.00, nothing shows 0.00.
  int values = 0;
  for (const auto& t : svg.texts) {
    if (t == "250,000.00") ++values;
    EXPECT_NE(t, "0.00");
  }
  EXPECT_EQ(values, 2) << svg.all();
  // The voucher header's year, day and month, in drawing order: the day as one digit.
  const auto year = std::find(svg.texts.begin(), svg.texts.end(), "2026");
  ASSERT_GE(std::distance(year, svg.texts.end()), 3) << svg.all();
  EXPECT_EQ(*(year + 1), "5") << svg.all();
  EXPECT_EQ(*(year + 2), "12") << svg.all();
  expect_temporary_pages_removed();
}

TEST_P(PagesOnSqlite, LandscapeAndTheChosenFontReachThePageImage) {
  const std::string list = sound_orders(1, 1);
  struct Case {
    std::vector<std::string> options;
    int width, height;
    std::set<std::string> faces;
  } cases[] = {
      {{}, 14500, 11000, {"Arial", "Garamond", "MS Sans Serif", "Tahoma"}},
      {{"--landscape"}, 11000, 14500, {"Arial", "Garamond", "MS Sans Serif", "Tahoma"}},
      // Courier New, 12 points, red (0x0000FF), bold (700) and italic (0x1000).
      {{"--font", "Courier New,12,255,4796"}, 14500, 11000, {"Courier New"}},
      {{"--font", "Courier New,12,255,4796", "--landscape"}, 11000, 14500, {"Courier New"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string base = "out" + std::to_string(++n) + "/EG";
    // The first run posts the order; the others print it again without posting.
    std::vector<std::string> args = {
        "--select",  list, "--dest",     "MetaFile",
        "--tmpfile", base, "--no-print", n == 1 ? "--post" : "--no-post"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string label = ::testing::PrintToString(c.options);
    const Metafile m = read_metafile(read_file(scratch.path(base + "001.wmf")));
    ASSERT_TRUE(m.placeable) << label;
    EXPECT_EQ(m.units_per_inch, 1000);
    EXPECT_EQ(m.width, c.width) << label;
    EXPECT_EQ(m.height, c.height) << label;
    std::set<std::string> faces;
    for (const auto& f : m.fonts) faces.insert(f.face);
    EXPECT_EQ(faces, c.faces) << label;
    const bool chosen = c.faces.count("Courier New") > 0;
    for (const auto& f : m.fonts) {
      if (!chosen) continue;
      EXPECT_NEAR(f.height, -12000.0 / 72, 1) << label;
      EXPECT_EQ(f.weight, 700) << label;
      EXPECT_TRUE(f.italic) << label;
    }
    if (chosen) {
      EXPECT_EQ(std::set<std::uint32_t>(m.colours.begin(), m.colours.end()),
                std::set<std::uint32_t>{0x0000FF})
          << label;
    } else {
      bool bold = false;
      for (const auto& f : m.fonts) bold = bold || (f.face == "Tahoma" && f.weight == 700);
      EXPECT_TRUE(bold) << "Tahoma 9 bold captions";
    }
    if (!have_tool("wmf2svg")) continue;
    const Svg svg = wmf2svg(scratch.path(base + "001.wmf"), scratch.path("."));
    ASSERT_TRUE(svg.ok);
    EXPECT_TRUE(svg.has("CE1001")) << label;
    EXPECT_NEAR(svg.width / svg.height, double(c.width) / c.height, 0.01) << label;
    // The preview PDF has the same paper, in points.
    if (have_tool("pdfinfo")) {
      const Result info = run_program({"pdfinfo", scratch.path(base + "-preview.pdf")}, "/");
      const std::string size = "Page size:       " + std::to_string(c.width * 72 / 1000) + " x " +
                               std::to_string(c.height * 72 / 1000) + " pts";
      EXPECT_NE(info.out.find(size), std::string::npos) << label << "\n" << info.out;
    }
    if (chosen) {
      for (const auto& style : svg.styles) {
        EXPECT_NE(style.find("font-family:Courier"), std::string::npos) << style;
        EXPECT_NE(style.find("font-weight:bold"), std::string::npos) << style;
        EXPECT_TRUE(style.find("font-style:italic") != std::string::npos ||
                    style.find("font-style:oblique") != std::string::npos)
            << style;
        EXPECT_TRUE(style.find("fill:red") != std::string::npos ||
                    style.find("fill:#ff0000") != std::string::npos)
            << style;
      }
    }
  }
  expect_temporary_pages_removed();
}

// Where a text of the page must stand: its left end (or right end) and its top, in thousandths
// of an inch on the page.
struct Place {
  std::string text;  // UTF-8, one word as pdftotext splits it
  double x = 0;
  double y = 0;
  bool right = false;
  bool anchor = false;  // one of a kind per block: used to find the scale
};

// The placed texts of block `k` (0 for the first on the page) of order `order`.
std::vector<Place> places_of_block(int k, int order, const std::string& user) {
  const double top = kArea + kBand * k;
  const std::string n = std::to_string(order);
  const auto at = [&](const std::string& text, double x, double y, bool anchor = false) {
    return Place{text, kArea + x, top + y, false, anchor};
  };
  // Date boxes: 135 wide, the digit right-aligned 10 inside.
  const auto box = [&](const std::string& digit, double x) {
    return Place{digit, kArea + x + 135 - 10, top + 698, true, false};
  };
  return {
      at("CE" + std::to_string(1000 + order), 7438, 271, true),
      at("2026", 8958, 281, true),
      at("12", 9365, 281),
      at("15", 9656, 281),
      at("Nit:", 8313, 458, true),
      at("800100-1", 8583, 469, true),
      at("Beneficiario:", 7760, 646),
      at("Papelería", 8583, 646),
      at("Otro", 7427, 802, true),
      at("Banco", 7823, 958),
      at("Banco", 8583 + 1, 958),
      at("Cuenta", 7396, 1104),
      at("123-456", 8583, 1104, true),
      at("Cuenta", 7385, 1281),
      at("000-111", 8594, 1281, true),
      at("Cbte", 7573, 1521, true),
      at("Cheque", 7750, 1656, true),
      at(std::to_string(5000 + order), 8583, 1667, true),
      at("Cuenta", 7333, 2010),
      // Right of the value column, which holds 18 characters: 375 further than it stood.
      at("Valor", 8531 + 375, 2000, true),
      at("CP", 8885 + 375, 2000, true),
      at("Descripción", 9417 + 375, 2000, true),
      at("11100501", 7333, 2188),
      at("22050501", 7333, 2344),
      at("ABONO", 9094 + 375, 2344, true),
      at("Pago", 7469, 2958, true),
      at(user, 7646, 3281),
      at("***", 906 + 4, 1042),
      at("***" + std::string(order == 1   ? "CIEN"
                             : order == 2 ? "DOSCIENTOS"
                                          : "TRESCIENTOS"),
         906 + 4, 1344, true),
      box("2", 3573),
      box("6", 3979),
      box("1", 4240),
      box("5", 4719),
  };
}

TEST_P(PagesOnSqlite, LibreOfficeDrawsEveryTextWhereItsControlStandsToScale) {
  if (!have_tool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const Result r = run(
      {"--select", sound_orders(1, 3), "--dest", "MetaFile", "--tmpfile", "out/EG", "--no-print"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(summary()["pages"], 1);

  // One page, in LibreOffice with a profile of its own.
  const Result lo = run_with(
      {"HOME=" + scratch.path("home")},
      {"soffice", "-env:UserInstallation=file://" + scratch.path("lo-profile"), "--headless",
       "--convert-to", "pdf", "--outdir", scratch.path("lo"), scratch.path("out/EG001.wmf")},
      scratch.dir());
  ASSERT_EQ(lo.exit_code, 0) << lo.err;
  const std::vector<Word> words = joined(pdf_words(scratch.path("lo/EG001.pdf")), 0.6);
  ASSERT_FALSE(words.empty());

  std::vector<Place> places;
  for (int k = 0; k < 3; ++k) {
    auto block = places_of_block(k, k + 1, database->user());
    places.insert(places.end(), block.begin(), block.end());
  }
  // The scale and the offsets from the texts that occur once per block: the k-th of each, from
  // the top, belongs to block k.
  std::vector<std::pair<double, double>> xs, ys;  // (where it must stand, where it stands in pt)
  std::map<std::string, int> seen;
  for (const Place& p : places) {
    if (!p.anchor) continue;
    std::vector<const Word*> found;
    for (const Word& wd : words)
      if (wd.page == 1 && wd.text == p.text) found.push_back(&wd);
    std::sort(found.begin(), found.end(),
              [](const Word* a, const Word* b) { return a->y_min < b->y_min; });
    // A text of every block (a caption) is the k-th of its kind; a text of this block only (its
    // voucher number, cheque number, amount in words) is the first from the top.
    const int nth = seen[p.text]++;
    ASSERT_FALSE(found.empty()) << "LibreOffice shows no " << p.text;
    const bool every_block = found.size() == 3;
    const Word* wd = every_block ? found[nth] : found.front();
    xs.emplace_back(p.x, p.right ? wd->x_max : wd->x_min);
    ys.emplace_back(p.y, wd->y_min);
  }
  // Least squares, axis by axis (o = s e + offset), then both axes together.
  const auto fit = [](const std::vector<std::pair<double, double>>& v, double& num, double& den,
                      double& me, double& mo) {
    me = mo = 0;
    for (const auto& [e, o] : v) me += e / v.size(), mo += o / v.size();
    for (const auto& [e, o] : v) num += (e - me) * (o - mo), den += (e - me) * (e - me);
  };
  double num_x = 0, den_x = 0, mx = 0, mxo = 0, num_y = 0, den_y = 0, my = 0, myo = 0;
  fit(xs, num_x, den_x, mx, mxo);
  fit(ys, num_y, den_y, my, myo);
  const double scale = (num_x + num_y) / (den_x + den_y);
  const double ox = mxo - scale * mx, oy = myo - scale * my;
  // To scale: across and down alike, to a thousandth.
  EXPECT_NEAR((num_x / den_x) / (num_y / den_y), 1.0, 0.001)
      << "across " << num_x / den_x << ", down " << num_y / den_y;
  ASSERT_GT(scale, 0);
  // The page keeps its proportions: one scale for both axes puts every text in its place, to a
  // few thousandths of an inch.
  double worst_x = 0, worst_y = 0;
  for (const Place& p : places) {
    const Word* best = nullptr;
    double best_d = 1e9;
    for (const Word& wd : words) {
      if (wd.page != 1 || wd.text != p.text) continue;
      const double dx = ((p.right ? wd.x_max : wd.x_min) - ox) / scale - p.x;
      const double dy = (wd.y_min - oy) / scale - p.y;
      const double d = std::hypot(dx, dy);
      if (d < best_d) best_d = d, best = &wd;
    }
    ASSERT_NE(best, nullptr) << "LibreOffice shows no " << p.text;
    const double dx = std::fabs(((p.right ? best->x_max : best->x_min) - ox) / scale - p.x);
    const double dy = std::fabs((best->y_min - oy) / scale - p.y);
    EXPECT_LT(dx, 10) << p.text << " at (" << p.x << ", " << p.y << ")";
    EXPECT_LT(dy, 10) << p.text << " at (" << p.x << ", " << p.y << ")";
    worst_x = std::max(worst_x, dx);
    worst_y = std::max(worst_y, dy);
  }
  std::printf(
      "LibreOffice: %zu texts, scale %.5f pt per thousandth (across %.5f, down %.5f), worst x "
      "%.1f, worst y %.1f\n",
      places.size(), scale, num_x / den_x, num_y / den_y, worst_x, worst_y);
}

INSTANTIATE_TEST_SUITE_P(Backends, Pages, kBackends, backend_name);
INSTANTIATE_TEST_SUITE_P(Sqlite, PagesOnSqlite, ::testing::Values(Backend::kSqlite), backend_name);

}  // namespace
}  // namespace kpl52::e2e
