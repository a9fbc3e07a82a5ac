// The record of a run, kept from what its data library is asked and what the run tells its
// journal, for the summary, the notices and the closing line.
#pragma once

#include <string_view>

#include "host/run_journal.h"
#include "platform/db/data_library.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

// Keeps in the record what the data library is asked: the tables' managers and the error-log
// texts.
class RecordingEvents : public db::DataEvents {
 public:
  explicit RecordingEvents(RunRecord& record) : record_(record) {}
  void logged(std::string_view message) override;
  void opened(TableId) override { ++record_.tables_opened; }
  void used(TableId) override { ++record_.tables_used; }
  void closed(TableId) override { ++record_.tables_closed; }

 private:
  RunRecord& record_;
};

// Keeps in the record what the run tells its journal: one entry per order tried, each printed
// block and its image (the blocks for the "Email" destination only, whose notices need them).
class RecordingJournal : public RunJournal {
 public:
  explicit RecordingJournal(RunRecord& record) : record_(record) {}
  void order_started(Long position, std::string_view number, std::string_view kind) override;
  void block_printed(const PrintedBlock& block) override;
  void block_copied(Long block, std::string_view file, bool copied) override;

 private:
  RunRecord& record_;
};

// The printed block whose image is `attachment` (Windows-1252), or null.
const BlockRecord* block_attached(const RunRecord& record, std::string_view attachment);

}  // namespace kpl52::services
