#include "app/run_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/database.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/printer_forms.h"
#include "app/run_outcome.h"
#include "app/selection.h"
#include "host/data.h"
#include "host/globals.h"
#include "host/messages.h"
#include "host/output_names.h"
#include "host/queues.h"
#include "host/report.h"
#include "host/run_journal.h"
#include "host/run_name.h"
#include "host/services.h"
#include "host/text.h"
#include "host/text_file.h"
#include "output/voucher_report.h"
#include "platform/db/cheque_register.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"
#include "platform/db/print_lock.h"
#include "platform/db/privileges.h"
#include "platform/db/schema.h"
#include "platform/db/sqlite_connection.h"
#include "platform/encoding/cp1252.h"
#include "platform/files/spool.h"
#include "platform/mail/delivery.h"
#include "platform/mail/smtp_config.h"
#include "platform/report/page.h"
#include "platform/report/printer.h"
#include "platform/services/approval_check.h"
#include "platform/services/block_delivery.h"
#include "platform/services/device_choice.h"
#include "platform/services/host_settings.h"
#include "platform/services/pending_selection.h"
#include "platform/services/platform_host.h"
#include "platform/services/rights.h"
#include "platform/services/run_record.h"
#include "platform/services/run_recorder.h"
#include "platform/services/signature.h"
#include "platform/services/work_file.h"
#include "platform/terminal/event_channel.h"
#include "platform/terminal/interrupt.h"
#include "run/kpl52.h"

namespace kpl52::app {

namespace {

// The host's variables for the signed-in user, as the host application sets them before it
// calls the run.
void set_host_variables(const RunOptions& o, const Config& config, const std::string& user,
                        SelectionQueue& selection) {
  // Replacing the whole of QVT drops values left by an earlier run in the same process; the fields
  // set below must therefore come after it.
  QVT = Qvt{};
  // The caller's queue is moved from. From here on the selection is reached through GLO.QGCIG, as
  // not_processed and the final counts do.
  GLO.QGCIG = std::move(selection);
  const std::string user_1252 = encoding::cp1252_from_utf8(user);
  QVT.USUARIO = user_1252;
  QVT.APLICACION = encoding::cp1252_from_utf8(config.application);
  GLO.USUARIO = user_1252;
  GLO.CIAUSR = encoding::cp1252_from_utf8(config.company);
  GLO.STRING99 = o.posting;
}

services::HostSettings host_settings(const RunOptions& o, const Config& config,
                                     const std::string& user) {
  services::HostSettings s;
  s.signed_in_user = encoding::cp1252_from_utf8(user);
  s.device = o.device;
  s.device.copies = o.copies.value_or(config.copies);
  s.device.printer = !o.printer.empty() ? o.printer : config.printer_device;
  s.print_answer = o.print_answer;
  s.png = o.png;
  s.mail.smtp = smtp_config(config);
  s.mail.outbox = config.outbox_dir;
  s.mail.from_name = config.email.from_name;
  s.mail.signature = config.email.signature;
  s.printer_offsets = config.offsets;
  const ReportDefinition& layout = output::voucher_report_definition();
  s.paper = report::Paper{layout.paper_width, layout.paper_height};
  s.media_unchecked = config.media_unchecked;
  s.summary_json = o.summary_json;
  s.voucher_blocks = config.email.attach_voucher;
  s.approval.required = config.approval.required;
  s.approval.second_above = config.approval.second_above;
  s.signature.image = config.signature.image;
  s.signature.second_image = config.signature.second_image;
  s.resend_notices = o.resend_notices;
  s.wait = std::chrono::seconds(config.wait_seconds);
  return s;
}

// A name for this run that no other run shares: when it started, the process, and chance.
std::string run_id() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%dT%H%M%S", &tm);
  std::random_device random;
  char id[64];
  // With a four-digit year the longest name is 15 + 1 + 20 + 1 + 8 = 45 characters, so the 64
  // bytes hold it uncut.
  std::snprintf(id, sizeof id, "%s-%ld-%08x", when, static_cast<long>(getpid()),
                static_cast<unsigned>(random()));
  return id;
}

// Every cheque whose block reached its destination gets its printing in the register: the
// first one on record is its original, any later one a reprint (cheque_register.h).
// On PostgreSQL they are recorded in the transaction that holds the cheques' printing locks
// (print_lock.h), and true is returned: that transaction must then commit. On SQLite they are
// recorded in a transaction of their own, the locks held until they are on record.
bool record_cheque_printings(db::Connection& conn, db::PrintLocks& locks,
                             const services::RunRecord& record, const Config& config,
                             const std::string& user, const std::string& run,
                             std::vector<std::string>& notes) {
  if (record.cheques.empty()) return false;
  std::vector<std::size_t> delivered;
  for (std::size_t i = 0; i < record.cheques.size(); ++i) {
    const services::ChequeBlockRecord c = record.cheques[i];
    if (services::block_status(record, c.page, c.block) == services::OrderStatus::kPrinted)
      delivered.push_back(i);
  }
  if (delivered.empty()) return false;
  const auto block = [&record, &delivered](std::size_t i) {
    const services::ChequeBlockRecord c = record.cheques[delivered[i]];
    return db::PrintedCheque{encoding::utf8_from_cp1252(c.voucher),
                             encoding::utf8_from_cp1252(c.cheque), c.page, c.block};
  };
  try {
    const std::string destination = encoding::utf8_from_cp1252(QVT.DESTINO.clipped());
    if (locks.in_transaction()) {
      db::add_printings(locks.session(), delivered.size(), block, run, user, destination);
      return true;
    }
    db::record_printings(conn, delivered.size(), block, run, user, destination,
                         std::chrono::seconds(config.wait_seconds));
  } catch (const db::DbError& e) {
    notes.push_back(encoding::cp1252_from_utf8(
        say(_("the cheques' printings were not recorded: %s"), e.what())));
  }
  return false;
}

// QVT:TMPFILE holds 60 characters of Windows-1252: a name that does not fit is refused, never
// cut (a cut name would put the outputs somewhere else).
std::string tmpfile_problem(const std::string& tmpfile) {
  const std::string cp1252 = encoding::cp1252_from_utf8(tmpfile);
  // Converting there and back exposes a character that Windows-1252 lacks, because the result then
  // differs from the name given.
  if (encoding::utf8_from_cp1252(cp1252) != tmpfile) {
    return say(_("--tmpfile \"%s\": holds characters that the output names cannot keep"),
               tmpfile.c_str());
  }
  // The length is measured after conversion, where a character takes one byte: "año" has 4 bytes
  // in UTF-8 but counts as 3 here.
  const std::size_t length = clip(cp1252).size();
  if (length == 0) return _("--tmpfile: the base name of the outputs is empty");
  if (length > 60) {
    return say(_("--tmpfile \"%s\": %zu characters, more than the 60 a base name holds"),
               tmpfile.c_str(), length);
  }
  return {};
}

// The name the run's messages give its database: the file, or "PostgreSQL".
std::string database_name(const RunOptions& o) {
  return app::database_name(Database{o.sqlite, o.postgres});
}

// The options refused before the database is opened, each with one line: the selection, the
// base name of the outputs, the descriptor of the events and a printer CUPS does not know.
// kExitOk and the selection read, or the exit status.
int check_options(const RunOptions& o, SelectionQueue& selection) {
  try {
    parse_selection(o.select, selection);
  } catch (const SelectionError& e) {
    fail(say(_("--select: %s"), e.what()));
    return kExitUsage;
  }
  if (const std::string problem = tmpfile_problem(o.device.tmpfile); !problem.empty()) {
    fail(problem);
    return kExitUsage;
  }
  if (o.events_fd && !terminal::open_event_channel(*o.events_fd)) {
    fail(say(_("--events %d: not a descriptor open for writing"), *o.events_fd));
    return kExitUsage;
  }

  // A printer destination must be one that CUPS knows, before anything is posted.
  if (o.device.destination && services::is_printer_destination(*o.device.destination)) {
    const std::string& name = *o.device.destination;
    const report::KnownPrinters known = report::known_printers();
    if (!known.error.empty()) {
      fail(say(_("--dest %s: %s"), name.c_str(), known.error.c_str()));
      return kExitUnavailable;
    }
    if (!report::printer_is_known(name, known)) {
      std::string list;
      for (const std::string& n : known.names) list += (list.empty() ? "" : ", ") + n;
      fail(list.empty() ? say(_("--dest %s: no such printer; CUPS knows no printer (or use Disco, "
                                "Archivo, MetaFile, Email)"),
                              name.c_str())
                        : say(_("--dest %s: no such printer; CUPS knows %s (or use Disco, Archivo, "
                                "MetaFile, Email)"),
                              name.c_str(), list.c_str()));
      return kExitUsage;
    }
  }
  return kExitOk;
}

// The run's database, open, and the user signed in to it.
struct OpenDatabase {
  std::unique_ptr<db::Connection> conn;
  std::string user;
};

// Opens the database for the run: an SQLite file must exist and take writes, with its folder;
// the schema must hold what the run writes, and the database must take the run's writes once
// another writer holding it has let go (waited for within [database] wait). kExitOk and `out`
// filled, or the exit status after the one line saying what is wrong.
int open_database(const RunOptions& o, const Config& config, OpenDatabase& out) {
  try {
    if (!o.postgres.empty()) {
      // Postings are made durable once, before the first page leaves the run (see the report).
      db::PostgresOptions options;
      options.durability = db::Durability::kOnSync;
      options.by_key = true;
      out.conn = db::open_postgres(o.postgres, options);
      out.user = out.conn->session_user();
    } else {
      if (!std::filesystem::exists(o.sqlite)) {
        fail(say(_("%s: no such database (create it with kpl52 init --db %s)"), o.sqlite.c_str(),
                 o.sqlite.c_str()));
        return kExitNoInput;
      }
      // The file and its folder (the database's log lives beside it) must take writes.
      const std::string folder = std::filesystem::path(o.sqlite).parent_path().string();
      for (const std::string& path : {o.sqlite, folder.empty() ? std::string(".") : folder}) {
        if (::access(path.c_str(), W_OK) != 0) {
          fail(say(_("%s: the run cannot write the database (%s: %s)"), o.sqlite.c_str(),
                   path.c_str(), std::strerror(errno)));
          return kExitNoInput;
        }
      }
      db::SqliteOptions options;
      options.durability = db::Durability::kOnSync;
      out.conn = db::open_sqlite(o.sqlite, options);
      out.user = services::os_login();
    }
    db::Connection& conn = *out.conn;
    // A run without posting never writes the tables only the posting writes.
    const db::RunWrites writes =
        o.posting == "0" ? db::RunWrites::kPosting : db::RunWrites::kWithoutPosting;
    db::check_schema(conn, writes);
    // Another writer holding the database is waited for, within the limit, before anything
    // is done; the orders then wait for it one by one.
    conn.begin(std::chrono::seconds(config.wait_seconds));
    // A database the run cannot write is refused before any order is tried.
    try {
      db::check_writable(conn, writes);
    } catch (const db::DbError& e) {
      conn.rollback();
      if (e.kind() == db::DbError::Kind::kBusy) throw;
      fail(database_name(o) + ": " + e.what());
      if (e.kind() == db::DbError::Kind::kPermission) return kExitNoPermission;
      return o.postgres.empty() ? kExitNoInput : kExitUnavailable;
    }
    conn.rollback();
  } catch (const db::DbError& e) {
    if (e.kind() == db::DbError::Kind::kBusy) {
      fail(say(_("%s: locked by another writer; waited %d s"), database_name(o).c_str(),
               static_cast<int>(config.wait_seconds)));
      return kExitUnavailable;
    }
    fail(database_name(o) + ": " + e.what());
    if (e.kind() == db::DbError::Kind::kPermission) return kExitNoPermission;
    return e.kind() == db::DbError::Kind::kConnection ? kExitNoInput : kExitUnavailable;
  }
  return kExitOk;
}

// What the run must hold before anything is posted: the form at the top of the printer is the
// next cheque of its chequebook, and the cheques' printing locks can be taken (print_lock.h).
// kExitOk, or the exit status after the one line saying what is wrong.
int check_before_posting(const RunOptions& o, const Config& config, db::Connection& conn,
                         const SelectionQueue& selection, db::PrintLocks& print_locks) {
  try {
    std::string problem;
    if (const int status =
            check_first_cheques(conn, selection, o.first_cheques, o.posting == "0", problem);
        status != kExitOk) {
      fail(problem);
      return status;
    }
  } catch (const db::DbError& e) {
    fail(database_name(o) + ": " + e.what());
    return e.kind() == db::DbError::Kind::kPermission ? kExitNoPermission : kExitUnavailable;
  }

  // The locks are held as each block is printed until its printing is on record; their file
  // or session is opened now.
  try {
    print_locks.open(std::chrono::seconds(config.wait_seconds));
  } catch (const db::DbError& e) {
    fail(database_name(o) + ": " + e.what());
    if (e.kind() == db::DbError::Kind::kPermission) return kExitNoPermission;
    return o.postgres.empty() ? kExitNoInput : kExitUnavailable;
  }
  return kExitOk;
}

// The host built around one run: the data library over its database, the recorders of what it
// does and the host's services. It lives until the run's exit status is told: the data
// library's end writes the error-log rows still waiting, or says why it could not.
struct RunHost {
  RunHost(const RunOptions& o, const Config& config, OpenDatabase& database,
          db::PrintLocks& print_locks, const std::string& this_run, services::RunRecord& record)
      : data(*database.conn),
        events(record),
        work_file(services::thread_work_file()),
        journal(record, &work_file),
        host(*database.conn, data, settings(o, config, database.user, print_locks, this_run),
             record) {
    data.set_origin(encoding::cp1252_from_utf8(database.user), kRunName);
    data.observe(&events);
  }

  // The host's settings for this run, with the run's name and its printing locks.
  static services::HostSettings settings(const RunOptions& o, const Config& config,
                                         const std::string& user, db::PrintLocks& print_locks,
                                         const std::string& this_run) {
    services::HostSettings s = host_settings(o, config, user);
    s.run_id = this_run;
    s.print_locks = &print_locks;
    s.print_lock_wait = std::chrono::seconds(config.wait_seconds);
    return s;
  }

  db::SqlDataLibrary data;
  services::RecordingEvents events;
  services::WorkFile& work_file;
  services::RecordingJournal journal;
  services::PlatformHost host;
};

// Runs KPL52() once over the selection, as the host application calls it: the host's variables
// set, the data library, the host's services, the journal and the work file installed around
// it and taken away after it. What it did is in `record`, with the printer it printed on.
void run_once(const RunOptions& o, const Config& config, const std::string& user,
              SelectionQueue selection, RunHost& around, services::RunRecord& record) {
  record.keep_orders = !o.summary_json.empty();
  set_host_variables(o, config, user, selection);  // the host's queue holds it now
  install_data_library(&around.data);
  install_host_services(&around.host);
  install_run_journal(&around.journal);
  install_work_file(&around.work_file);

  terminal::install_interrupt_handlers();
  run::KPL52();
  around.work_file.set_name("");  // what it created is under its name now
  terminal::restore_interrupt_handlers();
  if (record.interrupted == 0) record.interrupted = terminal::interrupt_signal();
  record.keep_current();

  install_run_journal(nullptr);
  install_work_file(nullptr);
  install_host_services(nullptr);
  install_data_library(nullptr);
  // The error-log rows written after the pages, durable too.
  around.data.flush_log();
  record.response = GLOBALRESPONSE;
  const Printer& p = around.host.printer();
  record.printer_device = p.device();
  record.printer_to_file = p.print_to_file();
  record.printer_file = around.host.print_file();
  record.printer_copies = around.host.copies();
  record.printer_saved_device = std::string(QVT.SAVPRINTER.clipped());
}

// What the run leaves on record after it: the printings of the cheques that reached their
// destination (the printing locks let go once they are), the forms left in the chequebooks,
// the selection of what is left to print, and the error log made safe on disk. What could not
// be done is among the record's notes.
void record_run(const RunOptions& o, const Config& config, OpenDatabase& database,
                db::PrintLocks& print_locks, const std::string& this_run,
                services::RunRecord& record) {
  db::Connection& conn = *database.conn;
  // Which blocks reached the destination: only those are printings of their cheques.
  if (record.refusal_exit == 0) services::settle_deliveries(record);
  const bool recorded = !conn.lost() && conn.stopped_writing().empty() &&
                        record_cheque_printings(conn, print_locks, record, config, database.user,
                                                this_run, record.notes);
  // The printings on record (or not, and told): a void of these cheques may go ahead now.
  try {
    print_locks.release(recorded);
  } catch (const db::DbError& e) {
    record.notes.push_back(encoding::cp1252_from_utf8(
        say(_("the cheques' printings were not recorded: %s"), e.what())));
  }
  if (!conn.lost() && conn.stopped_writing().empty() && o.posting == "0" &&
      record.refusal_exit == 0) {
    try {
      for (const std::string& line : low_forms_lines(conn, GLO.QGCIG, config.low_forms))
        record.notes.push_back(encoding::cp1252_from_utf8(line));
    } catch (const db::DbError& e) {
      record.notes.push_back(encoding::cp1252_from_utf8(
          say(_("the forms left in the chequebooks could not be counted: %s"), e.what())));
    }
  }
  // What the run leaves to print, written down next to its outputs.
  const std::string pending =
      pending_selection_name(encoding::utf8_from_cp1252(QVT.TMPFILE.clipped()));
  if (record.refusal_exit == 0) {
    services::write_pending_selection(record, pending, this_run);
  } else {
    services::release_pending_reserve(pending);
  }
  try {
    conn.sync();
  } catch (const db::DbError& e) {
    record.notes.push_back(encoding::cp1252_from_utf8(
        say(_("the error log could not be made safe on disk: %s"), e.what())));
  }
}

}  // namespace

int run_command(const RunOptions& o, const Config& config) {
  SelectionQueue selection;
  if (const int status = check_options(o, selection); status != kExitOk) return status;
  OpenDatabase database;
  if (const int status = open_database(o, config, database); status != kExitOk) return status;
  db::PrintLocks print_locks(*database.conn, o.postgres);
  if (const int status = check_before_posting(o, config, *database.conn, selection, print_locks);
      status != kExitOk)
    return status;

  // One name for the run in the register's printings and in the notices on record.
  const std::string this_run = run_id();
  services::RunRecord record;
  RunHost around(o, config, database, print_locks, this_run, record);
  run_once(o, config, database.user, std::move(selection), around, record);
  record_run(o, config, database, print_locks, this_run, record);
  return exit_status(o, record, *database.conn);
}

namespace {

// What the command line gives beyond the options the run takes as they are.
struct RunLine {
  RunOptions options;
  std::string font, dest;
  bool post = false, no_post = false, print = false, no_print = false;
};

// The run's options from the command line, or kExitUsage after the one line saying what is wrong.
int read_run_line(const RunLine& line, const Database& d, RunOptions& o) {
  o = line.options;
  if (!line.dest.empty()) o.device.destination = line.dest;
  if (!line.font.empty()) {
    o.device.font = services::parse_font(line.font);
    if (!o.device.font) {
      fail(say(_("--font: expected FACE,SIZE,COLOR,STYLE, got \"%s\""), line.font.c_str()));
      return kExitUsage;
    }
  }
  if (line.post) o.posting = "0";
  if (line.no_post) o.posting = "1";
  if (line.print) o.print_answer = true;
  if (line.no_print) o.print_answer = false;
  o.sqlite = d.sqlite;
  o.postgres = d.postgres;
  return kExitOk;
}

}  // namespace

void add_run(CLI::App& app, CommandContext& context) {
  auto line = std::make_shared<RunLine>();
  RunOptions& ro = line->options;
  auto* run = app.add_subcommand("run", _("run the cheques of the selected orders"));
  add_database_options(*run, context);
  run->add_option("--select", ro.select, _("comma list of entries, or @FILE (one entry a line)"))
      ->required();
  run->add_option("--dest", line->dest, _("Disco | Archivo | MetaFile | Email | a printer"));
  run->add_option("--tmpfile", ro.device.tmpfile,
                  _("base name of every output file (QVT:TMPFILE)"));
  run->add_option("--copies", ro.copies, _("number of copies (1 to 999)"))
      ->check(CLI::Range(1, kMaxCopies));
  run->add_option("--printer", ro.printer, _("printer switched to (QVT:GENPRINT)"));
  run->add_flag("--landscape", ro.device.landscape, _("print in landscape"));
  run->add_option("--font", line->font, _("FACE,SIZE,COLOR,STYLE for every control"));
  auto* post_flag = run->add_flag("--post", line->post, _("post each order before printing"));
  run->add_flag("--no-post", line->no_post, _("print without posting"))->excludes(post_flag);
  auto* print_flag = run->add_flag("--print", line->print, _("answer yes to the preview"));
  run->add_flag("--no-print", line->no_print, _("answer no to the preview"))->excludes(print_flag);
  run->add_flag("--png", ro.png, _("also write the preview as PNG pages"));
  run->add_option("--summary-json", ro.summary_json, _("write what the run did as JSON"));
  run->add_option("--first-cheque", ro.first_cheques,
                  _("the number on the form at the top of the printer: N, or "
                    "BANK/BRANCH/ACCOUNT/N for each account (repeatable)"));
  run->add_option("--events", ro.events_fd,
                  _("write progress, message boxes and the preview as JSON lines to descriptor "
                    "FD; the preview's answer is read from standard input"));
  run->add_flag("--resend-notices", ro.resend_notices,
                _("without posting: mail the notices again, even of cheques told before"));
  run_on_database(*run, context, [line](const Database& d, const Config& config) {
    RunOptions o;
    if (const int status = read_run_line(*line, d, o); status != kExitOk) return status;
    return run_command(o, config);
  });
}

}  // namespace kpl52::app
