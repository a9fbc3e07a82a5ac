/*
 * Answers `register` in one of three ways: a comparison with the books, a JSON array or a table.
 * add_register ties the command line to a RegisterOptions shared with the callback, which checks
 * the dates, goes through with_right and hands the connection to register_command. For the table
 * the cheques are read once and walked twice, first to measure the cheque and voucher columns and
 * then to print them. Widths are counted in characters, not bytes.
 */
#include "app/register_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/printable.h"
#include "host/messages.h"
#include "host/money.h"
#include "platform/db/approval_book.h"

namespace kpl52::app {

namespace {

// Characters of a UTF-8 text (its bytes that do not continue a character).
std::size_t width_of(const std::string& s) {
  // Continuation bytes have the form 10xxxxxx: "año" is four bytes, and passing over the B1 of ñ
  // (C3 B1) gives 3.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The text cut to `width` characters and filled with blanks to it.
std::string cell(const std::string& s, std::size_t width, bool right = false) {
  std::string out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) {
      // Stopping only at the first byte of the next character keeps the last one whole, however
      // many bytes it takes.
      if (n == width) break;
      ++n;
    }
    out += s[i];
  }
  // `n` never passes `width`, so the subtraction cannot wrap; "año" in a cell of 5 gets two
  // blanks.
  const std::string fill(width - n, ' ');
  return right ? fill + out : out + fill;
}

nlohmann::ordered_json json_of(const db::RegisteredCheque& c) {
  nlohmann::ordered_json j;
  j["order"] = c.order;
  j["kind"] = c.global ? "global" : "order";
  j["voucher"] = c.voucher;
  j["bank"] = c.cheque.bank;
  j["branch"] = c.cheque.branch;
  j["account"] = c.cheque.account;
  j["cheque"] = c.cheque.number;
  j["amount"] = money_real(c.cents);
  j["cents"] = c.cents.count();
  j["payee"] = c.payee;
  j["date"] = c.date;
  j["state"] = c.state;
  // The key is present in every state and null unless the cheque is void; a spoiled cheque gives
  // its reason under spoiled_reason instead.
  j["void_reason"] = c.state == db::kChequeVoid ? nlohmann::ordered_json(c.void_reason)
                                                : nlohmann::ordered_json(nullptr);
  j["issued_at"] = c.at;
  j["user"] = c.user;
  if (c.state == db::kChequeVoid) {
    j["void_at"] = c.void_at;
    j["void_user"] = c.void_user;
    j["reversal_voucher"] = c.void_voucher;
  }
  // A spoiled cheque has its reason, time and user in the same fields as a void one; only the JSON
  // keys differ.
  if (c.state == db::kChequeSpoiled) {
    j["spoiled_reason"] = c.void_reason;
    j["spoiled_at"] = c.void_at;
    j["spoiled_user"] = c.void_user;
  }
  // The chain of a spoiled cheque and the one that took its place, each named in full.
  const auto named = [&c](const std::string& number) {
    // The chain fields hold a bare number, so the cheque's own bank, branch and account are put
    // before it; an empty number becomes null.
    return number.empty() ? nlohmann::ordered_json(nullptr)
                          : nlohmann::ordered_json(c.cheque.bank + "/" + c.cheque.branch + "/" +
                                                   c.cheque.account + "/" + number);
  };
  j["replaces"] = named(c.replaces);
  j["replaced_by"] = named(c.replaced_by);
  j["printings"] = nlohmann::ordered_json::array();
  for (const db::Printing& p : c.printings) {
    nlohmann::ordered_json e;
    e["kind"] = p.kind;
    e["at"] = p.at;
    e["user"] = p.user;
    e["destination"] = p.destination;
    e["run"] = p.run;
    e["page"] = p.page;
    e["block"] = p.block;
    j["printings"].push_back(e);
  }
  return j;
}

}  // namespace

// `check` is tested first and returns before anything is listed, `json` comes next, and the table
// is what remains. The filter applies to all three.
int register_command(db::Connection& c, const RegisterOptions& o) {
  if (o.check) {
    const std::vector<db::Disagreement> disagreements = db::compare_with_books(c, o.filter);
    for (const db::Disagreement& d : disagreements) std::printf("%s\n", printable(d.what).c_str());
    if (!disagreements.empty()) {
      fail(say(_("%zu disagreement(s) between the cheque register and the books"),
               disagreements.size()));
      return kExitDataError;
    }
    std::printf(_("kpl52: the cheque register and the books agree\n"));
    return kExitOk;
  }
  const std::vector<db::RegisteredCheque> cheques = db::read_register(c, o.filter);
  if (o.json) {
    // Read once for all cheques and looked up by id below, which saves a query for each cheque.
    const auto approvals = db::approvals_by_cheque(c);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const db::RegisteredCheque& ch : cheques) {
      nlohmann::ordered_json j = json_of(ch);
      // Who approved the cheque, when the office's rule asked for it.
      j["approvals"] = nlohmann::ordered_json::array();
      // A cheque without an entry keeps the empty array set above, so the key is there for every
      // cheque.
      if (const auto found = approvals.find(ch.id); found != approvals.end()) {
        for (const db::Approval& a : found->second)
          j["approvals"].push_back({{"user", a.user}, {"at", a.at}, {"note", a.note}});
      }
      all.push_back(std::move(j));
    }
    // The array is printed whole after the loop; when no cheque matches, the output is [] and
    // still valid JSON.
    std::printf("%s\n", all.dump(2).c_str());
    return kExitOk;
  }
  // The cheque and voucher columns are as wide as their longest entry: a cheque is named in
  // full, as kpl52 void takes it.
  const std::string h_cheque = _("cheque"), h_voucher = _("voucher");
  const std::string h_state = _("state");
  const auto state_text = [](const std::string& state) -> std::string {
    if (state == db::kChequeIssued) return _("issued");
    if (state == db::kChequeVoid) return _("void");
    if (state == db::kChequeSpoiled) return _("spoiled");
    return state;
  };
  // Starting from the headings keeps them uncut when the entries are shorter or there are none.
  std::size_t wc = width_of(h_cheque), wv = width_of(h_voucher);
  // Measured over the translated state names, not over the rows, so the column is equally wide
  // whatever the listing holds.
  const std::size_t ws = std::max(
      {width_of(h_state), width_of(_("issued")), width_of(_("void")), width_of(_("spoiled"))});
  for (const db::RegisteredCheque& ch : cheques) {
    // Escapes lengthen the text: a stored tab is printed as two characters, so measuring the raw
    // text would make the column too narrow.
    wc = std::max(wc, width_of(printable(ch.cheque.text())));
    wv = std::max(wv, width_of(printable(ch.voucher)));
  }
  std::printf("%s  %s  %s  %s  %s  %s  %s\n", cell(h_cheque, wc).c_str(),
              cell(h_voucher, wv).c_str(), cell(_("date"), 10).c_str(),
              cell(_("payee"), 32).c_str(), cell(_("amount"), 16, true).c_str(),
              cell(h_state, ws).c_str(), _("printings"));
  for (const db::RegisteredCheque& ch : cheques) {
    // After the printings, the cheque a replacement replaces, or the one that replaced it.
    std::string chain;
    const std::string account =
        ch.cheque.bank + "/" + ch.cheque.branch + "/" + ch.cheque.account + "/";
    if (!ch.replaces.empty()) chain += say(_("  replaces %s"), (account + ch.replaces).c_str());
    if (!ch.replaced_by.empty())
      chain += say(_("  replaced by %s"), (account + ch.replaced_by).c_str());
    // The printings count and the chain end the line, so neither needs padding.
    std::printf("%s  %s  %s  %s  %s  %s  %zu%s\n", cell(printable(ch.cheque.text()), wc).c_str(),
                cell(printable(ch.voucher), wv).c_str(), cell(printable(ch.date), 10).c_str(),
                cell(printable(ch.payee), 32).c_str(), cell(cents_text(ch.cents), 16, true).c_str(),
                cell(state_text(ch.state), ws).c_str(), ch.printings.size(),
                printable(chain).c_str());
  }
  return kExitOk;
}

void add_register(CLI::App& app, CommandContext& context) {
  // CLI11 writes into these fields while parsing, after this function has returned; the callback's
  // copy of the pointer keeps them alive.
  auto options = std::make_shared<RegisterOptions>();
  auto* reg = app.add_subcommand("register", _("list the cheques of the cheque register"));
  add_database_options(*reg, context);
  reg->add_option("--from", options->filter.from, _("cheques of this day (YYYY-MM-DD) or later"));
  reg->add_option("--to", options->filter.to, _("cheques up to this day (YYYY-MM-DD)"));
  reg->add_option("--bank", options->filter.bank, _("cheques drawn on this bank"));
  reg->add_option("--state", options->filter.state, _("issued | void | spoiled"))
      ->check(CLI::IsMember({"issued", "void", "spoiled"}));
  auto* json = reg->add_flag("--json", options->json, _("one JSON object per cheque"));
  // Giving both flags is a parse error, so from the command line register_command never gets
  // `check` and `json` together.
  reg->add_flag("--check", options->check,
                _("compare the cheques with the books; exit 65 naming each disagreement"))
      ->excludes(json);
  run_on_database(*reg, context, [options](const Database& d, const Config& config) {
    // Dates that do not pass are refused before with_right is called.
    if (const int status = check_date_options(options->filter.from, options->filter.to);
        status != kExitOk)
      return status;
    return with_right(d, config, Needed::kRunOrAdmin, "register",
                      [&options](db::Connection& c, const std::string&) {
                        return register_command(c, *options);
                      });
  });
}

}  // namespace kpl52::app
