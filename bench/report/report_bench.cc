// Pages per second of the report engine for metafile and PDF output, and the peak memory of
// the process, at 1,000 and 10,000 pages of voucher blocks (three to a page):
//   wmf      the bands printed and each page written as its metafile
//   pdf      the kept pages read back from their metafiles and drawn into one PDF
//   drawn    the bands printed, each page written as its metafile and drawn into the PDF as it
//            ends, on the engine's second thread; the time until the PDF is complete
//
//   report_bench                 runs every case, each in a process of its own, and prints a table
//   report_bench wmf|pdf|drawn PAGES   one case: prints "mode pages seconds pages/s peak_kib"
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "output/voucher_report.h"
#include "platform/report/host_definition.h"
#include "platform/report/report_engine.h"
#include "platform/report/temp_folder.h"

extern char** environ;

namespace {

using namespace kpl52;
using Clock = std::chrono::steady_clock;

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int one_case(const std::string& mode, long pages) {
  bench::BuffersOnly data;
  auto w = std::make_unique<WorkAreas>();
  report::ReportEngine engine(report::engine_definition(output::voucher_report_definition()));
  const std::vector<CellRef> cells = output::voucher_report_cells(*w);
  engine.open(report::engine_cells(output::voucher_report_definition(), cells));
  std::size_t listed = 0;
  engine.set_preview([&listed](const std::string&) { ++listed; });
  engine.draw_pages_as_they_end(mode == "drawn");

  const auto start = Clock::now();
  for (long band = 1; band <= pages * 3; ++band) {
    bench::fill_block(*w, data, static_cast<int>(band));
    engine.print_band();
  }
  engine.end_page();
  const double wmf_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (listed != static_cast<std::size_t>(pages)) {
    std::fprintf(stderr, "expected %ld pages, got %zu\n", pages, listed);
    return 1;
  }
  double seconds = wmf_seconds;
  if (mode == "drawn") {
    const std::string pdf = engine.drawn_pages();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (pdf.empty()) {
      std::fprintf(stderr, "the pages were not drawn as they ended\n");
      return 1;
    }
  }
  if (mode == "pdf") {
    report::TempFolder out("kpl52-bench-");
    const auto pdf_start = Clock::now();
    engine.render_pdf(out.path() + "/pages.pdf");
    seconds = std::chrono::duration<double>(Clock::now() - pdf_start).count();
  }
  engine.close();
  std::printf("%s %ld %.3f %.1f %ld\n", mode.c_str(), pages, seconds,
              static_cast<double>(pages) / seconds, peak_kib());
  return 0;
}

int all_cases(const char* self) {
  std::printf("%-10s %8s %10s %10s %14s\n", "output", "pages", "seconds", "pages/s",
              "peak RSS KiB");
  for (const char* mode : {"wmf", "pdf", "drawn"}) {
    for (const char* pages : {"1000", "10000"}) {
      int fds[2];
      if (pipe(fds) != 0) return 1;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
      std::string exe = self, m = mode, p = pages;
      char* argv[] = {exe.data(), m.data(), p.data(), nullptr};
      pid_t pid;
      if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ) != 0) return 1;
      posix_spawn_file_actions_destroy(&actions);
      close(fds[1]);
      std::string out;
      char buffer[256];
      ssize_t n;
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
      close(fds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      char name[16];
      long count = 0, kib = 0;
      double seconds = 0, rate = 0;
      if (std::sscanf(out.c_str(), "%15s %ld %lf %lf %ld", name, &count, &seconds, &rate, &kib) !=
          5) {
        std::printf("%-10s %8s failed\n", mode, pages);
        continue;
      }
      std::printf("%-10s %8ld %10.3f %10.1f %14ld\n", name, count, seconds, rate, kib);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return one_case(argv[1], std::atol(argv[2]));
  if (argc == 1) return all_cases(argv[0]);
  std::fprintf(stderr, "usage: %s [wmf|pdf|drawn PAGES]\n", argv[0]);
  return 64;
}
