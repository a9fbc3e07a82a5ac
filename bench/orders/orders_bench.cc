// The order benchmark: for each size, the books of N orders (order_books.h), then the whole
// cheque run with posting through the real kpl52 binary ("MetaFile": page copies, index and
// preview PDF) and the floor program, each over a fresh copy of the books, taken in turn
// (floor, run, floor, run, ...). Prints the medians of wall time and orders per second, the
// peak resident memory of each, the median of the run / floor ratios of the pairs, and how the
// run's time grows from one size to the next. Both programs are counted as they run: the
// statements they send to SQLite, the prepares and the syncs to disk, per order.
//
//   orders_bench [--dir DIR] [--sizes 1000,10000,100000] [--rounds 3] [--keep]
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
#include <string>
#include <vector>

#include "order_books.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
  long statements = 0;
  long prepared = 0;
  long syncs = 0;
};

// Runs the program in `cwd` with output to `log`, counted by the preloaded statement counter;
// wall time, the child's peak memory and the counts.
Measure measure(const std::vector<std::string>& argv, const std::string& cwd,
                const std::string& log) {
  Measure m;
  const std::string counts = log + ".count";
  std::error_code ec;
  fs::remove(counts, ec);
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const pid_t pid = kpl52::support::start_process(
      {argv, {"LD_PRELOAD=" STATEMENT_COUNT_LIB, "KPL52_STATEMENT_COUNT=" + counts}, cwd, log, ""},
      error);
  if (pid < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(counts);
  std::string word;
  in >> word >> m.statements >> word >> m.prepared >> word >> m.syncs;
  return m;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<long> parse_sizes(const std::string& text) {
  std::vector<long> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!part.empty()) out.push_back(std::atol(part.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

void remove_outputs(const std::string& dir, const std::string& base) {
  std::error_code ec;
  for (const char* suffix :
       {"-run.db", "-floor.db", "-run.db-wal", "-run.db-shm", "-floor.db-wal", "-floor.db-shm"}) {
    fs::remove(base + suffix, ec);
  }
  fs::remove_all(dir + "/out", ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (fs::temp_directory_path() / "kpl52-orders-bench").string();
  std::vector<long> sizes = {1000, 10000, 100000};
  int rounds = 3;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes = parse_sizes(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: orders_bench [--dir DIR] [--sizes N,N,...] [--rounds N] [--keep]\n");
      return 2;
    }
  }
  fs::create_directories(dir);

  std::printf("medians of %d runs of each, taken in turn (floor, run, floor, run, ...)\n", rounds);
  std::printf("%8s | %8s %9s %8s | %8s %9s %8s | %6s | %15s %15s %11s\n", "orders", "run s",
              "orders/s", "peak MB", "floor s", "orders/s", "peak MB", "ratio", "stmts/order r/f",
              "prep/order r/f", "syncs r/f");
  double previous = 0;
  long previous_n = 0;
  for (const long n : sizes) {
    const std::string base = dir + "/books-" + std::to_string(n);
    const std::string selection = base + ".sel";
    const kpl52::support::OrderBooks books =
        kpl52::support::generate_order_books(base + ".db", selection, n);
    std::vector<double> run_s, floor_s, ratios, run_mb, floor_mb;
    Measure run, floor;
    for (int round = 0; round < rounds; ++round) {
      remove_outputs(dir, base);
      fs::create_directories(dir + "/out");
      for (const char* copy : {"-run.db", "-floor.db"}) {
        fs::copy_file(base + ".db", base + copy, fs::copy_options::overwrite_existing);
      }
      floor = measure({ORDERS_FLOOR_BIN, base + "-floor.db", selection}, dir, base + "-floor.log");
      run = measure({KPL52_BIN, "run", "--db", base + "-run.db", "--select", "@" + selection,
                     "--dest", "MetaFile", "--tmpfile", "out/EG", "--post", "--no-print"},
                    dir, base + "-run.log");
      if (floor.status != 0 || run.status != 0) {
        std::fprintf(stderr, "N=%ld: floor exit %d, run exit %d (logs in %s)\n", n, floor.status,
                     run.status, dir.c_str());
      }
      run_s.push_back(run.seconds);
      floor_s.push_back(floor.seconds);
      ratios.push_back(run.seconds / floor.seconds);
      run_mb.push_back(run.peak_kb / 1024.0);
      floor_mb.push_back(floor.peak_kb / 1024.0);
    }
    const double r = median(run_s), f = median(floor_s);
    const double per = static_cast<double>(books.orders);
    char statements[32], prepared[32], syncs[32];
    std::snprintf(statements, sizeof statements, "%.1f/%.1f", run.statements / per,
                  floor.statements / per);
    std::snprintf(prepared, sizeof prepared, "%.2f/%.3f", run.prepared / per, floor.prepared / per);
    std::snprintf(syncs, sizeof syncs, "%ld/%ld", run.syncs, floor.syncs);
    std::printf("%8ld | %8.2f %9.0f %8.1f | %8.2f %9.0f %8.1f | %5.2fx | %15s %15s %11s\n",
                books.orders, r, per / r, median(run_mb), f, per / f, median(floor_mb),
                median(ratios), statements, prepared, syncs);
    if (previous > 0) {
      std::printf("%8s   %ld orders take %.2fx the time of %ld\n", "", n, r / previous, previous_n);
    }
    std::fflush(stdout);
    previous = r;
    previous_n = n;
    if (!keep) {
      remove_outputs(dir, base);
      std::error_code ec;
      fs::remove(base + ".db", ec);
      fs::remove(selection, ec);
    }
  }
  return 0;
}
