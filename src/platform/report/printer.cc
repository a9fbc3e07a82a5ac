/*
 * Sends a finished PDF either to a named file or to a CUPS queue, and keeps the outcome in the
 * Printer. print() clears the last outcome and picks the route. The CUPS route creates a job with
 * its options, streams the file into it in blocks, and records the job number only once the server
 * has accepted the whole document. Failure text often comes from libcups' own last status, so it
 * has to be read before another CUPS call replaces it.
 */
#include "platform/report/printer.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/messages.h"
#include "platform/files/output_file.h"

namespace kpl52::report {

namespace {

// Inches with no more decimals than needed: 14500 gives "14.5", 11000 gives "11".
std::string inches(int thousandths) {
  std::string s = std::to_string(thousandths / 1000);
  int rest = thousandths % 1000;
  if (rest == 0) return s;
  // Adding 1000 keeps the leading zeros of the fraction: for 8050 the rest is 50, "1050" loses its
  // first digit to give "050", and trimming leaves "05", so the result is "8.05". This needs a
  // size that is not negative.
  std::string decimals = std::to_string(1000 + rest).substr(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  return s + "." + decimals;
}

// CUPS's last failure: the usual ones in the clerk's words, CUPS's own (English) for the others.
std::string last_cups_error() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return _("the printer is not accepting jobs");
    case IPP_STATUS_ERROR_NOT_FOUND:
      return _("CUPS knows no such printer");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return _("the CUPS server does not answer");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
      return _("CUPS does not let this user print there");
    default:
      break;
  }
  const char* why = cupsLastErrorString();
  // CUPS may have no text of its own for the failure; the general text of the status code then
  // stands in.
  return why && *why ? why : ippErrorString(cupsLastError());
}

}  // namespace

// A printer's own offset replaces the common one and is not added to it. The name must match the
// key exactly, case included.
Offset PrinterOffsets::of(const std::string& device) const {
  const auto it = by_device.find(device);
  return it == by_device.end() ? all : it->second;
}

// Paper of 8500 by 11000 gives "Custom.8.5x11in".
std::string cups_media(const Paper& paper) {
  return "Custom." + inches(paper.width) + "x" + inches(paper.height) + "in";
}

bool Printer::print(const std::string& pdf_path, const Paper& paper) {
  last_error_.clear();
  job_id_ = 0;
  // Tells the route chosen, so it stays true for a job that CUPS refuses.
  sent_to_cups_ = !settings_.print_to_file;
  return settings_.print_to_file ? copy_to_file(pdf_path) : send_to_cups(pdf_path, paper);
}

bool Printer::copy_to_file(const std::string& pdf_path) {
  if (settings_.file_name.empty()) {
    last_error_ = _("print to file without a file name");
    return false;
  }
  std::string error;
  if (!files::copy_file(pdf_path, settings_.file_name, error)) {
    last_error_ = error;
    return false;
  }
  return true;
}

bool Printer::send_to_cups(const std::string& pdf_path, const Paper& paper) {
  if (settings_.device.empty()) {
    last_error_ = _("no printer named");
    return false;
  }
  const std::string copies = std::to_string(std::max(settings_.copies, 1));
  const std::string media = cups_media(paper);
  cups_option_t* options = nullptr;
  int count = 0;
  // Each call may move the option array and returns its new length, so both are carried into the
  // next call.
  count = cupsAddOption("copies", copies.c_str(), count, &options);
  count = cupsAddOption("media", media.c_str(), count, &options);
  // No scaling, in the words of both the IPP attribute and the older filter option.
  count = cupsAddOption("print-scaling", "none", count, &options);
  count = cupsAddOption("fit-to-page", "false", count, &options);
  // The job says what it carries: a PDF, never bytes for the queue to guess at.
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, settings_.device.c_str(),
                                settings_.title.c_str(), count, options);
  cupsFreeOptions(count, options);
  // A job number of 0 means that no job was created, and nothing is sent.
  const bool sent = job > 0 && send_document(job, pdf_path);
  if (!sent) {
    // The reason is taken before the cancel below, which would overwrite CUPS's last status. A
    // reason left by send_document, such as an unreadable file, comes first.
    const std::string why = last_error_.empty() ? last_cups_error() : last_error_;
    // A job already created is withdrawn, so that it does not stay in the queue without its whole
    // document.
    if (job > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, settings_.device.c_str(), job, 0);
    last_error_ =
        say(_("CUPS refused the job for printer %s: %s"), settings_.device.c_str(), why.c_str());
    return false;
  }
  job_id_ = job;
  return true;
}

bool Printer::send_document(int job, const std::string& pdf_path) {
  std::FILE* in = std::fopen(pdf_path.c_str(), "rb");
  if (!in) {
    last_error_ = say(_("%s: cannot be read: %s"), pdf_path.c_str(), std::strerror(errno));
    return false;
  }
  const std::string name = std::filesystem::path(pdf_path).filename().string();
  // The final 1 marks this as the job's last document, so CUPS does not wait for more.
  bool ok = cupsStartDocument(CUPS_HTTP_DEFAULT, settings_.device.c_str(), job, name.c_str(),
                              CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
  std::vector<char> buffer(std::size_t{64} * 1024);
  std::size_t n = 0;
  while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    ok = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), n) == HTTP_STATUS_CONTINUE;
  }
  // fread returns 0 both at the end of the file and on an error; without this check a PDF cut
  // short would pass as sent.
  if (ok && std::ferror(in)) {
    last_error_ = say(_("%s: cannot be read: %s"), pdf_path.c_str(), std::strerror(errno));
    ok = false;
  }
  std::fclose(in);
  // The document is ended whatever happened, so that the connection is left usable.
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, settings_.device.c_str());
  // Statuses up to this one are IPP's successes; the server can still refuse the job here after
  // taking every block.
  return ok && finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

KnownPrinters known_printers() {
  KnownPrinters known;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // No printers is a valid answer; it is an error only when CUPS's last status says so.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    known.error =
        say(_("the CUPS server (%s) cannot be asked: %s"), cupsServer(), last_cups_error().c_str());
  }
  for (int i = 0; i < count; ++i) {
    // An instance is a saved set of options for a printer already listed under its plain name.
    if (!dests[i].instance) known.names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  std::sort(known.names.begin(), known.names.end());
  return known;
}

// Also false when the list is empty because the server could not be asked; known.error tells the
// two apart.
bool printer_is_known(const std::string& name, const KnownPrinters& known) {
  return std::any_of(known.names.begin(), known.names.end(), [&](const std::string& n) {
    return strcasecmp(n.c_str(), name.c_str()) == 0;
  });
}

}  // namespace kpl52::report
