// The printer the kept pages go to: a CUPS printer, or a file.
//
// Print-to-file copies the PDF to the print-to-file name. Otherwise the PDF goes to the CUPS
// printer named by the device through the standard client, run directly (no shell) as
//   lp -d DEVICE -n COPIES -- FILE
#pragma once

#include <string>

namespace kpl52::report {

struct PrinterSettings {
  std::string device;  // CUPS printer name
  bool print_to_file = false;
  std::string file_name;  // used when print_to_file is on
  int copies = 1;         // fewer than 1 prints one copy
};

class Printer {
 public:
  Printer() = default;
  explicit Printer(PrinterSettings settings) : settings_(std::move(settings)) {}

  PrinterSettings& settings() { return settings_; }
  const PrinterSettings& settings() const { return settings_; }

  // The program run for CUPS printing ("lp" from PATH unless changed).
  void set_client(std::string program) { client_ = std::move(program); }

  // Prints a PDF file. Returns false and keeps the reason in last_error() when it failed.
  bool print(const std::string& pdf_path);
  const std::string& last_error() const { return last_error_; }

 private:
  bool copy_to_file(const std::string& pdf_path);
  bool send_to_cups(const std::string& pdf_path);

  PrinterSettings settings_;
  std::string client_ = "lp";
  std::string last_error_;
};

}  // namespace kpl52::report
