// The report engine, the printer and the print preview behind the run's interfaces, and the
// record they keep of the pages and blocks printed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/report.h"
#include "host/run_journal.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"
#include "platform/report/printer.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

struct HostSettings;

// The runtime's printer object over the report engine's printer.
class HostPrinter : public Printer {
 public:
  std::string device() const override { return printer.settings().device; }
  void set_device(std::string_view device) override { printer.settings().device = device; }
  void set_print_to_file(bool on) override { printer.settings().print_to_file = on; }
  bool print_to_file() const override { return printer.settings().print_to_file; }
  void set_print_file(std::string_view name) override { printer.settings().file_name = name; }
  void set_copies(int copies) override { printer.settings().copies = copies; }
  const std::string& print_file() const { return printer.settings().file_name; }
  int copies() const { return printer.settings().copies; }

  report::Printer printer;
};

// Where a run's report and its preview meet: the report lends the preview the PDF of the pages
// it drew as they ended, when the queue holds exactly those pages (empty otherwise).
struct DrawnPages {
  std::function<std::string(const Queue<PreviewImage>& pages)> take;
};

// The voucher report printed by the report engine; each printed block is noted in the record.
// `make_durable` makes the run's postings durable on disk and tells whether it could; the
// report calls it once, when the last page is ended, before any page image, preview, print or
// e-mail leaves the run. When it could not, the pages are not printed.
// `refusal`, when given, is asked before each block: a non-empty answer is the error-log text of
// a block that must not be printed (a voided cheque); the block is then left out and its text
// logged.
std::unique_ptr<Report> make_host_report(const ReportDefinition& definition,
                                         const HostSettings& settings, RunRecord& record,
                                         HostPrinter& printer, std::function<bool()> make_durable,
                                         std::function<std::string()> refusal = {},
                                         DrawnPages* drawn = nullptr);

// The preview: the kept pages as one PDF named after QVT:TMPFILE, the question asked at the
// terminal, or answered by --print / --no-print. With `drawn`, the pages the report drew as
// they ended are taken instead of being drawn again.
std::unique_ptr<PreviewComponent> make_host_preview(const HostSettings& settings, RunRecord& record,
                                                    DrawnPages* drawn = nullptr);

// Keeps in the record what the data library is asked: the tables' managers and the error-log
// texts.
class RecordingEvents : public db::DataEvents {
 public:
  explicit RecordingEvents(RunRecord& record) : record_(record) {}
  void logged(std::string_view message) override;
  void opened(TableId) override { ++record_.tables_opened; }
  void used(TableId) override { ++record_.tables_used; }
  void closed(TableId) override { ++record_.tables_closed; }

 private:
  RunRecord& record_;
};

// Keeps in the record what the run tells its journal: one entry per order tried, each printed
// block and its image (the blocks for the "Email" destination only, whose notices need them).
class RecordingJournal : public RunJournal {
 public:
  explicit RecordingJournal(RunRecord& record) : record_(record) {}
  void order_started(Long position, std::string_view number, std::string_view kind) override;
  void block_printed(const PrintedBlock& block) override;
  void block_copied(Long block, std::string_view file, bool copied) override;

 private:
  RunRecord& record_;
};

// The printed block whose image is `attachment` (Windows-1252), or null.
const BlockRecord* block_attached(const RunRecord& record, std::string_view attachment);

}  // namespace kpl52::services
