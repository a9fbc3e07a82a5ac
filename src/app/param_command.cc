/*
 * Lists and changes the run parameters kept in VSV. The built-in table of known() supplies
 * meanings and defaults, and rows in the database take precedence over it. Both commands obtain
 * their connection through open_with_right, and param_set_command passes a new value through
 * value_problem before it writes. Built-in keys and texts are held in cp1252 and converted to
 * UTF-8 before they are compared, shown or stored.
 */
#include "app/param_command.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/admin_access.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "host/records.h"
#include "host/run_parameters.h"
#include "platform/encoding/cp1252.h"
#include "platform/mail/address.h"

namespace kpl52::app {

namespace {

using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// Refers to the parameter without copying it, so the RunParameter must outlive the table.
struct Known {
  const RunParameter& parameter;
  const char* meaning;
};

// What each parameter the run reads does here.
const std::vector<Known>& known() {
  // Built on first use and kept until the process ends, so known_of can hand out pointers into it.
  // Its order is the order `param list` prints. N_ only marks the meanings for translation; show()
  // translates them when it prints.
  static const std::vector<Known> list = {
      {kLoopParameters[0],
       N_("how voucher numbers are made, handed to the posting (DTO:GEN_EGRESO); this posting "
          "always takes the next number of the order's numbering row (CBTN)")},
      {kLoopParameters[1],
       N_("1: post payments by the bank account's voucher, handed to the posting "
          "(DTO:EGRESO_BCO); this posting writes one bank line whatever its value")},
      {kLoopParameters[2],
       N_("1: posting detail by third party, handed to the posting (DTO:DETALLE); this posting "
          "carries the supplier on every line whatever its value")},
      {kLoopParameters[3], N_("read by the run and not used")},
      {kLoopParameters[4], N_("read by the run and not used")},
      {kAutoEmailParameter,
       N_("1: payment notices are sent through the mail server of [smtp]; any other value: they "
          "are written as .eml files into the outbox folder, for review")},
      {kSenderParameter,
       N_("the sender address of every payment notice; while it is empty no notice is sent and "
          "the run says \"Defina el Email del Remiten del Correo\"")},
  };
  return list;
}

// Compares the exact UTF-8 text, case included, and gives null for a key the run does not read.
const Known* known_of(const std::string& key_utf8) {
  for (const Known& k : known())
    if (utf8_from_cp1252(k.parameter.key) == key_utf8) return &k;
  return nullptr;
}

struct Row {
  std::string key, value, description, type;  // UTF-8
};

// Nothing means that no row exists, which differs from a row whose value is empty:
// param_set_command chooses between UPDATE and INSERT by it.
std::optional<Row> row_of(db::Connection& conn, const std::string& key) {
  const std::vector<db::Value> p = {key};
  auto rows = conn.query("SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV WHERE CLAVE = $1", p);
  if (!rows->next()) return std::nullopt;
  return Row{rows->text(0), rows->text(1), rows->text(2), rows->text(3)};
}

void show(const std::string& key, const std::string& value, const std::string& type,
          const std::string& description, const char* meaning, bool stored) {
  std::printf("%s = \"%s\"  (%s)%s\n", key.c_str(), value.c_str(), type.c_str(),
              stored ? "" : _("  no row yet: the run uses this default (kpl52 init writes it)"));
  if (!description.empty()) std::printf("    %s\n", description.c_str());
  if (meaning != nullptr) std::printf("    %s\n", _(meaning));
}

// from_chars takes a minus sign but no plus, so a leading plus is skipped first: "+7" passes.
// "7.0" fails because text is left over, "2147483648" because it exceeds 32 bits, and an empty
// value because there is nothing to read.
bool is_whole_number(const std::string& v) {
  std::int32_t n = 0;
  const char* begin = v.data() + (!v.empty() && v[0] == '+' ? 1 : 0);
  const char* end = v.data() + v.size();
  const auto [ptr, ec] = std::from_chars(begin, end, n);
  return begin != end && ec == std::errc() && ptr == end;
}

// Empty when `value` may be stored for the parameter, else why not.
std::string value_problem(const std::string& key, const std::string& type,
                          const std::string& value) {
  // Read as unsigned char, since the bytes of a multi-byte UTF-8 character could otherwise be
  // negative and pass for control characters.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return _("the value holds a control character");
  // Measured in cp1252, where each character takes one byte: "ñ" counts as one here, though it is
  // two bytes in UTF-8.
  if (cp1252_from_utf8(value).size() > VsvRecord{}.VALOR.capacity)
    return say(_("the value is longer than %zu characters"),
               static_cast<std::size_t>(VsvRecord{}.VALOR.capacity));
  if (type == "Numerica" && !is_whole_number(value))
    return say(_("\"%s\" is not a whole number, and %s is Numerica"), value.c_str(), key.c_str());
  // An empty sender is allowed, and means that no notices are sent.
  if (key == utf8_from_cp1252(kSenderParameter.key) && !value.empty()) {
    std::string problem = mail::address_problem(value);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace

int param_list_command(const Database& d, const Config& config) {
  Access access;
  if (const int status = open_with_right(d, config, Needed::kRunOrAdmin, "param list", access);
      status != kExitOk)
    return status;
  try {
    // The second query returns the known parameters' rows as well; this set keeps them from being
    // printed twice.
    std::set<std::string> shown;
    for (const Known& k : known()) {
      const std::string key = utf8_from_cp1252(k.parameter.key);
      shown.insert(key);
      if (const auto row = row_of(*access.conn, key)) {
        // A stored row shows its own type and description, even where they differ from the
        // built-in ones.
        show(key, row->value, row->type, row->description, k.meaning, true);
      } else {
        show(key, utf8_from_cp1252(k.parameter.default_value), utf8_from_cp1252(k.parameter.type),
             utf8_from_cp1252(k.parameter.description), k.meaning, false);
      }
    }
    auto rows =
        access.conn->query("SELECT CLAVE, VALOR, DESCRIPCION, TIPO FROM VSV ORDER BY CLAVE");
    while (rows->next()) {
      const std::string key = rows->text(0);
      if (shown.count(key) != 0) continue;
      // show() takes the type before the description, the reverse of the column order. All are
      // strings, so the compiler would not notice a swap.
      show(key, rows->text(1), rows->text(3), rows->text(2), nullptr, true);
    }
    return kExitOk;
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

int param_set_command(const Database& d, const Config& config, const std::string& key,
                      const std::string& value) {
  Access access;
  if (const int status = open_with_right(d, config, Needed::kAdmin, "param set", access);
      status != kExitOk)
    return status;
  try {
    const Known* k = known_of(key);
    const std::optional<Row> row = row_of(*access.conn, key);
    // Past this check a missing row implies that k is set, which the uses of k below rely on.
    if (!k && !row) {
      fail(say(_("param set: no run parameter %s (kpl52 param list shows them; keys are "
                 "case-sensitive)"),
               key.c_str()));
      return kExitUsage;
    }
    // The type of the stored row decides whether the value must be a number; the built-in type
    // counts only when there is no row.
    const std::string type = row ? row->type : utf8_from_cp1252(k->parameter.type);
    if (const std::string problem = value_problem(key, type, value); !problem.empty()) {
      fail(say(_("param set %s: %s"), key.c_str(), problem.c_str()));
      return kExitUsage;
    }
    if (row) {
      const std::vector<db::Value> p = {value, key};
      access.conn->execute("UPDATE VSV SET VALOR = $1 WHERE CLAVE = $2", p);
      std::printf(_("kpl52: %s = \"%s\" (was \"%s\")\n"), key.c_str(), value.c_str(),
                  row->value.c_str());
    } else {
      const std::vector<db::Value> p = {key, value, utf8_from_cp1252(k->parameter.description),
                                        type};
      // If another session adds the row after row_of looked, the conflict clause changes only its
      // value and keeps its description and type.
      access.conn->execute(
          "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT (CLAVE) DO UPDATE SET VALOR = excluded.VALOR",
          p);
      std::printf(_("kpl52: %s = \"%s\" (was not set)\n"), key.c_str(), value.c_str());
    }
    return kExitOk;
  } catch (const db::DbError& e) {
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  }
}

void add_param(CLI::App& app, CommandContext& context) {
  auto* param = app.add_subcommand("param", _("the run parameters"));
  param->require_subcommand(1);
  auto* list = param->add_subcommand("list", _("every run parameter, with what it means"));
  add_database_options(*list, context);
  run_on_database(*list, context, param_list_command);
  struct Setting {
    std::string key, value;
  };
  // Outlives this function: the parser fills it later and the callback reads it from there.
  auto setting = std::make_shared<Setting>();
  auto* set = param->add_subcommand("set", _("set a run parameter (administrators)"));
  add_database_options(*set, context);
  // Names without leading dashes make these positional arguments, filled in the order they are
  // added: first the key, then the value.
  set->add_option(_("KEY"), setting->key, _("the parameter, as listed"))->required();
  set->add_option(_("VALUE"), setting->value, _("its new value"))->required();
  run_on_database(*set, context, [setting](const Database& d, const Config& config) {
    return param_set_command(d, config, setting->key, setting->value);
  });
}

}  // namespace kpl52::app
