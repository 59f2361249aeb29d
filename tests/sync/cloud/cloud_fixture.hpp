/*
 * Lets cloud tests run the real code against a real database and, where they wish, real HTTP. A
 * test sets a handler, runs the code against origin(), then reads the kept requests and the
 * settings row to see what was sent and stored. The database helpers depend on SetUp(), because
 * test_db_ is null before it; a derived fixture with its own SetUp() has to call this one first.
 * Each helper locks the database for itself.
 */
#pragma once
// A fresh pos.db with its data key set up, and a stand-in cloud service on
// loopback whose answers the test chooses.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crypto/credential_store.hpp"
#include "keys/keys.hpp"
#include "testing/db_fixture.hpp"
#include "testing/loopback_http_server.hpp"

namespace tavolyn::sync::cloud::testing {

using Server = tavolyn::testing::LoopbackHttpServer;

// Opening an entry fails whatever the names, so key handling in tests cannot depend on a
// credential store of the machine.
class NoCredentialStore final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

// The stand-in service: every request is kept; `answer` decides the reply
// (by default 200 with an empty JSON object).
class StandInCloud {
 public:
  // The handler runs with mutex_ held. It must not call answer_with(), which locks the same
  // non-recursive mutex.
  StandInCloud()
      : server_([this](const Server::Request& req, const std::string&) {
          std::lock_guard lock(mutex_);
          return answer ? answer(req) : Server::answer(200, "{}");
        }) {}
  std::string origin() const { return server_.origin(); }
  std::vector<Server::Request> requests() const { return server_.requests(); }
  // Waits for a running handler to finish, so the old one is no longer in use when this returns.
  void answer_with(std::function<Server::Response(const Server::Request&)> f) {
    std::lock_guard lock(mutex_);
    answer = std::move(f);
  }

 private:
  std::mutex mutex_;
  std::function<Server::Response(const Server::Request&)> answer;  // guarded by mutex_
  // Declared last so that it is built after, and destroyed before, the mutex and handler its
  // callback uses.
  Server server_;
};

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_db_ = tavolyn::testing::open_fresh_database();
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    keys_.init_encryption_key(**c, test_db_->dir.path());
  }
  db::Database& db() { return *test_db_->db; }
  void exec(const std::string& sql) {
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    auto r = (*c)->execute_batch(sql);
    ASSERT_TRUE(r.ok()) << r.error().text() << "\n" << sql;
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function with a result. A failed query yields T{}.
  template <class T>
  T one(const std::string& sql) {
    auto c = db().lock();
    EXPECT_TRUE(c.ok());
    auto v = (*c)->query_one<T>(sql);
    EXPECT_TRUE(v.ok()) << v.error().text();
    return v.ok() ? *v : T{};
  }
  // The cast lets number columns be compared as text, a flag as "1"; NULL stays nullopt.
  std::optional<std::string> setting(const std::string& column) {
    return one<std::optional<std::string>>("SELECT CAST(" + column + " AS TEXT) FROM settings WHERE id = 1");
  }
  // An order of `business_date` (a paid one, 105.0).
  void add_order(const std::string& id, const std::string& business_date) {
    // The texts go into the SQL unescaped, so they must not contain quotes.
    exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
         "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at) VALUES ('" +
         id + "', '" + id + "', 'dine_in', 'paid', 100, 5, 2.5, 2.5, 0, 0, 0, 105, '" + business_date + "', '" +
         business_date + " 12:00:00', '" + business_date + " 12:00:00')");
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> test_db_;
  // Must stand before keys_, which is built from it.
  NoCredentialStore store_;
  crypto::KeyCustody keys_{store_};
};

}  // namespace tavolyn::sync::cloud::testing
