#include "app/chequebook_command.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/selection.h"
#include "host/messages.h"

namespace kpl52::app {

std::string kept_text_problem(const std::string& name, const std::string& text, std::size_t limit,
                              bool required) {
  if (required && text.find_first_not_of(" \t") == std::string::npos)
    return say(_("%s: give the text"), name.c_str());
  if (control_character(text) >= 0) return say(_("%s: holds a control character"), name.c_str());
  std::size_t characters = 0;
  for (const unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters > limit) return say(_("%s: at most %zu characters"), name.c_str(), limit);
  return {};
}

int chequebook_add_command(db::Connection& c, const Config& config, const db::Chequebook& book) {
  const std::string refused =
      db::add_chequebook(c, book, std::chrono::seconds(config.wait_seconds));
  if (!refused.empty()) {
    fail(refused);
    return kExitDataError;
  }
  std::printf(_("kpl52: chequebook %lld-%lld of account %s recorded\n"),
              static_cast<long long>(book.first), static_cast<long long>(book.last),
              book.account.text().c_str());
  return kExitOk;
}

int chequebook_list_command(db::Connection& c, const db::BankAccount& filter, bool json) {
  const std::vector<db::Chequebook> books = db::list_chequebooks(c, filter);
  if (json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const db::Chequebook& b : books) {
      nlohmann::ordered_json j;
      j["bank"] = b.account.bank;
      j["branch"] = b.account.branch;
      j["account"] = b.account.account;
      j["first"] = b.first;
      j["last"] = b.last;
      j["used"] = b.used;
      j["spoiled"] = b.spoiled;
      j["left"] = b.left;
      j["note"] = b.note;
      j["user"] = b.user;
      j["at"] = b.at;
      all.push_back(j);
    }
    std::printf("%s\n", all.dump(2).c_str());
    return kExitOk;
  }
  std::size_t width = std::string(_("account")).size();
  for (const db::Chequebook& b : books) width = std::max(width, b.account.text().size());
  std::printf("%-*s  %10s  %10s  %7s  %7s  %7s  %s\n", static_cast<int>(width), _("account"),
              _("first"), _("last"), _("used"), _("spoiled"), _("left"), _("note"));
  for (const db::Chequebook& b : books) {
    std::printf("%-*s  %10lld  %10lld  %7lld  %7lld  %7lld  %s\n", static_cast<int>(width),
                b.account.text().c_str(), static_cast<long long>(b.first),
                static_cast<long long>(b.last), static_cast<long long>(b.used),
                static_cast<long long>(b.spoiled), static_cast<long long>(b.left), b.note.c_str());
  }
  return kExitOk;
}

}  // namespace kpl52::app
