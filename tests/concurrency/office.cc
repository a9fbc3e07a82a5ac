/*
 * Loads a test company into a scratch database and runs the kpl52 binary on it as child processes,
 * each clerk in a directory of its own. The Office constructor has to succeed first. Then start()
 * writes the selection and launches a run, and finish() waits for it and reads back its error text
 * and summary, which printed(), failed() and log() draw on. The other functions watch the database
 * during or after runs, or pick order numbers out of text and files.
 */
#include "office.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kpl52::concurrency {

using e2e::Backend;

// Maps each order number to its voucher and cheque. A summary that is not an object, as after a
// run that left none or broken JSON, gives an empty map.
std::map<std::string, std::pair<std::string, std::string>> Clerk::printed() const {
  std::map<std::string, std::pair<std::string, std::string>> out;
  if (!summary.is_object()) return out;
  for (const auto& o : summary["orders"]) {
    // Printed, or posted by the run and its pages deliberately not printed (--no-print).
    if (o["status"] != "printed" && o["status"] != "posted") continue;
    out[o["number"].get<std::string>()] = {o["voucher"].get<std::string>(),
                                           o["cheque"].get<std::string>()};
  }
  return out;
}

// Takes every status that printed() leaves out. The list is also empty when there is no summary,
// so an empty result alone does not show that the run went well.
std::vector<std::string> Clerk::failed() const {
  std::vector<std::string> out;
  if (!summary.is_object()) return out;
  for (const auto& o : summary["orders"])
    if (o["status"] != "printed" && o["status"] != "posted")
      out.push_back(o["number"].get<std::string>());
  return out;
}

std::vector<std::string> Clerk::log() const {
  std::vector<std::string> out;
  if (!summary.is_object()) return out;
  for (const auto& t : summary["log"]) out.push_back(t.get<std::string>());
  return out;
}

Office::Office(Backend backend, FixtureSpec company, const std::string& server)
    : company_(std::move(company)) {
  // A non-empty server string decides which database is used; the backend argument then has no
  // effect.
  database_ = server.empty() ? std::make_unique<e2e::TestDatabase>(backend, scratch_)
                             : std::make_unique<e2e::TestDatabase>(server, scratch_);
  // Returning from a constructor does not stop the test body, so tests check IsSkipped() and
  // ready() themselves before they go on.
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  std::vector<std::string> init = {"init"};
  for (const auto& a : database_->args()) init.push_back(a);
  const e2e::Result r = e2e::kpl52(init, scratch_.dir());
  if (r.exit_code != 0) {
    ADD_FAILURE() << "kpl52 init: " << r.err;
    return;
  }
  // Set before fixture_sql() is handed the company below.
  company_.user = database_->user();
  auto d = db();
  d->exec(fixture_sql(company_));
  ready_ = d->count("SELECT COUNT(*) FROM CIG") > 0;
  if (!ready_) ADD_FAILURE() << "the company was not written";
}

// Returns while the run is still going. The name is also the clerk's directory, so a name used
// twice in one Office would overwrite the earlier selection and share its output files.
Clerk& Office::start(const std::string& name, const std::vector<std::string>& entries,
                     const std::vector<std::string>& extra, const std::vector<std::string>& env) {
  auto clerk = std::make_unique<Clerk>();
  clerk->name = name;
  clerk->entries = entries;
  const std::filesystem::path dir = scratch_.dir() / name;
  std::filesystem::create_directories(dir);
  {
    std::ofstream sel(dir / "selection");
    for (const auto& e : entries) sel << e << "\n";
  }
  std::vector<std::string> argv = {KPL52_BIN, "run"};
  for (const auto& a : database_->args()) argv.push_back(a);
  // Extends the last database argument instead of adding a new one, so this has to come before
  // anything else is pushed onto argv.
  if (!route_.empty()) argv.back() += " " + route_;
  // Compares whole arguments: "--dest" is found, "--dest=Disco" would not be.
  const auto named = [&extra](const char* option) {
    return std::find(extra.begin(), extra.end(), option) != extra.end();
  };
  // The entries, posting, unless the caller names a selection or asks for no posting.
  if (!named("--select"))
    for (const std::string& a : {std::string("--select"), "@" + (dir / "selection").string()})
      argv.push_back(a);
  if (!named("--no-post")) argv.emplace_back("--post");
  for (const std::string& a :
       {std::string("--no-print"), std::string("--summary-json"), (dir / "summary.json").string()})
    argv.push_back(a);
  // Printing into a file of its own, unless the caller names the destination.
  if (!named("--dest")) {
    // Both options are left out together: a caller passing its own --dest gets no default
    // --tmpfile either.
    for (const std::string& a : {std::string("--dest"), std::string("Disco"),
                                 std::string("--tmpfile"), (dir / "EG").string()})
      argv.push_back(a);
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  clerk->process = std::make_unique<ChildProcess>(argv, dir.string(), (dir / "out").string(),
                                                  (dir / "err").string(), env);
  // The vector holds pointers, so the returned reference stays valid when later clerks make it
  // grow.
  clerks_.push_back(std::move(clerk));
  return *clerks_.back();
}

void Office::finish(Clerk& clerk, std::chrono::seconds limit) {
  clerk.process->wait(limit);
  const std::filesystem::path dir = scratch_.dir() / clerk.name;
  clerk.err = e2e::read_file((dir / "err").string());
  const std::string text = e2e::read_file((dir / "summary.json").string());
  // With exceptions off, broken JSON becomes a discarded value, and empty text becomes null.
  // Neither is an object, so the accessors of Clerk return empty results instead of throwing.
  clerk.summary = text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

std::map<std::string, std::string> Office::pending(const Clerk& clerk) const {
  std::map<std::string, std::string> out;
  std::ifstream in(scratch_.dir() / clerk.name / "EG-pendientes.sel");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with('#')) continue;
    // For "1207  # no funds" the remark is found at 4, giving the key "1207" and, past the four
    // characters of the separator, the value "no funds". Without a remark the whole line is the
    // key and the value is empty.
    const std::size_t remark = line.find("  # ");
    out[line.substr(0, remark)] = remark == std::string::npos ? "" : line.substr(remark + 4);
  }
  return out;
}

Clerk& Office::run(const std::string& name, const std::vector<std::string>& entries,
                   std::chrono::seconds limit) {
  Clerk& c = start(name, entries);
  finish(c, limit);
  return c;
}

// A server session can outlive its client process for a moment, so the count is polled until it
// reaches zero; running out of time is recorded as a test failure.
void Office::wait_for_sessions_to_end(std::chrono::seconds limit) {
  if (database_->backend() != Backend::kPostgres) return;
  auto d = db();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Only this connection is left out. Another one that the test itself keeps open on the same
    // database would be counted until the limit passes.
    const long long others = d->count(
        "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()");
    if (others == 0) return;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << others << " session(s) still connected after " << limit.count() << " s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> Office::error_log() const {
  return db()->column("SELECT MENSAJE FROM RRU ORDER BY ID");
}

// True only if the postings were reached with the run still alive, so that the caller can
// interrupt it; an early end or 300 s without enough postings gives false.
bool wait_for_postings(Office& office, ChildProcess& run, long long at_least) {
  auto db = office.db();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (run.running() && std::chrono::steady_clock::now() < deadline) {
    // Asked again because the run may have ended while the count was being made.
    if (db->count("SELECT COUNT(*) FROM MCP") >= at_least) return run.running();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Finds the number as a whole word. For "12" in "112 or 12." the match at 1 follows a digit and is
// passed over; the one at 7 stands between a space and a full stop and is accepted.
bool names(const std::string& text, const std::string& number) {
  for (std::size_t at = text.find(number); at != std::string::npos;
       at = text.find(number, at + 1)) {
    // The cast is needed because isalnum is undefined for negative values, which bytes of accented
    // UTF-8 letters can be as plain char.
    const bool start = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                       text[at - 1] == 'X';  // the faulty payment form "X" + number
    const std::size_t end = at + number.size();
    const bool stop = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (start && stop) return true;
  }
  return false;
}

// Keeps order and duplicates: "12" becomes "G:12".
std::vector<std::string> as_global(const std::vector<std::string>& numbers) {
  std::vector<std::string> out;
  for (const auto& n : numbers) out.push_back("G:" + n);
  return out;
}

}  // namespace kpl52::concurrency
