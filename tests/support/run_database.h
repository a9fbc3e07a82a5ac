// A real SQLite database with the host's schema, the data library over it installed for this
// thread, and a host whose database services are the platform's own (parameters, SQL
// literals, posting) and whose words are the platform's amount in words, installed with its
// journal. Services the steps under test never call abort the test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aborting_host.h"
#include "host/data.h"
#include "host/run_journal.h"
#include "host/services.h"
#include "platform/db/connection.h"
#include "platform/db/data_library.h"

namespace kpl52::support {

// Also the run's journal, as the real host is: the posting is told the kind of the order that
// the loop took last.
class TestHost : public AbortingHost, public SilentJournal {
 public:
  TestHost(db::Connection& conn, db::SqlDataLibrary& data) : conn_(conn), data_(data) {}

  int posting_calls = 0;
  std::vector<std::string> parameters_read;  // the keys LEERVSV was asked for, in order
  std::string company = "01";
  std::string kind;  // the kind flag of the order last started

  void order_started(Long, std::string_view, std::string_view order_kind) override {
    kind = order_kind;
  }

  std::string LEERVSV(std::string_view key, Byte flag, std::string_view description,
                      std::string_view type, std::string_view default_value) override;
  std::string MONTOESC(double amount, std::string_view currency) override;
  std::optional<Cents> LEERMONTO(std::string_view words) override;
  std::string FNSQLFMT(std::string_view value) override;
  Byte CONT_CIG(Queue<QcigEntry>& qcig, Queue<QmchEntry>& qmch, Dto& dto) override;

 private:
  db::Connection& conn_;
  db::SqlDataLibrary& data_;
};

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  db::Connection& conn() { return *conn_; }
  db::SqlDataLibrary& data() { return *data_; }
  TestHost& host() { return *host_; }
  const std::string& path() const { return path_; }

  // Runs statements (UTF-8), failing the test on error.
  void exec(const std::string& sql);
  // The first column of every row of a query, as text.
  std::vector<std::string> column(const std::string& sql);
  long long count(const std::string& sql);
  // The error-log texts added through the data library, in order (Windows-1252).
  const std::vector<std::string>& logged() const { return data_->logged_messages(); }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<db::Connection> conn_;
  std::unique_ptr<db::SqlDataLibrary> data_;
  std::unique_ptr<TestHost> host_;
};

// SQL text of a literal for fixtures.
std::string q(std::string_view s);

}  // namespace kpl52::support
