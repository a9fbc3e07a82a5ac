// The host's services as the run calls them. One implementation is installed by the host for
// the whole process (shared by every thread); the run calls the free functions below, which read
// as the host's own calls. None of them throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/money.h"
#include "host/queues.h"
#include "host/report.h"
#include "host/window.h"
#include "host/work_areas.h"

namespace kpl52 {

enum class MessageIcon : std::uint8_t { kQuestion, kInformation, kExclamation, kHand };

class HostServices {
 public:
  virtual ~HostServices() = default;

  // The value of a run parameter; when the key has no row, `default_value` is returned and the
  // row is created with key, default, description and type.
  virtual std::string LEERVSV(std::string_view key, Byte flag, std::string_view description,
                              std::string_view type, std::string_view default_value) = 0;

  // The amount in words (Windows-1252, upper case). Empty when the amount cannot be worded
  // (negative, not a number, beyond 999,999,999,999.99). `currency` is "SINGULAR,PLURAL".
  virtual std::string MONTOESC(double amount, std::string_view currency = {}) = 0;
  // Reads such words back into the cents they name; nothing when they are not well-formed words.
  virtual std::optional<Cents> LEERMONTO(std::string_view words) = 0;

  // The value as a quoted, escaped literal of the database in use.
  virtual std::string FNSQLFMT(std::string_view value) = 0;

  // Posts the order inside the open transaction. 0 when posted; otherwise the reason is in the
  // error log. Sets DTO.N_CBTE and DTO.N_CHEQUE and leaves the posted lines in `qmch`.
  virtual Byte CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) = 0;

  // 0 when the user may not run the process.
  virtual Byte O_VERIFI(std::string_view user, std::string_view application,
                        std::string_view process) = 0;
  // The device choice: sets QVT:DESTINO, QVT:TMPFILE and the printer settings; leaves
  // QVT:PROCESO blank when cancelled and GLOBALRESPONSE 1 to go on.
  virtual void O_GETDEV() = 0;
  // Sends one payment notice with the file attached (flag 1), or writes it to the outbox
  // (flag 0). `body` is the host's optional ninth argument.
  virtual void O_ENVIARMAIL(Byte auto_email, std::string_view company, std::string_view to,
                            std::string_view from, std::string_view subject,
                            std::string_view attachment, std::string_view process, Byte flag,
                            std::string_view body = {}) = 0;

  // A modal message box: text, caption, icon and an OK button.
  virtual void message_box(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // The same box about one payment notice: `block` (QUEEMAIL:NRO, the order's block in print
  // order) and `supplier` (QUEEMAIL:IDTERCERO) say which order and supplier it is about, which
  // the host names beside the text and caption. A host that cannot shows the plain box.
  virtual void notice_box(std::string_view text, std::string_view caption, MessageIcon icon,
                          Long block, std::string_view supplier) {
    (void)block;
    (void)supplier;
    message_box(text, caption, icon);
  }

  // Registers a variable under a name in the runtime's table of named variables.
  virtual void bind_name(std::string_view name, Text<21>* variable) = 0;

  // One object of the print-preview component.
  virtual std::unique_ptr<PreviewComponent> new_preview() = 0;
  // A report built from its definition, printing through printer().
  virtual std::unique_ptr<Report> new_report(const ReportDefinition& definition) = 0;
  // The runtime's printer object.
  virtual Printer& printer() = 0;
  // A progress window with the run's four controls.
  virtual std::unique_ptr<ProgressWindow> new_progress_window() = 0;

  // True when the run is to take no further order: the user interrupted it, or the database
  // stopped taking writes. The orders done stay done; the run ends as after its last order.
  virtual bool stop_requested() { return false; }
};

HostServices& HOST();
void install_host_services(HostServices* services);

// The host's calls, as the run writes them.
inline std::string LEERVSV(std::string_view key, Byte flag, std::string_view description,
                           std::string_view type, std::string_view default_value) {
  return HOST().LEERVSV(key, flag, description, type, default_value);
}
inline std::string MONTOESC(double amount) { return HOST().MONTOESC(amount); }
inline std::optional<Cents> LEERMONTO(std::string_view words) { return HOST().LEERMONTO(words); }
inline std::string FNSQLFMT(std::string_view value) { return HOST().FNSQLFMT(value); }
inline Byte CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) {
  return HOST().CONT_CIG(qcig, qmch, dto);
}
inline Byte O_VERIFI(std::string_view user, std::string_view application,
                     std::string_view process) {
  return HOST().O_VERIFI(user, application, process);
}
inline void O_GETDEV() { HOST().O_GETDEV(); }
inline void O_ENVIARMAIL(Byte auto_email, std::string_view company, std::string_view to,
                         std::string_view from, std::string_view subject,
                         std::string_view attachment, std::string_view process, Byte flag) {
  HOST().O_ENVIARMAIL(auto_email, company, to, from, subject, attachment, process, flag);
}
inline void MESSAGE(std::string_view text, std::string_view caption, MessageIcon icon) {
  HOST().message_box(text, caption, icon);
}
inline void MESSAGE(std::string_view text, std::string_view caption, MessageIcon icon, Long block,
                    std::string_view supplier) {
  HOST().notice_box(text, caption, icon, block, supplier);
}
inline bool STOP_REQUESTED() { return HOST().stop_requested(); }

}  // namespace kpl52
