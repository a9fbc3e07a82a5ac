#include "host/run_journal.h"

namespace kpl52 {

namespace {

class SilentJournal final : public RunJournal {
 public:
  void order_started(Long, std::string_view, std::string_view) override {}
  void payee_settled(std::string_view) override {}
  void block_printed(const PrintedBlock&) override {}
  void page_copied(Long, Long, std::string_view, bool) override {}
  void index_written(std::string_view, Long, bool) override {}
  void block_copied(Long, std::string_view, bool) override {}
  void file_written(std::string_view, bool) override {}
};

SilentJournal g_silent;
thread_local RunJournal* t_journal = nullptr;

}  // namespace

RunJournal& JOURNAL() { return t_journal ? *t_journal : g_silent; }
void install_run_journal(RunJournal* journal) { t_journal = journal; }

}  // namespace kpl52
