// A void racing a run that prints the cheque, on SQLite and on PostgreSQL, at a table of
// timings: whichever comes first, the two are in order. Either the void came first, and the run
// left the block out (its error log says why, nothing of it in the print file, no printing on
// record); or the printing came first, and it is on record and in the print file before the void
// began (every printing of a voided cheque is on record no later than its void). Never a
// printing on record after the void, never the voided cheque in a print file written after it.
// A spoil of the cheque's form races the reprint the same way: either the spoiled cheque's
// printing is on record and in the file before the spoil, or the run prints its replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "office.h"

namespace kpl52::concurrency {
namespace {

using e2e::Backend;
namespace fs = std::filesystem;

// The text of a PDF, as pdftotext reads it.
std::string pdf_text(const std::string& pdf, const std::string& cwd) {
  const e2e::Result r = e2e::run_program({"pdftotext", "-layout", pdf, "-"}, cwd);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// "YYYY-MM-DD HH:MM:SS" of a file's last change, in local time, as the register writes times.
std::string modified(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm tm{};
  localtime_r(&st.st_mtim.tv_sec, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A run without posting that prints every order to Disco, its print file EG in `dir`, started now.
std::unique_ptr<ChildProcess> start_reprint(Office& office, const std::vector<std::string>& all,
                                            const fs::path& dir) {
  fs::create_directories(dir);
  std::string list;
  for (const std::string& o : all) list += (list.empty() ? "" : ",") + o;
  const std::vector<std::string> argv = office.database().command(
      {KPL52_BIN, "run", "--select", list, "--no-post", "--dest", "Disco", "--tmpfile",
       (dir / "EG").string(), "--print", "--summary-json", (dir / "s.json").string()},
      2);
  return std::make_unique<ChildProcess>(argv, dir.string(), (dir / "out").string(),
                                        (dir / "err").string());
}

// The reprint's summary entry for the order, once it has ended with 0 or 1 (refused orders).
nlohmann::json reprint_entry(ChildProcess& reprint, const fs::path& dir, const std::string& order) {
  reprint.wait(std::chrono::seconds(600));
  const std::string err = e2e::read_file((dir / "err").string());
  EXPECT_TRUE(reprint.exit_code() == 0 || reprint.exit_code() == 1) << err;
  const nlohmann::json summary = e2e::read_json((dir / "s.json").string());
  for (const auto& o : summary["orders"])
    if (o["number"] == order) return o;
  ADD_FAILURE() << "order " << order << " is not in the summary: " << summary.dump();
  return {};
}

// The delay between the reprint's start and the change of the cheque, and the position of the
// order changed.
struct Timing {
  int delay_ms;
  std::size_t position;
};
constexpr Timing kTimings[] = {{0, 1000},   {20, 5},     {50, 300},   {100, 600},
                               {200, 1200}, {400, 1600}, {800, 1900}, {1500, 1999}};

// One race: the reprint started, then after the timing's delay `kpl52 VERB` over the same books
// with `options`; what the change answered, and the reprint's summary entry for `order` once it
// has ended. A change that waited longer than its limit for the run to let go is refused (69),
// changing nothing.
struct Race {
  e2e::Result change;
  nlohmann::json entry;
};
Race race_reprint(Office& office, const std::vector<std::string>& all, const fs::path& dir,
                  const Timing& timing, const std::string& order, const std::string& verb,
                  const std::vector<std::string>& options) {
  const auto reprint = start_reprint(office, all, dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(timing.delay_ms));
  std::vector<std::string> line = {verb};
  line.insert(line.end(), options.begin(), options.end());
  Race race;
  race.change = e2e::kpl52(office.database().command(line), dir.string());
  race.entry = reprint_entry(*reprint, dir, order);
  EXPECT_TRUE(race.change.exit_code == 0 || race.change.exit_code == 69) << race.change.err;
  return race;
}

class PrintRace : public ::testing::TestWithParam<Backend> {};

TEST_P(PrintRace, AVoidAndAReprintOfTheSameChequeAreInOrder) {
  FixtureSpec company;
  company.orders = 2000;
  Office office(GetParam(), company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const std::vector<std::string> all = plain_orders(office.company());
  // Every order posted first, its pages not printed.
  Clerk& posting = office.run("posting", all, std::chrono::seconds(600));
  ASSERT_EQ(posting.process->exit_code(), 0) << posting.err;

  int void_first = 0, printing_first = 0;
  for (std::size_t t = 0; t < std::size(kTimings); ++t) {
    const Timing& timing = kTimings[t];
    const std::string order = all[timing.position];
    SCOPED_TRACE("delay " + std::to_string(timing.delay_ms) + " ms, order " + order);
    const fs::path dir = office.scratch().dir() / ("reprint" + std::to_string(t));
    const long long printings_before = office.db()->count(
        "SELECT COUNT(*) FROM CHQI I JOIN CHQ C ON C.ID = I.CHQ_ID WHERE C.ORDEN = '" + order +
        "'");
    const auto [voided, entry] =
        race_reprint(office, all, dir, timing, order, "void",
                     {"--order", order, "--reason", "carrera con la reimpresion"});
    ASSERT_TRUE(entry.is_object());
    auto db = office.db();
    const auto cheque =
        db->rows("SELECT ID, N_CBTE, N_CHEQUE, ESTADO, FECHA_ANULACION FROM CHQ WHERE ORDEN = '" +
                 order + "' ORDER BY ID");
    ASSERT_EQ(cheque.size(), 1u);
    const std::string id = cheque[0][0], voucher = cheque[0][1], state = cheque[0][3];
    const std::string void_at = cheque[0][4].substr(0, 19);
    const auto printings = db->column(
        GetParam() == Backend::kSqlite
            ? "SELECT substr(FECHA, 1, 19) FROM CHQI WHERE CHQ_ID = " + id + " ORDER BY ID"
            : "SELECT TO_CHAR(FECHA, 'YYYY-MM-DD HH24:MI:SS') FROM CHQI WHERE CHQ_ID = " + id +
                  " ORDER BY ID");
    const std::string pdf = (dir / "EG").string();
    const bool in_file =
        fs::exists(pdf) &&
        pdf_text(pdf, dir.string()).find(voucher + " - " + order) != std::string::npos;
    if (voided.exit_code != 0) {
      // The run held the cheque past the void's limit: printed, and still good.
      EXPECT_EQ(state, "issued");
      EXPECT_EQ(entry["status"], "printed");
      EXPECT_TRUE(in_file);
      ++printing_first;
      continue;
    }
    EXPECT_EQ(state, "void");
    // No printing on record after the void.
    for (const std::string& at : printings) EXPECT_LE(at, void_at) << "printed at " << at;
    if (entry["status"] == "printed") {
      // The printing came first: on record and in the file, which was written before the void.
      ++printing_first;
      EXPECT_EQ(static_cast<long long>(printings.size()), printings_before + 1);
      EXPECT_TRUE(in_file);
      EXPECT_LE(modified(pdf), void_at);
    } else {
      // The void came first: the block left out, its reason in the log (the voided cheque, or
      // the order's number freed by the void), nothing on record.
      ++void_first;
      EXPECT_EQ(entry["status"], "failed");
      const std::string why = entry["reason"];
      EXPECT_TRUE(why.find("ANULA") != std::string::npos ||
                  why.find("SIN COMPROBANTE NI CONTABILIZACION") != std::string::npos)
          << why;
      EXPECT_EQ(static_cast<long long>(printings.size()), printings_before);
      EXPECT_FALSE(in_file) << "the voided cheque is in a print file written after its void";
    }
  }
  // The table holds both orders of events.
  RecordProperty("void_first", void_first);
  RecordProperty("printing_first", printing_first);
  EXPECT_GT(void_first + printing_first, 0);
}

TEST_P(PrintRace, ASpoilAndAReprintOfTheSameChequeAreInOrder) {
  FixtureSpec company;
  company.orders = 2000;
  Office office(GetParam(), company);
  if (IsSkipped()) return;
  ASSERT_TRUE(office.ready());
  const std::vector<std::string> all = plain_orders(office.company());
  Clerk& posting = office.run("posting", all, std::chrono::seconds(600));
  ASSERT_EQ(posting.process->exit_code(), 0) << posting.err;

  const std::string times = GetParam() == Backend::kSqlite
                                ? "substr(I.FECHA, 1, 19)"
                                : "TO_CHAR(I.FECHA, 'YYYY-MM-DD HH24:MI:SS')";
  int spoil_first = 0, printing_first = 0;
  for (std::size_t t = 0; t < std::size(kTimings); ++t) {
    const Timing& timing = kTimings[t];
    const std::string order = all[timing.position];
    SCOPED_TRACE("delay " + std::to_string(timing.delay_ms) + " ms, order " + order);
    const fs::path dir = office.scratch().dir() / ("spoil" + std::to_string(t));
    const auto issued = office.db()->rows(
        "SELECT ID, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE FROM CHQ WHERE ORDEN = '" + order + "'");
    ASSERT_EQ(issued.size(), 1u);
    const std::string old_id = issued[0][0];
    const std::string form =
        issued[0][1] + "/" + issued[0][2] + "/" + issued[0][3] + "/" + issued[0][4];
    const long long printings_before =
        office.db()->count("SELECT COUNT(*) FROM CHQI WHERE CHQ_ID = " + old_id);

    const auto [spoiled, entry] =
        race_reprint(office, all, dir, timing, order, "spoil",
                     {"--cheque", form, "--reason", "atasco durante la reimpresion"});
    ASSERT_TRUE(entry.is_object());

    auto db = office.db();
    const auto cheques = db->rows("SELECT ID, ESTADO, FECHA_ANULACION FROM CHQ WHERE ORDEN = '" +
                                  order + "' ORDER BY ID");
    const auto printed = [&](const std::string& id) {
      return db->column("SELECT " + times + " FROM CHQI I WHERE I.CHQ_ID = " + id +
                        " ORDER BY I.ID");
    };
    const std::string pdf = (dir / "EG").string();
    if (spoiled.exit_code != 0) {
      // The run held the cheque past the spoil's limit: printed, and still good.
      ASSERT_EQ(cheques.size(), 1u);
      EXPECT_EQ(cheques[0][1], "issued");
      EXPECT_EQ(entry["status"], "printed");
      EXPECT_EQ(static_cast<long long>(printed(old_id).size()), printings_before + 1);
      ++printing_first;
      continue;
    }
    ASSERT_EQ(cheques.size(), 2u);
    EXPECT_EQ(cheques[0][1], "spoiled");
    EXPECT_EQ(cheques[1][1], "issued");
    const std::string spoiled_at = cheques[0][2].substr(0, 19);
    const auto old_printings = printed(old_id);
    const auto new_printings = printed(cheques[1][0]);
    // No printing of the spoiled cheque on record after its spoil.
    for (const std::string& at : old_printings) EXPECT_LE(at, spoiled_at) << "printed at " << at;
    if (static_cast<long long>(old_printings.size()) == printings_before + 1) {
      // The printing came first: on record, and in a file written before the spoil.
      ++printing_first;
      EXPECT_EQ(entry["status"], "printed");
      EXPECT_TRUE(new_printings.empty());
      EXPECT_LE(modified(pdf), spoiled_at);
    } else {
      ++spoil_first;
      EXPECT_EQ(static_cast<long long>(old_printings.size()), printings_before);
      if (entry["status"] == "printed") {
        // The spoil came before the run read the order: it printed the replacement, as that
        // cheque's original printing.
        EXPECT_EQ(new_printings.size(), 1u);
      } else {
        // The run had read the order with the spoiled cheque: the block is left out, its reason
        // in the log, and nothing printed on record.
        EXPECT_EQ(entry["status"], "failed");
        const std::string why = entry["reason"];
        EXPECT_NE(why.find("INUTILIZADO"), std::string::npos) << why;
        EXPECT_TRUE(new_printings.empty());
      }
    }
  }
  RecordProperty("spoil_first", spoil_first);
  RecordProperty("printing_first", printing_first);
  EXPECT_GT(spoil_first + printing_first, 0);
}

INSTANTIATE_TEST_SUITE_P(Office, PrintRace, e2e::kBackends, e2e::backend_name);

}  // namespace
}  // namespace kpl52::concurrency
