// The runtime's printer object over the report engine's printer.
#pragma once

#include <string>
#include <string_view>

#include "host/report.h"
#include "platform/encoding/cp1252.h"
#include "platform/report/printer.h"

namespace kpl52::services {

class HostPrinter : public Printer {
 public:
  std::string device() const override { return printer.settings().device; }
  void set_device(std::string_view device) override { printer.settings().device = device; }
  void set_print_to_file(bool on) override { printer.settings().print_to_file = on; }
  bool print_to_file() const override { return printer.settings().print_to_file; }
  // The name as the run gives it (Windows-1252); the file on disk is named in UTF-8.
  void set_print_file(std::string_view name) override {
    print_file_ = name;
    printer.settings().file_name = encoding::utf8_from_cp1252(name);
  }
  void set_copies(int copies) override { printer.settings().copies = copies; }
  const std::string& print_file() const { return print_file_; }
  int copies() const { return printer.settings().copies; }

  report::Printer printer;

 private:
  std::string print_file_;
};

}  // namespace kpl52::services
