#include "run/kpl52.h"

#include <array>
#include <memory>

#include "host/data.h"
#include "host/globals.h"
#include "host/output_names.h"
#include "host/run_name.h"
#include "host/services.h"
#include "host/text_file.h"
#include "host/work_areas.h"
#include "output/page_export.h"
#include "output/payment_email.h"
#include "output/voucher_report.h"
#include "processing/order_loop.h"
#include "run/run_frame.h"

namespace kpl52::run {

namespace {

// The tables whose relation managers are opened, in this order, and closed at exit.
constexpr std::array kOpenList = {TableId::CBT,  TableId::CUI,  TableId::BCO, TableId::CIG,
                                  TableId::IPF,  TableId::GCSP, TableId::TDR, TableId::WDUM,
                                  TableId::WQBS, TableId::CIGT, TableId::RRU};
constexpr std::array kCloseList = {TableId::BCO, TableId::CIG,  TableId::IPF,  TableId::GCSP,
                                   TableId::TDR, TableId::WDUM, TableId::WQBS, TableId::CIGT,
                                   TableId::RRU, TableId::CBT,  TableId::CUI};
// The tables whose file managers are told that the run uses them, in this order.
constexpr std::array kUseList = {TableId::MBC, TableId::MBCD, TableId::FCTI, TableId::CUE,
                                 TableId::FPF, TableId::CIGD, TableId::CIGH, TableId::PRO,
                                 TableId::FCT, TableId::EPR,  TableId::BCT,  TableId::BCU,
                                 TableId::MCH, TableId::MCP,  TableId::SAC,  TableId::CBTN,
                                 TableId::TRC, TableId::CUZ,  TableId::CIGN, TableId::GCSS};

// Makes this run's frame the thread's current one for as long as the run lasts.
class CurrentFrame {
 public:
  explicit CurrentFrame(Frame* f) : previous_(install_frame(f)) {}
  ~CurrentFrame() { install_frame(previous_); }
  CurrentFrame(const CurrentFrame&) = delete;
  CurrentFrame& operator=(const CurrentFrame&) = delete;

 private:
  Frame* previous_;
};

// Resets the work areas as they must be at entry.
void clear_work_areas(WorkAreas& w) {
  w.LOC = Loc{};
  w.DTO = Dto{};
  w.RPT = Rpt{};
  w.CELLS = ReportCells{};  // every cell blank
  w.CNT = RunCounters{};
  w.MAIL = MailTexts{};
}

// Steps 2 to 25. Every return from here is the exit routine being taken.
void run(WorkAreas& w, RunFrame& f) {
  DataLibrary& data = DATA();
  TextFile& file = WORKFILE();

  // 2-3. The user's right.
  QVT.PROCESO = kRunName;
  if (O_VERIFI(QVT.USUARIO, QVT.APLICACION, kRunName) == 0) return;

  // 4. The company, known by name to the expressions of the run.
  HOST().bind_name("GLO:CIAUSR", &GLO.CIAUSR);

  // 5-6. The tables.
  GLOBALREQUEST = 0;
  GLOBALRESPONSE = 0;
  for (TableId t : kOpenList) data.open(t, 0);
  for (TableId t : kUseList) data.use(t, 2);
  f.tables_opened = true;

  // 7-9. The device.
  QVT.PROCESO = kRunName;
  GLO.FECHA = today();
  GLO.HORA = time_now();
  O_GETDEV();
  if (QVT.PROCESO.blank()) return;

  // 10-11. The destination's printer.
  Printer& printer = HOST().printer();
  if (QVT.DESTINO == "Disco") {
    QVT.SAVPRINTER = printer.device();
    printer.set_device(QVT.GENPRINT);
    printer.set_print_to_file(true);
    printer.set_print_file(QVT.TMPFILE.clipped());
  }
  printer.set_copies(QVT.NCOPIAS);

  // 12-13. The thermometer's basis and the posting switch.
  f.expected_total = 500;
  f.processed = 0;
  f.percentage = 0;
  w.LOC.IMPRIME = clip(GLO.STRING99.view()).substr(0, 1);

  // 14-15. The selected orders.
  f.selected = static_cast<Long>(GLO.QGCIG.records());
  if (f.selected == 0) {
    MESSAGE("No existen Comprobantes para Generar", "Revise formato KPL52", MessageIcon::kQuestion);
    return;
  }
  if (GLOBALRESPONSE != 1) return;

  // 16. The progress window.
  f.window->open();
  f.thermometer = 0;
  f.window->set_progress(kProgressThermometer, 0);
  f.window->set_text(kProgressPctText, "0% Proceso");
  f.window->set_title("Generando   Reporte");
  f.window->set_text(kProgressUserString, "");
  f.window->display();

  // 17. "Archivo": an empty file named after the temporary file name, kept open.
  if (equal_nocase(QVT.DESTINO, "Archivo")) {
    file.set_name(archive_file_name(QVT.TMPFILE.clipped()));
    open_empty(file, FileAccess::kReadWriteDenyWrite);
  }

  // 18-21. The report, in preview mode.
  const std::vector<CellRef> cells = output::voucher_report_cells(w);
  f.report->open(cells);
  if (QVT.SLCFONT != 0) {
    f.report->set_font(FontChoice{std::string(QVT.TYPEFACE.clipped()),
                                  static_cast<int>(QVT.FONTSIZE), QVT.FONTCOLOR, QVT.FONTSTYLE});
  }
  if (QVT.LANDSCAPE != 0) f.report->set_landscape(true);
  // The image of each block alone is kept only where a payment notice attaches it.
  f.report->set_preview(&w.PREVIEW, equal_nocase(QVT.DESTINO, "Email") ? &f.BLOCKS : nullptr);

  // 22-25. The orders, the pages, the e-mails.
  processing::order_loop(w);
  f.local_response = 1;
  output::page_export(w);
  if (equal_nocase(QVT.DESTINO, "Email")) output::payment_email(w);
  f.report->close();
  w.PREVIEW.free();
}

// The exit routine: closes what was opened and tells the host how the run ended.
void exit_routine(RunFrame& f) {
  if (f.tables_opened) {
    for (TableId t : kCloseList) DATA().close(t, 0);
  }
  GLOBALRESPONSE = f.local_response != 0 ? static_cast<Byte>(f.local_response) : 2;
}

}  // namespace

void KPL52() {
  // 1. Everything the run uses, released when it returns.
  auto w = std::make_unique<WorkAreas>();
  clear_work_areas(*w);
  RunFrame f;
  std::unique_ptr<ProgressWindow> window = HOST().new_progress_window();
  std::unique_ptr<Report> report = HOST().new_report(output::voucher_report_definition());
  std::unique_ptr<PreviewComponent> preview = HOST().new_preview();
  f.window = window.get();
  f.report = report.get();
  f.preview = preview.get();
  CurrentFrame current(&f);

  run(*w, f);
  exit_routine(f);
  if (f.window) f.window->close();
}

}  // namespace kpl52::run
