/*
 * Records ranges of cheque forms for bank accounts and lists them with their usage. add_chequebook
 * sets up two subcommands whose callbacks check the user's right through with_right before calling
 * the function that does the work, so chequebook_add_command and chequebook_list_command
 * themselves test no rights. Both take an open connection, and database errors they raise are
 * turned into messages by with_right. kept_text_problem checks the note before the database is
 * opened.
 */
#include "app/chequebook_command.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/selection.h"
#include "host/messages.h"

namespace kpl52::app {

// The tests run from blank to control character to length, and the first failure is the one
// reported. With required false, an empty text passes.
std::string kept_text_problem(const std::string& name, const std::string& text, std::size_t limit,
                              bool required) {
  if (required && text.find_first_not_of(" \t") == std::string::npos)
    return say(_("%s: give the text"), name.c_str());
  if (control_character(text) >= 0) return say(_("%s: holds a control character"), name.c_str());
  std::size_t characters = 0;
  // Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx). "ñ" is C3 B1:
  // C3 counts and B1 does not, so it uses one of the limit's characters, not two.
  for (const unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters > limit) return say(_("%s: at most %zu characters"), name.c_str(), limit);
  return {};
}

int chequebook_add_command(db::Connection& c, const Config& config, const db::Chequebook& book) {
  // The refusal arrives as text and becomes a data error; a database failure is thrown instead and
  // passes through to the caller.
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
      // used, spoiled and left are printed as the query returned them; nothing is recalculated
      // here, so text and JSON agree.
      j["left"] = b.left;
      j["note"] = b.note;
      j["user"] = b.user;
      j["at"] = b.at;
      all.push_back(j);
    }
    std::printf("%s\n", all.dump(2).c_str());
    return kExitOk;
  }
  // The first column is as wide as its translated heading or the longest account, whichever is
  // larger: a 7-byte heading and a 12-byte account give 12. Both size() and printf's padding count
  // bytes, so the two measures match.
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

void add_chequebook(CLI::App& app, CommandContext& context) {
  auto* chequebook = app.add_subcommand("chequebook", _("the chequebooks of the bank accounts"));
  // Makes plain "chequebook" a usage error; exactly one of add or list must follow.
  chequebook->require_subcommand(1);

  // The parser writes straight into the chequebook that will be stored, so no copying step is
  // needed; user is the one field set later.
  auto book = std::make_shared<db::Chequebook>();
  auto* add = chequebook->add_subcommand("add", _("record a chequebook's forms (administrators)"));
  add_database_options(*add, context);
  add->add_option("--bank", book->account.bank, _("the bank"))->required();
  add->add_option("--branch", book->account.branch, _("the branch"))->required();
  add->add_option("--account", book->account.account, _("the bank account"))->required();
  add->add_option("--first", book->first, _("the number on its first form"))->required();
  add->add_option("--last", book->last, _("the number on its last form"))->required();
  add->add_option("--note", book->note, _("a note kept with it"));
  run_on_database(*add, context, [book](const Database& d, const Config& config) {
    // An over-long or unreadable note is a usage error here, at 200 characters, before any
    // connection is made.
    if (const std::string problem = kept_text_problem("--note", book->note, 200, false);
        !problem.empty()) {
      fail(problem);
      return kExitUsage;
    }
    // The inner lambda may capture by reference because with_right calls it before returning; the
    // outer one, run after this function has ended, must copy the shared_ptr.
    return with_right(d, config, Needed::kAdmin, "chequebook add",
                      [&book, &config](db::Connection& c, const std::string& user) {
                        // The name comes from the signed-in user, never from an option, so the
                        // record shows who really added the chequebook.
                        book->user = user;
                        return chequebook_add_command(c, config, *book);
                      });
  });

  struct ListLine {
    db::BankAccount filter;
    bool json = false;
  };
  // Filter fields stay empty unless their option is given, and the listing receives them as they
  // are.
  auto line = std::make_shared<ListLine>();
  auto* list = chequebook->add_subcommand(
      "list", _("each chequebook with its forms used, spoiled and left"));
  add_database_options(*list, context);
  list->add_option("--bank", line->filter.bank, _("only this bank"));
  list->add_option("--branch", line->filter.branch, _("only this branch"));
  list->add_option("--account", line->filter.account, _("only this bank account"));
  list->add_flag("--json", line->json, _("as JSON"));
  run_on_database(*list, context, [line](const Database& d, const Config& config) {
    // Listing asks for less than adding: the run's own right is enough.
    return with_right(d, config, Needed::kRunOrAdmin, "chequebook list",
                      [&line](db::Connection& c, const std::string&) {
                        return chequebook_list_command(c, line->filter, line->json);
                      });
  });
}

}  // namespace kpl52::app
