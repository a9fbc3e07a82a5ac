// The host of the tests: every service aborts the test program, naming itself. A test derives
// from it and overrides the services the code under test may call, so that a call to any other
// service stops the test at once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/services.h"

namespace kpl52::support {

class AbortingHost : public HostServices {
 public:
  std::string LEERVSV(std::string_view, Byte, std::string_view, std::string_view,
                      std::string_view) override {
    unexpected("LEERVSV");
  }
  std::string MONTOESC(double, std::string_view) override { unexpected("MONTOESC"); }
  std::optional<Cents> LEERMONTO(std::string_view) override { unexpected("LEERMONTO"); }
  std::string FNSQLFMT(std::string_view) override { unexpected("FNSQLFMT"); }
  Byte CONT_CIG(Queue<QcigEntry>&, Queue<QmchEntry>&, Dto&) override { unexpected("CONT_CIG"); }
  Byte O_VERIFI(std::string_view, std::string_view, std::string_view) override {
    unexpected("O_VERIFI");
  }
  void O_GETDEV() override { unexpected("O_GETDEV"); }
  void O_ENVIARMAIL(Byte, std::string_view, std::string_view, std::string_view, std::string_view,
                    std::string_view, std::string_view, Byte, std::string_view) override {
    unexpected("O_ENVIARMAIL");
  }
  void message_box(std::string_view, std::string_view, MessageIcon) override {
    unexpected("message_box");
  }
  void bind_name(std::string_view, Text<21>*) override { unexpected("bind_name"); }
  std::unique_ptr<PreviewComponent> new_preview() override { unexpected("new_preview"); }
  std::unique_ptr<Report> new_report(const ReportDefinition&) override { unexpected("new_report"); }
  Printer& printer() override { unexpected("printer"); }
  std::unique_ptr<ProgressWindow> new_progress_window() override {
    unexpected("new_progress_window");
  }

 private:
  [[noreturn]] static void unexpected(const char* service) {
    std::fprintf(stderr, "the code under test called the host service %s, which it may not\n",
                 service);
    std::abort();
  }
};

}  // namespace kpl52::support
