/*
 * Draws one calibration page as a PDF and either writes it to a file or sends it to a printer.
 * align_command settles the destination first, because the offsets, the notes on the page and the
 * way out all depend on it; voucher_page then gathers the geometry from the voucher's report
 * engine, and the PDF is built in memory before any file is touched. add_align connects this to
 * the command line.
 */
#include "app/align_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "output/voucher_report.h"
#include "platform/files/output_file.h"
#include "platform/report/calibration_page.h"
#include "platform/report/host_definition.h"
#include "platform/report/printer.h"
#include "platform/report/report_engine.h"

namespace kpl52::app {

namespace {

// The calibration page of the voucher layout, moved by `offset`.
report::CalibrationPage voucher_page(const std::string& printer, report::Offset offset) {
  // Page setup, controls and block count come from an engine built on the voucher definition
  // itself, so a change to that layout moves the calibration page with it.
  const report::ReportEngine engine(report::engine_definition(output::voucher_report_definition()));
  report::CalibrationPage page;
  page.page = engine.page_setup();
  page.band_width = output::voucher_report_definition().band_width;
  page.band_height = output::voucher_report_definition().band_height;
  page.controls = engine.band_layout();
  page.blocks = engine.bands_per_page();
  page.offset = offset;
  page.notes = {
      _("KPL52: alignment page"),
      say(_("printer: %s"), printer.c_str()),
      say(_("offset_x = %d, offset_y = %d (thousandths of an inch; x to the right, y down)"),
          static_cast<int>(offset.x), static_cast<int>(offset.y)),
      _("ruler in tenths of an inch from the edge of the paper"),
  };
  return page;
}

}  // namespace

int align_command(const AlignOptions& o, const Config& config) {
  // The option wins over the configured device, and Disco is the last resort. With device "epson"
  // and no --dest, dest is "epson"; with neither, it is "Disco".
  const std::string dest = !o.destination.empty()
                               ? o.destination
                               : (!config.printer_device.empty() ? config.printer_device : "Disco");
  // May end up empty: Disco with no configured device has no printer to take offsets from.
  const bool disco = dest == "Disco";
  // Disco prints through the printer it switches to: its offsets are that printer's.
  const std::string printer = disco ? config.printer_device : dest;
  if (!disco) {
    const report::KnownPrinters known = report::known_printers();
    // A failure to list the printers is kept apart from an unknown name: the first is
    // kExitUnavailable, the second the user's mistake, kExitUsage.
    if (!known.error.empty()) {
      fail(say(_("--dest %s: %s"), dest.c_str(), known.error.c_str()));
      return kExitUnavailable;
    }
    if (!report::printer_is_known(dest, known)) {
      std::string list;
      // The separator goes before each name but the first, so names a and b give "a, b"; an empty
      // list selects the other message.
      for (const std::string& n : known.names) list += (list.empty() ? "" : ", ") + n;
      fail(list.empty() ? say(_("--dest %s: no such printer; CUPS knows no printer (or use Disco)"),
                              dest.c_str())
                        : say(_("--dest %s: no such printer; CUPS knows %s (or use Disco)"),
                              dest.c_str(), list.c_str()));
      return kExitUsage;
    }
  }
  const report::Offset offset = config.offsets.of(printer);

  // With no printer behind Disco, the note on the page shows "Disco" in place of an empty name.
  const report::CalibrationPage page = voucher_page(printer.empty() ? dest : printer, offset);
  std::string pdf;
  try {
    pdf = report::calibration_pdf(page);
  } catch (const std::exception& e) {
    fail(e.what());
    return kExitSoftware;
  }

  if (disco) {
    const std::string file = o.tmpfile.empty() ? "KPL52-align.pdf" : o.tmpfile;
    std::string error;
    if (!files::write_file(file, pdf, error, files::Durability::kOnDisk)) {
      fail(error);
      return kExitCantCreate;
    }
    std::printf(_("kpl52: calibration page written to %s (offset_x = %d, offset_y = %d)\n"),
                file.c_str(), offset.x, offset.y);
    return kExitOk;
  }

  // A printer takes the page as a job of its own, from a private file removed afterwards.
  const char* tmpdir = std::getenv("TMPDIR");
  // mkstemp overwrites the six X's in this string, so name must be a writable buffer and
  // afterwards holds the real path used for printing and removal. An empty TMPDIR counts as unset.
  std::string name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kpl52-align-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    fail(say(_("%s: cannot be written"), name.c_str()));
    return kExitCantCreate;
  }
  // A short write counts as failure just as -1 does, so a truncated PDF never reaches the printer.
  const bool written = ::write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
  ::close(fd);
  if (!written) {
    std::remove(name.c_str());
    fail(say(_("%s: cannot be written"), name.c_str()));
    return kExitCantCreate;
  }
  report::Printer job({dest, false, "", 1, "KPL52 alineaci\u00f3n"});
  const bool printed = job.print(name, page.page.paper);
  // Removed before the result is looked at, so a refused job leaves no file behind either.
  std::remove(name.c_str());
  if (!printed) {
    fail(job.last_error());
    return kExitCantCreate;
  }
  std::printf(_("kpl52: calibration page sent to %s as job %d (offset_x = %d, offset_y = %d)\n"),
              dest.c_str(), job.job_id(), offset.x, offset.y);
  return kExitOk;
}

void add_align(CLI::App& app, CommandContext& context) {
  // Held by shared_ptr because the parser fills these fields, and the callback reads them, after
  // this function has returned.
  auto options = std::make_shared<AlignOptions>();
  auto* align =
      app.add_subcommand("align", _("print one calibration page to line up cheque stock"));
  align->add_option("--dest", options->destination,
                    _("a CUPS printer, or Disco (default: [printer] device, else Disco)"));
  align->add_option("--tmpfile", options->tmpfile,
                    _("Disco: the PDF written (default KPL52-align.pdf)"));
  add_config_option(*align, context);
  run_alone(*align, context,
            [options](const Config& config) { return align_command(*options, config); });
}

}  // namespace kpl52::app
