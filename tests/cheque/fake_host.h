// Test host: the amount in words and its reader are the platform's own; the test may replace
// the words MONTOESC gives. Every other service is out of bounds for the cheque content.
#pragma once

#include <functional>
#include <string>

#include "aborting_host.h"
#include "host/services.h"
#include "platform/services/amount_reader.h"
#include "platform/services/amount_words.h"

namespace kpl52::support {

class FakeHost : public AbortingHost {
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
  std::optional<Cents> LEERMONTO(std::string_view text) override {
    ++leermonto_calls;
    last_read = std::string(text);
    return services::amount_from_words(text);
  }
};

}  // namespace kpl52::support
