/*
 * Serves the desk's pages and its JSON interface over HTTP or HTTPS. serve checks the options,
 * binds the port, builds one Desk, lets it register its routes and then blocks until a signal
 * stops the server. A typical handler finds the session, validates the input, runs a kpl52 command
 * as a child for the signed-in user and answers with its output. Cheque runs differ: they go on in
 * the background in runs_, and the page asks for their state. httplib calls handlers on several
 * threads, so runs_ and the one-time token have their own locks.
 */
#include "desk/desk_server.h"

#include <httplib.h>
#include <signal.h>
#include <toml++/toml.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "desk/child_command.h"
#include "desk/desk_log.h"
#include "desk/desk_run.h"
#include "desk/listen_address.h"
#include "desk/sessions.h"
#include "host/messages.h"
#include "host/run_name.h"
#include "platform/db/connection.h"
#include "platform/report/printer.h"
#include "platform/services/rights.h"

namespace kpl52::desk {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kCookie = "kpl52_session";
// Everything not named falls under default-src 'none', and what is named may come from the desk
// itself alone. Inline scripts and styles are therefore ignored by the browser: a page change has
// to go into desk.js or desk.css.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// A file that cannot be opened reads as an empty string, which the page-image route turns into no
// special answer of its own.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Command output and typed texts may hold bytes that are not UTF-8. The default dump would throw
// on them; the replace handler substitutes them, so an answer still goes out.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

void send_json(httplib::Response& res, const json& j, int status = 200) {
  res.status = status;
  res.set_content(dump(j), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& text) {
  send_json(res, {{"error", text}}, status);
}

// Walks the header pair by pair and compares the name at the start of a pair, so a cookie whose
// name merely ends in kpl52_session does not match. For "a=1; kpl52_session=abc; b=2" the second
// pair starts at 5 and its semicolon is at 22; less the 14 characters of the name and "=", 3
// remain: "abc". Without the cookie the result is empty.
std::string cookie_of(const httplib::Request& req) {
  const std::string header = req.get_header_value("Cookie");
  const std::string name = std::string(kCookie) + "=";
  std::size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    if (header.compare(at, name.size(), name) == 0) {
      const std::size_t end = header.find(';', at);
      return header.substr(at + name.size(),
                           end == std::string::npos ? std::string::npos : end - at - name.size());
    }
    const std::size_t next = header.find(';', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return {};
}

// Accepts 1001 and G:2001. The first character after the optional prefix must be a letter or
// digit, so an entry cannot look like an option. A comma is refused, because entries are joined
// with commas into one --select argument and "1001,1002" would otherwise count as a single entry
// here and as two in the command.
bool is_entry(const std::string& e) {
  const std::string number = e.rfind("G:", 0) == 0 ? e.substr(2) : e;
  if (number.empty() || number.size() > 40 || !std::isalnum(static_cast<unsigned char>(number[0])))
    return false;
  for (const char c : number)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
      return false;
  return true;
}

// The host of a Host header: its address or name without the port.
std::string host_of(const std::string& header) {
  // "[::1]:8080" gives "::1": the brackets mark where an IPv6 address ends, as its own colons
  // would mislead the search for the port. "localhost:8080" gives "localhost", and a name without
  // a port is returned whole.
  if (!header.empty() && header.front() == '[') return header.substr(1, header.find(']') - 1);
  return header.substr(0, header.rfind(':'));
}

// Tests the shape alone, ten characters with hyphens at positions 4 and 7 and digits elsewhere.
// Whether the month and day exist is left to the command: 2024-13-45 passes here.
bool is_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(d[i]))) return false;
  return true;
}

// A text the clerk typed, passed to a command as one argument: no control characters, and
// never one that a command would take for an option.
bool is_plain(const std::string& t, std::size_t max) {
  // The limit counts bytes, not characters. An empty text passes, so a caller that needs one tests
  // for empty itself. The cast below matters where char is signed: without it the bytes of
  // accented letters would be negative and be taken for control characters.
  if (t.size() > max || (!t.empty() && t.front() == '-')) return false;
  for (const char c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// A printer's offsets in the settings `kpl52 config` prints: its own table's, else [printer]'s.
std::pair<std::int64_t, std::int64_t> offsets_of(const toml::table& config,
                                                 const std::string& printer) {
  // The general values are read first and serve as defaults for the printer's own table, each
  // offset by itself. With 10 and 20 in [printer] and just offset_y = 5 in the printer's table,
  // the result is 10 and 5; with neither, 0 and 0.
  std::int64_t x = config["printer"]["offset_x"].value_or(std::int64_t{0});
  std::int64_t y = config["printer"]["offset_y"].value_or(std::int64_t{0});
  if (const toml::table* own = config["printer"][printer].as_table()) {
    x = (*own)["offset_x"].value_or(x);
    y = (*own)["offset_y"].value_or(y);
  }
  return {x, y};
}

// Holds what the handlers share: sessions, sign-in limit, log, one-time token and started runs.
// The route handlers capture this, so the object must stay in place and outlive the server's
// listening. loopback_ is set and routes() called before listening starts, since the handlers read
// the public fields without a lock.
class Desk {
 public:
  explicit Desk(const DeskOptions& o)
      : o_(o),
        sessions_(std::chrono::minutes(o.idle_minutes)),
        limit_(5, std::chrono::minutes(10)),
        log_((fs::path(o.work_dir) / "desk-log.jsonl").string()) {
    // The link resolves to the running program's own path, so children are the same program
    // wherever the desk was started from. posix_spawn needs a path, not a bare name.
    base_.program = fs::read_symlink("/proc/self/exe").string();
    base_.sqlite = o.sqlite;
    base_.postgres = o.postgres;
    base_.config_file = o.config_file;
    tls_ = !o.tls_cert.empty();
  }

  bool postgres() const { return !o_.postgres.empty(); }

  // The SQLite desk's one-time address, printed for the user who started it.
  std::string new_one_time_token() {
    // A new token replaces the one before it, so of several printed addresses the last one works.
    const std::lock_guard lock(token_mutex_);
    one_time_ = random_token(24);
    return one_time_;
  }
  bool take_one_time_token(const std::string& t) {
    // The comparison and the clearing happen under one lock, so two requests that arrive together
    // with the same token cannot both succeed. After use the token is empty, and the empty test
    // refuses any further attempt until a new one is made.
    const std::lock_guard lock(token_mutex_);
    if (one_time_.empty() || !same_secret(t, one_time_)) return false;
    one_time_.clear();
    return true;
  }

  void routes(httplib::Server& s, const std::string& origin);
  std::string origin_;
  bool loopback_ = false;  // listening on the loopback address
  bool approval_required_ = false;

 private:
  std::string address(const httplib::Request& req) const {
    if (o_.behind_proxy && req.has_header("X-Forwarded-For")) {
      // The proxy adds the address it saw last.
      const std::string f = req.get_header_value("X-Forwarded-For");
      // With "a, b" the part after the last comma is " b", and the erase drops its leading blank.
      // A header with a single address has no comma and is taken whole.
      const std::size_t comma = f.rfind(',');
      std::string a = comma == std::string::npos ? f : f.substr(comma + 1);
      a.erase(0, a.find_first_not_of(' '));
      return a;
    }
    return req.remote_addr;
  }

  void set_cookie(httplib::Response& res, const std::string& key) const {
    // HttpOnly hides the key from scripts, and SameSite=Strict keeps the browser from sending it
    // with requests that other sites cause. Secure is added when the browser's side is HTTPS, be
    // it the desk's own or the proxy's; a plain loopback desk leaves it off.
    std::string c = std::string(kCookie) + "=" + key + "; Path=/; HttpOnly; SameSite=Strict";
    if (tls_ || o_.behind_proxy) c += "; Secure";
    res.set_header("Set-Cookie", c);
  }

  // The session of the request; for a request that changes anything, only with its token.
  std::optional<Session> session(const httplib::Request& req, httplib::Response& res,
                                 bool signed_in, bool changes) {
    // An empty result means that the refusal has already been written to res, so a handler returns
    // at once without answering again. The token is tested before the sign-in: a changing request
    // without a session gets 403, a reading one 401. Signing in itself asks for signed_in = false,
    // because an anonymous session has a token too.
    std::optional<Session> s = sessions_.find(cookie_of(req));
    if (changes && (!s || !same_secret(req.get_header_value("X-CSRF-Token"), s->csrf))) {
      send_error(res, 403, _("missing or wrong CSRF token"));
      return std::nullopt;
    }
    if (signed_in && (!s || s->user.empty())) {
      send_error(res, 401, _("not signed in"));
      return std::nullopt;
    }
    return s;
  }

  CommandResult command(const Session& s, const std::string& name,
                        const std::vector<std::string>& args) {
    // The handler's thread waits here until the child has ended. User and password matter on
    // PostgreSQL alone; over SQLite the two helpers leave them out.
    return run_command(command_arguments(base_, name, s.user, args),
                       command_environment(base_, s.password));
  }

  // A command's JSON output, or its error line as the answer.
  void send_command_json(httplib::Response& res, const CommandResult& r) {
    // Exit status 77 is answered with 403 and other failures with 422; the body carries the
    // command's error text and its status. A command that succeeds but prints something other than
    // JSON gives 500.
    if (r.status != 0) {
      send_json(res, {{"error", r.err}, {"status", r.status}}, r.status == 77 ? 403 : 422);
      return;
    }
    const json j = json::parse(r.out, nullptr, false);
    if (j.is_discarded()) {
      send_error(res, 500, _("unreadable output of the command"));
      return;
    }
    send_json(res, j);
  }

  bool admin(const std::string& user, db::Connection& conn) const {
    return services::has_right(conn, user, user, o_.application, services::kAdminProcess);
  }

  std::shared_ptr<DeskRun> run_of(const Session& s, const std::string& id) {
    // Another user's run looks the same as an unknown id, so the answer does not tell that it
    // exists. The returned pointer shares ownership, and the caller can use the run after the lock
    // is released.
    const std::lock_guard lock(runs_mutex_);
    const auto it = runs_.find(id);
    if (it == runs_.end() || it->second->user() != s.user) return nullptr;
    return it->second;
  }

  void start_run(const Session& s, const httplib::Request& req, httplib::Response& res,
                 const RunRequest& r, const char* action);

  // The settings in force, as kpl52 config prints them.
  bool read_settings(toml::table& out) const {
    // The arguments are built by hand, as command_arguments would add a database option that is
    // not wanted here. False means the command failed or its output was not TOML; out is then left
    // as it was.
    std::vector<std::string> argv = {base_.program, "config"};
    if (!base_.config_file.empty()) argv.insert(argv.end(), {"--config", base_.config_file});
    const CommandResult r = run_command(argv, command_environment(base_, ""));
    if (r.status != 0) return false;
    try {
      out = toml::parse(r.out);
    } catch (const toml::parse_error&) {
      return false;
    }
    return true;
  }

  DeskOptions o_;
  CommandBase base_;
  bool tls_ = false;
  Sessions sessions_;
  // Shared by both ways of signing in and keyed by the result of address(), so behind a proxy it
  // counts per client and not for the proxy as a whole.
  SignInLimit limit_;
  DeskLog log_;
  std::mutex token_mutex_;
  // Empty while no token is outstanding.
  std::string one_time_;
  std::mutex runs_mutex_;
  // Keyed by run id. Runs are added and not removed while the desk lives, so a page can still ask
  // for a finished one. Destroying the map destroys the runs, and their destructors wait for the
  // children.
  std::map<std::string, std::shared_ptr<DeskRun>> runs_;
  // Atomic because start_run counts before it takes runs_mutex_.
  std::atomic<int> run_count_{0};
};

// All input is tested before the number is drawn and the folder made, so a refused request uses up
// no number and leaves no folder behind. Both a posting run and a reprint come through here;
// action is just the word for the log.
void Desk::start_run(const Session& s, const httplib::Request& req, httplib::Response& res,
                     const RunRequest& r, const char* action) {
  if (r.entries.empty()) {
    send_error(res, 400, _("choose at least one order"));
    return;
  }
  for (const std::string& e : r.entries)
    if (!is_entry(e)) {
      send_error(res, 400, say(_("not an order: %s"), e.c_str()));
      return;
    }
  if (r.destination.empty() || !is_plain(r.destination, 30)) {
    send_error(res, 400, _("choose a destination"));
    return;
  }
  const int n = ++run_count_;
  // The id is the run's number, a hyphen and a random part. The routes match ids with [0-9a-f-]+,
  // so a different token alphabet or separator would make runs impossible to reach.
  const std::string id = std::to_string(n) + "-" + random_token(4);
  const fs::path dir = fs::path(o_.work_dir) / ("r" + id);
  fs::create_directories(dir);
  // The folder receives the run's files, its terminal text among them, and is closed to other
  // accounts before the child starts writing.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  // The constructor starts the child, and it runs before the lock is taken, so a slow start does
  // not hold up requests about other runs. If the child cannot start, no exception comes: the run
  // is registered as done with status 71, and the page learns the reason from its state.
  auto run = std::make_shared<DeskRun>(id, n, s.user, dir.string(),
                                       command_arguments(base_, "run", s.user, {}),
                                       command_environment(base_, s.password), r);
  {
    const std::lock_guard lock(runs_mutex_);
    runs_[id] = run;
  }
  log_.write(
      s.user, address(req), action,
      {{"run", id}, {"orders", r.entries}, {"destination", r.destination}, {"post", r.post}});
  send_json(res, {{"id", id}}, 201);
}

// Registers the handlers and must run once, before the server listens. The settings are read here
// a single time, so a changed approval setting shows after the desk is started again; if they
// cannot be read, approval_required_ stays false. origin is kept for printing the next one-time
// address.
void Desk::routes(httplib::Server& srv, const std::string& origin) {
  origin_ = origin;
  // Whether orders must be approved before they are posted: the pages show approval then.
  if (toml::table config; read_settings(config))
    approval_required_ = config["approval"]["required"].value_or(false);
  // Set after routing, so the handlers need not repeat these headers. no-referrer also keeps a
  // one-time token in the address from being passed on in a Referer header, and no-store keeps
  // answers out of the browser's cache.
  srv.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy", kPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
  });
  // A request from a page of another origin than the one asked for (the Host it names, as
  // the browser reached the desk: 127.0.0.1 or localhost) is refused whatever it carries.
  const std::string scheme = tls_ ? "https://" : "http://";
  srv.set_pre_routing_handler([this, scheme](const httplib::Request& req, httplib::Response& res) {
    // On loopback, a page of any other name that resolves there (DNS rebinding) is refused.
    if (loopback_ && !o_.behind_proxy && !is_loopback(host_of(req.get_header_value("Host")))) {
      send_error(res, 403, _("request from another origin"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // The origin is compared as scheme plus Host, port included, so a page on another port of the
    // same machine is refused too. Behind a proxy the desk may see another scheme or Host than the
    // browser does, hence the exception. A request without an Origin header passes here and still
    // needs the session's token when it changes something.
    if (req.method != "GET" && req.has_header("Origin") && !o_.behind_proxy &&
        req.get_header_value("Origin") != scheme + req.get_header_value("Host")) {
      send_error(res, 403, _("request from another origin"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled lets httplib go on to the registered routes.
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const fs::path assets = o_.assets;
  auto page = [this, assets](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("token")) {
      // The one-time address: a signed-in session for the user who started the desk.
      const std::string a = address(req);
      // Asked before the token is compared, so an address over its limit cannot use up a token
      // either.
      if (!limit_.allowed(a)) {
        send_error(res, 429, _("too many sign-in attempts; wait a few minutes"));
        return;
      }
      // On PostgreSQL the first condition refuses at once and the token is not looked at. Either
      // way the attempt counts against the address.
      if (postgres() || !take_one_time_token(req.get_param_value("token"))) {
        limit_.failed(a);
        send_error(res, 403, _("this address was used already or is wrong"));
        return;
      }
      const std::string user = services::os_login();
      bool is_admin = false;
      // If the database cannot be opened or the right cannot be looked up, the sign-in goes on and
      // the user is simply no administrator.
      try {
        auto conn = db::open_sqlite(o_.sqlite);
        is_admin = admin(user, *conn);
      } catch (const std::exception&) {
      }
      // The password is empty because a desk over SQLite passes none to its children. The cookie
      // is set again from the returned session, whose key the browser has to use from here on.
      const auto s = sessions_.sign_in(cookie_of(req), user, "", is_admin);
      set_cookie(res, s->key);
      log_.write(user, a, "sign-in", json::object());
      // The token just used is gone, so a new one is made and printed at once for the next
      // browser. The flush brings it out even when standard output is a file or pipe and therefore
      // buffered.
      std::printf(_("kpl52 desk: the address was used; the next one-time address: %s/?token=%s\n"),
                  origin_.c_str(), new_one_time_token().c_str());
      std::fflush(stdout);
      // The redirect brings the browser to the plain address, so that reloading the page does not
      // send the used token again.
      res.status = 303;
      res.set_header("Location", "/");
      return;
    }
    res.set_content(read_file(assets / "index.html"), "text/html; charset=utf-8");
  };
  srv.Get("/", page);
  srv.Get("/index.html", page);
  // The names are a fixed list, so no path from a request reaches the file system. The copies name
  // = name and type = type are needed because a C++17 lambda cannot capture structured bindings
  // directly. The file is read on each request, and a replaced one shows without a restart.
  for (const auto& [name, type] :
       std::vector<std::pair<std::string, std::string>>{{"desk.js", "text/javascript"},
                                                        {"desk.css", "text/css"},
                                                        {"favicon.svg", "image/svg+xml"}}) {
    srv.Get("/" + name,
            [assets, name = name, type = type](const httplib::Request&, httplib::Response& res) {
              res.set_content(read_file(assets / name), type + "; charset=utf-8");
            });
  }

  // The page has to call this first: it opens an anonymous session when the browser has none and
  // hands out the CSRF token that the later POST requests must send back, signing in included. It
  // uses sessions_ directly because session() refuses where this route opens.
  srv.Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<Session> s = sessions_.find(cookie_of(req));
    if (!s) {
      s = sessions_.open();
      set_cookie(res, s->key);
    }
    send_json(res, {{"signed_in", !s->user.empty()},
                    {"user", s->user},
                    {"admin", s->admin},
                    {"csrf", s->csrf},
                    {"backend", postgres() ? "postgres" : "sqlite"},
                    {"idle_minutes", o_.idle_minutes},
                    {"approval", approval_required_}});
  });

  srv.Post("/api/signin", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, false, true);
    if (!s) return;
    const std::string a = address(req);
    if (!postgres()) {
      send_error(res, 400, _("this desk signs in through the address it printed at its start"));
      return;
    }
    if (!limit_.allowed(a)) {
      send_error(res, 429, _("too many sign-in attempts; wait a few minutes"));
      return;
    }
    // Parsing does not throw here; a body that is no object leaves both texts empty and ends in
    // the same refusal as a missing password, which also counts as a failed attempt.
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("user", "") : "";
    std::string password = body.is_object() ? body.value("password", "") : "";
    if (user.empty() || !is_plain(user, 63) || password.empty()) {
      limit_.failed(a);
      send_error(res, 401, _("wrong user or password"));
      return;
    }
    bool may = false, is_admin = false;
    try {
      CommandBase b = base_;
      // "x" only fills the command's place. The result is program, "x", "--pg" and the conninfo
      // with the user, so the conninfo is args[3]; a command of two words would move it to 4. The
      // same quoting of the user thus applies here and in the children.
      const auto args = command_arguments(b, "x", user, {});
      // Opening the connection as the user is the password check itself. The password goes into
      // single quotes with its quotes and backslashes escaped, so it stays one conninfo value: a'b
      // becomes 'a\'b'.
      auto conn = db::open_postgres(args[3] + " password='" + [&] {
        std::string q;
        for (const char c : password) {
          if (c == '\'' || c == '\\') q += '\\';
          q += c;
        }
        return q;
      }() + "'");
      is_admin = admin(user, *conn);
      // An administrator may sign in without the right to run cheques; others need it. An
      // exception from the connection or the lookup counts as a refusal.
      may = is_admin || services::has_right(conn.operator*(), user, user, o_.application, kRunName);
    } catch (const std::exception&) {
      may = false;
    }
    if (!may) {
      // Wrong password and missing right get the same status and text, so the answer does not tell
      // which it was.
      limit_.failed(a);
      OPENSSL_cleanse(password.data(), password.size());
      log_.write(user, a, "sign-in refused", json::object());
      send_error(res, 401, _("wrong user or password, or no right to run the cheques"));
      return;
    }
    // The session has to take the password before the next line overwrites this string. The answer
    // carries the returned session's CSRF token, which the page must use in place of the one it
    // had.
    const auto signed_in = sessions_.sign_in(s->key, user, password, is_admin);
    OPENSSL_cleanse(password.data(), password.size());
    set_cookie(res, signed_in->key);
    log_.write(user, a, "sign-in", json::object());
    send_json(
        res, {{"signed_in", true}, {"user", user}, {"admin", is_admin}, {"csrf", signed_in->csrf}});
  });

  srv.Post("/api/signout", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    sessions_.close(s->key);
    log_.write(s->user, address(req), "sign-out", json::object());
    send_json(res, {{"signed_in", false}});
  });

  srv.Get("/api/pending", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    send_command_json(res, command(*s, "pending", {"--json"}));
  });

  srv.Get("/api/destinations", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    // The printer list and its error are both sent, so a page can still offer the three file
    // destinations when the printers could not be listed.
    const report::KnownPrinters known = report::known_printers();
    send_json(res, {{"printers", known.names},
                    {"printers_error", known.error},
                    {"files", {"MetaFile", "Email", "Disco"}}});
  });

  // Returns false for a body that is no object. Entries that are not strings are dropped, and an
  // empty list or destination is left for start_run to refuse. A missing "post" counts as true: a
  // reprint has to say false.
  auto run_request = [](const json& body, RunRequest& r) {
    if (!body.is_object()) return false;
    for (const auto& e : body.value("orders", json::array()))
      if (e.is_string()) r.entries.push_back(e.get<std::string>());
    r.destination = body.value("destination", "");
    r.post = body.value("post", true);
    return true;
  };
  srv.Post("/api/runs", [this, run_request](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    RunRequest r;
    if (!run_request(json::parse(req.body, nullptr, false), r)) {
      send_error(res, 400, _("expected a JSON object"));
      return;
    }
    start_run(*s, req, res, r, r.post ? "run" : "reprint");
  });
  // The user's runs of this desk, newest last: a page opened again finds the one in hand.
  srv.Get("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    // The pointers are collected under the map's lock and the states asked after it, since state()
    // takes each run's own lock and should not hold up the map.
    std::vector<std::shared_ptr<DeskRun>> mine;
    {
      const std::lock_guard lock(runs_mutex_);
      for (const auto& [id, run] : runs_)
        if (run->user() == s->user) mine.push_back(run);
    }
    json out = json::array();
    for (const auto& run : mine) {
      const json st = run->state();
      out.push_back({{"id", st["id"]}, {"state", st["state"]}, {"order", run->order()}});
    }
    // The map is ordered by id as text, where "10-" comes before "2-"; sorting by the run's number
    // restores the order of starting.
    std::sort(out.begin(), out.end(),
              [](const json& a, const json& b) { return a["order"] < b["order"]; });
    send_json(res, out);
  });
  srv.Get(R"(/api/runs/([0-9a-f-]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    // matches[1] is the id from the path. run_of also compares the user, so a clerk gets 404 for a
    // colleague's run.
    const auto run = run_of(*s, req.matches[1]);
    if (!run) {
      send_error(res, 404, _("no such run"));
      return;
    }
    // Waits a little for the end, so that a page asking often gets the summary soon.
    run->wait_end(req.has_param("wait") ? 200 : 0);
    send_json(res, run->state());
  });
  srv.Get(R"(/api/runs/([0-9a-f-]+)/pages/([0-9]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
            const auto s = session(req, res, true, false);
            if (!s) return;
            const auto run = run_of(*s, req.matches[1]);
            // The request chooses a page by number alone; the file name comes from the run's own
            // preview event. Unknown run, page 0 and a page past the last all give an empty name
            // and thus 404.
            const std::string file = run ? run->page(std::stoul(req.matches[2])) : std::string();
            if (file.empty()) {
              send_error(res, 404, _("no such page"));
              return;
            }
            res.set_content(read_file(file), "image/png");
          });
  srv.Post(R"(/api/runs/([0-9a-f-]+)/answer)", [this](const httplib::Request& req,
                                                      httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    const auto run = run_of(*s, req.matches[1]);
    const json body = json::parse(req.body, nullptr, false);
    if (!run || !body.is_object()) {
      send_error(res, 404, _("no such run"));
      return;
    }
    // A missing "print" counts as no, so cheques are printed only on an explicit true.
    const bool print = body.value("print", false);
    // A second answer, or one before the preview or after the end, gets 409 and is not logged. A
    // line that could not be written whole to the child counts the same.
    if (!run->answer(print)) {
      send_error(res, 409, _("the run is not asking"));
      return;
    }
    log_.write(s->user, address(req), print ? "print" : "do not print", {{"run", run->id()}});
    send_json(res, run->state());
  });

  srv.Get("/api/register", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    std::vector<std::string> args = {"--json"};
    // Each bound is optional by itself; "from" becomes --from and "to" becomes --to, so the
    // parameter names have to match the command's options.
    for (const char* p : {"from", "to"}) {
      const std::string v = req.get_param_value(p);
      if (v.empty()) continue;
      if (!is_date(v)) {
        send_error(res, 400, say(_("%s: expected a date YYYY-MM-DD"), p));
        return;
      }
      args.insert(args.end(), {std::string("--") + p, v});
    }
    const std::string bank = req.get_param_value("bank");
    if (!bank.empty()) {
      if (!is_plain(bank, 4)) {
        send_error(res, 400, _("bank: not a bank code"));
        return;
      }
      args.insert(args.end(), {"--bank", bank});
    }
    const std::string state = req.get_param_value("state");
    // Any other value is passed over and the command runs without --state, unlike a malformed date
    // or bank, which is answered with 400.
    if (state == "issued" || state == "void" || state == "spoiled")
      args.insert(args.end(), {"--state", state});
    send_command_json(res, command(*s, "register", args));
  });

  srv.Post("/api/void", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    const json body = json::parse(req.body, nullptr, false);
    const std::string cheque = body.is_object() ? body.value("cheque", "") : "";
    const std::string reason = body.is_object() ? body.value("reason", "") : "";
    if (cheque.empty() || !is_plain(cheque, 120) || reason.empty() || !is_plain(reason, 500)) {
      send_error(res, 400, _("give the cheque and the reason"));
      return;
    }
    // The arguments reach the child as separate strings with no shell in between, so blanks and
    // quotes in the reason arrive unchanged.
    const CommandResult r = command(*s, "void", {"--cheque", cheque, "--reason", reason});
    // Written before the status is tested, so refused attempts are in the log too, with the
    // command's status.
    log_.write(s->user, address(req), r.status == 0 ? "void" : "void refused",
               {{"cheque", cheque}, {"reason", reason}, {"status", r.status}});
    if (r.status != 0) {
      send_json(res, {{"error", r.err}, {"status", r.status}}, r.status == 77 ? 403 : 422);
      return;
    }
    send_json(res, {{"voided", cheque}, {"said", r.out}});
  });

  srv.Get("/api/chequebooks", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    send_command_json(res, command(*s, "chequebook list", {"--json"}));
  });

  // Spoils an issued cheque's form (its payment moves to the next form), a range of them, or
  // a blank form, as kpl52 spoil.
  srv.Post("/api/spoil", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    const json body = json::parse(req.body, nullptr, false);
    const std::string reason = body.is_object() ? body.value("reason", "") : "";
    std::string by, what;
    // The key found becomes the option name, --cheque, --range or --form. If a body holds more
    // than one, the last in this order wins: cheque and form together spoil the form.
    for (const char* k : {"cheque", "range", "form"}) {
      if (body.is_object() && body.contains(k) && body[k].is_string()) {
        by = k;
        what = body[k].get<std::string>();
      }
    }
    if (by.empty() || what.empty() || !is_plain(what, 120) || reason.empty() ||
        !is_plain(reason, 500)) {
      send_error(res, 400, _("give the cheque or form and the reason"));
      return;
    }
    const CommandResult r = command(*s, "spoil", {"--" + by, what, "--reason", reason});
    log_.write(s->user, address(req), r.status == 0 ? "spoil" : "spoil refused",
               {{by, what}, {"reason", reason}, {"status", r.status}});
    if (r.status != 0) {
      send_json(res, {{"error", r.err}, {"status", r.status}}, r.status == 77 ? 403 : 422);
      return;
    }
    // Both streams are sent, so what the command wrote to its error output while succeeding
    // reaches the clerk as well.
    send_json(res, {{"spoiled", what}, {"said", r.out + r.err}});
  });

  srv.Get("/api/positive-pay", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    const std::string bank = req.get_param_value("bank");
    const std::string account = req.get_param_value("account");
    if (bank.empty() || account.empty() || !is_plain(bank, 4) || !is_plain(account, 20)) {
      send_error(res, 400, _("give the bank and the account"));
      return;
    }
    // Each request gets a folder with a random name, as two downloads at the same time would
    // otherwise write the same positive-pay.csv.
    const fs::path dir = fs::path(o_.work_dir) / ("pp-" + random_token(8));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path out = dir / "positive-pay.csv";
    std::vector<std::string> args = {"--bank", bank, "--account", account, "--out", out.string()};
    for (const char* p : {"from", "to"}) {
      const std::string v = req.get_param_value(p);
      if (v.empty()) continue;
      if (!is_date(v)) {
        send_error(res, 400, say(_("%s: expected a date YYYY-MM-DD"), p));
        return;
      }
      args.insert(args.end(), {std::string("--") + p, v});
    }
    const CommandResult r = command(*s, "positive-pay", args);
    // The file has to be read before its folder is removed. On a failed command there may be none;
    // the text is then empty and unused, because the status is tested next.
    const std::string csv = read_file(out);
    fs::remove_all(dir);
    if (r.status != 0) {
      send_json(res, {{"error", r.err}, {"status", r.status}}, r.status == 77 ? 403 : 422);
      return;
    }
    // Reached after success alone, so this log row stands for a file that was handed out.
    log_.write(s->user, address(req), "positive pay", {{"bank", bank}, {"account", account}});
    res.set_header("Content-Disposition", "attachment; filename=\"positive-pay.csv\"");
    res.set_content(csv, "text/csv; charset=utf-8");
  });

  srv.Get("/api/log", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    std::vector<std::string> args = {"--json"};
    const std::string since = req.get_param_value("since");
    if (!since.empty()) {
      if (!is_plain(since, 19)) {
        send_error(res, 400, _("since: a row ID or a date"));
        return;
      }
      args.insert(args.end(), {"--since", since});
    }
    const std::string user = req.get_param_value("user");
    if (!user.empty()) {
      if (!is_plain(user, 63)) {
        send_error(res, 400, _("user: not a user name"));
        return;
      }
      args.insert(args.end(), {"--user", user});
    }
    const CommandResult r = command(*s, "log", args);
    if (r.status != 0) {
      send_json(res, {{"error", r.err}, {"status", r.status}}, r.status == 77 ? 403 : 422);
      return;
    }
    // The desk's own rows are added after the log command has succeeded, so a user it turns away
    // with 77 sees neither log. If its output cannot be parsed, the errors become an empty array
    // and the desk's rows still go out.
    json errors = json::parse(r.out, nullptr, false);
    send_json(res,
              {{"errors", errors.is_discarded() ? json::array() : errors}, {"desk", log_.read()}});
  });

  srv.Get("/api/approvals", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    send_command_json(res, command(*s, "approvals", {"--json"}));
  });

  // Approves the chosen orders, or withdraws their approvals, as kpl52 approve.
  srv.Post("/api/approve", [this](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
      send_error(res, 400, _("expected a JSON object"));
      return;
    }
    std::string select;
    // One entry that is no order refuses the whole request, so the command does not run on part of
    // what was chosen. Orders 1001 and 1002 are passed as "1001,1002".
    for (const auto& e : body.value("orders", json::array())) {
      if (!e.is_string() || !is_entry(e.get<std::string>())) {
        send_error(res, 400, _("choose at least one order"));
        return;
      }
      select += (select.empty() ? "" : ",") + e.get<std::string>();
    }
    // The same route serves both directions. Withdrawing reads "reason" and requires it; approving
    // reads "note", which may be empty and is then left out of the arguments.
    const bool revoke = body.value("revoke", false);
    const std::string text = body.value(revoke ? "reason" : "note", "");
    if (select.empty() || !is_plain(text, 500) || (revoke && text.empty())) {
      send_error(res, 400, _("choose the orders, and say why approvals are withdrawn"));
      return;
    }
    std::vector<std::string> args = {"--select", select};
    if (revoke) {
      args.insert(args.end(), {"--revoke", "--reason", text});
    } else if (!text.empty()) {
      args.insert(args.end(), {"--note", text});
    }
    const CommandResult r = command(*s, "approve", args);
    log_.write(s->user, address(req), revoke ? "revoke approval" : "approve",
               {{"orders", select}, {"text", text}, {"status", r.status}});
    // Success and failure share one body here: the page reads status and said, and there is no
    // "error" key as in the other routes.
    send_json(res, {{"status", r.status}, {"said", r.out + r.err}},
              r.status == 0 ? 200 : (r.status == 77 ? 403 : 422));
  });

  auto settings = [this](toml::table& out) { return read_settings(out); };

  srv.Get("/api/offsets", [this, settings](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, false);
    if (!s) return;
    const std::string printer = req.get_param_value("printer");
    toml::table config;
    if (!is_plain(printer, 30) || !settings(config)) {
      send_error(res, 422, _("the configuration cannot be read"));
      return;
    }
    const auto [x, y] = offsets_of(config, printer);
    send_json(res, {{"printer", printer}, {"offset_x", x}, {"offset_y", y}});
  });

  // The calibration page, as kpl52 align prints it; an administrator may try other offsets
  // for the printer, through a copy of the settings in force with them in the printer's table.
  srv.Post("/api/align", [this, settings](const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req, res, true, true);
    if (!s) return;
    const json body = json::parse(req.body, nullptr, false);
    const std::string dest = body.is_object() ? body.value("destination", "") : "";
    if (dest.empty() || !is_plain(dest, 30)) {
      send_error(res, 400, _("choose a printer"));
      return;
    }
    const bool trying = body.contains("offset_x") || body.contains("offset_y");
    // The flag was settled at sign-in, so a right granted or withdrawn later counts from the next
    // sign-in.
    if (trying && !s->admin) {
      send_error(res, 403, _("only an administrator sets a printer's offsets"));
      return;
    }
    std::vector<std::string> argv = {base_.program, "align", "--dest", dest};
    // One random stem names both the PDF and the trial settings, so requests at the same time do
    // not share files. Disco prints into a file and therefore needs a name for it.
    const std::string stem = (fs::path(o_.work_dir) / ("align-" + random_token(6))).string();
    if (dest == "Disco") argv.insert(argv.end(), {"--tmpfile", stem + ".pdf"});
    // Stays empty unless offsets are tried. Then it holds them as settings lines, which go back to
    // the page and into the log; nothing here changes the settings file itself.
    std::string keep;
    if (trying) {
      const json& jx = body["offset_x"];
      const json& jy = body["offset_y"];
      if (!jx.is_number_integer() || !jy.is_number_integer() || std::abs(jx.get<long>()) > 5000 ||
          std::abs(jy.get<long>()) > 5000) {
        send_error(res, 400, _("offsets are whole thousandths of an inch, -5000 to 5000"));
        return;
      }
      toml::table config;
      if (!settings(config)) {
        send_error(res, 422, _("the configuration cannot be read"));
        return;
      }
      // Disco prints through [printer] device, whose offsets it takes.
      const std::string printer =
          dest == "Disco" ? config["printer"]["device"].value_or(std::string()) : dest;
      toml::table& printers = *config["printer"].as_table();
      toml::table own;
      own.insert_or_assign("offset_x", jx.get<std::int64_t>());
      own.insert_or_assign("offset_y", jy.get<std::int64_t>());
      // Without a printer name, as when Disco is chosen and no device is set, the offsets go into
      // [printer] itself. offsets_of reads them from there as the general values.
      if (printer.empty()) {
        printers.insert_or_assign("offset_x", jx.get<std::int64_t>());
        printers.insert_or_assign("offset_y", jy.get<std::int64_t>());
        keep = "[printer]\n";
      } else {
        printers.insert_or_assign(printer, own);
        keep = "[printer." + printer + "]\n";
      }
      keep += "offset_x = " + std::to_string(jx.get<long>()) +
              "\noffset_y = " + std::to_string(jy.get<long>()) + "\n";
      const std::string file = stem + ".toml";
      {
        std::ofstream out(file, std::ios::trunc);
        out << config << "\n";
      }
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace);
      argv.insert(argv.end(), {"--config", file});
    } else if (!base_.config_file.empty()) {
      argv.insert(argv.end(), {"--config", base_.config_file});
    }
    // The arguments name no user and no database, hence the empty password.
    const CommandResult r = run_command(argv, command_environment(base_, ""));
    log_.write(s->user, address(req), "calibration page",
               {{"destination", dest}, {"status", r.status}, {"offsets", keep}});
    send_json(res, {{"status", r.status}, {"said", r.out + r.err}, {"keep", keep}},
              r.status == 0 ? 200 : 422);
  });
}

// A signal handler gets no argument of its own, so it finds the server through this pointer. It is
// null before listening starts and after it ends, and a signal then does nothing here.
std::atomic<httplib::Server*> running_server{nullptr};

void stop_server(int) {
  if (httplib::Server* s = running_server.load()) s->stop();
}

}  // namespace

// Tests the options before anything is opened and returns an exit status for each failure. The
// order after that matters: the port is bound before the Desk is built, because with port 0 the
// printed address depends on it, and the routes are in place before listening begins.
int serve(const DeskOptions& o) {
  const std::optional<ListenAddress> at = parse_listen_address(o.listen);
  if (!at) {
    std::fprintf(
        stderr, "%s\n",
        say(_("kpl52: --listen: expected ADDR:PORT, got \"%s\""), o.listen.c_str()).c_str());
    return 64;
  }
  // Either option alone turns TLS on for this test, so a forgotten second one is reported and does
  // not lead to a desk on plain HTTP.
  const bool tls = !o.tls_cert.empty() || !o.tls_key.empty();
  if (tls && (o.tls_cert.empty() || o.tls_key.empty())) {
    std::fprintf(stderr, "%s\n", _("kpl52: --tls-cert and --tls-key go together"));
    return 64;
  }
  if (!is_loopback(at->host) && !tls && !o.behind_proxy) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: --listen %s: an address other than loopback needs --tls-cert and "
                       "--tls-key, or --behind-proxy"),
                     o.listen.c_str())
                     .c_str());
    return 64;
  }
  if (o.postgres.empty() && !is_loopback(at->host)) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: --listen %s: a desk over SQLite serves the user who started it, "
                       "on the loopback address only"),
                     o.listen.c_str())
                     .c_str());
    return 64;
  }
  if (!fs::is_regular_file(fs::path(o.assets) / "index.html")) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: %s: the desk's pages are not there"), o.assets.c_str()).c_str());
    return 66;
  }
  // The runs' output names are the work folder's, which a base name of 60 characters holds.
  if (o.work_dir.size() > 40) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: --work %s: at most 40 characters"), o.work_dir.c_str()).c_str());
    return 64;
  }
  std::error_code ec;
  fs::create_directories(o.work_dir, ec);
  fs::permissions(o.work_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    std::fprintf(stderr, "kpl52: %s: %s\n", o.work_dir.c_str(), ec.message().c_str());
    return 73;
  }

  std::unique_ptr<httplib::Server> srv;
  if (tls) {
    // SSLServer derives from Server, so the code below treats both alike. An unusable certificate
    // or key shows in is_valid(), not as an exception.
    auto ssl = std::make_unique<httplib::SSLServer>(o.tls_cert.c_str(), o.tls_key.c_str());
    if (!ssl->is_valid()) {
      std::fprintf(stderr, "%s\n",
                   say(_("kpl52: %s, %s: not a usable certificate and key"), o.tls_cert.c_str(),
                       o.tls_key.c_str())
                       .c_str());
      return 66;
    }
    srv = std::move(ssl);
  } else {
    srv = std::make_unique<httplib::Server>();
  }
  // 1 << 20 is 1,048,576 bytes; httplib refuses a larger request body before a handler sees it.
  srv->set_payload_max_length(1 << 20);
  srv->set_keep_alive_timeout(5);
  // With port 0 the system picks a free port and the call returns it, or a negative number on
  // failure, which is tested further down. A given port is bound in the next condition.
  const int port = at->port == 0 ? srv->bind_to_any_port(at->host) : at->port;
  if (at->port != 0 && !srv->bind_to_port(at->host, at->port)) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: --listen %s: cannot listen there"), o.listen.c_str()).c_str());
    return 69;
  }
  if (port < 0) {
    std::fprintf(stderr, "%s\n",
                 say(_("kpl52: --listen %s: cannot listen there"), o.listen.c_str()).c_str());
    return 69;
  }
  // An IPv6 address contains colons and needs brackets in front of a port: "::1" becomes "[::1]".
  const std::string host =
      at->host.find(':') != std::string::npos ? "[" + at->host + "]" : at->host;
  // Behind a proxy the desk does not know the address that browsers use, so the origin stays
  // empty.
  const std::string origin =
      o.behind_proxy ? std::string()
                     : (tls ? "https://" : "http://") + host + ":" + std::to_string(port);
  Desk desk(o);
  // The request check in routes() reads this flag, so it has to be set before the first request.
  desk.loopback_ = is_loopback(at->host);
  desk.routes(*srv, origin);
  std::printf(_("kpl52 desk: listening on %s://%s:%d\n"), tls ? "https" : "http", host.c_str(),
              port);
  if (o.postgres.empty())
    std::printf(_("kpl52 desk: open %s/?token=%s\n"), origin.c_str(),
                desk.new_one_time_token().c_str());
  std::fflush(stdout);

  // Set before the handlers are installed, so that a signal arriving right after finds the server.
  running_server = srv.get();
  struct sigaction sa {};
  sa.sa_handler = stop_server;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a browser that has gone, or to the answer pipe of a run that has ended, then
  // returns an error where the signal would end the whole desk. spawn() gives the children the
  // default back.
  signal(SIGPIPE, SIG_IGN);
  // Blocks until stop() is called. Afterwards the pointer is cleared while the server still
  // exists; then the Desk goes first, waiting for its runs, and the server after it.
  srv->listen_after_bind();
  running_server = nullptr;
  return 0;
}

}  // namespace kpl52::desk
