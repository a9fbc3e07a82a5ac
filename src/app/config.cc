#include "app/config.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kpl52::app {

namespace {

std::string where(const std::string& file, const toml::node& node) {
  std::ostringstream out;
  out << file << ":" << node.source().begin.line;
  return out.str();
}

template <typename T>
void read(const toml::table& table, std::string_view key, T& target, const std::string& file) {
  const toml::node* node = table.get(key);
  if (!node) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!node->is_boolean())
      throw ConfigError(where(file, *node) + ": " + std::string(key) + " must be true or false");
    target = node->as_boolean()->get();
  } else if constexpr (std::is_same_v<T, int>) {
    if (!node->is_integer())
      throw ConfigError(where(file, *node) + ": " + std::string(key) + " must be a whole number");
    target = static_cast<int>(node->as_integer()->get());
  } else {
    if (!node->is_string())
      throw ConfigError(where(file, *node) + ": " + std::string(key) + " must be a text");
    target = node->as_string()->get();
  }
}

const toml::table* section(const toml::table& root, std::string_view name,
                           const std::string& file) {
  const toml::node* node = root.get(name);
  if (!node) return nullptr;
  if (!node->is_table())
    throw ConfigError(where(file, *node) + ": [" + std::string(name) + "] must be a table");
  return node->as_table();
}

}  // namespace

Config load_config(const std::string& path) {
  Config config;
  std::string file = path;
  if (file.empty()) {
    if (!std::filesystem::exists("kpl52.toml")) return config;
    file = "kpl52.toml";
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ConfigError(file + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();

  toml::table root;
  try {
    root = toml::parse(text.str(), file);
  } catch (const toml::parse_error& e) {
    std::ostringstream out;
    out << file << ":" << e.source().begin.line << ": " << e.description();
    throw ConfigError(out.str());
  }
  config.source = file;
  read(root, "company", config.company, file);
  read(root, "application", config.application, file);
  if (const auto* db = section(root, "database", file)) {
    read(*db, "sqlite", config.sqlite, file);
    read(*db, "postgres", config.postgres, file);
    read(*db, "wait", config.wait_seconds, file);
  }
  if (const auto* printer = section(root, "printer", file)) {
    read(*printer, "device", config.printer_device, file);
    read(*printer, "copies", config.copies, file);
  }
  if (const auto* smtp = section(root, "smtp", file)) {
    if (smtp->get("password"))
      throw ConfigError(where(file, *smtp->get("password")) +
                        ": a password is never kept here; use password_env or password_file");
    read(*smtp, "host", config.smtp.host, file);
    read(*smtp, "port", config.smtp.port, file);
    read(*smtp, "starttls", config.smtp.starttls, file);
    read(*smtp, "user", config.smtp.user, file);
    read(*smtp, "password_env", config.smtp.password_env, file);
    read(*smtp, "password_file", config.smtp.password_file, file);
    read(*smtp, "ca_file", config.smtp.ca_file, file);
    read(*smtp, "timeout", config.smtp.timeout_seconds, file);
  }
  if (const auto* outbox = section(root, "outbox", file))
    read(*outbox, "dir", config.outbox_dir, file);
  return config;
}

}  // namespace kpl52::app
