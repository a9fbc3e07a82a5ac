// A payables office for the tests: one database (a SQLite file or a database on the test
// PostgreSQL server) with the company of company_script.h, and clerks' runs of the real kpl52
// binary started against it, several at once.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e.h"
#include "ledger_check.h"

namespace kpl52::concurrency {

// One clerk's run: its selection, its process and, once it ended, its summary.
struct Clerk {
  std::string name;
  std::vector<std::string> entries;  // as selected: "10001", "G:900001"
  std::unique_ptr<ChildProcess> process;
  nlohmann::json summary;  // null when the run wrote none (killed)
  std::string err;         // its standard error

  // The entries the run printed (posted), with their voucher and cheque numbers.
  std::map<std::string, std::pair<std::string, std::string>> printed() const;
  std::vector<std::string> failed() const;
  // The exit status the run ends with when it reached its end: 1 when it refused an order.
  int expected_exit() const { return failed().empty() ? 0 : 1; }
  std::vector<std::string> log() const;
};

class Office {
 public:
  // Creates the schema with kpl52 init and writes the company; on the PostgreSQL server `server`
  // (a libpq connection string) when one is given.
  Office(e2e::Backend backend, FixtureSpec company, const std::string& server = "");

  bool ready() const { return ready_; }
  const FixtureSpec& company() const { return company_; }
  e2e::TestDatabase& database() { return *database_; }
  std::unique_ptr<e2e::Db> db() const { return database_->open(); }
  const e2e::Scratch& scratch() const { return scratch_; }
  // The selection of what the clerk's run left to print, as it wrote it beside its outputs
  // ("EG-pendientes.sel" in its folder): each entry with the status its remark gives.
  std::map<std::string, std::string> pending(const Clerk& clerk) const;

  // Starts a run posting the entries, printing into a file of its own, answering no to the
  // preview. Extra arguments follow (a "--dest" among them replaces the file, a "--select" the
  // entries, a "--no-post" the posting); `env` sets variables of the run's environment.
  Clerk& start(const std::string& name, const std::vector<std::string>& entries,
               const std::vector<std::string>& extra = {},
               const std::vector<std::string>& env = {});
  // Waits for the run's end (at most `limit`) and reads its summary and standard error.
  void finish(Clerk& clerk, std::chrono::seconds limit);
  // The clerks' runs reach the server by another way from here on: `conninfo` is added to the
  // database's connection string (a port of a proxy, say).
  void route_runs(const std::string& conninfo) { route_ = conninfo; }
  // Runs to the end.
  Clerk& run(const std::string& name, const std::vector<std::string>& entries,
             std::chrono::seconds limit);

  // Waits until no other session than the test's own is connected to the database (a killed
  // client's server process has gone); no-op on SQLite.
  void wait_for_sessions_to_end(std::chrono::seconds limit);

  // Every message of the error log, in ID order.
  std::vector<std::string> error_log() const;

 private:
  e2e::Scratch scratch_;
  FixtureSpec company_;
  std::unique_ptr<e2e::TestDatabase> database_;
  std::vector<std::unique_ptr<Clerk>> clerks_;
  bool ready_ = false;
  std::string route_;
};

// Polls the number of movements until it reaches `at_least` or the run ends by itself; true when
// the run is still running then.
bool wait_for_postings(Office& office, ChildProcess& run, long long at_least);

// True when `text` names `number` as a whole word (not inside a longer number).
bool names(const std::string& text, const std::string& number);

// The entries for a list of global order numbers ("G:900001").
std::vector<std::string> as_global(const std::vector<std::string>& numbers);

}  // namespace kpl52::concurrency
