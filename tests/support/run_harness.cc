#include "run_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/globals.h"
#include "host/text_file.h"
#include "platform/services/work_file.h"
#include "run/kpl52.h"

namespace kpl52::support {

namespace {

// Keeps the cells given to open, which hold addresses rather than values, and reads the variables
// behind them at each print_band. A band therefore shows what the variables held when it was
// printed, and they must stay alive until the last band.
class RecordingReport : public Report {
 public:
  explicit RecordingReport(RunOutcome& out) : out_(out) {}
  void open(std::span<const CellRef> cells) override { cells_.assign(cells.begin(), cells.end()); }
  void set_font(const FontChoice&) override {}
  void set_landscape(bool) override {}
  void set_preview(Queue<PreviewImage>*, Queue<PreviewImage>*) override {}
  void print_band() override {
    std::vector<std::string> band;
    for (const CellRef& c : cells_) {
      switch (c.type) {
        case CellRef::Type::kText: {
          const char* p = static_cast<const char*>(c.address);
          // strnlen stops at the field's size, because a text that fills its field may have no
          // terminating zero.
          band.emplace_back(clip(std::string_view(p, strnlen(p, c.size))));
          break;
        }
        case CellRef::Type::kReal: {
          char buf[64];
          // Two fixed decimals give tests one exact text to look for: 1234.5 is recorded as
          // 1234.50.
          std::snprintf(buf, sizeof buf, "%.2f", *static_cast<const double*>(c.address));
          band.emplace_back(buf);
          break;
        }
        case CellRef::Type::kWhole:
          band.push_back(std::to_string(*static_cast<const std::int32_t*>(c.address)));
          break;
      }
    }
    out_.bands.push_back(std::move(band));
  }
  void end_page() override {}
  void flush_preview() override {}
  void close() override {}

 private:
  RunOutcome& out_;
  std::vector<CellRef> cells_;
};

// Keeps the non-empty texts of the user string control and counts redraws; clearing that control
// or writing to another one leaves no trace in the outcome.
class RecordingWindow : public ProgressWindow {
 public:
  explicit RecordingWindow(RunOutcome& out) : out_(out) {}
  void open() override {}
  void set_title(std::string_view) override {}
  void set_progress(int, std::uint8_t) override {}
  void set_text(int control, std::string_view text) override {
    if (control == kProgressUserString && !text.empty()) out_.progress.emplace_back(text);
  }
  void display() override { ++out_.thermometer_redraws; }
  void close() override {}

 private:
  RunOutcome& out_;
};

class QuietPreview : public PreviewComponent {
 public:
  void init(Queue<PreviewImage>&) override {}
  void set_option(int, bool) override {}
  std::uint8_t display(int, int, int, int) override { return 0; }
};

// Prints nothing, but remembers the device and the print-to-file flag so that a caller reads back
// what it set.
class QuietPrinter : public Printer {
 public:
  std::string device() const override { return device_; }
  void set_device(std::string_view d) override { device_ = d; }
  void set_print_to_file(bool on) override { to_file_ = on; }
  bool print_to_file() const override { return to_file_; }
  void set_print_file(std::string_view) override {}
  void set_copies(int) override {}

 private:
  std::string device_ = "default";
  bool to_file_ = false;
};

// Adds the user interface to TestHost's database services. It holds the outcome and options by
// reference, so both must outlive it.
class RunHost : public TestHost {
 public:
  RunHost(Database& db, RunOutcome& out, const RunOptions& options)
      : TestHost(db.conn(), db.data()),
        out_(out),
        options_(options),
        // The outputs' base name in the database's own folder, never shared with another test.
        tmpfile_((std::filesystem::path(db.path()).parent_path() / "EG").string()) {}

  Byte O_VERIFI(std::string_view, std::string_view, std::string_view) override {
    return options_.right ? 1 : 0;
  }
  void O_GETDEV() override {
    QVT.DESTINO = options_.destination;
    QVT.TMPFILE = tmpfile_;
    // The response is 1 whether or not a device was chosen; the two cases differ only in PROCESO.
    QVT.PROCESO = options_.device_chosen ? "KPL52" : "";
    GLOBALRESPONSE = 1;
  }
  void O_ENVIARMAIL(Byte, std::string_view, std::string_view to, std::string_view,
                    std::string_view subject, std::string_view attachment, std::string_view, Byte,
                    std::string_view) override {
    out_.notices.push_back({std::string(to), std::string(subject), std::string(attachment)});
  }
  void message_box(std::string_view text, std::string_view, MessageIcon) override {
    out_.messages.emplace_back(text);
  }
  void bind_name(std::string_view, Text<21>*) override {}
  std::unique_ptr<PreviewComponent> new_preview() override {
    return std::make_unique<QuietPreview>();
  }
  std::unique_ptr<Report> new_report(const ReportDefinition&) override {
    return std::make_unique<RecordingReport>(out_);
  }
  Printer& printer() override { return printer_; }
  std::unique_ptr<ProgressWindow> new_progress_window() override {
    return std::make_unique<RecordingWindow>(out_);
  }

 private:
  RunOutcome& out_;
  const RunOptions& options_;
  std::string tmpfile_;
  QuietPrinter printer_;
};

}  // namespace

RunOutcome run_kpl52(Database& db,
                     const std::vector<std::pair<std::string, std::string>>& selection,
                     const RunOptions& options) {
  RunOutcome out;
  // init wrote the sender empty; a test's own value stays.
  if (db.count("SELECT COUNT(*) FROM VSV WHERE CLAVE = 'RPT:DirEnviaPago' AND VALOR <> ''") == 0) {
    // The row may already exist with an empty value, where a plain insert would clash on CLAVE, so
    // the conflict branch updates it instead.
    db.exec("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('RPT:DirEnviaPago', " +
            q(options.sender) +
            ", '', 'Alfanumerica') ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR");
  }
  RunHost host(db, out, options);
  install_host_services(&host);
  install_run_journal(&host);
  // The queue is global and may still hold the entries of an earlier run.
  GLO.QGCIG.free();
  for (const auto& [kind, number] : selection) {
    // A fresh record for each entry, so that no field set for the one before carries over.
    GLO.QGCIG.rec = SelectionEntry{};
    GLO.QGCIG.rec.TIPO = kind;
    GLO.QGCIG.rec.CNSCIG = number;
    GLO.QGCIG.add();
  }
  GLO.STRING99 = options.post ? "0" : "1";
  GLO.CIAUSR = "01";
  GLO.USUARIO = "tester";
  QVT.USUARIO = "tester";
  QVT.APLICACION = "CXP";
  // The library's log grows over the life of the Database. Its length before the run marks where
  // this run's texts begin: with 3 texts before and 5 after, the last two are returned.
  const std::size_t before = db.logged().size();

  install_work_file(&services::thread_work_file());
  run::KPL52();
  install_work_file(nullptr);

  out.response = GLOBALRESPONSE;
  out.tmpfile = QVT.TMPFILE.clipped();
  out.parameters = host.parameters_read;
  out.log.assign(db.logged().begin() + static_cast<std::ptrdiff_t>(before), db.logged().end());
  // The host is local to this function, so the Database's own must be installed again before
  // returning, or the installed pointers would dangle. It also lets a test run several times over
  // one Database.
  install_run_journal(&db.host());
  install_host_services(&db.host());
  return out;
}

bool shows(const std::vector<std::string>& band, const std::string& text) {
  // Compares whole cells: looking for 100.00 does not find a cell that reads 2100.00.
  return std::find(band.begin(), band.end(), text) != band.end();
}

}  // namespace kpl52::support
