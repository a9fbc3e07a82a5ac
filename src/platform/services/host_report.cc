#include "platform/services/host_report.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/data.h"
#include "host/messages.h"
#include "host/packed_entries.h"
#include "host/records.h"
#include "host/run_name.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"
#include "platform/report/host_definition.h"
#include "platform/report/printer.h"
#include "platform/report/report_engine.h"
#include "platform/services/host_settings.h"
#include "platform/services/signature.h"
#include "platform/terminal/terminal.h"

namespace kpl52::services {

namespace {

// A message of the catalogue as the run's texts hold it (Windows-1252).
std::string cp(const std::string& utf8) { return encoding::cp1252_from_utf8(utf8); }

class HostReport : public Report {
 public:
  HostReport(const ReportDefinition& definition, RunRecord& record, HostPrinter& printer,
             std::function<bool()> make_durable, std::function<std::string()> refusal,
             DrawnPages* drawn, SignatureSettings signature, bool voucher_blocks)
      : signature_(std::move(signature)),
        voucher_blocks_(voucher_blocks),
        definition_(definition),
        engine_(report::engine_definition(definition)),
        record_(record),
        printer_(printer),
        make_durable_(std::move(make_durable)),
        refusal_(std::move(refusal)),
        drawn_(drawn) {
    engine_.set_printer(&printer.printer);
    if (drawn_) {
      // The pages drawn as they ended, lent to the preview when they are the pages it shows.
      engine_.draw_pages_as_they_end(true);
      drawn_->take = [this](const Queue<PreviewImage>& pages) {
        const auto& entries = pages.entries();
        if (entries.size() != engine_.pages()) return std::string();
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (entries[i].FILENAME.clipped() != encoding::cp1252_from_utf8(engine_.page_file(i + 1)))
            return std::string();
        }
        return engine_.drawn_pages();
      };
    }
  }
  ~HostReport() override {
    if (drawn_) drawn_->take = nullptr;
  }

  void open(std::span<const CellRef> cells) override {
    try {
      engine_.open(report::engine_cells(definition_, cells));
    } catch (const std::exception& e) {
      // Without its page folder no cheque could reach a page: nothing is posted.
      record_.notes.push_back(cp(say(_("the report could not be opened: %s"), e.what())));
      record_.refusal_exit = 73;
      record_.refusal = say(_("the report cannot keep its pages: %s"), e.what());
    }
  }
  void set_font(const FontChoice& font) override { engine_.set_font(report::engine_font(font)); }
  void set_landscape(bool on) override { engine_.set_landscape(on); }
  void set_preview(Queue<PreviewImage>* pages, Queue<PreviewImage>* blocks) override {
    engine_.set_preview([pages](const std::string& name) {
      // The run's names are Windows-1252; the page folder's name fits it (checked before).
      pages->rec.FILENAME = encoding::cp1252_from_utf8(name);
      pages->add();
    });
    blocks_ = blocks;
    if (voucher_blocks_) engine_.set_block_from(definition_.voucher_from);
    if (blocks) {
      engine_.set_block_sink([blocks](const std::string& name) {
        blocks->rec.FILENAME = name;
        blocks->add();
      });
    }
  }
  void print_band() override {
    ++bands_;
    const std::size_t blocks_before = blocks_ ? blocks_->records() : 0;
    // A block the host may not print (its reason is logged) is not printed at all.
    const bool refused_block = refused();
    const std::size_t bands_before = engine_.bands();
    std::string why;
    if (refused_block) {
      // nothing to print
    } else if (engine_.is_open()) {
      // The cheque of an order approved before its posting is signed on the printed page.
      engine_.stamp_next_band(signature_stamps(signature_, record_.current.signatures));
      attempt(
          _("the block could not be printed"), [&] { engine_.print_band(); }, &why);
    } else {
      why = cp(_("the report is not open"));
    }
    // A band on its page is printed there, even when its block image or the image of the page
    // before could not be written: what reaches the destination is settled at the end.
    const bool printed = engine_.bands() > bands_before;
    // Every band asked for takes its number in print order, even one whose image could not be
    // written: the payment notices count on block n being the n-th order printed, and an
    // empty name is an image that cannot be read, whose notice attaches nothing.
    if (blocks_ && blocks_->records() == blocks_before) {
      blocks_->rec.FILENAME = "";
      blocks_->add();
    }
    band_page_ = printed ? static_cast<Long>(engine_.pages()) + 1 : 0;  // the page being filled
    // Committed (or filled without posting), but its block is on no page: the journal's
    // record of the order says why.
    record_.unplaced_reason = printed || refused_block
                                  ? std::string()
                                  : cp(_("the block could not be printed")) + ": " + why;
  }
  Long band_page() const override { return band_page_; }
  void end_page() override {
    record_.loop_done = true;
    // The last page ends the order loop: the postings go to disk once, here, instead of at
    // every order's commit, and before anything printed can leave the run.
    if (make_durable_) {
      durable_ = make_durable_();
      make_durable_ = nullptr;
    }
    if (engine_.is_open())
      attempt(_("the page could not be finished"), [&] { engine_.end_page(); });
    if (!durable_) withdraw_images();
    record_.pages = static_cast<int>(engine_.pages());
    for (const auto& [page, why] : engine_.failed_pages()) {
      record_.page_failures[static_cast<int>(page)] =
          cp(say(_("the page image could not be written: %s"), why.c_str()));
    }
  }
  void flush_preview() override {
    if (!durable_) {
      const std::string why = cp(_("nothing is printed: the payments are not safe on disk"));
      record_.notes.push_back(why);
      record_.print_result(false, why);
      return;
    }
    printer_.printer.settings().title = job_title();
    bool ok = false;
    std::string failure;
    attempt(
        _("the pages were not printed"), [&] { ok = engine_.flush_preview(); }, &failure);
    record_.print_job = printer_.printer.job_id();
    if (!ok) {
      std::string why = encoding::cp1252_from_utf8(printer_.printer.last_error());
      if (why.empty()) why = failure;
      record_.print_refused =
          why.empty() ? _("the pages were not printed") : encoding::utf8_from_cp1252(why);
      const std::string note =
          cp(_("the pages were not printed")) + (why.empty() ? "" : ": " + why);
      if (failure.empty()) record_.notes.push_back(note);
      // Which cheques that leaves unprinted is settled with the other outputs (block_delivery.h).
      record_.print_result(false, note);
    } else {
      record_.print_result(true, {});
    }
  }
  void close() override {
    attempt(_("the report could not be closed"), [&] { engine_.close(); });
  }

 private:
  // A block the host may not print: its text goes to the error log.
  bool refused() {
    if (!refusal_) return false;
    const std::string why = refusal_();
    if (why.empty()) return false;
    log_error(why);
    record_.refused_blocks.push_back(bands_);
    return true;
  }

  // The images of the pages and of the blocks alone, taken back before anything can copy,
  // attach or show them: the postings they print are not known to be on disk.
  void withdraw_images() {
    std::error_code ignored;
    for (std::size_t n = 1; n <= engine_.pages(); ++n)
      std::filesystem::remove(engine_.page_file(n), ignored);
    for (std::size_t n = 1; n <= engine_.blocks(); ++n)
      std::filesystem::remove(engine_.block_file(n), ignored);
  }

  // The engine's failures (a full disk, say) never reach the run: they are noted and told.
  template <typename F>
  bool attempt(const char* what, F&& step, std::string* why = nullptr) {
    try {
      step();
      return true;
    } catch (const std::exception& e) {
      const std::string note = cp(what) + ": " + cp(e.what());
      record_.notes.push_back(note);
      terminal::say(note);
      if (why != nullptr) *why = encoding::cp1252_from_utf8(e.what());
      return false;
    }
  }

  // "KPL52" and the first and last voucher numbers printed (UTF-8).
  std::string job_title() const {
    std::string title = kRunName;
    const std::string& first = record_.first_voucher;
    const std::string& last = record_.last_voucher;
    if (!first.empty()) {
      title += ' ';
      title += encoding::utf8_from_cp1252(first);
    }
    if (last != first) {
      title += " - ";
      title += encoding::utf8_from_cp1252(last);
    }
    return title;
  }

  SignatureSettings signature_;
  bool voucher_blocks_;  // the blocks the notices carry hold the voucher side alone
  ReportDefinition definition_;
  report::ReportEngine engine_;
  RunRecord& record_;
  HostPrinter& printer_;
  std::function<bool()> make_durable_;
  std::function<std::string()> refusal_;
  int bands_ = 0;  // voucher bands asked for, in print order
  bool durable_ = true;
  Queue<PreviewImage>* blocks_ = nullptr;
  Long band_page_ = 0;
  DrawnPages* drawn_;
};

}  // namespace

std::unique_ptr<Report> make_host_report(const ReportDefinition& definition,
                                         const HostSettings& settings, RunRecord& record,
                                         HostPrinter& printer, std::function<bool()> make_durable,
                                         std::function<std::string()> refusal, DrawnPages* drawn) {
  // PNG pages are drawn from the page images: nothing to draw ahead for them.
  return std::make_unique<HostReport>(definition, record, printer, std::move(make_durable),
                                      std::move(refusal), settings.png ? nullptr : drawn,
                                      settings.signature, settings.voucher_blocks);
}

}  // namespace kpl52::services
