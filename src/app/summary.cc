#include "app/summary.h"

#include <nlohmann/json.hpp>

#include "platform/encoding/cp1252.h"
#include "platform/files/output_file.h"
#include "platform/services/block_delivery.h"

namespace kpl52::app {

namespace {
std::string u(const std::string& cp1252) { return encoding::utf8_from_cp1252(cp1252); }
}  // namespace

std::string summary_json(const services::RunRecord& r) {
  nlohmann::ordered_json j;
  j["response"] = r.response;
  j["orders"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < r.orders.size(); ++i) {
    const services::OrderRecord o = services::settled_order(r, r.orders[i]);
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
    j["orders"].push_back(e);
  }
  j["log"] = nlohmann::ordered_json::array();
  for (const auto& t : r.log) j["log"].push_back(u(t));
  j["pages"] = r.pages;
  j["page_copies"] = nlohmann::ordered_json::array();
  for (const services::FileName& c : r.page_copies) j["page_copies"].push_back(u(c.name.str()));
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
  if (r.print_job > 0) j["printer"]["job"] = r.print_job;
  if (!r.print_refused.empty()) j["printer"]["refused"] = r.print_refused;
  j["tables"] = {{"opened", r.tables_opened}, {"used", r.tables_used}, {"closed", r.tables_closed}};
  j["notes"] = nlohmann::ordered_json::array();
  for (const auto& n : r.notes) j["notes"].push_back(u(n));
  return j.dump(2) + "\n";
}

bool write_summary(const std::string& path, const services::RunRecord& record, std::string& error) {
  return files::write_file(path, summary_json(record), error);
}

}  // namespace kpl52::app
