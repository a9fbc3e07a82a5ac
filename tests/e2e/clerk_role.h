// The clerk role on the test PostgreSQL server: a database of the test's own set up by the
// README's steps (init --clerk-role, the demo company), and login roles of the test's own in
// kpl52_clerk or outside it, dropped at the end.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e.h"

namespace kpl52::e2e {

// Login roles of the test's own on the shared server, dropped at the end.
class Roles {
 public:
  explicit Roles(const TestDatabase& db) : db_(db) {}
  ~Roles() {
    auto admin = db_.open();
    for (const auto& r : made_) admin->exec("DROP ROLE IF EXISTS " + r);
  }
  std::string make(bool clerk) {
    static int serial = 0;
    const std::string name = "kpl52_t" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    db_.open()->exec("CREATE ROLE " + name + " LOGIN" + (clerk ? " IN ROLE kpl52_clerk" : ""));
    made_.push_back(name);
    return name;
  }

 private:
  const TestDatabase& db_;
  std::vector<std::string> made_;
};

class ClerkRole : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<TestDatabase>(Backend::kPostgres, scratch);
    if (database->where().empty()) return;
    roles = std::make_unique<Roles>(*database);
    Result r = run({"init", "--clerk-role"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("kpl52_clerk"));
    r = run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  Result run(std::vector<std::string> args, const std::string& as = "") {
    args.push_back("--pg");
    args.push_back(database->where() + (as.empty() ? "" : " user=" + as));
    return kpl52(args, scratch.dir());
  }
  bool may(const std::string& role, const std::string& table, const std::string& privilege) {
    return database->open()->value("SELECT has_table_privilege('" + role + "', '" + table + "', '" +
                                   privilege + "')") == "t";
  }

  Scratch scratch;
  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<Roles> roles;
};

}  // namespace kpl52::e2e
