// Prints a page of three voucher blocks with demonstration values and writes it as PDF and PNG,
// to look at the layout:  voucher_demo OUT_BASE   (writes OUT_BASE.pdf and OUT_BASE-001.png)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "output/voucher_report.h"
#include "platform/report/host_definition.h"
#include "platform/report/report_engine.h"

int main(int argc, char** argv) {
  using namespace kpl52;
  const std::string base = argc > 1 ? argv[1] : "voucher-demo";
  bench::BuffersOnly data;
  auto w = std::make_unique<WorkAreas>();
  report::ReportEngine engine(report::engine_definition(output::voucher_report_definition()));
  const std::vector<CellRef> cells = output::voucher_report_cells(*w);
  engine.open(report::engine_cells(output::voucher_report_definition(), cells));
  std::vector<std::string> pages;
  engine.set_preview(&pages);
  for (int n = 1; n <= 3; ++n) {
    bench::fill_block(*w, data, n);
    engine.print_band();
  }
  engine.end_page();
  engine.render_pdf(base + ".pdf");
  for (const auto& png : engine.render_png(base, 100)) std::printf("%s\n", png.c_str());
  std::printf("%s.pdf\n", base.c_str());
  return 0;
}
