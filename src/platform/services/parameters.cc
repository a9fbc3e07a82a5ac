#include "platform/services/parameters.h"

#include <optional>
#include <vector>

#include "host/text.h"
#include "platform/encoding/cp1252.h"

namespace kpl52::services {

namespace {

using encoding::cp1252_from_utf8;
using encoding::utf8_from_cp1252;

// The stored value of the key, or nothing when the key has no row.
std::optional<std::string> stored_value(db::Connection& conn, const std::string& key_utf8) {
  const std::vector<db::Value> params = {key_utf8};
  auto rows = conn.query("SELECT VALOR FROM VSV WHERE CLAVE = $1", params);
  if (!rows->next()) return std::nullopt;
  return rows->is_null(0) ? std::string() : cp1252_from_utf8(rows->text(0));
}

}  // namespace

std::string read_parameter(db::Connection& conn, std::string_view key, std::uint8_t /*flag*/,
                           std::string_view /*description*/, std::string_view /*type*/,
                           std::string_view default_value, bool* missing) {
  const std::string key_utf8 = utf8_from_cp1252(clip(key));
  try {
    if (auto value = stored_value(conn, key_utf8)) return *value;
  } catch (const db::DbError&) {
    // The run goes on with the default.
  }
  if (missing != nullptr) *missing = true;
  return std::string(default_value);
}

}  // namespace kpl52::services
