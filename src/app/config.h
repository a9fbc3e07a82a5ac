// The configuration file (TOML). The file read is --config FILE, else the first of
// $XDG_CONFIG_HOME/kpl52/kpl52.toml (default ~/.config/kpl52/kpl52.toml) and
// /etc/kpl52/kpl52.toml that exists, else none: the built-in defaults. Command-line options win
// over it. The current folder is never searched: a file planted in a shared folder would steer
// the run (its database, printer, mail relay, password file).
//
// The file read must be owned by the user or by root and writable by no one else (neither group
// nor others); [smtp] password_file, when it exists, must be a regular file, not a link, owned by
// the user and readable by the user alone. Otherwise the configuration is refused.
//
// A relative path in the file (a database, a password file, an authority, the outbox, a
// signature image) is taken from the file's folder, not from the folder the command runs in.
//
// Every key is checked: an unknown key, a value of the wrong type or out of its range (the same
// ranges as the command line), and a password anywhere (a key named like one, or a password in
// the PostgreSQL connection string) are refused, naming the file, the line and the key.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/money.h"
#include "platform/mail/smtp_config.h"
#include "platform/report/printer.h"

namespace kpl52::app {

struct SmtpSettings {
  std::string host = "127.0.0.1";
  int port = 25;
  bool starttls = false;
  std::string user;
  std::string password_env = "KPL52_SMTP_PASSWORD";
  std::string password_file;
  std::string ca_file;  // the authority that signs the server's certificate; empty: the system's
  int timeout_seconds = 10;
};

// [approval]: orders are posted only once approved by someone other than the runner; above
// `second_above` by two such people.
struct ApprovalSettings {
  bool required = false;
  std::optional<Cents> second_above;  // none: one approval is enough
};

// [signature]: the facsimile signatures printed on approved cheques (PNG files, each a regular
// file of the user's that no one else may read or write, never a link).
struct SignatureFiles {
  std::string image;
  std::string second_image;
};

// How a payment notice presents the payer.
struct EmailSettings {
  std::string from_name;  // the name in From; empty: the address alone (the books hold no name)
  std::string signature;  // who signs the letter; empty: the From name
  bool attach_voucher = false;  // attach = "voucher": the voucher side of the block, no cheque
};

struct Config {
  std::string source;  // the file read, empty for the built-in defaults
  std::string company = "01";
  std::string application = "CXP";
  std::string language;  // "es", "en", or empty: the environment's (see language.h)
  std::string sqlite;
  std::string postgres;
  int wait_seconds = 10;  // how long the run waits at its start for another writer
  std::string printer_device;
  int copies = 1;
  // [printer] low_forms: a run that leaves fewer forms than this in an account's chequebooks
  // says so.
  int low_forms = 25;
  // [printer] offset_x, offset_y and [printer.NAME]'s own: where the printed page lands
  // against the paper.
  report::PrinterOffsets offsets;
  // [printer.NAME] check_media = false: the printers whose paper the run does not ask CUPS
  // about, for a queue known to take the cheque paper whatever its driver says.
  std::vector<std::string> media_unchecked;
  SmtpSettings smtp;
  EmailSettings email;
  std::string outbox_dir = "outbox";
  ApprovalSettings approval;
  SignatureFiles signature;
  // The checks the file and its password file passed, one line each, for kpl52 config.
  std::vector<std::string> checks;
};

// A configuration that cannot be used; what() names the file and the line.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ranges of the values that the command line gives too.
inline constexpr int kMaxCopies = 999;
inline constexpr int kMaxOffset = 5000;  // five inches either way
inline constexpr int kMaxLowForms = 100000;

// The file to read: `given` when not empty, else the first file of the search that exists;
// empty when there is none. Throws ConfigError for a name that is not a regular file.
std::string find_config(const std::string& given);

// Reads the file find_config(`given`) names, or gives the built-in defaults.
Config load_config(const std::string& given);

// The mail relay's settings of [smtp], as the mail platform takes them.
mail::SmtpConfig smtp_config(const Config& config);

// The `language` of the configuration the command line names with --config (or the search
// finds), for the help and the errors written before the configuration is read; empty when
// there is none or it cannot be read (the command then reports why).
std::string configured_language(int argc, char** argv);

// The settings in force, as TOML, for `kpl52 config`: never a password, only where it is taken
// from.
std::string describe_config(const Config& config);

}  // namespace kpl52::app
