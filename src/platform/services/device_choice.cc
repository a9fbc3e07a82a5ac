/*
 * Settles where the run's output goes and records the choice in the shared QVT fields, which the
 * rest of the run reads. choose_device takes the destination from the options or asks for it at
 * the terminal, then copies the file name, printer, copies and font into QVT. Giving up blanks
 * QVT.PROCESO and returns a Windows-1252 remark; success sets GLOBALRESPONSE to 1 and returns an
 * empty string.
 */
#include "platform/services/device_choice.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/globals.h"
#include "host/messages.h"
#include "platform/encoding/cp1252.h"
#include "platform/report/printer.h"
#include "platform/terminal/terminal.h"

namespace kpl52::services {

namespace {
// Empty fields are kept and the text after the last separator is pushed too: "A,,3" gives three
// parts, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The whole text must be a number that fits 32 bits: "12pt", "+5", " 5" and an empty text all
// fail, while "-5" passes.
bool to_int(const std::string& s, std::int32_t& v) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && p == end;
}
}  // namespace

std::optional<FontChoice> parse_font(const std::string& text) {
  const auto parts = split(text, ',');
  if (parts.empty() || parts.size() > 4 || parts[0].empty()) return std::nullopt;
  FontChoice f;
  f.face = parts[0];
  std::int32_t v = 0;
  if (parts.size() > 1) {
    if (!to_int(parts[1], v) || v <= 0 || v > 200) return std::nullopt;
    f.size = v;
  }
  if (parts.size() > 2) {
    // Colour and style take any 32-bit value. A field left off the end keeps FontChoice's default,
    // but one that is present and empty, as in "Arial,10,", makes the whole text malformed.
    if (!to_int(parts[2], v)) return std::nullopt;
    f.color = v;
  }
  if (parts.size() > 3) {
    if (!to_int(parts[3], v)) return std::nullopt;
    f.style = v;
  }
  return f;
}

bool is_printer_destination(std::string_view d) {
  return !(equal_padded(d, "Disco") || equal_nocase(d, "Archivo") || equal_nocase(d, "MetaFile") ||
           equal_nocase(d, "Email"));
}

std::string choose_device(const DeviceOptions& o, Printer& printer) {
  std::optional<std::string> dest = o.destination;
  if (!dest) {
    dest = terminal::ask(encoding::cp1252_from_utf8(
        _("Destination (Disco, Archivo, MetaFile, Email or a printer; empty cancels): ")));
    if (dest) dest = std::string(clip(*dest));
  }
  // Trailing blanks were clipped from the answer, so a line of blanks cancels just as an empty one
  // does.
  if (!dest || dest->empty()) {
    QVT.PROCESO = "";
    return encoding::cp1252_from_utf8(_("no destination chosen: run cancelled"));
  }
  // A printer answered at the terminal must be one that CUPS knows (the command checks the
  // one given on its command line before the run starts).
  if (!o.destination && is_printer_destination(*dest)) {
    const report::KnownPrinters known = report::known_printers();
    // A printer list that could not be read refuses the name too; the remark then shows the error
    // in place of the list.
    if (!known.error.empty() || !report::printer_is_known(*dest, known)) {
      std::string list;
      for (const std::string& n : known.names) list += (list.empty() ? "" : ", ") + n;
      QVT.PROCESO = "";
      return encoding::cp1252_from_utf8(
          say(_("unknown printer: %s (CUPS knows: %s): run cancelled"),
              encoding::utf8_from_cp1252(*dest).c_str(),
              (known.error.empty() ? list : known.error).c_str()));
    }
  }
  QVT.DESTINO = *dest;
  // The name is UTF-8 on the command line, Windows-1252 in the run (it fits: checked before).
  QVT.TMPFILE = encoding::cp1252_from_utf8(o.tmpfile);
  // The folder of the output files is made when it does not exist yet.
  const std::filesystem::path folder =
      std::filesystem::path(encoding::utf8_from_cp1252(std::string(QVT.TMPFILE.clipped())))
          .parent_path();
  std::error_code ec;
  // A bare file name has an empty parent path and needs no folder. A failure in ec is not reported
  // here: check_outputs tests the folder once the choice is made.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  QVT.GENPRINT = o.printer;
  QVT.NCOPIAS = static_cast<Short>(o.copies < 1 ? 1 : o.copies);
  QVT.LANDSCAPE = o.landscape ? 1 : 0;
  QVT.SLCFONT = o.font ? 1 : 0;
  // Without a font the four font fields keep their earlier values, and SLCFONT 0 marks that none
  // was chosen.
  if (o.font) {
    QVT.TYPEFACE = o.font->face;
    QVT.FONTSIZE = o.font->size;
    QVT.FONTCOLOR = o.font->color;
    QVT.FONTSTYLE = o.font->style;
  }
  if (is_printer_destination(*dest)) printer.set_device(*dest);
  GLOBALRESPONSE = 1;
  return {};
}

}  // namespace kpl52::services
