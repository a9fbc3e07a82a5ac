/*
 * Reads the error log through db::read_error_log and prints it as tab-separated lines or as one
 * JSON array. add_log ties the options to a shared LogFilter; log_command then turns --since into
 * a row ID or a time stamp, obtains the connection through open_with_right and runs the query. A
 * --since it cannot read ends the command with the usage status before that connection is asked
 * for. A database error becomes one message and the status exit_for gives it.
 */
#include "app/log_command.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "app/printable.h"
#include "host/date.h"
#include "host/messages.h"
#include "platform/db/error_log.h"

namespace kpl52::app {

namespace {

// The whole text must be one number: "2024-05-01" stops at the first dash and gives nothing, which
// leaves it to stamp_of, while "20240501" is taken as an ID. A negative number, or one too large
// for 64 bits, gives nothing too.
std::optional<std::int64_t> id_of(const std::string& s) {
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM[:SS]" (also with "T"), a real day and time, as the
// database compares stamps: "YYYY-MM-DD HH:MM:SS"; nothing when it is none of these.
std::optional<std::string> stamp_of(std::string s) {
  // Only these three lengths pass, which keeps every fixed position read below inside the string.
  if (s.size() != 10 && s.size() != 16 && s.size() != 19) return std::nullopt;
  if (s.size() > 10) {
    if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
    s[10] = ' ';
    if (s.size() == 16) s += ":00";
    // Taken after the seconds are appended, since growing the string may move its buffer and leave
    // the view dangling.
    const std::string_view t(s.data() + 11, 8);
    if (t[2] != ':' || t[5] != ':' || !digits(t.substr(0, 2)) || !digits(t.substr(3, 2)) ||
        !digits(t.substr(6, 2)))
      return std::nullopt;
    if (std::stoi(std::string(t.substr(0, 2))) > 23 ||
        std::stoi(std::string(t.substr(3, 2))) > 59 || std::stoi(std::string(t.substr(6, 2))) > 59)
      return std::nullopt;
  } else {
    s += " 00:00:00";
  }
  if (s[4] != '-' || s[7] != '-' || !digits(std::string_view(s).substr(0, 4)) ||
      !digits(std::string_view(s).substr(5, 2)) || !digits(std::string_view(s).substr(8, 2)))
    return std::nullopt;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  if (date_from_ymd(year, month, day) == 0) return std::nullopt;
  return s;
}

}  // namespace

int log_command(const Database& d, const Config& config, const LogFilter& filter) {
  db::ErrorLogQuery query;
  if (!filter.since.empty()) {
    if (const auto id = id_of(filter.since)) {
      query.after_id = *id;
    } else if (const auto stamp = stamp_of(filter.since)) {
      query.from_stamp = *stamp;
    } else {
      fail(say(_("--since: \"%s\" is neither a row ID nor a date YYYY-MM-DD (or YYYY-MM-DD "
                 "HH:MM:SS)"),
               filter.since.c_str()));
      return kExitUsage;
    }
  }
  query.user = filter.user;
  Access access;
  if (const int status = open_with_right(d, config, Needed::kRunOrAdmin, "log", access);
      status != kExitOk)
    return status;
  try {
    nlohmann::json out = nlohmann::json::array();
    for (const db::ErrorLogEntry& e : db::read_error_log(*access.conn, query)) {
      if (filter.json) {
        out.push_back({{"id", e.id},
                       {"time", e.stamp},
                       {"user", e.user},
                       {"process", e.process},
                       {"message", e.message}});
      } else {
        std::printf("%lld\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id),
                    printable(e.stamp).c_str(), printable(e.user).c_str(),
                    printable(e.process).c_str(), printable(e.message).c_str());
      }
    }
    // Printed once all rows are in the array. The replace handler swaps invalid UTF-8 for a
    // substitute character; by default dump would throw an exception that the DbError handler
    // below does not catch.
    if (filter.json)
      std::printf("%s\n",
                  out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

void add_log(CLI::App& app, CommandContext& context) {
  // Shared with the callback because the options are filled during parsing, after this function
  // has returned.
  auto filter = std::make_shared<LogFilter>();
  auto* log = app.add_subcommand("log", _("show the error log"));
  add_database_options(*log, context);
  log->add_option("--since", filter->since, _("only rows after this ID, or from this date on"));
  log->add_option("--user", filter->user, _("only rows of this user"));
  log->add_flag("--json", filter->json, _("as JSON"));
  run_on_database(*log, context, [filter](const Database& d, const Config& config) {
    return log_command(d, config, *filter);
  });
}

}  // namespace kpl52::app
