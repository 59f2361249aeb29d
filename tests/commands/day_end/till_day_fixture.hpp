#pragma once
// A day rung up at the till through the browser host: takeaway orders, their
// lines and payments, as a cashier makes them. Helpers fail the test that
// calls them when the host refuses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <algorithm>
#include <string>
#include <utility>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::testing {

// The local time of a date and hour, as the till's clock reads it.
inline SystemTime local_at(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// `date` ("YYYY-MM-DD") at a local hour and minute.
inline SystemTime on(const std::string& date, int hour, int minute) {
  return local_at(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)), hour,
                  minute);
}

inline std::string paper(const std::pair<unsigned, std::string>& answer) {
  EXPECT_EQ(answer.first, 200u) << answer.second;
  return json::from_json<std::string>(answer.second).value_or(answer.second);
}

// A slip without its last line of print time.
inline std::string without_print_time(const std::string& slip) {
  const auto at = slip.rfind("Printed: ");
  return at == std::string::npos ? slip : slip.substr(0, at);
}

// The slip's line that begins with `label`, its spaces run together.
inline std::string line_of(const std::string& slip, const std::string& label) {
  std::size_t at = 0;
  while (at < slip.size()) {
    const std::size_t end = std::min(slip.find('\n', at), slip.size());
    std::string line = slip.substr(at, end - at);
    at = end + 1;
    if (line.rfind(label, 0) != 0) continue;
    std::string out;
    for (char c : line) {
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    }
    return out;
  }
  return "<no " + label + ">";
}

// The till's clock: the wall clock, moved on by what a test moves it to (an
// evening after the day's close, the next calendar day), read from the
// host's own threads.
class TillClock final : public commands::Clock {
 public:
  SystemTime now() const override {
    if (held_.load()) return SystemTime(SystemTime::duration(at_.load()));
    return std::chrono::system_clock::now() + SystemTime::duration(shift_.load());
  }
  void move_to(SystemTime at) {
    held_.store(false);
    shift_.store((at - std::chrono::system_clock::now()).count());
  }
  // Stands still at `at` until moved again: what happens within one second
  // happens in it however long a loaded machine takes over each command.
  void hold_at(SystemTime at) {
    at_.store(at.time_since_epoch().count());
    held_.store(true);
  }

 private:
  std::atomic<SystemTime::rep> shift_{0};
  std::atomic<SystemTime::rep> at_{0};
  std::atomic<bool> held_{false};
};

class TillDayTest : public PinHostRoadTest {
 protected:
  void SetUp() override {
    PinHostRoadTest::SetUp();
    host_.reset();
    host_ = std::make_unique<HostHarness>(
        [this](commands::EventBus& bus) {
          outbox_ = std::make_unique<commands::LiveOutbox>(&bus);
          return commands::CommandContext{
              test_db_->db, commands::Services{.clock = &clock_, .outbox = outbox_.get(), .pin_attempts = &pins_},
              {}};
        },
        dir_.path());
  }

  // The till's clock at `at`, and the owner signed in again then: a session
  // lasts hours, the moves of a test may take days.
  void move_clock_to(SystemTime at, bool held = false) {
    if (held) {
      clock_.hold_at(at);
    } else {
      clock_.move_to(at);
    }
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{.clock = &clock_}, kOwnerId, "owner", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    token_ = session->token;
  }

  // A terminal that the set-up named T1 in `role`, as every till has after
  // it, a food menu of `items` ("('m-id', 'c-food', name, price, tax_rate)"
  // rows) and the business date it is at.
  void open_till(const std::string& role, const std::string& items) {
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Counter', '" +
         role + "')");
    exec("INSERT INTO categories (id, name) VALUES ('c-food', 'Food');"
         "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES " + items + ";");
    auto today = invoke("get_current_business_date", "");
    ASSERT_EQ(today.first, 200u) << today.second;
    today_ = today.second.substr(1, 10);
    tomorrow_ = text("SELECT date(?1, '+1 day')", today_);
  }

  models::Order new_order() {
    auto [status, body] = invoke("create_order", R"("input":{"orderType":"takeaway"})");
    EXPECT_EQ(status, 200u) << body;
    auto order = json::from_json<models::Order>(body);
    EXPECT_TRUE(order.ok()) << body;
    return order.ok() ? *order : models::Order{};
  }
  // The id of the order's line of `item`.
  std::string add_line(const std::string& order, const std::string& item, int quantity) {
    auto added = invoke("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":")" + item +
                                              R"(","quantity":)" + std::to_string(quantity) +
                                              R"(,"idempotencyKey":"line-)" + std::to_string(++lines_) + R"("})");
    EXPECT_EQ(added.first, 200u) << added.second;
    return text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = '" + item + "'", order);
  }
  // The whole bill by `method`; `extra` adds members to the payment's input.
  void pay(const std::string& order, const std::string& method, const std::string& extra = "") {
    const std::string bill = text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = ?1", order);
    auto paid = invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + bill +
                                             R"(,"paymentMethod":")" + method + R"(")" + extra +
                                             R"(,"idempotencyKey":"pay-)" + order + R"("})");
    ASSERT_EQ(paid.first, 200u) << paid.second;
  }
  // A command's answer read as T; the test fails when it is refused.
  template <class T>
  T read(const std::string& command, const std::string& args) {
    auto [status, body] = invoke(command, args);
    EXPECT_EQ(status, 200u) << command << ": " << body;
    auto value = json::from_json<T>(body);
    EXPECT_TRUE(value.ok()) << command << ": " << body;
    return value.ok() ? *value : T{};
  }
  std::string text(const std::string& sql, const std::string& param) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::string>(sql, param).value_or("");
  }

  std::string today_, tomorrow_;
  TillClock clock_;

 private:
  int lines_ = 0;
};

}  // namespace tavolyn::testing
