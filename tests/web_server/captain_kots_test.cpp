// The handheld's KOTs through the routes: sending an order's lines to the
// stations, the number series it shares with the till, the caller's list,
// pickup at the pass, rush marks, and the whole road through the kitchen.

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <iostream>
#include <mutex>

#include "captain_testing.hpp"
#include "common/log_tap.hpp"
#include "common/random.hpp"
#include "printing/print_fixture.hpp"
#include "records/kots/kot_store.hpp"

namespace tavolyn::testing {
namespace {

using Names = std::vector<std::string>;

class CaptainKotsTest : public CaptainTest {
 protected:
  void SetUp() override {
    CaptainTest::SetUp();
    exec("INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('t-5', '5', 'Main', 4, 'available')");
    waiter_ = captain_session(kWaiterId);
    other_ = captain_session(kWaiter2Id, "hh-2");
  }
  // A dine-in order sits at a table of its own: table 5 for the first, the
  // next free one for each after it (a table holds one order at a time).
  std::string order_with_lines(const std::vector<std::string>& items, const std::string& type = "dine_in") {
    const std::string table = std::to_string(5 + tables_used_++);
    exec("INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES ('t-" + table + "', '" +
         table + "', 'Main', 4, 'available')");
    auto a = send("POST", "/api/captain/orders", waiter_,
                  R"({"orderType":")" + type + R"(","tableNumber":")" + table + R"("})");
    EXPECT_EQ(a.status, 200) << a.body;
    std::string id = parsed(a).find("id")->as_string();
    for (const auto& item : items) {
      auto line = send("POST", "/api/captain/orders/" + id + "/items", waiter_,
                       R"({"itemId":")" + item + R"(","quantity":1,"idempotencyKey":")" + new_uuid_v4() + "\"}");
      EXPECT_EQ(line.status, 200) << line.body;
    }
    return id;
  }
  HttpAnswer send_kots(const std::string& order_id, const std::string& token, const std::string& extra = "") {
    return send("POST", "/api/captain/kots", token, R"({"orderId":")" + order_id + "\"" + extra + "}");
  }
  std::string first_kot_id(const HttpAnswer& a) { return parsed(a).as_array().at(0).find("id")->as_string(); }
  std::size_t events_named(const std::string& name) {
    return static_cast<std::size_t>(std::count_if(sender_.events.begin(), sender_.events.end(),
                                                  [&](const auto& e) { return e.first == name; }));
  }
  std::string waiter_;
  std::string other_;
  int tables_used_ = 0;
};

TEST_F(CaptainKotsTest, OneKotPerStationOccupiesTheTableAndARepeatAnswersTheStandingOnes) {
  const std::string order = order_with_lines({"m-paneer", "m-dal", "m-whisky"});
  auto a = send_kots(order, waiter_);
  ASSERT_EQ(a.status, 200) << a.body;
  Names numbers = column(a, "kotNumber");
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (Names{"K-T1-001", "K-T1-002"}));
  Names stations = column(a, "station");
  std::sort(stations.begin(), stations.end());
  EXPECT_EQ(stations, (Names{"bar", "kitchen"}));
  EXPECT_EQ(column(a, "captainId"), (Names{kWaiterId, kWaiterId}));
  EXPECT_EQ(column(a, "tableNumber"), (Names{"5", "5"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE status = 'sent_to_kitchen'"), 3);
  EXPECT_EQ(text("SELECT status || '|' || current_order_id FROM tables WHERE id = 't-5'"), "occupied|" + order);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE terminal_id = 'T1' AND captain_id = 'user-waiter-1'"), 2);
  EXPECT_EQ(events_named("kot:created"), 2u);

  // Nothing left to send: the standing KOTs, newest first, keys in byte order.
  exec("UPDATE kots SET created_at = '2025-03-14T09:00:00+05:30' WHERE station = 'bar'");
  auto again = send_kots(order, waiter_);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(column(again, "station"), (Names{"kitchen", "bar"}));
  EXPECT_LT(again.body.find("\"captainId\""), again.body.find("\"id\""));
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 2);
}

TEST_F(CaptainKotsTest, ATicketGoesToTheConfiguredPrinterAfterTheLockAndCountsAsPrinted) {
  TwinPrinters printers(test_db_->db);
  printers.answer_only = true;
  state_->services.printers = &printers;
  exec("UPDATE settings SET printer_kot = '127.0.0.1:9100' WHERE id = 1");
  const std::string order = order_with_lines({"m-paneer"});
  auto a = send_kots(order, waiter_);
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string kot = first_kot_id(a);
  auto calls = printers.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].attempts, 3u);
  EXPECT_TRUE(calls[0].lock_was_free);
  EXPECT_NE(calls[0].bytes.find("Paneer Tikka"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE printed = 1 AND printed_at IS NOT NULL AND id = '" + kot + "'"), 1);
  EXPECT_EQ(events_named("kot:printed"), 1u);

  // A printer that never answers leaves the ticket unprinted and the answer unchanged.
  printers.answer_only = false;
  printers.fail_with = AppError::of(AppError::Kind::PrinterConnection, "Failed to connect to P: down");
  const std::string second = order_with_lines({"m-dal"});
  auto b = send_kots(second, waiter_);
  ASSERT_EQ(b.status, 200) << b.body;
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE printed = 0 AND order_id = '" + second + "'"), 1);
  state_->services.printers = nullptr;
}

TEST_F(CaptainKotsTest, KotNumbersRunOnAcrossBusinessDaysWithTheTill) {
  std::string day1 = order_with_lines({});
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 45) "
       "INSERT INTO kots (id, order_id, kot_number, station, status, business_date) "
       "SELECT 'old-' || i, '" + day1 + "', printf('K-T1-%03d', i), 'kitchen', 'completed', '2025-03-13' FROM n");
  exec("UPDATE counters SET current_value = 45, last_reset_date = '2025-03-13' WHERE id = 'kot_number_T1'");
  const std::string order = order_with_lines({"m-paneer"});
  auto a = send_kots(order, waiter_);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(column(a, "kotNumber"), (Names{"K-T1-046"}));
  auto till = with_conn([&](db::Connection& c) { return kots::next_kot_number(c, "2025-03-14"); });
  ASSERT_TRUE(till.ok()) << till.error();
  EXPECT_EQ(*till, "K-T1-047");
}

TEST_F(CaptainKotsTest, CreationRefusals) {
  const std::string order = order_with_lines({});
  std::string many = R"(,"orderItemIds":[)";
  for (int i = 0; i < 51; ++i) many += std::string(i ? "," : "") + "\"l" + std::to_string(i) + "\"";
  many += "]";
  struct Case {
    std::string order;
    std::string extra;
    std::string token;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"o-1", "", "", 400, "Invalid order_id format: must be a valid UUID"},
      {order, many, "", 400, "order_item_ids exceeds maximum allowed size of 50 items"},
      {order, R"(,"orderItemIds":["a.b"])", "", 400, "Invalid order_item_ids format: 'a.b' is not a valid ID"},
      {new_uuid_v4(), "", waiter_, 404, "Order not found"},
      {order, "", waiter_, 400, "No pending items to send to kitchen"},
  };
  for (const auto& c : cases) {
    auto a = send_kots(c.order, c.token, c.extra);
    EXPECT_EQ(a.status, c.status) << c.extra << " -> " << a.body;
    EXPECT_EQ(parsed(a).find("error")->as_string(), c.error);
  }
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order + "'");
  auto closed = send_kots(order, waiter_);
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(parsed(closed).find("error")->as_string(), "Cannot create KOT for completed order");
}

// The bytes of the lines a logger writes, as standard error gets them.
class CountingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    bytes_ += line.size();
  }
  void flush_() override {}

 private:
  std::size_t bytes_ = 0;
};

// Requests with an id of 1.9 MB, before any session or format check: a
// hundred of each grow the log by a few short lines each, never by the ids.
TEST_F(CaptainKotsTest, AFloodOfMegabyteIdsGrowsTheLogByAShortLineEach) {
  auto counted = std::make_shared<CountingSink>();
  counted->set_formatter(log::line_formatter());
  std::vector<std::unique_ptr<log::Tap>> taps;
  for (const char* target : {"tavolyn_lib::web_server", "tavolyn_lib::web_server::captain_routes",
                             "tavolyn_lib::web_server::captain_auth", "tavolyn_lib::web_server::auth",
                             "tavolyn_lib::web_server::rate_limiter"}) {
    taps.push_back(std::make_unique<log::Tap>(target, counted));
  }
  const std::string order = order_with_lines({});
  const std::string huge(1'900'000, 'f');
  for (int i = 0; i < 100; ++i) {
    auto kot = send("POST", "/api/captain/kots", "", R"({"orderId":")" + huge + "\"}");
    ASSERT_EQ(kot.status, 400) << kot.body.substr(0, 200);
    auto line = send("POST", "/api/captain/orders/" + order + "/items", waiter_,
                     R"({"itemId":")" + huge + R"(","quantity":1,"idempotencyKey":")" + new_uuid_v4() + "\"}");
    ASSERT_EQ(line.status, 400) << line.body.substr(0, 200);
  }
  taps.clear();
  std::cout << "[ figure   ] 200 requests with a 1.9 MB id wrote " << counted->bytes() << " bytes of log\n";
  EXPECT_LT(counted->bytes(), 5'000'000u);
  EXPECT_GT(counted->bytes(), 0u);
}

TEST_F(CaptainKotsTest, OnlyTheSendingCaptainPicksUpAndOnlyWhenReady) {
  const std::string order = order_with_lines({"m-paneer"});
  const std::string kot = first_kot_id(send_kots(order, waiter_));
  auto pickup = [&](const std::string& token) { return send("POST", "/api/captain/kots/" + kot + "/pickup", token); };

  auto early = pickup(waiter_);
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(parsed(early).find("error")->as_string(),
            "KOT must be in 'ready' status to pick up. Current status: pending");
  exec("UPDATE kots SET status = 'ready' WHERE id = '" + kot + "'");
  auto stranger = pickup(other_);
  EXPECT_EQ(stranger.status, 403);
  EXPECT_EQ(parsed(stranger).find("code")->as_string(), "FORBIDDEN");
  EXPECT_EQ(send("POST", "/api/captain/kots/a.b/pickup", "").status, 400);
  EXPECT_EQ(parsed(send("POST", "/api/captain/kots/" + new_uuid_v4() + "/pickup", waiter_)).find("code")->as_string(),
            "NOT_FOUND");

  sender_.events.clear();
  auto served = pickup(waiter_);
  ASSERT_EQ(served.status, 200) << served.body;
  EXPECT_EQ(parsed(served).find("status")->as_string(), "served");
  EXPECT_TRUE(text("SELECT served_at FROM kots WHERE id = '" + kot + "'").ends_with("+00:00"));
  EXPECT_EQ(events_named("kot:status_changed"), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes"), 0);
}

TEST_F(CaptainKotsTest, AnyCaptainMarksAnyKotRushOrNormal) {
  const std::string order = order_with_lines({"m-paneer"});
  const std::string kot = first_kot_id(send_kots(order, waiter_));
  auto set = [&](const std::string& id, const std::string& priority, const std::string& token) {
    return send("POST", "/api/captain/kots/" + id + "/priority", token, R"({"priority":")" + priority + "\"}");
  };
  auto bad = set("a.b", "RUSH", "");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(parsed(bad).find("error")->as_string(), R"(Invalid priority: RUSH. Valid values: ["normal", "rush"])");
  EXPECT_EQ(parsed(set("a.b", "rush", "")).find("code")->as_string(), "INVALID_ID");
  EXPECT_EQ(parsed(set(new_uuid_v4(), "rush", other_)).find("code")->as_string(), "NOT_FOUND");

  exec("UPDATE kots SET status = 'served' WHERE id = '" + kot + "'");
  auto rushed = set(kot, "rush", other_);
  ASSERT_EQ(rushed.status, 200) << rushed.body;
  EXPECT_EQ(parsed(rushed).find("priority")->as_string(), "rush");
  EXPECT_EQ(events_named("kot:priority_changed"), 1u);
}

TEST_F(CaptainKotsTest, TheListHoldsOnlyTheCallersKotsNewestFirst) {
  const std::string mine = order_with_lines({"m-paneer", "m-whisky"});
  ASSERT_EQ(send_kots(mine, waiter_).status, 200);
  exec("UPDATE kots SET created_at = '2025-03-14T08:00:00+05:30', status = 'ready' WHERE station = 'bar'");
  const std::string till_order = order_with_lines({"m-dal"});
  ASSERT_EQ(send_kots(till_order, other_).status, 200);

  auto all = get("/api/captain/kots/mine", waiter_);
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(column(all, "station"), (Names{"kitchen", "bar"}));
  EXPECT_EQ(column(get("/api/captain/kots/mine?status=ready", waiter_), "station"), (Names{"bar"}));
  EXPECT_EQ(column(get("/api/captain/kots/mine?limit=%2B1", waiter_), "station"), (Names{"kitchen"}));
  EXPECT_EQ(get("/api/captain/kots/mine?limit=0", waiter_).body, "[]");
  EXPECT_EQ(get("/api/captain/kots/mine?limit=-1", waiter_).status, 400);
  auto wrong = get("/api/captain/kots/mine?status=Ready", waiter_);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(parsed(wrong).find("error")->as_string(),
            "Invalid status: Ready. Must be one of: pending, acknowledged, preparing, ready, served, completed, "
            "cancelled");
}

TEST_F(CaptainKotsTest, AWaitersOrderReachesTheKitchenAndIsServed) {
  const std::string order = order_with_lines({"m-paneer"});
  const std::string kot = first_kot_id(send_kots(order, waiter_));
  const std::string kitchen = kds_session(kKitchenId);
  auto board = get("/api/kds/kots", kitchen);
  ASSERT_EQ(board.status, 200) << board.body;
  EXPECT_NE(board.body.find(kot), std::string::npos);
  auto ready = post_json("/api/kds/kots/" + kot + "/status", R"({"status":"ready"})", kitchen);
  ASSERT_EQ(ready.status, 200) << ready.body;
  auto served = send("POST", "/api/captain/kots/" + kot + "/pickup", waiter_);
  ASSERT_EQ(served.status, 200) << served.body;
  EXPECT_EQ(parsed(served).find("status")->as_string(), "served");
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = '" + kot + "'"), "served");
}

}  // namespace
}  // namespace tavolyn::testing
