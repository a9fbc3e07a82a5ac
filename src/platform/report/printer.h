// The printer the kept pages go to: a CUPS printer, or a file.
//
// Print-to-file copies the PDF to the print-to-file name. Otherwise the PDF goes to the CUPS
// printer named by the device, through libcups, as one job (its document sent as
// application/pdf) titled by the settings' title that carries the number of copies, the paper
// size of the pages (a custom size in inches, so the queue never falls back to its default
// paper) and asks for no scaling: cheque stock takes the page as it was laid out, or not at all.
// The job's number, or why CUPS refused it, is kept.
//
// The offsets move what is printed against the paper, to line the page up with pre-printed
// stock; each printer may have its own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/run_name.h"
#include "platform/report/page.h"

namespace kpl52::report {

// Thousandths of an inch: positive x moves the print right, positive y down.
struct Offset {
  int x = 0;
  int y = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct PrinterOffsets {
  Offset all;                               // every printer's
  std::map<std::string, Offset> by_device;  // a printer's own, by its name
  Offset of(const std::string& device) const;
};

struct PrinterSettings {
  PrinterSettings() = default;
  PrinterSettings(std::string device_name, bool to_file, std::string file, int copy_count,
                  std::string job_title = kRunName, PrinterOffsets printer_offsets = {})
      : device(std::move(device_name)),
        print_to_file(to_file),
        file_name(std::move(file)),
        copies(copy_count),
        title(std::move(job_title)),
        offsets(std::move(printer_offsets)) {}

  std::string device;  // CUPS printer name
  bool print_to_file = false;
  std::string file_name;         // used when print_to_file is on
  int copies = 1;                // fewer than 1 prints one copy
  std::string title = kRunName;  // the job's title (UTF-8)
  PrinterOffsets offsets;
};

class Printer {
 public:
  Printer() = default;
  explicit Printer(PrinterSettings settings) : settings_(std::move(settings)) {}

  PrinterSettings& settings() { return settings_; }
  const PrinterSettings& settings() const { return settings_; }
  // The offsets of the device in use.
  Offset offset() const { return settings_.offsets.of(settings_.device); }

  // Prints a PDF file whose pages are of `paper`. Returns false and keeps the reason in
  // last_error() when it failed.
  bool print(const std::string& pdf_path, const Paper& paper);
  const std::string& last_error() const { return last_error_; }
  // The CUPS job of the last print, 0 when there was none or it was refused.
  int job_id() const { return job_id_; }
  // Whether the last print went to CUPS (not to a file).
  bool sent_to_cups() const { return sent_to_cups_; }

 private:
  bool copy_to_file(const std::string& pdf_path);
  bool send_to_cups(const std::string& pdf_path, const Paper& paper);
  bool send_document(int job, const std::string& pdf_path);

  PrinterSettings settings_;
  std::string last_error_;
  int job_id_ = 0;
  bool sent_to_cups_ = false;
};

// The CUPS media name of a paper: "Custom.WxHin".
std::string cups_media(const Paper& paper);

struct KnownPrinters {
  std::vector<std::string> names;  // every printer and class the CUPS server knows
  std::string error;               // why the server could not be asked; empty when it was
};
KnownPrinters known_printers();

// Whether CUPS knows a printer or class of that name (CUPS names ignore case).
bool printer_is_known(const std::string& name, const KnownPrinters& known);

}  // namespace kpl52::report
