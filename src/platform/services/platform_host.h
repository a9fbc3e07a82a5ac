// The host around the run, built for real: the services of HostServices over the database
// connection, the report engine, the mailer and the terminal. It also keeps the record of what
// the run did, for the run summary.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/queues.h"
#include "host/records.h"
#include "host/report.h"
#include "host/services.h"
#include "host/text.h"
#include "host/window.h"
#include "host/work_areas.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"
#include "platform/mail/o_enviarmail.h"
#include "platform/services/host_settings.h"
#include "platform/services/run_record.h"

namespace kpl52::services {

class PlatformHost : public HostServices {
 public:
  PlatformHost(db::Connection& db, db::SqlDataLibrary& data, HostSettings settings,
               RunRecord& record);
  ~PlatformHost() override;

  std::string LEERVSV(std::string_view key, Byte flag, std::string_view description,
                      std::string_view type, std::string_view default_value) override;
  std::string MONTOESC(double amount, std::string_view currency) override;
  std::optional<Cents> LEERMONTO(std::string_view words) override;
  std::string FNSQLFMT(std::string_view value) override;
  Byte CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) override;
  Byte O_VERIFI(std::string_view user, std::string_view application,
                std::string_view process) override;
  void O_GETDEV() override;
  void O_ENVIARMAIL(Byte auto_email, std::string_view company, std::string_view to,
                    std::string_view from, std::string_view subject, std::string_view attachment,
                    std::string_view process, Byte flag, std::string_view body) override;
  void message_box(std::string_view text, std::string_view caption, MessageIcon icon) override;
  void notice_box(std::string_view text, std::string_view caption, MessageIcon icon, Long block,
                  std::string_view supplier) override;
  void bind_name(std::string_view name, Text<21>* variable) override;
  std::unique_ptr<PreviewComponent> new_preview() override;
  std::unique_ptr<Report> new_report(const ReportDefinition& definition) override;
  Printer& printer() override;
  std::unique_ptr<ProgressWindow> new_progress_window() override;
  bool stop_requested() override;

  // The printer as the run left it.
  const std::string& print_file() const;
  int copies() const;

  // A variable registered by name, or null.
  Text<21>* named(std::string_view name) const;

 private:
  // Why the block being printed may not be (its text for the error log), empty when it may:
  // its order's printing lock held, its cheque, or its order's last cheque, was voided.
  std::string printing_refusal();

  struct Parts;
  db::Connection& db_;
  db::SqlDataLibrary& data_;
  HostSettings settings_;
  RunRecord& record_;
  std::set<std::string> missing_parameters_;  // told among the notes once each
  std::map<std::string, Text<21>*, std::less<>> names_;
  std::unique_ptr<Parts> parts_;
  // Puts the notice of the block's cheque on record (nothing for a block without a voucher).
  void remember_notice(const EmailRecord& e, const BlockRecord* attached, const std::string& file);
  // Why the block's cheque gets no notice again in a run without posting; empty when it may.
  std::string told_before(const BlockRecord* attached);
  mail::RunMailer mailer_;
  bool durable_ = true;  // the run's postings were made durable before its pages left it
};

}  // namespace kpl52::services
