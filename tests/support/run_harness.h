// The whole run (KPL52) in this process, over the real SQLite data library, with a host whose
// user interface is recorded instead of shown: the progress window's texts, each printed
// voucher band as the texts of its cells, the payment notices handed to O_ENVIARMAIL, the
// message boxes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "run_database.h"

namespace kpl52::support {

struct Notice {
  std::string to, subject, attachment;
};

struct RunOutcome {
  int response = 0;  // GLOBALRESPONSE
  // Each printed band: the texts of its cells, trailing blanks removed (Windows-1252); reals
  // with two decimals.
  std::vector<std::vector<std::string>> bands;
  std::vector<std::string> progress;  // texts given to ?PROGRESS:USERSTRING, in order
  int thermometer_redraws = 0;
  std::vector<Notice> notices;
  std::vector<std::string> messages;
  std::vector<std::string> log;         // error-log texts this run added, in order
  std::string tmpfile;                  // QVT:TMPFILE, the base name of the run's files (UTF-8)
  std::vector<std::string> parameters;  // the run parameters it read (LEERVSV), in order
};

struct RunOptions {
  bool post = true;           // GLO:STRING99 "0"
  bool right = true;          // O_VERIFI grants the run
  bool device_chosen = true;  // O_GETDEV: false leaves QVT:PROCESO blank, as a cancelled dialog
  std::string destination = "Email";
  std::string sender = "pagos@example.com";  // RPT:DirEnviaPago
};

// Runs KPL52 over the selection: each entry is (kind flag, order number).
RunOutcome run_kpl52(Database& db,
                     const std::vector<std::pair<std::string, std::string>>& selection,
                     const RunOptions& options = {});

// Whether a band shows this exact text in one of its cells.
bool shows(const std::vector<std::string>& band, const std::string& text);

}  // namespace kpl52::support
