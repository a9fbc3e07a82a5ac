#include "platform/services/host_preview.h"

#include <memory>
#include <string_view>
#include <vector>

#include "host/globals.h"
#include "host/messages.h"
#include "host/output_names.h"
#include "host/packed_entries.h"
#include "host/queues.h"
#include "host/text.h"
#include "platform/encoding/cp1252.h"
#include "platform/report/preview.h"
#include "platform/services/host_settings.h"
#include "platform/terminal/event_channel.h"
#include "platform/terminal/terminal.h"

namespace kpl52::services {

namespace {

class HostPreview : public PreviewComponent {
 public:
  HostPreview(const HostSettings& settings, RunRecord& record, DrawnPages* drawn)
      : preview_(preview_settings(settings, record)), record_(record), drawn_(drawn) {}

  void init(Queue<PreviewImage>& pages) override {
    // Named after the output files, which the device choice has set by now.
    preview_.settings().pdf_path =
        preview_pdf_name(encoding::utf8_from_cp1252(std::string(QVT.TMPFILE.clipped())));
    // The names are read from the queue as the pages are drawn, not copied out of it.
    const auto* entries = &pages.entries();
    preview_.init(
        {[entries] { return entries->size(); },
         // The queue holds the names in Windows-1252, the disk in UTF-8.
         [entries](std::size_t i) {
           return encoding::utf8_from_cp1252((*entries)[i].FILENAME.clipped());
         },
         [this, &pages] { return drawn_ && drawn_->take ? drawn_->take(pages) : std::string(); }});
  }
  void set_option(int option, bool on) override {
    if (option == kPreviewAllowPrint) preview_.set_option(report::Preview::Option::kAllowPrint, on);
    if (option == kPreviewAllPages) preview_.set_option(report::Preview::Option::kAllPages, on);
  }
  std::uint8_t display(int zoom, int first_page, int across, int down) override {
    // No page is shown, nor printed, of postings not known to be on disk.
    if (!record_.unconfirmed.empty()) return 0;
    const std::uint8_t answer = preview_.display(zoom, first_page, across, down);
    record_.preview_pdf = encoding::cp1252_from_utf8(preview_.result().pdf);
    if (!preview_.result().error.empty()) {
      record_.notes.push_back(encoding::cp1252_from_utf8(preview_.result().error));
      record_.output_errors.push_back(encoding::cp1252_from_utf8(preview_.result().error));
    }
    return answer;
  }
  void dispose() override { preview_.dispose(); }

 private:
  static report::PreviewSettings preview_settings(const HostSettings& s, RunRecord& record) {
    report::PreviewSettings p;
    p.png = s.png;
    p.answer = s.print_answer;
    // The pages are written, and told, by the time the question is asked: a program asking
    // through the event channel is shown them with the question.
    auto told = std::make_shared<report::PreviewResult>();
    if (terminal::event_channel_open()) {
      p.ask = [told] { return terminal::ask_preview(told->pdf, told->png); };
    } else if (terminal::input_is_terminal()) {
      p.ask = [] {
        // Yes in either language: s(í) or y(es).
        const auto a = terminal::ask(encoding::cp1252_from_utf8(_("Print the pages? [y/N] ")));
        return a && !a->empty() &&
               std::string_view("sSyY").find(a->front()) != std::string_view::npos;
      };
    }
    p.tell = [&record, told](const report::PreviewResult& r) {
      *told = r;
      if (!r.pdf.empty())
        terminal::say(encoding::cp1252_from_utf8(
            say(n_("preview: %s (%d page)", "preview: %s (%d pages)", r.pages), r.pdf.c_str(),
                static_cast<int>(r.pages))));
      (void)record;
    };
    return p;
  }

  report::Preview preview_;
  RunRecord& record_;
  DrawnPages* drawn_;
};

}  // namespace

std::unique_ptr<PreviewComponent> make_host_preview(const HostSettings& settings, RunRecord& record,
                                                    DrawnPages* drawn) {
  return std::make_unique<HostPreview>(settings, record, drawn);
}

}  // namespace kpl52::services
