// The plans of the statements a run sends to PostgreSQL: every statement of a posting run over
// the generated books, as the real binary sent it, is planned as the server keeps it for the
// session (the generic plan of a prepared statement, under the session's own settings), on
// books whose movements are none and on books with many. None may read the whole of a table the
// run grows or a large one it reads by key: its cost would grow with what the run has posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "order_books.h"

namespace kpl52::e2e {
namespace {

// The tables no statement may scan whole.
const std::set<std::string> kKeyedOnly = {"mcp", "mch", "cigd", "chq"};

// A statement the run sent: its text, and whether it was prepared (so planned once and kept).
struct Sent {
  std::string sql;
  bool prepared = false;
};

// The statements of a trace (pg_round_trips.c): each prepared text once, and each text sent as
// it is, whose plan is made for each call.
std::vector<Sent> statements_sent(const std::string& trace) {
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::set<std::string> names, seen;
  std::vector<Sent> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "PREPARE" && i + 2 < lines.size()) {
      names.insert(lines[i + 1]);
      if (seen.insert(lines[i + 2]).second) out.push_back({lines[i + 2], true});
      i += 2;
    } else if (lines[i] != "--" && names.count(lines[i]) == 0 && seen.insert(lines[i]).second) {
      out.push_back({lines[i], false});
    }
  }
  return out;
}

bool starts_with_word(const std::string& sql, const char* word) {
  const std::size_t at = sql.find_first_not_of(" (");
  if (at == std::string::npos) return false;
  const std::string w(word);
  if (sql.size() < at + w.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(sql[at + i])) != w[i]) return false;
  }
  return true;
}

bool plannable(const std::string& sql) {
  return starts_with_word(sql, "SELECT") || starts_with_word(sql, "INSERT") ||
         starts_with_word(sql, "UPDATE") || starts_with_word(sql, "DELETE") ||
         starts_with_word(sql, "WITH");
}

int parameters(const std::string& sql) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < sql.size(); ++i) {
    if (sql[i] != '$' || !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) continue;
    n = std::max(n, std::atoi(sql.c_str() + i + 1));
  }
  return n;
}

// The scans of a plan that read a whole table of kKeyedOnly, as "Seq Scan on mcp".
void whole_scans(const nlohmann::json& node, const std::map<std::string, std::string>& index_table,
                 std::vector<std::string>& out) {
  const std::string type = node.value("Node Type", "");
  std::string table = node.value("Relation Name", "");
  if (table.empty() && node.contains("Index Name")) {
    auto it = index_table.find(node["Index Name"].get<std::string>());
    if (it != index_table.end()) table = it->second;
  }
  const bool index_scan =
      type == "Index Scan" || type == "Index Only Scan" || type == "Bitmap Index Scan";
  if (kKeyedOnly.count(table) != 0 &&
      (type == "Seq Scan" || (index_scan && !node.contains("Index Cond"))))
    out.push_back(type + " on " + table);
  if (node.contains("Plans"))
    for (const nlohmann::json& child : node["Plans"]) whole_scans(child, index_table, out);
}

// Plans every statement as the run's session would keep it and fails for each whole scan.
void expect_keyed_plans(Db& db, const std::vector<Sent>& sent, const std::string& books) {
  std::map<std::string, std::string> index_table;
  for (const auto& row : db.rows("SELECT indexname, tablename FROM pg_indexes"))
    index_table[row[0]] = row[1];
  // The session's own settings, as the run made them.
  for (const Sent& s : sent)
    if (starts_with_word(s.sql, "SET") && !starts_with_word(s.sql, "SET LOCAL")) db.exec(s.sql);
  db.exec("SET plan_cache_mode TO force_generic_plan");
  int planned = 0;
  for (const Sent& s : sent) {
    if (!plannable(s.sql)) continue;
    const int n = parameters(s.sql);
    std::string execute = "EXPLAIN (FORMAT JSON) ";
    if (n > 0) {
      db.exec("DEALLOCATE ALL");
      db.exec("PREPARE kpl52_planned AS " + s.sql);
      execute += "EXECUTE kpl52_planned(";
      for (int i = 0; i < n; ++i) execute += i > 0 ? ", NULL" : "NULL";
      execute += ")";
    } else {
      execute += s.sql;
    }
    const nlohmann::json plan = nlohmann::json::parse(db.value(execute));
    std::vector<std::string> scans;
    whole_scans(plan[0]["Plan"], index_table, scans);
    for (const std::string& scan : scans)
      ADD_FAILURE() << books << ": " << scan << " in " << s.sql << "\n" << plan.dump(1);
    ++planned;
  }
  EXPECT_GT(planned, 20) << "the trace held too few statements";
}

TEST(StatementPlans, EveryStatementOfAPostingRunReadsByKeyOnEmptyAndLargeMovements) {
  Scratch scratch;
  TestDatabase run_db(Backend::kPostgres, scratch);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure()) return;
  const std::string selection = scratch.path("books.sel");
  {
    const auto conn = db::open_postgres(run_db.where());
    kpl52::support::generate_order_books(*conn, run_db.user(), selection, 60);
  }
  std::vector<std::string> args = {"run"};
  for (const std::string& a : run_db.args()) args.push_back(a);
  for (const char* a : {"--select", "@books.sel", "--dest", "MetaFile", "--tmpfile", "EG", "--post",
                        "--no-print", "--summary-json", "s.json"})
    args.emplace_back(a);
  const Result r =
      kpl52(args, scratch.path("."),
            {"LD_PRELOAD=" PG_ROUND_TRIPS_LIB, "KPL52_PG_TRACE=" + scratch.path("trace"),
             "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_EQ(r.exit_code, 1) << r.err;  // the generated books' faulty orders are refused
  ASSERT_GT(run_db.open()->count("SELECT COUNT(*) FROM MCP"), 50);
  const std::vector<Sent> sent = statements_sent(scratch.path("trace"));

  // Books as the run found them, analyzed with no movement yet; then the same with many.
  TestDatabase plan_db(Backend::kPostgres, scratch);
  {
    const auto conn = db::open_postgres(plan_db.where());
    kpl52::support::generate_order_books(*conn, plan_db.user(), scratch.path("plan.sel"), 60);
  }
  std::unique_ptr<Db> db = plan_db.open();
  expect_keyed_plans(*db, sent, "no movements");

  db.reset();
  db = plan_db.open();
  db->exec(
      "INSERT INTO MCP (MCPCNS, COMPANIA, COMPROBANTE, DOCUMENTO, VALOR, BANCO, SUCURSAL, "
      "CTA_BCO, N_CHEQUE) SELECT 'M' || g, '01', 'X' || g, 'M' || g, 1, '01', 'CENTRO', "
      "'CTA-01', CAST(100000 + g AS TEXT) FROM generate_series(1, 30000) g");
  db->exec(
      "INSERT INTO MCH (MCPCNS, COMPANIA, COMPROBANTE, CUENTA, VALOR, TIPO) SELECT 'M' || "
      "(g / 2), '01', 'X' || (g / 2), '220505', 1, 'D' FROM generate_series(2, 60001) g");
  db->exec(
      "INSERT INTO CIGD (CNSCIG, CNSFCT, N_FACTURA, FORMAPAGO, VALOR) SELECT 'M' || g, 'FM' "
      "|| g, 'FM' || g, 'CH', 1 FROM generate_series(1, 30000) g");
  db->exec(
      "INSERT INTO CHQ (TIPO_ORDEN, ORDEN, N_CBTE, BANCO, SUCURSAL, CTA_BCO, N_CHEQUE, "
      "VALOR_CENTAVOS, ESTADO) SELECT 'N', 'M' || g, 'X' || g, '01', 'CENTRO', 'CTA-01', "
      "CAST(100000 + g AS TEXT), 100, 'EMITIDO' FROM generate_series(1, 30000) g");
  db->exec("ANALYZE");
  db.reset();
  db = plan_db.open();
  expect_keyed_plans(*db, sent, "30,000 movements");
}

}  // namespace
}  // namespace kpl52::e2e
