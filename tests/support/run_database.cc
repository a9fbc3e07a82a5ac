/*
 * Database builds a payables database in a temporary folder, installs the data library, host
 * services and journal over it, and takes them down again when it is destroyed. TestHost passes
 * the calls it gets to the platform's services on that same connection, noting what was asked on
 * the way. Installation is by plain pointer, so the Database must outlive whatever runs against
 * it.
 */
#include "run_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "host/globals.h"
#include "platform/db/schema.h"
#include "platform/services/amount_reader.h"
#include "platform/services/amount_words.h"
#include "platform/services/parameters.h"
#include "platform/services/posting.h"
#include "platform/services/sql_literal.h"

namespace kpl52::support {

std::string TestHost::LEERVSV(std::string_view key, Byte flag, std::string_view description,
                              std::string_view type, std::string_view default_value) {
  parameters_read.emplace_back(key);
  return services::read_parameter(conn_, key, flag, description, type, default_value);
}
std::string TestHost::MONTOESC(double amount, std::string_view currency) {
  return services::amount_in_words(amount, currency);
}
std::optional<Cents> TestHost::LEERMONTO(std::string_view words) {
  return services::amount_from_words(words);
}
std::string TestHost::FNSQLFMT(std::string_view value) {
  return services::sql_literal(conn_, value);
}
Byte TestHost::CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) {
  // Counted before the call, so a refused posting counts too. The kind passed on is the one
  // order_started stored last, empty until a first order starts.
  ++posting_calls;
  return services::post_order(data_, qcig, qmch, dto, {company, "tester", kind});
}

Database::Database() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kpl52-orders-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  dir_ = tmpl;
  path_ = (dir_ / "payables.db").string();
  conn_ = db::open_sqlite(path_, true);
  db::create_schema(*conn_);
  data_ = std::make_unique<db::SqlDataLibrary>(*conn_);
  host_ = std::make_unique<TestHost>(*conn_, *data_);
  install_data_library(data_.get());
  install_host_services(host_.get());
  install_run_journal(host_.get());
  GLO.CIAUSR = "01";
}

Database::~Database() {
  // Uninstalled before anything is freed, so that no installed pointer outlives its object; the
  // host then goes before the data library and connection it refers to.
  install_run_journal(nullptr);
  install_host_services(nullptr);
  install_data_library(nullptr);
  host_.reset();
  data_.reset();
  conn_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Database::exec(const std::string& sql) {
  try {
    conn_->exec_script(sql);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "SQL failed: " << e.what() << "\n" << sql;
  }
}

std::vector<std::string> Database::column(const std::string& sql) {
  // A NULL comes back as an empty string, just like an empty text. After a failure the rows read
  // so far are returned.
  std::vector<std::string> out;
  try {
    auto rows = conn_->query(sql);
    while (rows->next()) out.push_back(rows->is_null(0) ? std::string() : rows->text(0));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "SQL failed: " << e.what() << "\n" << sql;
  }
  return out;
}

long long Database::count(const std::string& sql) {
  const auto c = column(sql);
  return c.empty() ? 0 : std::stoll(c.front());
}

std::string q(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // Each single quote is doubled: O'Brien gives 'O''Brien'.
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace kpl52::support
