// Test helpers: the voucher report printed by the real report engine behind the run's Report
// interface, and a data library that only holds record buffers.
#pragma once

#include <memory>
#include <string>

#include "buffers_only.h"
#include "host/data.h"
#include "host/report.h"
#include "platform/report/host_definition.h"
#include "platform/report/report_engine.h"

namespace kpl52::support {

class EngineReport : public Report {
 public:
  explicit EngineReport(const ReportDefinition& layout)
      : definition(layout), engine(report::engine_definition(layout)) {}
  void open(std::span<const CellRef> cells) override {
    engine.open(report::engine_cells(definition, cells));
  }
  void set_font(const FontChoice& font) override { engine.set_font(report::engine_font(font)); }
  void set_landscape(bool on) override { engine.set_landscape(on); }
  void set_preview(Queue<PreviewImage>* pages, Queue<PreviewImage>* blocks) override {
    engine.set_preview([pages](const std::string& name) {
      pages->rec.FILENAME = name;
      pages->add();
    });
    if (blocks) {
      engine.set_block_sink([blocks](const std::string& name) {
        blocks->rec.FILENAME = name;
        blocks->add();
      });
    }
  }
  void print_band() override { engine.print_band(); }
  void end_page() override {
    ++end_pages;
    engine.end_page();
  }
  void flush_preview() override { ++flushes; }
  void close() override { engine.close(); }

  const ReportDefinition& definition;
  report::ReportEngine engine;
  int end_pages = 0;
  int flushes = 0;
};

}  // namespace kpl52::support
