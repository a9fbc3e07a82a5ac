// The record of a run, kept from what its data library is asked and what the run tells its
// journal, for the summary, the notices and the closing line.
#pragma once

#include <string_view>

#include "host/run_journal.h"
#include "platform/db/data_library.h"
#include "platform/services/run_record.h"
#include "platform/services/work_file.h"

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
// block and its image (the blocks for the "Email" destination only, whose notices need them),
// the copies and the index. Why a file could not be written is asked of the work file that
// failed to write it.
class RecordingJournal : public RunJournal {
 public:
  explicit RecordingJournal(RunRecord& record, const WorkFile* reasons = nullptr)
      : record_(record), reasons_(reasons) {}
  void order_started(Long position, std::string_view number, std::string_view kind) override;
  void payee_settled(std::string_view payee) override;
  void amount_settled(Cents amount) override;
  void block_printed(const PrintedBlock& block) override;
  void page_copied(Long page, Long copy, std::string_view file, bool copied) override;
  void index_written(std::string_view file, Long copies, bool written) override;
  void block_copied(Long block, std::string_view file, bool copied) override;
  void file_written(std::string_view file, bool written) override;

 private:
  std::string failure() const;  // the work file's last failure (Windows-1252), or empty
  std::string reason() const;   // the same, never empty
  static FileName file_name(std::string_view file);

  RunRecord& record_;
  const WorkFile* reasons_;
};

// The printed block whose image is `attachment` (Windows-1252), or null.
const BlockRecord* block_attached(const RunRecord& record, std::string_view attachment);

}  // namespace kpl52::services
