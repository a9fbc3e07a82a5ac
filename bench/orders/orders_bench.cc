// The order benchmark: for each size, the books of N orders (order_books.h), then the whole
// cheque run with posting through the real kpl52 binary, and the floor program over an identical
// copy of the books. Prints wall time, orders per second and peak resident memory of each, the
// ratio of run to floor, and how the run's time grows from one size to the next.
//
//   orders_bench [--dir DIR] [--sizes 1000,10000,100000] [--keep]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "order_books.h"
#include "process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measure {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs the program in `cwd` with output to `log`; wall time and the child's peak memory.
Measure measure(const std::vector<std::string>& argv, const std::string& cwd,
                const std::string& log) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const pid_t pid = kpl52::testing::start_process({argv, {}, cwd, log, ""}, error);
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
  return m;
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

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (fs::temp_directory_path() / "kpl52-orders-bench").string();
  std::vector<long> sizes = {1000, 10000, 100000};
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes = parse_sizes(argv[++i]);
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: orders_bench [--dir DIR] [--sizes N,N,...] [--keep]\n");
      return 2;
    }
  }
  fs::create_directories(dir);

  std::printf("%9s | %9s %10s %9s | %9s %10s %9s | %6s\n", "orders", "run s", "orders/s", "peak MB",
              "floor s", "orders/s", "peak MB", "ratio");
  double previous = 0;
  long previous_n = 0;
  for (const long n : sizes) {
    const std::string base = dir + "/books-" + std::to_string(n);
    const std::string selection = base + ".sel";
    const kpl52::testing::OrderBooks books =
        kpl52::testing::generate_order_books(base + ".db", selection, n);
    for (const char* copy : {"-run.db", "-floor.db"}) {
      fs::copy_file(base + ".db", base + copy, fs::copy_options::overwrite_existing);
    }

    const Measure floor =
        measure({ORDERS_FLOOR_BIN, base + "-floor.db", selection}, dir, base + "-floor.log");
    const Measure run =
        measure({KPL52_BIN, "run", "--db", base + "-run.db", "--select", "@" + selection, "--dest",
                 "bench", "--tmpfile", "out-" + std::to_string(n), "--post", "--no-print"},
                dir, base + "-run.log");
    if (floor.status != 0 || run.status != 0) {
      std::fprintf(stderr, "N=%ld: floor exit %d, run exit %d (logs in %s)\n", n, floor.status,
                   run.status, dir.c_str());
    }
    std::printf("%9ld | %9.2f %10.0f %9.1f | %9.2f %10.0f %9.1f | %5.2fx\n", books.orders,
                run.seconds, books.orders / run.seconds, run.peak_kb / 1024.0, floor.seconds,
                books.orders / floor.seconds, floor.peak_kb / 1024.0, run.seconds / floor.seconds);
    if (previous > 0) {
      std::printf("%9s   %ld orders take %.2fx the time of %ld\n", "", n, run.seconds / previous,
                  previous_n);
    }
    std::fflush(stdout);
    previous = run.seconds;
    previous_n = n;
    if (!keep) {
      for (const char* suffix : {".db", "-run.db", "-floor.db", "-run.db-wal", "-run.db-shm",
                                 "-floor.db-wal", "-floor.db-shm", ".sel"}) {
        std::error_code ec;
        fs::remove(base + suffix, ec);
      }
      std::error_code ec;
      fs::remove(dir + "/out-" + std::to_string(n) + "-preview.pdf", ec);
    }
  }
  return 0;
}
