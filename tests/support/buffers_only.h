// A data library that only holds record buffers, for printing vouchers without a database:
// the voucher reads CIGD:CTA_BCO and PRO:NIT from the buffers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/data.h"

namespace kpl52::support {

class BuffersOnly : public DataLibrary {
 public:
  BuffersOnly() { install_data_library(this); }
  ~BuffersOnly() override { install_data_library(nullptr); }
  void open(TableId, Byte) override {}
  void close(TableId, Byte) override {}
  void use(TableId, Byte) override {}
  bool fetch(const Key&) override { return false; }
  std::string get(const Key&) override { return "not found"; }
  int sql(TableId, std::string_view) override { return -1; }
  bool next(TableId) override { return false; }
  std::string error_text() override { return {}; }
  void add(TableId) override {}
  bool begin(std::span<const TableId>, int) override { return false; }
  bool commit() override { return false; }
  void rollback() override {}
};

}  // namespace kpl52::support
