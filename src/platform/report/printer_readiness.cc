/*
 * Finds out from the CUPS server whether a queue can take a job on a given paper, and words the
 * refusal when it cannot. The queue is looked up by name to get its URI, one IPP request asks
 * about that URI, and the response is judged in a fixed order: accepting jobs, not stopped, paper.
 * The first check that fails fills in the problem and returns, so ready is set only at the end.
 * The helpers borrow the response.
 */
#include "platform/report/printer_readiness.h"

#include <cups/cups.h>

#include <memory>

#include "host/messages.h"

namespace kpl52::report {

namespace {

// How many of the media a printer offers a refusal names.
constexpr int kMediaNamed = 8;
// Hundredths of a millimetre either way that still make the same paper.
constexpr int kPaperSlack = 10;

struct IppDelete {
  void operator()(ipp_t* p) const { ippDelete(p); }
};
using IppResponse = std::unique_ptr<ipp_t, IppDelete>;

// cupsGetNamedDest gives a single destination allocated with its options, so it is freed as an
// array of one.
struct DestDelete {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using Dest = std::unique_ptr<cups_dest_t, DestDelete>;

// CUPS keeps only its latest error, so this has to run before another CUPS request replaces it.
// The status code's name stands in when there is no message text.
std::string cups_reason() {
  const char* why = cupsLastErrorString();
  return why && *why ? why : ippErrorString(cupsLastError());
}

// Thousandths of an inch in hundredths of a millimetre, as IPP gives paper sizes.
int hundredths_mm(int thousandths) { return (thousandths * 254 + 50) / 100; }

// One dimension of a supported size: a single value, or a range for a custom size.
struct Span {
  int lower = 0;
  int upper = 0;
  bool covers(int v) const { return v >= lower - kPaperSlack && v <= upper + kPaperSlack; }
};

Span span_of(ipp_t* size, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(size, name, IPP_TAG_ZERO);
  // A missing dimension becomes -1 to -1, which with the slack covers only -11 to 9, so no real
  // paper side fits it.
  if (!a) return {-1, -1};
  if (ippGetValueTag(a) == IPP_TAG_RANGE) {
    Span s;
    s.lower = ippGetRange(a, 0, &s.upper);
    return s;
  }
  const int v = ippGetInteger(a, 0);
  return {v, v};
}

// Paper of 8268 x 11693 thousandths becomes 21001 x 29700; a supported size of 21000 x 29700
// covers it, since 21001 is within the slack of 10. Both sides must fit the same entry, and a null
// list gives false.
bool takes_paper(ipp_attribute_t* sizes, const Paper& paper) {
  const int w = hundredths_mm(paper.width);
  const int h = hundredths_mm(paper.height);
  for (int i = 0; sizes && i < ippGetCount(sizes); ++i) {
    ipp_t* size = ippGetCollection(sizes, i);
    const Span x = span_of(size, "x-dimension");
    const Span y = span_of(size, "y-dimension");
    if ((x.covers(w) && y.covers(h)) || (x.covers(h) && y.covers(w))) return true;
  }
  return false;
}

std::string offered(ipp_attribute_t* media) {
  const int count = media ? ippGetCount(media) : 0;
  if (count == 0) return _("no paper at all");
  std::string list;
  for (int i = 0; i < count && i < kMediaNamed; ++i) {
    const char* m = ippGetString(media, i, nullptr);
    list += (list.empty() ? "" : ", ") + std::string(m ? m : "?");
  }
  if (count > kMediaNamed) list += say(_(" and %d more"), count - kMediaNamed);
  return list;
}

// 14500 gives "14.5", 11000 "11".
std::string inches(int thousandths) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", thousandths / 1000.0);
  return text;
}

const char* state_name(int state) {
  switch (state) {
    case IPP_PSTATE_IDLE:
      return _("idle");
    case IPP_PSTATE_PROCESSING:
      return _("printing");
    case IPP_PSTATE_STOPPED:
      return _("stopped");
    default:
      return _("in an unknown state");
  }
}

// The printer's own words about its state: its message (quoted, in whatever language it was
// set), else its state reasons.
std::string own_words(ipp_t* response) {
  ipp_attribute_t* message = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
  const char* text = message ? ippGetString(message, 0, nullptr) : nullptr;
  if (text && *text) return std::string("\"").append(text).append("\"");
  std::string reasons;
  ipp_attribute_t* r = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; r && i < ippGetCount(r); ++i) {
    const char* reason = ippGetString(r, i, nullptr);
    // The keyword "none" means there is nothing to report; skipping it lets the fallback below
    // speak.
    if (!reason || std::string_view(reason) == "none") continue;
    reasons += (reasons.empty() ? "" : ", ") + std::string(reason);
  }
  return reasons.empty() ? _("it gives no reason") : reasons;
}

}  // namespace

Readiness printer_readiness(const std::string& name, const Paper& paper, bool check_media) {
  Readiness r;
  const Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
  // The URI points into the options that dest owns, so dest has to live until the request has been
  // filled.
  const char* uri =
      dest ? cupsGetOption("printer-uri-supported", dest->num_options, dest->options) : nullptr;
  if (!uri) {
    r.problem = say(_("the CUPS server (%s) cannot tell the printer's state: %s"), cupsServer(),
                    cups_reason().c_str());
    return r;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  // Each attribute read from the response further down has to be named here; one left out may be
  // missing from the answer, and a missing printer-is-accepting-jobs counts as a refusal.
  static const char* const wanted[] = {"printer-state",         "printer-state-message",
                                       "printer-state-reasons", "printer-is-accepting-jobs",
                                       "media-supported",       "media-size-supported"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(wanted)), nullptr, wanted);
  // cupsDoRequest frees the request itself, so only the response needs an owner.
  const IppResponse response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  // The successful IPP statuses run up to this one, so a success with notes, such as ignored
  // attributes, still counts.
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    r.problem = say(_("the CUPS server (%s) cannot tell the printer's state: %s"), cupsServer(),
                    cups_reason().c_str());
    return r;
  }
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting =
      ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const int state_value = state ? ippGetInteger(state, 0) : 0;
  // Checked before the stopped state, so a queue that is both stopped and refusing is reported as
  // refusing, with its state in brackets.
  if (!accepting || !ippGetBoolean(accepting, 0)) {
    r.problem = say(_("the printer is not accepting jobs (%s): %s"), state_name(state_value),
                    own_words(response.get()).c_str());
    return r;
  }
  // A stopped printer can still accept jobs and hold them in its queue, so this needs a check of
  // its own.
  if (state_value == IPP_PSTATE_STOPPED) {
    r.problem = say(_("the printer is stopped: %s"), own_words(response.get()).c_str());
    return r;
  }
  if (check_media) {
    ipp_attribute_t* sizes =
        ippFindAttribute(response.get(), "media-size-supported", IPP_TAG_BEGIN_COLLECTION);
    if (!takes_paper(sizes, paper)) {
      ipp_attribute_t* media = ippFindAttribute(response.get(), "media-supported", IPP_TAG_ZERO);
      r.problem = say(_("the printer offers no paper of %s x %s in (it offers %s); set "
                        "check_media = false under [printer.%s] if the queue is known to be right"),
                      inches(paper.width).c_str(), inches(paper.height).c_str(),
                      offered(media).c_str(), name.c_str());
      return r;
    }
  }
  r.ready = true;
  return r;
}

}  // namespace kpl52::report
