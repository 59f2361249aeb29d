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
  // The web server's answer to a request of a device or a terminal on the
  // LAN: its status (0 while the server is not up) and its body.
  std::pair<unsigned, std::string> lan(const std::string& path, const std::string& body, const std::string& token = "",
                                       std::vector<std::pair<std::string, std::string>> headers = {}) {
    net::HttpRequest request;
    request.method = net::Method::Post;
    request.url = "http://127.0.0.1:" + std::to_string(web_port_) + path;
    request.headers = {{"content-type", "application/json"}};
    if (!token.empty()) request.headers.emplace_back("authorization", "Bearer " + token);
    for (auto& h : headers) request.headers.push_back(std::move(h));
    request.body = body;
    request.timeout = std::chrono::milliseconds(30'000);
    auto answer = net::system_http_client().send(request);
    if (!answer) return {0, answer.error()};
    return {answer->status, answer->body};
  }
  std::pair<unsigned, std::string> signed_webhook(const std::string& body) {
    return lan("/api/webhooks/zomato", body, "",
               {{"X-Zomato-Signature", crypto::key_to_hex(crypto::hmac_sha256(kWebhookSecret, body))}});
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

// A till with its web server and a platform restores its own backup through
// Settings while the restaurant trades: from the answer on, every door of the
// running program serves the restored file at once, no restart between. A
// platform's webhook, a handheld's order and a terminal's join land in it;
// the platforms' processor hears of an acceptance made on it; no number is
// drawn twice, the lost sale's included; and started again (the screen
// restarts the program), the platform's order is there.
TEST_F(PlatformsRoad, EveryDoorOfTheRunningTillServesTheFileItRestoredThroughSettings) {
  auto t = till("restoring-till");
  t->start(program());
  t->set_up_primary(sync_port_);
  const std::filesystem::path backups = dir_.path() / "backups";
  std::filesystem::create_directories(backups);
  t->call("update_settings", {{"input", json::Object{{"backupFolderPath", text(backups.string())}}}});
  configure_zomato(*t);
  ASSERT_EQ(first_webhook(order_placed("ZO-401")), 200u);
  const json::Value made = t->call("create_database_backup", {{"exportPath", text(backups.string())}});
  const json::Value* name = made.find("filename");
  ASSERT_TRUE(name != nullptr && name->is_string()) << json::to_json(made);
  // A sale after the backup, which the restore loses: its number stays its own.
  const json::Value lost = t->call("create_order", {{"input", json::Object{{"orderType", text("takeaway")}}}});
  ASSERT_TRUE(lost.find("orderNumber") != nullptr) << json::to_json(lost);
  const std::string lost_number = lost.find("orderNumber")->as_string();

  t->call("restore_database_backup",
          {{"managerPin", text(sync::testing::kProgramManagerPin)}, {"backupFilename", *name}});
  ASSERT_FALSE(::testing::Test::HasFailure());

  // At once, each door of the LAN writes into the restored file.
  const auto [hooked, reply] = signed_webhook(order_placed("ZO-402"));
  ASSERT_EQ(hooked, 200u) << reply;
  const std::string number_of_402 =
      "SELECT o.order_number FROM aggregator_orders a JOIN orders o ON o.id = a.order_id WHERE "
      "a.platform_order_id = 'ZO-402'";
  const std::string platform_number = t->text(number_of_402);
  EXPECT_NE(reply.find("\"orderNumber\":\"" + platform_number + "\""), std::string::npos)
      << reply << " against " << platform_number;
  const auto [signed_in, session] = lan(
      "/api/captain/auth/login",
      R"({"username":")" + std::string(sync::testing::kProgramOwner) + R"(","authType":"password","credential":")" +
          sync::testing::kProgramOwnerPassword + R"(","deviceId":"hh-road"})");
  ASSERT_EQ(signed_in, 200u) << session;
  const auto handheld_token = json::parse(session).value().find("token")->as_string();
  const auto [ordered, handheld_order] = lan("/api/captain/orders", R"({"orderType":"takeaway"})", handheld_token);
  ASSERT_TRUE(ordered == 200u || ordered == 201u) << ordered << " " << handheld_order;
  const auto [joined, credential] =
      lan("/api/terminal/bootstrap",
          R"({"manager_pin":")" + std::string(sync::testing::kProgramManagerPin) + R"(","terminal_name":"Bar"})");
  ASSERT_EQ(joined, 200u) << credential;
  EXPECT_EQ(t->text("SELECT COUNT(*) FROM terminal_credentials WHERE retired_at IS NULL AND terminal_id <> 'T1'"),
            "1");
  EXPECT_EQ(t->text("SELECT COUNT(*) FROM captain_sessions WHERE device_id = 'hh-road'"), "1");
  // The sale made after the backup went with the file it was on; the
  // handheld's order is the restored file's one takeaway of the till's own.
  EXPECT_EQ(t->text("SELECT COUNT(*) FROM orders WHERE id NOT IN (SELECT order_id FROM aggregator_orders WHERE "
                    "order_id IS NOT NULL)"),
            "1")
      << "the handheld's order";
  // The till's own next sale, numbered past every number drawn before.
  const json::Value next = t->call("create_order", {{"input", json::Object{{"orderType", text("takeaway")}}}});
  ASSERT_TRUE(next.find("orderNumber") != nullptr) << json::to_json(next);
  const std::string next_number = next.find("orderNumber")->as_string();
  EXPECT_NE(next_number, platform_number);
  EXPECT_NE(next_number, lost_number);
  EXPECT_NE(platform_number, lost_number);
  EXPECT_EQ(t->text("SELECT COUNT(*) - COUNT(DISTINCT business_date || ' ' || order_number) FROM orders"), "0");
  // The platforms' processor reads the restored file: it sends the acceptance made on it.
  const auto [platform_id, status] = listed(*t, "ZO-402");
  ASSERT_EQ(status, "received");
  const std::size_t confirms = platform_.heard("/order/confirm");
  t->call("accept_aggregator_order",
          {{"aggregatorOrderId", text(platform_id)}, {"prepTimeMinutes", json::Value(std::int64_t{20})}});
  EXPECT_TRUE(eventually([&] { return platform_.heard("/order/confirm") == confirms + 1; })) << t->log_path();

  // Started again, as the screen does: the platform's order is still there.
  t->stop();
  t->start(program());
  t->sign_in();
  EXPECT_EQ(t->text(number_of_402), platform_number);
  EXPECT_EQ(listed(*t, "ZO-402").second, "accepted");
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
