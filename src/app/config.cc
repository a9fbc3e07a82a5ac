/*
 * Finds the configuration file, turns it into a Config and writes a Config out again as TOML.
 * load_config leads: it picks the file, refuses it by owner, mode and size, parses it, looks for
 * passwords in the whole tree, and then reads each table through a Section that copies the keys
 * present over the defaults. A Section remembers which keys were asked for, so its done() has to
 * come last, when whatever is left is unknown. Problems in the file are thrown as ConfigError, so
 * a caller gets a complete Config or none. Checks that passed are collected in Config::checks for
 * describe_config to show.
 */
#include "app/config.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <sstream>
#include <vector>

#include "app/input_file.h"
#include "host/messages.h"
#include "host/money.h"
#include "platform/files/private_file.h"
#include "platform/report/image_stamp.h"

namespace kpl52::app {

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;  // a configuration is a few hundred bytes

std::string at(const std::string& file, const toml::source_region& where) {
  return file + ":" + std::to_string(where.begin.line);
}

// Characters of a UTF-8 text (toml++ has checked the encoding).
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted: "ñ" is C3 B1, of which only C3
  // counts, so it is one character.
  for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

bool is_password_key(std::string_view key) {
  // These two hold the word but only name the place of a password. They are compared exactly,
  // before the lower-casing, so "Password_Env" is refused like any other password key.
  if (key == "password_env" || key == "password_file") return false;
  std::string lower(key);
  // std::tolower is undefined for a negative char, which a byte of a UTF-8 key can be; hence the
  // cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

// A password is refused wherever it stands, also outside [smtp] and inside arrays.
void refuse_passwords(const toml::node& node, const std::string& file, const std::string& path) {
  if (const toml::table* table = node.as_table()) {
    for (auto&& [key, value] : *table) {
      const std::string name =
          path.empty() ? std::string(key.str()) : path + "." + std::string(key.str());
      // The message gives the key and its line but not the value, so the password itself is not
      // printed.
      if (is_password_key(key.str())) {
        throw ConfigError(say(_("%s: %s: a password is never kept in the configuration; use "
                                "[smtp] password_env or password_file"),
                              at(file, key.source()).c_str(), name.c_str()));
      }
      refuse_passwords(value, file, name);
    }
  } else if (const toml::array* array = node.as_array()) {
    // The elements of an array have no names, so they go on under the path of the array.
    for (const toml::node& element : *array) refuse_passwords(element, file, path);
  }
}

// One table of the file: its keys are read through it, and any key left unread is unknown.
class Section {
 public:
  // The table and the file name are held by reference and must outlive the Section; only the
  // section's name is its own copy.
  Section(const toml::table& table, std::string name, const std::string& file)
      : table_(table), name_(std::move(name)), file_(file) {}

  void text(std::string_view key, std::string& target, std::size_t max_chars,
            bool may_be_empty = true) {
    // The same pattern in each reader: an absent key leaves the target at its default, and a
    // present one is checked completely before the target is written.
    const toml::node* node = take(key);
    if (!node) return;
    if (!node->is_string()) wrong(key, *node, _("must be a text in quotes"));
    const std::string value = node->as_string()->get();
    if (!may_be_empty && value.empty()) wrong(key, *node, _("must not be empty"));
    // Counted in characters, not bytes, so accented letters do not shorten the room for a name.
    if (characters(value) > max_chars)
      wrong(key, *node,
            say(_("is longer than %zu characters"), static_cast<std::size_t>(max_chars)));
    // Refuses line breaks and tabs as well. The bytes of multi-byte characters are 0x80 or more
    // and pass, but only as unsigned char; as negative values they would fall below 0x20.
    for (const unsigned char c : value) {
      if (c < 0x20 || c == 0x7F) wrong(key, *node, _("holds a control character"));
    }
    target = value;
  }
  void whole(std::string_view key, int& target, int low, int high) {
    const toml::node* node = take(key);
    if (!node) return;
    if (!node->is_integer()) wrong(key, *node, _("must be a whole number"));
    // Compared at its full 64 bits before narrowing: 4294967297 cut to a 32-bit int would be 1 and
    // pass as in range.
    const std::int64_t value = node->as_integer()->get();
    if (value < low || value > high) {
      wrong(key, *node,
            say(_("must be from %lld to %lld, not %lld"), static_cast<long long>(low),
                static_cast<long long>(high), static_cast<long long>(value)));
    }
    target = static_cast<int>(value);
  }
  // A path: a relative one is taken from the folder of the file.
  void path(std::string_view key, std::string& target, bool may_be_empty = true) {
    // Read into a local first, so that the target keeps its default when the key is absent.
    std::string value;
    text(key, value, 4096, may_be_empty);
    // An absent key and an empty text both leave the value empty; only the table can tell them
    // apart.
    if (!table_.get(key)) return;
    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    // With the file /etc/kpl52/kpl52.toml, "secret" becomes /etc/kpl52/secret. An empty or
    // absolute path stays as written, and so does any path when the file was named without a
    // folder.
    target =
        value.empty() || value.front() == '/' || folder.empty() ? value : (folder / value).string();
  }
  // One of the texts in `allowed`.
  void choice(std::string_view key, std::string& target,
              std::initializer_list<std::string_view> allowed) {
    const toml::node* node = table_.get(key);
    std::string value;
    // Marks the key as read and makes the usual text checks; the node fetched above is kept to
    // place the error message.
    text(key, value, 64);
    if (!node) return;
    std::string names;
    for (std::string_view a : allowed) {
      if (a == value) {
        target = value;
        return;
      }
      // Collects the allowed texts for the message, as in "es", "en", "".
      names += (names.empty() ? "\"" : ", \"") + std::string(a) + "\"";
    }
    wrong(key, *node, say(_("must be one of %s, not \"%s\""), names.c_str(), value.c_str()));
  }
  void yes_no(std::string_view key, bool& target) {
    const toml::node* node = take(key);
    if (!node) return;
    if (!node->is_boolean()) wrong(key, *node, _("must be true or false"));
    target = node->as_boolean()->get();
  }
  // An amount of money, whole or with cents, in cents.
  void amount(std::string_view key, std::optional<Cents>& target) {
    const toml::node* node = take(key);
    if (!node) return;
    std::optional<Cents> cents;
    // A whole number and one with decimals go through the same money_cents. Any other type leaves
    // the optional empty and is refused below, together with the amounts money_cents does not
    // accept.
    if (node->is_integer()) cents = money_cents(static_cast<double>(node->as_integer()->get()));
    if (node->is_floating_point()) cents = money_cents(node->as_floating_point()->get());
    if (!cents) wrong(key, *node, _("must be an amount of money, such as 5000000 or 2500.50"));
    target = *cents;
  }
  // A table below this one, whose keys are checked by its own Section.
  const toml::table* table(std::string_view key) {
    // The pointer returned leads into the parsed tree and is valid only as long as that tree. Null
    // means the table is absent, and the caller then keeps all its defaults.
    const toml::node* node = take(key);
    if (!node) return nullptr;
    if (!node->is_table()) wrong(key, *node, _("must be a table"));
    return node->as_table();
  }
  // Every table below this one that is not a key read otherwise.
  std::vector<std::pair<std::string, const toml::table*>> remaining_tables() {
    std::vector<std::pair<std::string, const toml::table*>> out;
    for (auto&& [key, node] : table_) {
      // Call this after the keys with fixed names were read and before done(). Tables found here
      // are marked as read; a leftover key that is not a table stays unmarked, for done() to
      // refuse.
      if (read_.count(std::string(key.str())) || !node.is_table()) continue;
      read_.insert(std::string(key.str()));
      out.emplace_back(std::string(key.str()), node.as_table());
    }
    return out;
  }
  // Refuses the first key that was not read.
  void done() const {
    // toml++ keeps a table sorted by key, so the first unknown key is the first in that order, not
    // in the order of the file.
    for (auto&& [key, node] : table_) {
      if (read_.count(std::string(key.str()))) continue;
      throw ConfigError(name_.empty()
                            ? say(_("%s: %s: unknown key"), at(file_, key.source()).c_str(),
                                  qualified(key.str()).c_str())
                            : say(_("%s: %s: unknown key in [%s]"), at(file_, key.source()).c_str(),
                                  qualified(key.str()).c_str(), name_.c_str()));
    }
  }
  const std::string& file() const { return file_; }

 private:
  const toml::node* take(std::string_view key) {
    // Marked even when the table does not have the key, which does no harm: done() only goes
    // through keys that are there.
    read_.insert(std::string(key));
    return table_.get(key);
  }
  std::string qualified(std::string_view key) const {
    return name_.empty() ? std::string(key) : name_ + "." + std::string(key);
  }
  // Does not return, so the readers can go on using the node after a failed test without an else.
  [[noreturn]] void wrong(std::string_view key, const toml::node& node,
                          const std::string& why) const {
    throw ConfigError(at(file_, node.source()) + ": " + qualified(key) + " " + why);
  }

  const toml::table& table_;
  std::string name_;
  const std::string& file_;
  // The keys asked for so far; done() refuses what the table holds beyond them.
  std::set<std::string> read_;
};

bool conninfo_has_password(const std::string& conninfo) {
  char* error = nullptr;
  // libpq reads both the keyword form and the URI form. It fills in only what the string itself
  // says, so a password from the environment is not found here.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return false;  // an unreadable connection string is reported when the run connects
  }
  bool found = false;
  // The array ends with an entry whose keyword is null; options the string did not mention have a
  // null value.
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) found = true;
  }
  PQconninfoFree(options);
  return found;
}

std::string home_folder() {
  // An empty HOME counts as unset and leads to the user's entry in the password database.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// Which configuration file the search finds, in its order.
std::vector<std::string> search_order() {
  // Only candidates are listed here; find_config tests which one exists.
  std::vector<std::string> files;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative $XDG_CONFIG_HOME is ignored, as the base-directory convention says.
  if (xdg && xdg[0] == '/') {
    files.push_back(std::string(xdg) + "/kpl52/kpl52.toml");
  } else if (const std::string home = home_folder(); !home.empty()) {
    files.push_back(home + "/.config/kpl52/kpl52.toml");
  }
  // Last, so a file of the user's own is found first. The files are not merged: the first one
  // found is the whole configuration.
  files.push_back("/etc/kpl52/kpl52.toml");
  return files;
}

// The whole file, refused unless it is a regular file of a sensible size: a folder, a device
// or a pipe given as the configuration is never read as one. Nor is a file that someone else
// wrote or may write: the configuration says where the payments go.
std::string read_regular_file(const std::string& file, std::vector<std::string>& checks) {
  InputFile in(file);
  if (in.folder())
    throw ConfigError(say(_("%s: is a folder, not a configuration file"), file.c_str()));
  if (!in.problem().empty()) throw ConfigError(in.problem());
  // Owner root is accepted beside the user, which is what lets the shared file under /etc be used.
  if (in.owner() != geteuid() && in.owner() != 0)
    throw ConfigError(say(_("%s: is owned by uid %u, neither by you (uid %u) nor by root; a "
                            "configuration is read only from its user or from root"),
                          file.c_str(), static_cast<unsigned>(in.owner()),
                          static_cast<unsigned>(geteuid())));
  // 022 are the write bits of group and others: mode 0664 leaves 020 and is refused, 0644 leaves
  // nothing and passes.
  if ((in.mode() & 022) != 0)
    throw ConfigError(say(_("%s: has mode %04o, so others may write it; a configuration is "
                            "writable by its owner alone (chmod go-w)"),
                          file.c_str(), static_cast<unsigned>(in.mode())));
  checks.push_back(say(_("%s: a regular file owned by %s, writable by no one else (mode %04o)"),
                       file.c_str(), in.owner() == geteuid() ? _("you") : _("root"),
                       static_cast<unsigned>(in.mode())));
  // Checked before the buffer is made, since the buffer takes the size the file reports.
  if (in.size() > kMaxFileBytes)
    throw ConfigError(
        say(_("%s: larger than %zu bytes"), file.c_str(), static_cast<std::size_t>(kMaxFileBytes)));
  std::string text(in.size(), '\0');
  std::size_t got = 0;
  // One read may give fewer bytes than asked for, so reading goes on until the buffer is full or
  // the file ends.
  while (got < text.size()) {
    const ssize_t n = in.read(text.data() + got, text.size() - got);
    if (n < 0) throw ConfigError(in.problem());
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that would remain if the file ended before its reported size.
  text.resize(got);
  return text;
}

// A password file that exists must be the user's secret alone; one that does not is told
// when a notice needs it.
void check_password_file(Config& config, const std::string& file, const toml::table& smtp) {
  const std::string& path = config.smtp.password_file;
  if (path.empty()) return;
  struct stat st;
  // lstat looks at the name itself, so a link whose target is missing still counts as existing and
  // goes on to the stricter check. Errors other than ENOENT go on to it too.
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    config.checks.push_back(say(_("password_file %s: does not exist"), path.c_str()));
    return;
  }
  // The check from the files namespace, not the function of the same name below, which also
  // demands a PNG image.
  const std::string problem = files::private_file_problem(path);
  if (!problem.empty())
    throw ConfigError(say(_("%s: smtp.password_file: %s"),
                          at(file, smtp.get("password_file")->source()).c_str(), problem.c_str()));
  config.checks.push_back(
      say(_("password_file %s: a regular file of yours, no link, readable by you alone"),
          path.c_str()));
}

void read_offsets(Section& section, report::Offset& offset) {
  // A key that is absent leaves the value the offset came with; the printers with a table of their
  // own inherit through this.
  section.whole("offset_x", offset.x, -kMaxOffset, kMaxOffset);
  section.whole("offset_y", offset.y, -kMaxOffset, kMaxOffset);
}

std::string quoted(const std::string& text) {
  std::ostringstream out;
  // toml++ writes the quotes and the escapes, so a quote or a backslash in the text stays valid
  // TOML.
  out << toml::value<std::string>(text);
  return out.str();
}

// A printer name as a TOML key: bare when it can be, else quoted.
std::string key_of(const std::string& name) {
  // A dot is not in the list: a bare "office.2" would be read as a table 2 inside office, so such
  // a name is quoted.
  const bool bare = !name.empty() && name.find_first_not_of(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789_-") == std::string::npos;
  return bare ? name : quoted(name);
}

// Why a file that only its owner should see (a signature's image) may not be used; empty when
// it may: a regular file, not a link, of the user's, that no one else may read or write, and a
// PNG image.
std::string private_file_problem(const std::string& path) {
  struct stat st;
  // Not stat, which would follow a link and describe its target, so the link test below could
  // never hold.
  if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode))
    return say(_("%s: is a symbolic link; name the file itself"), path.c_str());
  if (!S_ISREG(st.st_mode)) return say(_("%s: is not a regular file"), path.c_str());
  if (st.st_uid != geteuid())
    return say(_("%s: belongs to another user; it must be yours"), path.c_str());
  // 077 are all the rights of group and others: 0640 leaves 040 and is refused, 0600 passes. The
  // mask in the message removes the file type bits, so the mode reads 0640.
  if ((st.st_mode & 077) != 0)
    return say(
        _("%s: others may read or change it (mode %04o); make it yours alone with chmod 600"),
        path.c_str(), static_cast<unsigned>(st.st_mode & 07777));
  // The content is looked at last, once type, owner and mode are accepted.
  return report::png_problem(path);
}

}  // namespace

std::string find_config(const std::string& given) {
  // A file named by the user is returned without a look, so a problem with it shows when it is
  // read and the search does not replace it with another.
  if (!given.empty()) return given;
  for (const std::string& file : search_order()) {
    struct stat st;
    if (stat(file.c_str(), &st) == 0) return file;
    // Only a missing file lets the search go on. One that exists but cannot be reached, for want
    // of rights for example, stops it, or the next file would be used without a word.
    if (errno != ENOENT && errno != ENOTDIR)
      throw ConfigError(say(_("%s: cannot be read: %s"), file.c_str(), std::strerror(errno)));
  }
  return {};
}

Config load_config(const std::string& given) {
  Config config;
  const std::string file = find_config(given);
  // No file is not an error: the defaults of Config apply, and source stays empty, which
  // describe_config reports.
  if (file.empty()) return config;
  const std::string text = read_regular_file(file, config.checks);

  toml::table root;
  try {
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    // toml++'s own (English) words of what it expected.
    throw ConfigError(say(_("%s: not valid TOML: %s"), at(file, e.source()).c_str(),
                          std::string(e.description()).c_str()));
  }
  config.source = file;
  // Before any Section reads a key, so a password key gets the message that says where passwords
  // belong instead of "unknown key".
  refuse_passwords(root, file, "");

  Section top(root, "", file);
  top.text("company", config.company, 20, false);
  top.text("application", config.application, 12, false);
  top.choice("language", config.language, {"es", "en", ""});
  if (const toml::table* t = top.table("database")) {
    Section database(*t, "database", file);
    database.path("sqlite", config.sqlite);
    database.text("postgres", config.postgres, 4096);
    database.whole("wait", config.wait_seconds, 0, 3600);
    database.done();
    // refuse_passwords looks at key names only and cannot see a password written inside the value
    // of the connection string.
    if (conninfo_has_password(config.postgres)) {
      throw ConfigError(say(_("%s: database.postgres: a password is never kept in the "
                              "configuration; use ~/.pgpass or PGPASSFILE"),
                            at(file, t->get("postgres")->source()).c_str()));
    }
  }
  if (const toml::table* t = top.table("printer")) {
    Section printer(*t, "printer", file);
    printer.text("device", config.printer_device, 30);
    printer.whole("copies", config.copies, 1, kMaxCopies);
    printer.whole("low_forms", config.low_forms, 0, kMaxLowForms);
    // Must come before the tables of single printers, since each of them starts from a copy of
    // these offsets.
    read_offsets(printer, config.offsets.all);
    // [printer.NAME]: one printer's own offsets; what it leaves out is [printer]'s.
    for (const auto& [name, table] : printer.remaining_tables()) {
      Section own(*table, "printer." + name, file);
      // With offset_x = 2 in [printer] and only offset_y = 1 in the table of one printer, that
      // printer gets 2 and 1.
      report::Offset offset = config.offsets.all;
      read_offsets(own, offset);
      bool check_media = true;
      own.yes_no("check_media", check_media);
      // Only the exceptions are listed; a printer that is not in the list has its media checked.
      if (!check_media) config.media_unchecked.push_back(name);
      own.done();
      // Stored even when the table gives no offset, so describe_config still shows the printer and
      // its check_media.
      config.offsets.by_device[name] = offset;
    }
    printer.done();
  }
  if (const toml::table* t = top.table("smtp")) {
    Section smtp(*t, "smtp", file);
    smtp.text("host", config.smtp.host, 255, false);
    smtp.whole("port", config.smtp.port, 1, 65535);
    smtp.yes_no("starttls", config.smtp.starttls);
    smtp.text("user", config.smtp.user, 255);
    smtp.text("password_env", config.smtp.password_env, 255);
    smtp.path("password_file", config.smtp.password_file);
    smtp.path("ca_file", config.smtp.ca_file);
    smtp.whole("timeout", config.smtp.timeout_seconds, 1, 600);
    smtp.done();
    // After the keys are read, because it needs the path already resolved against the folder of
    // the file.
    check_password_file(config, file, *t);
  }
  if (const toml::table* t = top.table("outbox")) {
    Section outbox(*t, "outbox", file);
    outbox.path("dir", config.outbox_dir, false);
    outbox.done();
  }
  if (const toml::table* t = top.table("signature")) {
    Section signature(*t, "signature", file);
    signature.path("image", config.signature.image);
    signature.path("second_image", config.signature.second_image);
    signature.done();
    for (const auto& [key, path] : {std::pair{"image", &config.signature.image},
                                    std::pair{"second_image", &config.signature.second_image}}) {
      // An empty path means no image, and there is nothing to check.
      if (path->empty()) continue;
      // A bad image refuses the whole configuration at loading, before a command does any work
      // with it.
      if (const std::string problem = private_file_problem(*path); !problem.empty())
        throw ConfigError(say(_("%s: signature.%s: %s"), at(file, t->get(key)->source()).c_str(),
                              key, problem.c_str()));
    }
  }
  if (const toml::table* t = top.table("approval")) {
    Section approval(*t, "approval", file);
    approval.yes_no("required", config.approval.required);
    approval.amount("second_above", config.approval.second_above);
    approval.done();
  }
  if (const toml::table* t = top.table("email")) {
    Section email(*t, "email", file);
    email.text("from_name", config.email.from_name, 70);
    email.text("signature", config.email.signature, 70);
    // Starts as the word for the default, so an absent key passes the test below and gives the
    // same setting back.
    std::string attach = config.email.attach_voucher ? "voucher" : "block";
    email.text("attach", attach, 10);
    if (attach != "block" && attach != "voucher")
      throw ConfigError(say(_("%s: email.attach must be \"block\" or \"voucher\", not \"%s\""),
                            at(file, t->get("attach")->source()).c_str(), attach.c_str()));
    config.email.attach_voucher = attach == "voucher";
    email.done();
  }
  // Last of all, when every known table has been asked for: a misspelt heading such as [smpt] is
  // refused here.
  top.done();
  return config;
}

mail::SmtpConfig smtp_config(const Config& config) {
  mail::SmtpConfig smtp;
  smtp.host = config.smtp.host;
  smtp.port = config.smtp.port;
  smtp.starttls = config.smtp.starttls;
  smtp.user = config.smtp.user;
  // Only the places of the password are handed on; it is not read here.
  smtp.password_env = config.smtp.password_env;
  smtp.password_file = config.smtp.password_file;
  smtp.ca_file = config.smtp.ca_file;
  smtp.connect_timeout = std::chrono::seconds(config.smtp.timeout_seconds);
  // One setting gives both limits: 30 allows 30 seconds to connect and 180 for the other limit.
  smtp.timeout = std::chrono::seconds(config.smtp.timeout_seconds * 6);
  return smtp;
}

std::string configured_language(int argc, char** argv) {
  std::string given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Looks at the raw words, since the parser is built only after the language is known. Later
    // words overwrite earlier ones, so the last --config counts.
    if (arg == "--config" && i + 1 < argc) given = argv[i + 1];
    // 9 is the length of "--config=".
    if (arg.starts_with("--config=")) given = arg.substr(9);
  }
  try {
    return load_config(given).language;
  } catch (const ConfigError&) {
    // The error is dropped because run_chosen loads the configuration again and reports it then.
    return {};
  }
}

std::string describe_config(const Config& c) {
  std::ostringstream out;
  if (c.source.empty()) {
    out << _("# no configuration file found; built-in defaults") << "\n";
  } else {
    out << say(_("# read from %s"), c.source.c_str()) << "\n";
  }
  for (const std::string& check : c.checks) out << say(_("# passed: %s"), check.c_str()) << "\n";
  // The keys without a table come before the first heading; in TOML they would otherwise belong to
  // the table above them.
  out << "company = " << quoted(c.company) << "\n";
  out << "application = " << quoted(c.application) << "\n";
  out << "language = " << quoted(c.language) << "\n";
  out << "\n[database]\n";
  out << "sqlite = " << quoted(c.sqlite) << "\n";
  out << "postgres = " << quoted(c.postgres) << "\n";
  out << "wait = " << c.wait_seconds << "\n";
  out << "\n[printer]\n";
  out << "device = " << quoted(c.printer_device) << "\n";
  out << "copies = " << c.copies << "\n";
  out << "low_forms = " << c.low_forms << "\n";
  out << "offset_x = " << c.offsets.all.x << "\n";
  out << "offset_y = " << c.offsets.all.y << "\n";
  for (const auto& [name, offset] : c.offsets.by_device) {
    out << "\n[printer." << key_of(name) << "]\n";
    out << "offset_x = " << offset.x << "\n";
    out << "offset_y = " << offset.y << "\n";
    // Turns the list of exceptions back into a yes or no for each printer.
    const bool unchecked = std::find(c.media_unchecked.begin(), c.media_unchecked.end(), name) !=
                           c.media_unchecked.end();
    out << "check_media = " << (unchecked ? "false" : "true") << "\n";
  }
  out << "\n[smtp]\n";
  out << "host = " << quoted(c.smtp.host) << "\n";
  out << "port = " << c.smtp.port << "\n";
  out << "starttls = " << (c.smtp.starttls ? "true" : "false") << "\n";
  out << "user = " << quoted(c.smtp.user) << "\n";
  out << "password_env = " << quoted(c.smtp.password_env) << "\n";
  out << "password_file = " << quoted(c.smtp.password_file) << "\n";
  out << "ca_file = " << quoted(c.smtp.ca_file) << "\n";
  out << "timeout = " << c.smtp.timeout_seconds << "\n";
  out << "\n[email]\n";
  out << "from_name = " << quoted(c.email.from_name) << "\n";
  out << "signature = " << quoted(c.email.signature) << "\n";
  out << "attach = " << quoted(c.email.attach_voucher ? "voucher" : "block") << "\n";
  out << "\n[outbox]\n";
  out << "dir = " << quoted(c.outbox_dir) << "\n";
  out << "\n[signature]\n";
  out << "image = " << quoted(c.signature.image) << "\n";
  out << "second_image = " << quoted(c.signature.second_image) << "\n";
  out << "\n[approval]\n";
  out << "required = " << (c.approval.required ? "true" : "false") << "\n";
  // Written only when set: TOML has no empty value, and leaving the key out is how the limit stays
  // unset.
  if (c.approval.second_above)
    out << "second_above = " << cents_text(*c.approval.second_above) << "\n";
  return out.str();
}

}  // namespace kpl52::app
