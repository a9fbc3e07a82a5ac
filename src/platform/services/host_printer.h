// The runtime's printer object over the report engine's printer.
#pragma once

#include <string>
#include <string_view>

#include "host/report.h"
#include "platform/report/printer.h"

namespace kpl52::services {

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

}  // namespace kpl52::services
