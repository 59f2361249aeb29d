#pragma once
// The handheld routes' tests: the web server of web_fixture, sessions written
// as a sign-in writes them, a sync manager of terminal T1 whose lock map
// runs on the test's clock, and readers of the answers.

#include <memory>
#include <string>

#include "commands/kit/access.hpp"
#include "common/random.hpp"
#include "json/json.hpp"
#include "sync/manager_slot.hpp"
#include "web_fixture.hpp"
#include "web_server/captain_auth.hpp"

namespace tavolyn::testing {

class CaptainTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // The bar's whisky sells by the peg, as the till needs it to.
    exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
         "('dr-whisky', 'm-whisky', NULL, 'peg')");
    auto queue = sync::new_offline_queue(queue_dir_ / "queue.db");
    ASSERT_TRUE(queue.ok()) << queue.error();
    db::TerminalConfig config;
    config.terminal_id = "T1";
    config.terminal_name = "Till";
    config.role = db::TerminalRole::Primary;
    locks_ = std::make_shared<sync::TableLockManager>([this] { return sync::UtcTime::from(now_); });
    manager_ = std::make_shared<sync::SyncManager>(config, *queue, locks_);
    slot_.fill(manager_);
  }
  // The routes see the sync manager from now on (they see none before).
  void run_sync_manager() { state_->services.sync_slot = &slot_; }

  // A handheld session of `user_id` on `device` as sign-in writes it, begun
  // `age` ago and ending 8 hours after it began; the bearer token.
  std::string captain_session(const std::string& user_id, const std::string& device = "hh-1",
                              std::chrono::seconds age = std::chrono::seconds(0)) {
    std::string token = *random_hex_token(32);
    SystemTime began = now_ - age;
    exec("INSERT INTO captain_sessions (id, token_digest, device_id, device_name, user_id, created_at, "
               "expires_at, last_activity_at, is_active) VALUES ('" +
                   new_uuid_v4() + "', '" + commands::session_token_digest(token) + "', '" + device + "', NULL, " +
                   (user_id.empty() ? std::string("NULL") : "'" + user_id + "'") + ", '" +
                   web::captain_time_text(began) + "', '" +
                   web::captain_time_text(began + std::chrono::seconds(web::kCaptainSessionSeconds)) + "', '" +
                   web::captain_time_text(began) + "', 1)");
    return token;
  }

  HttpAnswer send(const std::string& method, const std::string& target, const std::string& token,
                  const std::string& body = "") {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!body.empty() || method == "PUT" || method == "POST") headers.emplace_back("Content-Type", "application/json");
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    return request(method, target, body, headers);
  }

  static json::Value parsed(const HttpAnswer& a) {
    auto v = json::parse(a.body);
    EXPECT_TRUE(v.ok()) << a.body;
    return v.ok() ? *v : json::Value();
  }
  // A JSON number as an integer, whichever way the reader kept it.
  static std::int64_t number(const json::Value* v) {
    return v == nullptr ? -1 : std::stoll(json::to_string(*v));
  }
  // The values of `key` of every object of a JSON array, as texts.
  static std::vector<std::string> column(const HttpAnswer& a, const std::string& key) {
    std::vector<std::string> out;
    auto v = parsed(a);
    if (!v.is_array()) return out;
    for (const auto& e : v.as_array()) {
      const json::Value* f = e.find(key);
      out.push_back(f == nullptr ? "<none>" : f->is_string() ? f->as_string() : json::to_string(*f));
    }
    return out;
  }

  TempDir queue_dir_;
  sync::SyncManagerSlot slot_;
  std::shared_ptr<sync::TableLockManager> locks_;
  std::shared_ptr<sync::SyncManager> manager_;
};

}  // namespace tavolyn::testing
