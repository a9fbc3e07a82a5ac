// The device dialog: the output choice from the command line and the configuration, asked at
// the terminal when the destination is missing and a terminal is attached.
#pragma once

#include <optional>
#include <string>

#include "host/report.h"
#include "host/run_name.h"

namespace kpl52::services {

struct DeviceOptions {
  std::optional<std::string> destination;  // Disco | Archivo | MetaFile | Email | a printer
  std::string tmpfile = kRunName;          // base name of every output file
  std::string printer;                     // QVT:GENPRINT: the CUPS printer switched to
  int copies = 1;
  bool landscape = false;
  std::optional<FontChoice> font;
};

// Sets the QVT: output settings and GLOBALRESPONSE 1; leaves QVT:PROCESO blank when the
// choice is cancelled (or cannot be made). `printer` gets the device of a printer destination.
// Returns a remark for the run's summary when the choice was not made.
std::string choose_device(const DeviceOptions& options, Printer& printer);

// Whether a destination names a printer: none of Disco (spelt exactly), Archivo, MetaFile and
// Email (in any case).
bool is_printer_destination(std::string_view destination);

// "FACE,SIZE,COLOR,STYLE" as the command line gives it; nothing when malformed.
std::optional<FontChoice> parse_font(const std::string& text);

}  // namespace kpl52::services
