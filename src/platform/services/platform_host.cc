#include "platform/services/platform_host.h"

#include <algorithm>
#include <vector>

#include "host/globals.h"
#include "host/messages.h"
#include "host/money.h"
#include "host/output_names.h"
#include "host/records.h"
#include "host/text.h"
#include "host/work_areas.h"
#include "platform/db/cheque_register.h"
#include "platform/db/notice_register.h"
#include "platform/encoding/cp1252.h"
#include "platform/mail/o_enviarmail.h"
#include "platform/report/printer_readiness.h"
#include "platform/services/amount_reader.h"
#include "platform/services/amount_words.h"
#include "platform/services/block_delivery.h"
#include "platform/services/block_pdf.h"
#include "platform/services/host_preview.h"
#include "platform/services/host_report.h"
#include "platform/services/output_check.h"
#include "platform/services/parameters.h"
#include "platform/services/pending_selection.h"
#include "platform/services/posting.h"
#include "platform/services/rights.h"
#include "platform/services/run_recorder.h"
#include "platform/services/sql_literal.h"
#include "platform/services/unconfirmed_postings.h"
#include "platform/terminal/interrupt.h"
#include "platform/terminal/message_box.h"
#include "platform/terminal/progress_window.h"
#include "platform/terminal/terminal.h"

namespace kpl52::services {

namespace {

// The terminal's progress window, which leaves what it showed in the run's record.
class RecordedWindow : public terminal::TerminalProgressWindow {
 public:
  RecordedWindow(RunRecord& record, bool draw) : TerminalProgressWindow(draw), record_(record) {}
  void display() override {
    // The order in hand is the last one begun; the total is the selection's.
    set_orders(record_.orders_tried, static_cast<int>(GLO.QGCIG.records()));
    TerminalProgressWindow::display();
  }
  ~RecordedWindow() override {
    record_.progress_opened = was_opened();
    record_.progress_title = title();
    record_.progress_thermometer = thermometer();
    record_.progress_user_text = user_text();
    record_.progress_percent_text = percent_text();
  }

 private:
  RunRecord& record_;
};

// The error-log text that keeps the block of a run without posting from being printed: the
// cheque of the order in the record buffers (that of its detail rows), or the last cheque of
// the order when its rows carry none, was voided, or its form spoiled. `kind` is the order's kind
// flag as selected. A register that cannot be read keeps every such block back too.
// The error-log text of a block kept back for its cheque: "ERROR CHEQUE n CUENTA b/s/c ANULADO:
// NO SE REIMPRIME LA ORDEN o" (INUTILIZADO for a spoiled form; NO SE IMPRIME in a run that posts).
std::string refused_cheque_text(const db::RegisteredCheque& c, bool reprint,
                                const std::string& what) {
  return encoding::cp1252_from_utf8("ERROR CHEQUE " + c.cheque.number + " CUENTA " + c.cheque.bank +
                                    "/" + c.cheque.branch + "/" + c.cheque.account +
                                    (c.state == db::kChequeSpoiled ? " INUTILIZADO" : " ANULADO") +
                                    (reprint ? ": NO SE REIMPRIME " : ": NO SE IMPRIME ")) +
         what;
}

// The cheque a block of a run without posting shows: that of its detail rows (the last one read).
db::ChequeRef shown_cheque() {
  const Records& r = DATA().rec;
  const auto utf8 = [](std::string_view s) { return encoding::utf8_from_cp1252(clip(s)); };
  return {utf8(r.CIGD.BANCO.view()), utf8(r.CIGD.SUCURSAL.view()), utf8(r.CIGD.CTA_BCO.view()),
          utf8(r.CIGD.N_CHEQUE.view())};
}

std::string reprint_refusal(db::Connection& db, std::string_view kind) {
  const Records& r = DATA().rec;
  const auto utf8 = [](std::string_view s) { return encoding::utf8_from_cp1252(clip(s)); };
  // The order the loop fetched, of the kind its selection entry names.
  const bool global = !is_payment_order(kind);
  const std::string order(global ? r.CIGT.CNSCIGT.clipped() : r.CIG.CNSCIG.clipped());
  const db::ChequeRef shown = shown_cheque();
  const std::string what = (global ? "LA ORDEN GLOBAL " : "LA ORDEN ") + order;
  try {
    const auto voided = db::voided_cheque_of_block(db, shown, global, utf8(order));
    if (!voided) return {};
    return refused_cheque_text(*voided, true, what);
  } catch (const db::DbError& e) {
    return "ERROR REGISTRO DE CHEQUES NO DISPONIBLE: NO SE REIMPRIME " + what + " " +
           encoding::cp1252_from_utf8(e.what());
  }
}

}  // namespace

struct PlatformHost::Parts {
  HostPrinter printer;
  DrawnPages drawn;  // the report's pages, drawn as they ended, for the preview
};

PlatformHost::PlatformHost(db::Connection& db, db::SqlDataLibrary& data, HostSettings settings,
                           RunRecord& record)
    : db_(db),
      data_(data),
      settings_(std::move(settings)),
      record_(record),
      parts_(std::make_unique<Parts>()),
      mailer_(settings_.mail) {
  parts_->printer.printer.settings().offsets = settings_.printer_offsets;
}

PlatformHost::~PlatformHost() = default;

std::string PlatformHost::LEERVSV(std::string_view key, Byte flag, std::string_view description,
                                  std::string_view type, std::string_view default_value) {
  bool missing = false;
  std::string value = read_parameter(db_, key, flag, description, type, default_value, &missing);
  // Said once a run: the parameters are read again for every notice.
  if (missing && missing_parameters_.insert(std::string(clip(key))).second) {
    record_.notes.push_back(encoding::cp1252_from_utf8(
        say(_("the parameter %s is not in the database; the run uses its default \"%s\" (kpl52 "
              "init writes it, kpl52 param set changes it)"),
            encoding::utf8_from_cp1252(clip(key)).c_str(),
            encoding::utf8_from_cp1252(default_value).c_str())));
  }
  return value;
}

std::string PlatformHost::MONTOESC(double amount, std::string_view currency) {
  return amount_in_words(amount, currency);
}

std::optional<Cents> PlatformHost::LEERMONTO(std::string_view words) {
  return amount_from_words(words);
}

std::string PlatformHost::FNSQLFMT(std::string_view value) { return sql_literal(db_, value); }

Byte PlatformHost::CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) {
  PostingContext context;
  context.company = std::string(GLO.CIAUSR.clipped());
  context.user = settings_.signed_in_user;
  context.kind = record_.current.kind;    // as the run's journal told it
  context.payee = record_.current.payee;  // as the run's journal told it
  int signatures = 0;
  if (settings_.approval.required) {
    const bool global = !is_payment_order(context.kind);
    const Records& r = data_.rec;
    ApprovalCheck check;
    check.company = encoding::utf8_from_cp1252(context.company);
    check.runner = encoding::utf8_from_cp1252(settings_.signed_in_user);
    check.global = global;
    check.order =
        encoding::utf8_from_cp1252(global ? r.CIGT.CNSCIGT.clipped() : r.CIG.CNSCIG.clipped());
    check.printed.payee = encoding::utf8_from_cp1252(context.payee);
    check.printed.cents = record_.current.settled_amount;  // as the run's journal told it
    check.printed.bank = encoding::utf8_from_cp1252(dto.BANCO.clipped());
    check.printed.branch = encoding::utf8_from_cp1252(dto.SUCURSAL.clipped());
    check.printed.account = encoding::utf8_from_cp1252(dto.CTA_BCO.clipped());
    if (const Byte refused = check_approval(db_, data_, settings_.approval, check); refused != 0)
      return refused;
    const std::optional<Cents>& second = settings_.approval.second_above;
    signatures = second && check.printed.cents > *second ? 2 : 1;
  }
  const Byte posted = post_order(data_, qcig, qmch, dto, context);
  if (posted == kPosted) record_.current.signatures = signatures;
  return posted;
}

Byte PlatformHost::O_VERIFI(std::string_view user, std::string_view application,
                            std::string_view process) {
  if (has_right(db_, settings_.signed_in_user, user, application, process)) return 1;
  // Refused before anything is opened: the one line names the right and who gives it.
  const std::string who = encoding::utf8_from_cp1252(clip(user));
  record_.refusal_exit = 77;
  record_.refusal = say(_("%s may not use kpl52 run: it needs the right to run %s in %s (an "
                          "administrator gives it with kpl52 grant %s)"),
                        who.c_str(), encoding::utf8_from_cp1252(clip(process)).c_str(),
                        encoding::utf8_from_cp1252(clip(application)).c_str(), who.c_str());
  return 0;
}

void PlatformHost::O_GETDEV() {
  const std::string remark = choose_device(settings_.device, printer());
  if (!remark.empty()) record_.notes.push_back(remark);
  if (QVT.PROCESO.blank()) return;
  record_.destination = std::string(QVT.DESTINO.clipped());
  // Everything the run will write, before anything is posted; a refusal cancels the run.
  OutputPlan plan;
  plan.destination = record_.destination;
  plan.base = encoding::utf8_from_cp1252(std::string(QVT.TMPFILE.clipped()));
  plan.png = settings_.png;
  plan.summary = settings_.summary_json;
  plan.outbox = settings_.mail.outbox.string();
  std::string problem = check_outputs(plan);
  // Room for the selection of what the run may leave to print (pending_selection.h).
  if (problem.empty())
    problem = reserve_pending_selection(pending_selection_name(plan.base),
                                        pending_selection_room(GLO.QGCIG));
  if (!problem.empty()) {
    record_.refusal_exit = 73;
    record_.refusal = problem;
    QVT.PROCESO = "";
    return;
  }
  // A printer must take the cheques now, on their paper, before any cheque number is used.
  // (The printer's whole name: the destination's field may hold only part of it.)
  if (is_printer_destination(record_.destination)) {
    const std::string name = parts_->printer.printer.settings().device;
    const bool check_media =
        std::none_of(settings_.media_unchecked.begin(), settings_.media_unchecked.end(),
                     [&name](const std::string& n) { return equal_nocase(n, name); });
    const report::Readiness ready = report::printer_readiness(name, settings_.paper, check_media);
    if (!ready.ready) {
      record_.refusal_exit = 69;
      record_.refusal = say(_("printer %s: %s"), name.c_str(), ready.problem.c_str());
      QVT.PROCESO = "";
    }
  }
}

bool PlatformHost::stop_requested() {
  if (record_.refusal_exit != 0) return true;
  if (const int signal = terminal::interrupt_signal(); signal != 0) {
    record_.interrupted = signal;
    return true;
  }
  const std::string why = db_.stopped_writing();
  if (!why.empty()) {
    if (record_.stopped.empty()) {
      record_.stopped = why;
      record_.stopped_at = record_.orders_tried;
    }
    return true;
  }
  return false;
}

void PlatformHost::O_ENVIARMAIL(Byte auto_email, std::string_view company, std::string_view to,
                                std::string_view from, std::string_view subject,
                                std::string_view attachment, std::string_view process, Byte flag,
                                std::string_view body) {
  // A block kept back (a voided cheque) sends no notice either.
  const BlockRecord* attached = block_attached(record_, attachment);
  const long block = attached ? attached->block : 0;
  for (int refused : record_.refused_blocks) {
    if (block == 0 || refused != block) continue;
    EmailRecord e;
    e.to = std::string(clip(to));
    e.subject = std::string(clip(subject));
    e.attachment = std::string(clip(attachment));
    e.status = "skipped";
    e.reason = encoding::cp1252_from_utf8(_("cheque void: the voucher was not printed"));
    remember_notice(e, attached, {});
    record_.emails.push_back(std::move(e));
    return;
  }
  // Nor does a block that did not reach the destination (its page copy, the index or its own
  // image not written): its cheque is reported unprinted, to be printed again.
  if (attached) {
    const std::string why = block_undelivered(record_, static_cast<int>(attached->page), block);
    if (!why.empty()) {
      EmailRecord e;
      e.to = std::string(clip(to));
      e.subject = std::string(clip(subject));
      e.attachment = std::string(clip(attachment));
      e.status = "skipped";
      e.reason = encoding::cp1252_from_utf8(
          say(_("the cheque did not print: %s"), encoding::utf8_from_cp1252(why).c_str()));
      terminal::say(encoding::cp1252_from_utf8(say(_("notice to %s not sent: %s"),
                                                   encoding::utf8_from_cp1252(e.to).c_str(),
                                                   encoding::utf8_from_cp1252(e.reason).c_str())));
      remember_notice(e, attached, {});
      record_.emails.push_back(std::move(e));
      return;
    }
  }
  // Nor any notice at all while the postings are not known to be on disk.
  if (!durable_) {
    EmailRecord e;
    e.to = std::string(clip(to));
    e.subject = std::string(clip(subject));
    e.attachment = std::string(clip(attachment));
    e.status = "skipped";
    e.reason = record_.unconfirmed;
    record_.emails.push_back(std::move(e));
    return;
  }
  // A supplier is told once per cheque: a run without posting leaves out the notice of a cheque
  // whose notice was sent or kept in the outbox before, unless it is asked to send it again.
  if (const std::string told = told_before(attached); !told.empty()) {
    EmailRecord e;
    e.to = std::string(clip(to));
    e.subject = std::string(clip(subject));
    e.attachment = std::string(clip(attachment));
    e.status = "skipped";
    e.reason = encoding::cp1252_from_utf8(told);
    terminal::say(encoding::cp1252_from_utf8(say(
        _("notice to %s not sent: %s"), encoding::utf8_from_cp1252(e.to).c_str(), told.c_str())));
    remember_notice(e, attached, {});
    record_.emails.push_back(std::move(e));
    return;
  }
  mail::EnviarMailArgs args;
  args.auto_email = auto_email;
  args.company = company;
  args.to = to;
  args.from = from;
  args.subject = subject;
  args.attachment = attachment;
  args.process = process;
  args.flag = flag;
  args.body = body;
  // Beside the metafile, the same block as a PDF that any supplier can open: for a block of
  // this run whose image was copied, as the journal says.
  std::string pdf_problem;
  const std::string metafile = encoding::utf8_from_cp1252(clip(attachment));
  if (attached && attached->copied && !metafile.empty()) {
    const std::string pdf = block_pdf_name(metafile);
    pdf_problem = write_block_pdf(metafile, pdf);
    if (pdf_problem.empty()) {
      args.more_attachments.push_back(pdf);
    } else {
      pdf_problem = say(_("the block's PDF could not be written: %s"), pdf_problem.c_str());
      args.held = pdf_problem;
    }
  }
  // The letter says what the attached block shows, as the run printed it; an attachment that
  // is no printed block's image gives a letter that names no voucher, amount or supplier.
  mail::NoticeFacts facts;
  if (attached) {
    facts.voucher = encoding::utf8_from_cp1252(attached->voucher);
    facts.amount = attached->amount;
    facts.supplier = encoding::utf8_from_cp1252(attached->supplier_name);
    facts.cheque = encoding::utf8_from_cp1252(attached->cheque);
    facts.bank = encoding::utf8_from_cp1252(attached->bank);
    facts.date = attached->date;
    for (const auto& [number, value] : attached->invoices)
      facts.invoices.emplace_back(encoding::utf8_from_cp1252(number), value);
  }
  const mail::EnviarMailResult result = mailer_.send(args, facts);
  EmailRecord e;
  e.to = encoding::cp1252_from_utf8(result.to);
  e.subject = encoding::cp1252_from_utf8(result.subject);
  e.attachment = encoding::cp1252_from_utf8(result.attachment);
  for (const std::string& a : result.attachments)
    e.attachments.push_back(encoding::cp1252_from_utf8(a));
  e.reason = encoding::cp1252_from_utf8(result.reason);
  e.status = result.outcome == mail::Outcome::kSent     ? "sent"
             : result.outcome == mail::Outcome::kOutbox ? "outbox"
                                                        : "skipped";
  if (e.status != "sent") {
    const char* line = e.status == "outbox" ? _("notice to %s kept in the outbox: %s")
                                            : _("notice to %s not sent: %s");
    terminal::say(encoding::cp1252_from_utf8(say(line, encoding::utf8_from_cp1252(e.to).c_str(),
                                                 encoding::utf8_from_cp1252(e.reason).c_str())));
  }
  remember_notice(e, attached, result.file.string());
  record_.emails.push_back(std::move(e));
}

std::string PlatformHost::told_before(const BlockRecord* attached) {
  if (!attached || settings_.resend_notices || GLO.STRING99.view().starts_with('0')) return {};
  const std::string voucher = encoding::utf8_from_cp1252(clip(attached->voucher));
  if (voucher.empty()) return {};
  try {
    const auto given = db::notice_given(db_, !is_payment_order(attached->kind),
                                        encoding::utf8_from_cp1252(clip(attached->order)), voucher,
                                        encoding::utf8_from_cp1252(clip(attached->cheque)));
    if (!given) return {};
    return say(given->state == db::kNoticeSent
                   ? _("the supplier was told of this cheque on %s (notice sent); "
                       "--resend-notices sends it again")
                   : _("the supplier was told of this cheque on %s (notice kept in the outbox); "
                       "--resend-notices sends it again"),
               given->at.c_str());
  } catch (const db::DbError& e) {
    // Without the record, a notice might go twice: it is left for a run that can read it.
    return say(_("the record of notices cannot be read: %s"), e.what());
  }
}

void PlatformHost::remember_notice(const EmailRecord& e, const BlockRecord* attached,
                                   const std::string& file) {
  if (!attached) return;
  const auto utf8 = [](std::string_view s) { return encoding::utf8_from_cp1252(clip(s)); };
  db::Notice n;
  n.voucher = utf8(attached->voucher);
  if (n.voucher.empty()) return;
  n.global = !is_payment_order(attached->kind);
  n.order = utf8(attached->order);
  n.cheque = utf8(attached->cheque);
  n.state = e.status;
  n.to = utf8(e.to);
  n.file = file;
  n.reason = utf8(e.reason);
  n.run = settings_.run_id;
  n.user = utf8(settings_.signed_in_user);
  n.at = db::register_now();
  try {
    db::record_notice(db_, n, settings_.wait);
  } catch (const db::DbError& error) {
    record_.notes.push_back(encoding::cp1252_from_utf8(
        say(_("the notice to %s of voucher %s was not put on record: %s"), n.to.c_str(),
            n.voucher.c_str(), error.what())));
  }
}

void PlatformHost::message_box(std::string_view text, std::string_view caption, MessageIcon icon) {
  MessageRecord m;
  m.caption = caption;
  m.text = text;
  record_.messages.push_back(std::move(m));
  terminal::message_box(text, caption, icon);
}

void PlatformHost::notice_box(std::string_view text, std::string_view caption, MessageIcon icon,
                              Long block, std::string_view supplier) {
  MessageRecord m;
  m.caption = caption;
  m.text = text;
  m.supplier = std::string(clip(supplier));
  if (block >= 1 && static_cast<std::size_t>(block) <= record_.blocks.size()) {
    const BlockRecord& b = record_.blocks[static_cast<std::size_t>(block) - 1];
    m.order = b.order;
    m.kind = b.kind;
    if (b.supplier == m.supplier) m.supplier_name = b.supplier_name;
  }
  const auto u = [](const std::string& s) { return encoding::utf8_from_cp1252(s); };
  std::string about;
  if (!m.order.empty()) {
    about = say(is_payment_order(m.kind) ? _("about order %s") : _("about global order %s"),
                u(m.order).c_str());
  }
  if (!m.supplier.empty()) {
    std::string who = u(m.supplier);
    if (!m.supplier_name.empty()) who += " " + u(m.supplier_name);
    about += (about.empty() ? "" : ", ") + say(_("supplier %s"), who.c_str());
  }
  about = encoding::cp1252_from_utf8(about);
  record_.messages.push_back(std::move(m));
  terminal::message_box(text, caption, icon, about);
}

void PlatformHost::bind_name(std::string_view name, Text<21>* variable) {
  names_[std::string(name)] = variable;
}

Text<21>* PlatformHost::named(std::string_view name) const {
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

std::unique_ptr<PreviewComponent> PlatformHost::new_preview() {
  return make_host_preview(settings_, record_, &parts_->drawn);
}

std::string PlatformHost::printing_refusal() {
  const bool reprint = !GLO.STRING99.view().starts_with('0');
  db::PrintLocks* locks = settings_.print_locks;
  if (locks == nullptr) return reprint ? reprint_refusal(db_, record_.current.kind) : std::string();
  const Records& r = DATA().rec;
  const bool global = !is_payment_order(record_.current.kind);
  const std::string order(global ? r.CIGT.CNSCIGT.clipped() : r.CIG.CNSCIG.clipped());
  const std::string what = (global ? "LA ORDEN GLOBAL " : "LA ORDEN ") + order;
  const std::string utf8_order = encoding::utf8_from_cp1252(order);
  const auto unavailable = [&what](const db::DbError& e) {
    if (e.kind() == db::DbError::Kind::kBusy)
      return "ERROR CHEQUE DE " + what + " EN ANULACION: NO SE IMPRIME";
    return "ERROR REGISTRO DE CHEQUES NO DISPONIBLE: NO SE IMPRIME " + what + " " +
           encoding::cp1252_from_utf8(e.what());
  };
  if (reprint) {
    // The lock held, the cheque as it stands now: a void that came first is seen. The cheque
    // the block shows is read with the lock (on a server); without one, the order's.
    const db::ChequeRef shown = shown_cheque();
    try {
      if (!shown.number.empty()) {
        std::unique_ptr<db::Rows> rows = locks->hold_and_read(
            global, utf8_order, settings_.print_lock_wait, db::cheque_statement(shown));
        const std::optional<db::RegisteredCheque> found = db::last_cheque_of(*rows);
        if (!found || found->state == db::kChequeIssued) return {};
        return refused_cheque_text(*found, true, what);
      }
      locks->hold(global, utf8_order, settings_.print_lock_wait);
    } catch (const db::DbError& e) {
      return unavailable(e);
    }
    return reprint_refusal(locks->session(), record_.current.kind);
  }
  try {
    // The cheque the posting has just handed out, the order's last one, read once its lock is
    // held (with the lock, on a server).
    std::unique_ptr<db::Rows> rows =
        locks->hold_and_read(global, utf8_order, settings_.print_lock_wait,
                             db::last_cheque_statement(global, utf8_order));
    const std::optional<db::RegisteredCheque> last = db::last_cheque_of(*rows);
    if (!last || last->state == db::kChequeIssued) return {};
    return refused_cheque_text(*last, false, what);
  } catch (const db::DbError& e) {
    return unavailable(e);
  }
}

std::unique_ptr<Report> PlatformHost::new_report(const ReportDefinition& definition) {
  // A run that posts prints the cheques it has just handed out; one without posting reprints;
  // neither prints a voided cheque, nor one whose void is in hand (print_lock.h).
  std::function<std::string()> refusal;
  if (settings_.print_locks != nullptr || !GLO.STRING99.view().starts_with('0'))
    refusal = [this] { return printing_refusal(); };
  return make_host_report(
      definition, settings_, record_, parts_->printer,
      [this] {
        try {
          db_.sync();
          return true;
        } catch (const db::DbError& e) {
          // Nothing printed leaves the run for postings that might not survive a power cut:
          // the books say which they hold once the server takes the run back.
          durable_ = false;
          record_.unconfirmed = encoding::cp1252_from_utf8(
              say(_("the payments could not be made safe on disk: %s"), e.what()));
          record_.notes.push_back(record_.unconfirmed);
          if (GLO.STRING99.view().starts_with('0')) {
            read_unconfirmed_postings(db_, record_,
                                      encoding::utf8_from_cp1252(settings_.signed_in_user),
                                      settings_.reconnect_wait);
          }
          if (!record_.books_unread.empty()) record_.notes.push_back(record_.books_unread);
          return false;
        }
      },
      std::move(refusal), &parts_->drawn);
}

Printer& PlatformHost::printer() { return parts_->printer; }
const std::string& PlatformHost::print_file() const { return parts_->printer.print_file(); }
int PlatformHost::copies() const { return parts_->printer.copies(); }

std::unique_ptr<ProgressWindow> PlatformHost::new_progress_window() {
  return std::make_unique<RecordedWindow>(record_, terminal::output_is_terminal());
}

}  // namespace kpl52::services
