// Order processing of the real kpl52 binary over SQLite and PostgreSQL: the order benchmark's
// books of N selected orders (order_books.h: three invoices each, global orders, a few faulty
// orders of every kind), run by 1, 2, 4 ... clerks at once over disjoint slices of the selection.
// Prints, per backend and number of runs: the wall time until every run ended and orders per second
// over it; the time until the last order was posted (the order loops, without the preview that
// follows) and orders per second over that; the peak resident memory of the largest run; how many
// orders were posted (all but the faulty ones); on PostgreSQL, the statements and round trips to
// the server per order (counted in every run by a preloaded counter, pg_round_trips.c); and the
// processor time per order of the runs and, for a server on this machine, of its sessions.
//
//   kpl52_concurrency_bench --kpl52 BIN --work DIR [--pg CONNINFO]... [--orders N] [--runs 1,2,4]
//                           [--backends sqlite,postgres] [--label TEXT] [--child-env NAME=VALUE]...
//                           [--own-counters]
//
// --pg names a server where the benchmark may create and drop databases. Given more than once,
// the runs take the servers in turn, each server with a company of its own: runs that share no
// server, no table and no log, whose figures show what the machine itself gives several runs at
// once. --child-env is passed to every kpl52 process (e.g. LD_PRELOAD or PGOPTIONS for a
// variant); --label names the variant. --own-counters gives each run a bank account and a
// numbering row of its own, which no other run waits for: the ceiling of the runs' figures over
// the counters they share.
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "order_books.h"
#include "process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string kpl52;
  std::filesystem::path work;
  std::vector<std::string> pg;
  int orders = 10000;
  std::vector<int> runs = {1, 2, 4};
  std::vector<std::string> backends = {"sqlite", "postgres"};
  std::string label = "as built";
  std::vector<std::string> child_env;
  // Each run draws on a bank account and a numbering row of its own: what the runs reach when
  // no two of them wait for one counter, beside the figures of the counters they share.
  bool own_counters = false;
};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "kpl52_concurrency_bench: %s\n", what.c_str());
  std::exit(1);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);)
    if (!item.empty()) out.push_back(item);
  return out;
}

// One database of the benchmark: created, filled, counted, dropped.
class BenchDb {
 public:
  BenchDb(const Options& o, const std::string& backend, const std::string& name, std::string server)
      : server_(std::move(server)) {
    if (backend == "sqlite") {
      path_ = (o.work / (name + ".db")).string();
      std::filesystem::remove(path_);
      std::filesystem::remove(path_ + "-wal");
      std::filesystem::remove(path_ + "-shm");
      args_ = {"--db", path_};
      return;
    }
    if (server_.empty()) die("--pg is needed for postgres");
    name_ = name;
    admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    admin("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
    conninfo_ = server_ + " dbname=" + name_;
    args_ = {"--pg", conninfo_};
  }
  ~BenchDb() {
    close();
    if (!name_.empty()) admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  const std::vector<std::string>& args() const { return args_; }

  void open() {
    if (!path_.empty()) {
      if (sqlite3_open(path_.c_str(), &lite_) != SQLITE_OK) die("cannot open " + path_);
      sqlite3_busy_timeout(lite_, 10000);
    } else {
      pg_ = PQconnectdb(conninfo_.c_str());
      if (PQstatus(pg_) != CONNECTION_OK) die(PQerrorMessage(pg_));
    }
  }
  void close() {
    if (lite_) sqlite3_close(lite_);
    if (pg_) PQfinish(pg_);
    lite_ = nullptr;
    pg_ = nullptr;
  }
  void exec(const std::string& sql) {
    if (lite_) {
      char* err = nullptr;
      if (sqlite3_exec(lite_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        die(std::string("SQL failed: ") + (err ? err : "?"));
      return;
    }
    PGresult* r = PQexec(pg_, sql.c_str());
    const auto st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) die(PQerrorMessage(pg_));
  }
  std::string value(const std::string& sql) {
    std::string out;
    if (lite_) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(st, 0);
        if (t) out = reinterpret_cast<const char*>(t);
      }
      sqlite3_finalize(st);
      return out;
    }
    PGresult* r = PQexec(pg_, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
    return out;
  }
  long long count(const std::string& sql) { return std::atoll(value(sql).c_str()); }
  // The server's data folder (PostgreSQL), empty otherwise.
  std::string data_directory() { return pg_ ? value("SHOW data_directory") : std::string(); }
  std::string user() {
    if (pg_) return value("SELECT session_user");
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
  }

 private:
  void admin(const std::string& sql) {
    PGconn* c = PQconnectdb(server_.c_str());
    if (PQstatus(c) != CONNECTION_OK) die(PQerrorMessage(c));
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) die(PQerrorMessage(c));
    PQfinish(c);
  }

  std::string server_;
  std::string path_, name_, conninfo_;
  std::vector<std::string> args_;
  sqlite3* lite_ = nullptr;
  PGconn* pg_ = nullptr;
};

struct Child {
  pid_t pid = -1;
  int status = 0;
  long rss_kib = 0;
  double cpu_seconds = 0;  // user and system
  bool done = false;
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const std::filesystem::path& dir) {
  std::string error;
  const pid_t pid = kpl52::support::start_process(
      {argv, extra_env, "", (dir / "out").string(), (dir / "err").string()}, error);
  if (pid < 0) die(error);
  return pid;
}

// The processor time of the server's sessions that have ended (its postmaster's reaped children,
// read from /proc when the server runs on this machine); -1 when it cannot be read.
double server_cpu_seconds(BenchDb& db) {
  const std::string dir = db.data_directory();
  if (dir.empty()) return -1;
  std::ifstream pidfile(dir + "/postmaster.pid");
  long pid = 0;
  if (!(pidfile >> pid)) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  // From the state (field 3): cutime and cstime are fields 16 and 17.
  if (f.size() < 15) return -1;
  return (std::atof(f[13].c_str()) + std::atof(f[14].c_str())) / sysconf(_SC_CLK_TCK);
}

// The order benchmark's books (orders_generate) in one database, and their selection; with a
// numbering row and a bank account for each bank for each run when the runs have counters of
// their own.
kpl52::support::OrderBooks fill(const Options& o, const std::string& backend, BenchDb& db,
                                const std::filesystem::path& dir, int runs,
                                std::vector<std::string>& orders) {
  const std::string selection = (dir / "books.sel").string();
  kpl52::support::OrderBooks books;
  if (backend == "sqlite") {
    books = kpl52::support::generate_order_books(db.args()[1], selection, o.orders);
  } else {
    const auto conn = kpl52::db::open_postgres(db.args()[1]);
    books = kpl52::support::generate_order_books(*conn, conn->session_user(), selection, o.orders);
  }
  orders.clear();
  std::ifstream in(selection);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) orders.push_back(line);
  db.open();
  for (int k = 0; o.own_counters && k < runs; ++k) {
    const std::string n = std::to_string(k + 1);
    db.exec("INSERT INTO CBTN (TABLACNS, PREFIJO, SIGUIENTE) VALUES ('EGR" + n + "', 'R" + n +
            "-', 1)");
    db.exec(
        "INSERT INTO BCT (BANCO, SUCURSAL, CTA_BCO, CUENTA, SIG_CHEQUE) SELECT BANCO, "
        "SUCURSAL, 'R" +
        n + "' || CTA_BCO, CUENTA, 1 FROM BCT WHERE CTA_BCO LIKE 'CTA-%'");
    // The run's share of the orders, as the selections below cut them: payment orders by their
    // number, global orders ("G:" and the number) by theirs.
    const std::size_t from = orders.size() * static_cast<std::size_t>(k) / runs;
    const std::size_t to = orders.size() * static_cast<std::size_t>(k + 1) / runs;
    std::string payment, global;
    for (std::size_t i = from; i < to; ++i) {
      const bool g = orders[i].rfind("G:", 0) == 0;
      std::string& list = g ? global : payment;
      list += (list.empty() ? "'" : ", '") + orders[i].substr(g ? 2 : 0) + "'";
    }
    db.exec("UPDATE CIGD SET TABLACNS = 'EGR" + n + "', CTA_BCO = 'R" + n +
            "' || CTA_BCO WHERE CNSCIG IN (" + (payment.empty() ? "''" : payment) +
            ") OR CNSCIGT IN (" + (global.empty() ? "''" : global) + ")");
  }
  if (backend == "postgres") db.exec("ANALYZE");
  // The connection keeps the buffers that sent the changes: opened afresh, this process is
  // small again before it starts the runs it measures.
  db.close();
  db.open();
  return books;
}

void bench(const Options& o, const std::string& backend, int runs) {
  const std::string name = "kpl52_bench_" + backend + "_" + std::to_string(runs);
  const std::filesystem::path dir = o.work / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // One database, or on PostgreSQL one on each server given (as many as there are runs at most),
  // each with the whole company: a run works on its own server's.
  const std::size_t servers =
      backend == "postgres" ? std::clamp<std::size_t>(o.pg.size(), 1, runs) : 1;
  std::vector<std::unique_ptr<BenchDb>> dbs;
  for (std::size_t i = 0; i < servers; ++i)
    dbs.push_back(
        std::make_unique<BenchDb>(o, backend, name, o.pg.empty() ? std::string() : o.pg[i]));
  std::vector<std::string> orders;
  kpl52::support::OrderBooks books;
  for (std::unique_ptr<BenchDb>& db : dbs) books = fill(o, backend, *db, dir, runs, orders);
  // Every order is posted but the faulty ones, which the books name.
  const long long to_post = books.orders - books.expected_faults;
  std::vector<Child> children(static_cast<std::size_t>(runs));
  std::vector<double> server_cpu_before;
  for (std::unique_ptr<BenchDb>& db : dbs) server_cpu_before.push_back(server_cpu_seconds(*db));
  auto posted_now = [&dbs]() {
    long long n = 0;
    for (std::unique_ptr<BenchDb>& db : dbs) n += db->count("SELECT COUNT(*) FROM MCP");
    return n;
  };
  const auto start = Clock::now();
  for (int k = 0; k < runs; ++k) {
    BenchDb& db = *dbs[static_cast<std::size_t>(k) % servers];
    const std::filesystem::path run_dir = dir / ("run" + std::to_string(k + 1));
    std::filesystem::create_directories(run_dir);
    {
      std::ofstream sel(run_dir / "selection");
      const std::size_t from = orders.size() * static_cast<std::size_t>(k) / runs;
      const std::size_t to = orders.size() * static_cast<std::size_t>(k + 1) / runs;
      for (std::size_t i = from; i < to; ++i) sel << orders[i] << "\n";
    }
    std::vector<std::string> env = o.child_env;
    if (backend == "postgres") {
      env.push_back("LD_PRELOAD=" PG_ROUND_TRIPS_LIB);
      env.push_back("KPL52_PG_COUNT=" + (dir / "pg-count").string());
    }
    std::vector<std::string> argv = {o.kpl52, "run"};
    argv.insert(argv.end(), db.args().begin(), db.args().end());
    for (const std::string& a :
         {std::string("--select"), "@" + (run_dir / "selection").string(), std::string("--dest"),
          std::string("Disco"), std::string("--tmpfile"), (run_dir / "EG").string(),
          std::string("--post"), std::string("--no-print"), std::string("--summary-json"),
          (run_dir / "summary.json").string()})
      argv.push_back(a);
    children[static_cast<std::size_t>(k)].pid = spawn(argv, env, run_dir);
  }
  // The loops end when the last order is posted; the runs end after their previews.
  double loops_seconds = -1;
  int left = runs;
  while (left > 0) {
    for (Child& c : children) {
      if (c.done) continue;
      rusage usage{};
      if (wait4(c.pid, &c.status, WNOHANG, &usage) == c.pid) {
        c.done = true;
        c.rss_kib = usage.ru_maxrss;
        c.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        --left;
      }
    }
    if (loops_seconds < 0 && posted_now() >= to_post)
      loops_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const long long posted = posted_now();
  if (loops_seconds < 0) loops_seconds = wall;
  long rss = 0;
  double cpu = 0;
  double server_cpu = 0;
  for (std::size_t i = 0; i < servers && server_cpu >= 0; ++i) {
    const double after = server_cpu_seconds(*dbs[i]);
    server_cpu =
        after < 0 || server_cpu_before[i] < 0 ? -1 : server_cpu + after - server_cpu_before[i];
  }
  int failed_runs = 0;
  for (const Child& c : children) {
    rss = std::max(rss, c.rss_kib);
    cpu += c.cpu_seconds;
    // A run that reached its end with orders refused exits 1: the generator makes some orders
    // faulty on purpose. Anything else is a run that failed.
    if (!WIFEXITED(c.status) || (WEXITSTATUS(c.status) != 0 && WEXITSTATUS(c.status) != 1))
      ++failed_runs;
  }
  // What the runs asked of the server, all of them together.
  char per_order[48] = "-";
  if (backend == "postgres") {
    long statements = 0, round_trips = 0;
    std::ifstream in(dir / "pg-count");
    std::string word;
    long s = 0, t = 0, p = 0;
    while (in >> word >> s >> word >> t >> word >> p) {
      statements += s;
      round_trips += t;
    }
    std::snprintf(per_order, sizeof per_order, "%.1f/%.1f", double(statements) / o.orders,
                  double(round_trips) / o.orders);
  }
  char server[16] = "-";
  if (server_cpu >= 0) std::snprintf(server, sizeof server, "%.0f", server_cpu * 1e6 / o.orders);
  std::printf("%-9s %-24s %4d %7d %8.2f %9.0f %8.2f %9.0f %9.1f %7lld %11s %8.0f %8s%s\n",
              backend.c_str(), o.label.c_str(), runs, o.orders, wall, o.orders / wall,
              loops_seconds, o.orders / loops_seconds, rss / 1024.0, posted, per_order,
              cpu * 1e6 / o.orders, server,
              failed_runs ? "  (a run failed: see its err file)" : "");
  std::fflush(stdout);
  for (std::unique_ptr<BenchDb>& db : dbs) db->close();
  if (!std::getenv("KPL52_BENCH_KEEP")) std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die(a + " needs a value");
      return argv[++i];
    };
    if (a == "--kpl52")
      o.kpl52 = next();
    else if (a == "--work")
      o.work = next();
    else if (a == "--pg")
      o.pg.push_back(next());
    else if (a == "--orders")
      o.orders = std::atoi(next().c_str());
    else if (a == "--label")
      o.label = next();
    else if (a == "--child-env")
      o.child_env.push_back(next());
    else if (a == "--own-counters")
      o.own_counters = true;
    else if (a == "--backends")
      o.backends = split(next(), ',');
    else if (a == "--runs") {
      o.runs.clear();
      for (const auto& r : split(next(), ',')) o.runs.push_back(std::atoi(r.c_str()));
    } else
      die("unknown option " + a);
  }
  if (o.kpl52.empty() || o.work.empty()) die("--kpl52 and --work are needed");
  std::filesystem::create_directories(o.work);
  std::printf("%-9s %-24s %4s %7s %8s %9s %8s %9s %9s %7s %11s %8s %8s\n", "backend", "variant",
              "runs", "orders", "wall s", "orders/s", "loops s", "loop o/s", "peak MiB", "posted",
              "stmt/rt per", "cpu us/o", "srv us/o");
  for (const std::string& b : o.backends)
    for (int runs : o.runs) bench(o, b, runs);
  return 0;
}
