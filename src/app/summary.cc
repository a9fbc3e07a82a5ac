/*
 * Turns a RunRecord into indented JSON, either as one string or as a file. summary_outline()
 * builds the whole document except three lists that can be long, and puts a marker string in the
 * place of each. stream_summary() prints that outline, cuts it at the markers and sends the list
 * entries one by one to a callback. summary_json() and write_summary() differ only in that
 * callback: one appends to a string, the other writes to an output file. The markers must be met
 * in the order in which the outline inserts them.
 */
#include "app/summary.h"

#include <nlohmann/json.hpp>

#include "platform/encoding/cp1252.h"
#include "platform/files/output_file.h"
#include "platform/services/block_delivery.h"

namespace kpl52::app {

namespace {

// Record texts pass through here before they enter the JSON, because nlohmann's dump() throws on a
// string that is not valid UTF-8.
std::string u(const std::string& cp1252) { return encoding::utf8_from_cp1252(cp1252); }

// Where a long list goes in the outline of the summary.
std::string mark(const std::string& key) { return "kpl52:list:" + key; }

// One entry of the "orders" list. The "reason" key is left out when there is none, so readers must
// not count on it.
nlohmann::ordered_json order_json(const services::OrderRecord& o) {
  nlohmann::ordered_json e;
  e["position"] = o.position;
  e["number"] = u(o.number);
  e["kind"] = u(o.kind);
  e["status"] = services::status_name(o.status);
  if (!o.reason.empty()) e["reason"] = u(o.reason);
  e["voucher"] = u(o.voucher);
  e["cheque"] = u(o.cheque);
  e["amount"] = money_real(o.amount);
  e["page"] = o.page;
  e["block"] = o.block;
  return e;
}

// The ordered type keeps keys in the order of insertion. stream_summary() depends on this:
// "orders", "log" and "page_copies" must be inserted in that order and stay at the top level.
nlohmann::ordered_json summary_outline(const services::RunRecord& r) {
  nlohmann::ordered_json j;
  j["response"] = r.response;
  // The long lists are written entry by entry where their marks stand (stream_summary()).
  j["orders"] = mark("orders");
  j["log"] = mark("log");
  j["pages"] = r.pages;
  j["page_copies"] = mark("page_copies");
  j["block_copies"] = nlohmann::ordered_json::array();
  for (const services::FileName& c : r.block_copies) j["block_copies"].push_back(u(c.name.str()));
  j["emails"] = nlohmann::ordered_json::array();
  for (const auto& m : r.emails) {
    nlohmann::ordered_json e;
    e["to"] = u(m.to);
    e["subject"] = u(m.subject);
    e["attachment"] = u(m.attachment);
    e["attachments"] = nlohmann::ordered_json::array();
    for (const auto& a : m.attachments) e["attachments"].push_back(u(a));
    e["status"] = m.status;
    if (!m.reason.empty()) e["reason"] = u(m.reason);
    j["emails"].push_back(e);
  }
  j["messages"] = nlohmann::ordered_json::array();
  for (const auto& m : r.messages) {
    nlohmann::ordered_json e = {{"caption", u(m.caption)}, {"text", u(m.text)}};
    // These four keys come together or not at all: a message tied to neither an order nor a
    // supplier carries just its caption and text.
    if (!m.order.empty() || !m.supplier.empty()) {
      e["order"] = u(m.order);
      e["kind"] = u(m.kind);
      e["supplier"] = u(m.supplier);
      e["supplier_name"] = u(m.supplier_name);
    }
    j["messages"].push_back(e);
  }
  j["printed"] = r.printed;
  j["unprinted"] = r.unprinted;
  j["posted"] = r.declined;
  // The selection of what the run left to print (unprinted or posted), when it left any.
  j["pending"] =
      r.pending_file.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.pending_file);
  if (!r.preview_pdf.empty()) j["preview"] = u(r.preview_pdf);
  j["progress"] = {{"opened", r.progress_opened},
                   {"title", u(r.progress_title)},
                   {"thermometer", r.progress_thermometer},
                   {"percent_text", u(r.progress_percent_text)},
                   {"user_text", u(r.progress_user_text)}};
  j["printer"] = {{"device", u(r.printer_device)},
                  {"print_to_file", r.printer_to_file},
                  {"file", u(r.printer_file)},
                  {"copies", r.printer_copies},
                  {"saved_device", u(r.printer_saved_device)}};
  // "job" and "refused" are added to the printer object only when they have a value, so a missing
  // key means there was none.
  if (r.print_job > 0) j["printer"]["job"] = r.print_job;
  if (!r.print_refused.empty()) j["printer"]["refused"] = r.print_refused;
  j["tables"] = {{"opened", r.tables_opened}, {"used", r.tables_used}, {"closed", r.tables_closed}};
  j["notes"] = nlohmann::ordered_json::array();
  for (const auto& n : r.notes) j["notes"].push_back(u(n));
  return j;
}

// The summary as JSON printed with an indent of 2, given piece by piece to `put`: the outline,
// and in place of each mark its list, one entry at a time, printed as the outline's own lists
// are. A long run's summary is never held whole.
template <typename Put>
bool stream_summary(const services::RunRecord& r, Put&& put) {
  // Small enough to hold whole, as the three long lists are only short markers in it.
  const std::string outline = summary_outline(r).dump(2) + "\n";
  // Writes one array as dump(2) would at the top level. An empty list must be "[]" on one line,
  // and the closing bracket stands two blanks in, under its key.
  const auto list = [&](std::size_t count, auto&& entry) {
    if (count == 0) return put("[]");
    if (!put("[\n")) return false;
    for (std::size_t i = 0; i < count; ++i) {
      // An entry printed alone, then indented to its place: two levels deep.
      std::string text = "    " + entry(i).dump(2);
      // dump() escapes line breaks inside strings, so each "\n" found here is layout. Blanks go in
      // after it and the search resumes past it, so an entry's inner key moves from two blanks to
      // six.
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        text.insert(at + 1, "    ");
      // JSON allows no comma after the last entry.
      if (i + 1 < count) text += ",";
      text += "\n";
      if (!put(text)) return false;
    }
    return put("  ]");
  };
  // How far the outline has been sent. It only moves forward, past each marker in turn.
  std::size_t at = 0;
  const auto up_to = [&](const std::string& key) {
    // The match takes in the indent, the key and the quotes. A text from the record cannot imitate
    // it, since quotes inside a JSON string are printed with a backslash.
    const std::string marked = "  \"" + key + "\": \"" + mark(key) + "\"";
    const std::size_t found = outline.find(marked, at);
    const bool ok =
        put(std::string_view(outline).substr(at, found - at)) && put("  \"" + key + "\": ");
    at = found + marked.size();
    return ok;
  };
  // The && chain fixes the order of output and stops at the first piece that `put` refuses. Orders
  // go through settled_order() as they are written, so the list shows that result and not the raw
  // entry.
  const bool ok =
      up_to("orders") &&
      list(r.orders.size(),
           [&r](std::size_t i) { return order_json(services::settled_order(r, r.orders[i])); }) &&
      up_to("log") &&
      list(r.log.size(), [&r](std::size_t i) { return nlohmann::ordered_json(u(r.log[i])); }) &&
      up_to("page_copies") && list(r.page_copies.size(), [&r](std::size_t i) {
        return nlohmann::ordered_json(u(r.page_copies[i].name.str()));
      });
  // What follows the last marker, including the closing brace and the final line break.
  return ok && put(std::string_view(outline).substr(at));
}

}  // namespace

// Holds the complete text in memory, unlike write_summary(). The callback accepts every piece, so
// the result of stream_summary() needs no check.
std::string summary_json(const services::RunRecord& r) {
  std::string text;
  stream_summary(r, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

// commit() is reached only when the file opened and every piece was written, so a failed write
// never gets that far. `error` is set on failure alone and otherwise keeps its value.
bool write_summary(const std::string& path, const services::RunRecord& record, std::string& error) {
  files::OutputFile out;
  const bool ok =
      out.open(path) &&
      stream_summary(record, [&out](std::string_view piece) { return out.write(piece); }) &&
      out.commit();
  if (!ok) error = out.error();
  return ok;
}

}  // namespace kpl52::app
