// Test host: the amount in words and its reader are the platform's own; the test may replace
// the words MONTOESC gives. Every other service is out of bounds for the cheque content.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "host/services.h"
#include "platform/services/amount_reader.h"
#include "platform/services/amount_words.h"

namespace kpl52::support {

class FakeHost : public HostServices {
 public:
  FakeHost() { install_host_services(this); }
  ~FakeHost() override { install_host_services(nullptr); }

  std::function<std::string(double)> words = [](double amount) {
    return services::amount_in_words(amount);
  };
  int montoesc_calls = 0;
  int leermonto_calls = 0;
  std::string last_read;  // the words LEERMONTO was given

  std::string MONTOESC(double amount, std::string_view) override {
    ++montoesc_calls;
    return words(amount);
  }
  std::optional<double> LEERMONTO(std::string_view text) override {
    ++leermonto_calls;
    last_read = std::string(text);
    const std::optional<std::int64_t> cents = services::amount_from_words(text);
    if (!cents) return std::nullopt;
    return static_cast<double>(*cents) / 100.0;
  }

  std::string LEERVSV(std::string_view, Byte, std::string_view, std::string_view,
                      std::string_view) override {
    std::abort();
  }
  std::string FNSQLFMT(std::string_view) override { std::abort(); }
  Byte CONT_CIG(Queue<QcigEntry>&, Queue<QmchEntry>&, Dto&) override { std::abort(); }
  Byte O_VERIFI(std::string_view, std::string_view, std::string_view) override { std::abort(); }
  void O_GETDEV() override { std::abort(); }
  void O_ENVIARMAIL(Byte, std::string_view, std::string_view, std::string_view, std::string_view,
                    std::string_view, std::string_view, Byte, std::string_view) override {
    std::abort();
  }
  void message_box(std::string_view, std::string_view, MessageIcon) override { std::abort(); }
  void bind_name(std::string_view, Text<21>*) override { std::abort(); }
  std::unique_ptr<PreviewComponent> new_preview() override { std::abort(); }
  std::unique_ptr<Report> new_report(const ReportDefinition&) override { std::abort(); }
  Printer& printer() override { std::abort(); }
  std::unique_ptr<ProgressWindow> new_progress_window() override { std::abort(); }
};

}  // namespace kpl52::support
