// The delivery platforms as a new restaurant meets them, through the real
// program (`tavolyn --serve`, a process of its own) and a stand-in platform
// on loopback that the program reaches at its base URL: orders arrive as
// signed webhooks on the till's web server, and the till's answers reach the
// platform from its queue. A till set up through the wizard's commands and
// never restarted; an acceptance the platform refused, then its cancel; and a
// till restored on another machine, whose queued notices wait for its keys.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "crypto/secrets.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "sync/program_terminals.hpp"
#include "testing/eventually.hpp"
#include "testing/loopback_http_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {
namespace {

using sync::testing::ProgramTerminal;
using Server = LoopbackHttpServer;

constexpr const char* kWebhookSecret = "road-hook-secret";

// The platform's side: what it was asked, answered as a platform that took
// it, except the one call a test holds and then refuses.
class StandInPlatform {
 public:
  StandInPlatform() = default;
  ~StandInPlatform() { release(); }

  std::string origin() const { return server_.origin(); }
  // The requests to `path` so far, whatever was answered.
  std::size_t heard(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += std::string(r.target()) == path ? 1 : 0;
    return n;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.emplace_back(r.target());
    return out;
  }
  // The next request to `path` waits, unanswered, until release(); it is
  // then refused with `status`.
  void hold_next(std::string path, unsigned status) {
    std::lock_guard lock(mutex_);
    held_path_ = std::move(path);
    held_status_ = status;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  Server::Response answer(const Server::Request& req) {
    std::unique_lock lock(mutex_);
    if (!held_path_.empty() && std::string(req.target()) == held_path_) {
      held_path_.clear();
      wake_.wait(lock, [this] { return released_; });
      return Server::answer(held_status_, R"({"success":false,"error":{"code":"BUSY","message":"try later"}})");
    }
    return Server::answer(200, R"({"success":true,"data":{}})");
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string held_path_;   // guarded by mutex_
  unsigned held_status_ = 0;
  bool released_ = false;   // guarded by mutex_
  // Last: its thread, which calls answer(), ends before the members above go.
  Server server_{[this](const Server::Request& req, const std::string&) { return answer(req); }};
};

std::string order_placed(const std::string& id) {
  return R"({"event_type":"order_relay","timestamp":"2026-03-14T12:00:00+05:30","restaurant_id":"R-1","order_id":")" +
         id + R"(","display_order_id":")" + id + R"(","payment_mode":"ONLINE","total_amount":400,"items":[)"
         R"({"id":"z-pn","name":"Paneer Tikka","quantity":2,"unit_price":200,"total_price":400}],)"
         R"("customer":{"name":"Asha","phone":"9845000000"},"placed_at":"2026-03-14T12:00:00+05:30"})";
}
std::string order_cancelled(const std::string& id) {
  return R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"R-1","order_id":")" + id +
         R"(","reason":"Customer cancelled","reason_code":"R7","cancelled_at":"t"})";
}

json::Value text(std::string s) { return json::Value(std::move(s)); }

class PlatformsRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    web_port_ = unused_port();
    sync_port_ = unused_port();
  }

  std::unique_ptr<ProgramTerminal> till(const std::string& name) {
    auto t = std::make_unique<ProgramTerminal>(name, dir_.path(), web_port_);
    t->set_environment("TAVOLYN_ZOMATO_BASE_URL", platform_.origin());
    return t;
  }

  // What the owner types into the platform's card.
  static void configure_zomato(ProgramTerminal& t) {
    t.call("update_aggregator_config",
           {{"platform", text("zomato")},
            {"input", json::Object{{"enabled", json::Value(true)}, {"apiKey", text("zomato-key")},
                                   {"apiSecret", text("zomato-secret")}, {"webhookSecret", text(kWebhookSecret)},
                                   {"restaurantId", text("R-1")}}}});
  }

  // A signed webhook to the till's web server, as the platform sends it; its
  // answer's status (0 while the server is not up).
  unsigned webhook(const std::string& body) {
    net::HttpRequest request;
    request.method = net::Method::Post;
    request.url = "http://127.0.0.1:" + std::to_string(web_port_) + "/api/webhooks/zomato";
    request.headers = {{"content-type", "application/json"},
                       {"X-Zomato-Signature", crypto::key_to_hex(crypto::hmac_sha256(kWebhookSecret, body))}};
    request.body = body;
    request.timeout = std::chrono::milliseconds(30'000);
    auto answer = net::system_http_client().send(request);
    return answer ? answer->status : 0;
  }
  // The first delivery once the web server answers.
  unsigned first_webhook(const std::string& body) {
    unsigned status = 0;
    (void)eventually([&] { return (status = webhook(body)) != 0; });
    return status;
  }

  // The platform order as the counter lists it: its id and status.
  static std::pair<std::string, std::string> listed(ProgramTerminal& t, const std::string& platform_order_id) {
    const json::Value list = t.call("get_aggregator_orders", {{"limit", json::Value(std::int64_t{-1})}});
    if (!list.is_array()) return {};
    for (const auto& o : list.as_array()) {
      if (o.find("platformOrderId")->as_string() == platform_order_id) {
        return {std::string(o.find("id")->as_string()), std::string(o.find("status")->as_string())};
      }
    }
    return {};
  }

  // Waits for the event processor's `cycles` next cycles: what it would send
  // in them has been sent.
  static bool cycles_pass(ProgramTerminal& t, int cycles) {
    auto poll = [&] {
      const json::Value stats = t.call("get_event_processor_stats");
      const json::Value* at = stats.find("lastPollAt");
      return at != nullptr && at->is_string() ? std::string(at->as_string()) : std::string();
    };
    std::string seen = poll();
    for (int i = 0; i < cycles; ++i) {
      if (!eventually([&] {
            std::string now = poll();
            if (now.empty() || now == seen) return false;
            seen = now;
            return true;
          })) {
        return false;
      }
    }
    return true;
  }

  static std::string program() { return TAVOLYN_THIS_RELEASE_PROGRAM; }

  TempDir dir_;
  StandInPlatform platform_;
  std::uint16_t web_port_ = 0;
  std::uint16_t sync_port_ = 0;
};

// A new restaurant's till, set up through the wizard's commands and never
// restarted: the platform hears its acceptance within a cycle, and its first
// scheduled backup is made a minute after the set-up, as after any start.
TEST_F(PlatformsRoad, ATillSetUpByTheWizardServesThePlatformsAndBacksUpWithoutARestart) {
  auto t = till("new-till");
  t->start(program());
  t->set_up_primary(sync_port_);
  const std::filesystem::path backups = dir_.path() / "backups";
  t->call("update_settings", {{"input", json::Object{{"backupEnabled", json::Value(true)},
                                                     {"backupFolderPath", text(backups.string())}}}});
  configure_zomato(*t);

  ASSERT_EQ(first_webhook(order_placed("ZO-101")), 200u);
  const auto [id, status] = listed(*t, "ZO-101");
  ASSERT_EQ(status, "received");
  t->call("accept_aggregator_order", {{"aggregatorOrderId", text(id)}, {"prepTimeMinutes", json::Value(std::int64_t{20})}});
  EXPECT_TRUE(eventually([&] { return platform_.heard("/order/confirm") == 1; })) << t->log_path();
  EXPECT_EQ(listed(*t, "ZO-101").second, "accepted");

  auto scheduled = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(backups, ec)) {
      if (entry.path().filename().string().find("_scheduled") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(scheduled, std::chrono::seconds(60) + kPatience)) << "no scheduled backup; see " << t->log_path();
  EXPECT_TRUE(t->log_lines("Restarting the application").empty());
}

// The platform refused the acceptance (it answered while it was cancelling
// the order), then its cancel arrived: the acceptance is never tried again,
// and the till lists the order cancelled with the acceptance not sent. (A
// till started again after its set-up, as one that has run for days is.)
TEST_F(PlatformsRoad, NoAcceptanceReachesThePlatformAfterItsCancel) {
  auto t = till("cancelled-till");
  t->start(program());
  t->set_up_primary(sync_port_);
  t->stop();
  t->start(program());
  t->sign_in();
  configure_zomato(*t);
  ASSERT_EQ(first_webhook(order_placed("ZO-202")), 200u);
  const auto [id, status] = listed(*t, "ZO-202");
  ASSERT_EQ(status, "received");

  platform_.hold_next("/order/confirm", 503);
  t->call("accept_aggregator_order", {{"aggregatorOrderId", text(id)}, {"prepTimeMinutes", json::Value(std::int64_t{15})}});
  ASSERT_TRUE(eventually([&] { return platform_.heard("/order/confirm") == 1; })) << t->log_path();
  // While the platform holds the acceptance unanswered, it cancels the order.
  EXPECT_EQ(webhook(order_cancelled("ZO-202")), 200u);
  platform_.release();

  // A refused acceptance is due again 2 s later; three cycles of 5 s pass.
  ASSERT_TRUE(cycles_pass(*t, 3));
  EXPECT_EQ(platform_.heard("/order/confirm"), 1u) << "an acceptance after the cancel; see " << t->log_path();
  EXPECT_EQ(listed(*t, "ZO-202").second, "cancelled");
  const json::Value alerts = t->call("get_aggregator_order_alerts");
  ASSERT_TRUE(alerts.is_array());
  bool said = false;
  for (const auto& a : alerts.as_array()) {
    const json::Value* why = a.find("errorMessage");
    said = said || (a.find("eventType")->is_string() && a.find("eventType")->as_string() == "order_accepted" &&
                    why != nullptr && why->is_string() && why->as_string() == "Not sent: the platform cancelled the order");
  }
  EXPECT_TRUE(said) << json::to_json(alerts);
}

// A till restored from a backup on another machine: the notices the backup
// held queued (two days old, never tried) are not thrown away at its start;
// they wait for the keys this machine cannot read, the first with the reason
// the owner reads, and reach the platform in their order once the owner has
// entered the keys again.
TEST_F(PlatformsRoad, ARestoredTillsQueuedNoticesWaitForItsKeysAndThenGo) {
  auto restored = till("second-machine");
  {
    auto first = till("first-machine");
    first->start(program());
    first->set_up_primary(sync_port_);
    configure_zomato(*first);
    ASSERT_EQ(first_webhook(order_placed("ZO-303")), 200u);
    ASSERT_EQ(listed(*first, "ZO-303").second, "received");
    first->stop();
    // The backup holds the database alone, copied whole as a backup copies
    // it: the data key of the first machine stays with that machine.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(first->database().c_str(), &db), SQLITE_OK);
    const std::string copy = "VACUUM INTO '" + restored->database().string() + "'";
    ASSERT_EQ(sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(restored->database().c_str(), &db), SQLITE_OK);
    const char* queued =
        "INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at) "
        "VALUES ('zomato', 'order_accepted', '{\"platformOrderId\":\"ZO-303\",\"posOrderId\":\"p\",\"prepTimeMins\":20}', "
        "'pending', 0, 5, strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-2 days')), "
        "('zomato', 'order_ready', '{\"platformOrderId\":\"ZO-303\",\"posOrderId\":\"p\"}', 'pending', 0, 5, "
        "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-2 days', '+1 minute'))";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, queued, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
  }
  ProgramTerminal& t = *restored;
  t.start(program());
  t.sign_in();

  // What the owner is shown of the notices that did not go.
  auto waiting = [&] {
    const json::Value list = t.call("get_undelivered_aggregator_events");
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& e : list.as_array()) {
      out.push_back(std::string(e.find("eventType")->as_string()) + " " + std::string(e.find("status")->as_string()) +
                    " " + json::to_json(*e.find("attempts")) + " " +
                    (e.find("errorMessage")->is_string() ? std::string(e.find("errorMessage")->as_string()) : "-"));
    }
    return out;
  };
  const std::string why = "Encryption error: Failed to decrypt API key: Decryption failed: authentication failed";
  // Once the processor has looked at them: the acceptance waits with what
  // keeps it, the ready notice behind it (an order's notices go in their
  // order); neither was thrown away.
  const std::string rows = "SELECT event_type || ' ' || status || ' ' || attempts || ' ' || COALESCE(error_message, "
                           "'-') FROM aggregator_events ORDER BY id";
  ASSERT_TRUE(eventually([&] { return t.text(rows) != "order_accepted pending 0 -"; })) << t.log_path();
  EXPECT_EQ(t.rows(rows), (std::vector<std::string>{"order_accepted pending 0 " + why, "order_ready pending 0 -"}));
  EXPECT_EQ(waiting(), std::vector<std::string>{"order_accepted pending 0 " + why});
  // The platform's card says its keys cannot be read here.
  const json::Value configs = t.call("get_aggregator_configs");
  ASSERT_TRUE(configs.is_array() && !configs.as_array().empty());
  EXPECT_TRUE(configs.as_array().front().find("keysUnreadable")->as_bool());
  EXPECT_EQ(platform_.paths(), std::vector<std::string>{});

  configure_zomato(t);
  EXPECT_TRUE(eventually([&] { return platform_.heard("/order/ready") == 1; })) << t.log_path();
  EXPECT_EQ(platform_.paths(), (std::vector<std::string>{"/order/confirm", "/order/ready"}));
  EXPECT_TRUE(eventually([&] { return waiting().empty(); })) << ::testing::PrintToString(waiting());
}

}  // namespace
}  // namespace tavolyn::testing
