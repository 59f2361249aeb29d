// An order waits on the till's pickup list from when it is paid and nothing
// of it is still being made, whichever came first, until it is collected at
// the till or at the kitchen's pass; collecting a platform's order tells its
// platform once. Everything goes through the command bodies: the order, its
// ticket, the kitchen's moves, the payment, the list and the collection; the
// platform hears through the event processor's own cycle.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../payments/payments_fixture.hpp"
#include "commands/kots/commands.hpp"
#include "commands/platform_orders/event_processor.hpp"
#include "crypto/secrets.hpp"
#include "keys/keys.hpp"
#include "testing/no_keychain.hpp"

namespace tavolyn::testing {
namespace {

using Done = models::AggregatorPlatform::Done;

// A platform that takes every notice and writes down each call.
class RecordingPlatform final : public models::AggregatorPlatform {
 public:
  explicit RecordingPlatform(std::vector<std::string>& calls) : calls_(calls) {}
  models::Platform platform() const override { return models::Platform::Zomato; }
  bool is_enabled() const override { return true; }
  Done accept_order(std::string_view id) override { return note("accept " + std::string(id)); }
  Done accept_order_with_prep_time(std::string_view id, std::uint32_t) override {
    return note("accept " + std::string(id));
  }
  Done reject_order(std::string_view id, std::string_view) override { return note("reject " + std::string(id)); }
  Done mark_order_ready(std::string_view id) override { return note("ready " + std::string(id)); }
  Done mark_order_picked(std::string_view id) override { return note("picked " + std::string(id)); }
  Done set_outlet_status(models::OutletStatus) override { return note("outlet"); }
  Result<models::OutletStatus, models::AggregatorError> get_outlet_status() override {
    return models::OutletStatus::Open;
  }
  Done update_item_stock(std::string_view id, bool) override { return note("stock " + std::string(id)); }
  Result<bool, models::AggregatorError> health_check() override { return true; }

 private:
  Done note(std::string call) {
    calls_.push_back(std::move(call));
    return {};
  }
  std::vector<std::string>& calls_;
};

enum class Door { till, pass_terminal, kitchen_display };

class CollectionTest : public PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    exec("UPDATE settings SET aggregator_enabled = 1 WHERE id = 1");
    auto key = keys_.current_data_key();
    ASSERT_TRUE(key.ok());
    auto sealed = crypto::encrypt_secret(*key, "key-zomato");
    ASSERT_TRUE(sealed.ok());
    exec("INSERT INTO aggregator_configs (id, platform, enabled, api_key, restaurant_id, auto_accept, "
         "auto_accept_delay_seconds, outlet_status, created_at, updated_at) VALUES ('cfg-zomato', 'zomato', 1, '" +
         *sealed + "', 'R1', 0, 0, 'open', 'x', 'x')");
    commands::Services services = ctx_.services;
    services.keys = &keys_;
    processor_ = std::make_unique<platform_orders::EventProcessor>(
        test_db_->db, services,
        [this](models::Platform, models::AggregatorCredentials, const aggregator::RetryPause&)
            -> std::unique_ptr<models::AggregatorPlatform> { return std::make_unique<RecordingPlatform>(calls_); });
  }

  // A takeaway of the till's own, or a platform's delivery order, with one
  // line per item given, sent to the kitchen: its id and its tickets' ids.
  std::string sent_order(bool platform, const std::vector<std::string>& items = {"m-paneer"}) {
    auto order = create(platform ? "delivery" : "takeaway");
    int n = 0;
    for (const auto& item : items) EXPECT_TRUE(add(order.id, item, 1, order.id + std::to_string(++n)).ok());
    if (platform) {
      exec("UPDATE orders SET source = 'zomato' WHERE id = '" + order.id + "'");
      exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES ('ag-" +
           order.id + "', '" + order.id + "', 'zomato', 'ZO-" + order.order_number + "', 'accepted')");
    }
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok()) << (kots.ok() ? "" : kots.error());
    kots_.clear();
    if (kots.ok()) {
      for (const auto& k : *kots) kots_.push_back(k.id);
    }
    return order.id;
  }
  void ready(const std::string& kot) {
    for (const char* step : {"acknowledged", "preparing", "ready"}) {
      auto moved = kots::update_kot_status_command(ctx_, {owner_, kot, {step}});
      ASSERT_TRUE(moved.ok()) << step << ": " << moved.error();
    }
  }
  void pay_in_full(const std::string& order) {
    auto paid = pay(order, real("SELECT grand_total FROM orders WHERE id = '" + order + "'"), "cash");
    ASSERT_TRUE(paid.ok()) << paid.error();
  }
  Status collect(Door door, const std::string& order, const std::string& kot) {
    switch (door) {
      case Door::till: {
        auto done = orders::mark_order_picked_up_command(ctx_, {owner_, order});
        if (!done) return err(done.error());
        return {};
      }
      case Door::pass_terminal: {
        auto done = kots::pickup_kot_from_terminal_command(ctx_, {owner_, kot});
        if (!done) return err(done.error());
        return {};
      }
      case Door::kitchen_display: {
        // The display's "Pickup confirmed!" moves the ready ticket to completed.
        auto done = kots::update_kot_status_command(ctx_, {owner_, kot, {"completed"}});
        if (!done) return err(done.error());
        return {};
      }
    }
    return {};
  }
  bool listed(const std::string& order) {
    auto list = orders::list_ready_for_pickup_orders_command(ctx_, {owner_});
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    if (!list.ok()) return false;
    for (const auto& o : *list) {
      if (o.id == order) return true;
    }
    return false;
  }
  int events(const std::string& name) {
    int n = 0;
    for (const auto& [event, payload] : sender_.events) n += event == name;
    return n;
  }
  // The platform's calls of one kind since the last look, after a cycle of the processor.
  std::vector<std::string> heard(const std::string& kind) {
    for (int cycle = 0; cycle < 10 && count("SELECT COUNT(*) FROM aggregator_events WHERE status = 'pending'") > 0;
         ++cycle) {
      EXPECT_TRUE(processor_->run_cycle());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE status = 'pending'"), 0);
    std::vector<std::string> out;
    for (const auto& call : calls_) {
      if (call.rfind(kind + " ", 0) == 0) out.push_back(call);
    }
    calls_.clear();
    return out;
  }
  bool collected(const std::string& order) {
    return count("SELECT COUNT(*) FROM orders WHERE id = '" + order + "' AND picked_up_at IS NOT NULL") == 1;
  }
  std::string row(const std::string& order) {
    return text("SELECT status || ' ' || (picked_up_at IS NOT NULL) || ' ' || (SELECT group_concat(status) FROM kots "
                "WHERE order_id = o.id) FROM orders o WHERE id = '" + order + "'");
  }

  NoKeychain store_;
  crypto::KeyCustody keys_{store_};
  std::vector<std::string> calls_;
  std::vector<std::string> kots_;
  std::unique_ptr<platform_orders::EventProcessor> processor_;
};

TEST_F(CollectionTest, AnOrderWaitsFromPaymentAndReadyUntilCollectedAtTheTillOrThePass) {
  struct Case {
    const char* what;
    bool platform;
    bool paid_first;  // else paid once the ticket was ready, which completes the ticket
    Door door;
  };
  const Case cases[] = {
      {"takeaway paid after ready, collected at the till", false, false, Door::till},
      {"platform order paid after ready, collected at the till", true, false, Door::till},
      {"takeaway paid first, collected at the till", false, true, Door::till},
      {"platform order paid first, collected at the till", true, true, Door::till},
      {"takeaway paid first, confirmed at the till's kitchen display", false, true, Door::pass_terminal},
      {"platform order paid first, confirmed at the till's kitchen display", true, true, Door::pass_terminal},
      {"takeaway paid first, confirmed at a kitchen display", false, true, Door::kitchen_display},
      {"platform order paid first, confirmed at a kitchen display", true, true, Door::kitchen_display},
      // The payment completed the ticket; a pass that still shows its card hands the order over.
      {"takeaway paid after ready, confirmed at the till's kitchen display", false, false, Door::pass_terminal},
      {"platform order paid after ready, confirmed at the till's kitchen display", true, false, Door::pass_terminal},
      {"takeaway paid after ready, confirmed at a kitchen display", false, false, Door::kitchen_display},
      {"platform order paid after ready, confirmed at a kitchen display", true, false, Door::kitchen_display},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string order = sent_order(c.platform);
    ASSERT_EQ(kots_.size(), 1u);
    const std::string kot = kots_.front();
    EXPECT_FALSE(listed(order)) << "nothing is paid and the kitchen is at work";
    if (c.paid_first) {
      pay_in_full(order);
      EXPECT_FALSE(listed(order)) << "paid, but still being made";
      ready(kot);
      EXPECT_EQ(row(order), "paid 0 ready");
    } else {
      ready(kot);
      EXPECT_FALSE(listed(order)) << "ready, but not paid";
      sender_.events.clear();
      sync_sent();
      pay_in_full(order);
      // The payment completes the ticket and the order, and nobody has the food yet.
      EXPECT_EQ(row(order), "completed 0 completed");
      // The pass and the kitchen's screens hear the ticket leave the pass.
      EXPECT_EQ(events("kot:status_changed"), 1);
      auto told = sync_sent();
      EXPECT_EQ(std::count_if(told.begin(), told.end(), [&](const std::string& m) {
                  return m.find(R"("kotId":")" + kot + "\"") != std::string::npos &&
                         m.find(R"("oldStatus":"ready","newStatus":"completed")") != std::string::npos;
                }),
                1)
          << ::testing::PrintToString(told);
    }
    EXPECT_TRUE(listed(order));
    EXPECT_TRUE(listed(order)) << "reading the list changes nothing";

    sender_.events.clear();
    ASSERT_TRUE(collect(c.door, order, kot).ok());
    EXPECT_EQ(row(order), "completed 1 completed");
    EXPECT_FALSE(listed(order));
    EXPECT_EQ(events("order:picked_up"), 1);
    // The cashier marks it collected too, after the kitchen: the first stamp stands, told once.
    auto stamp = text("SELECT picked_up_at FROM orders WHERE id = '" + order + "'");
    advance(std::chrono::minutes(1));
    ASSERT_TRUE(collect(Door::till, order, kot).ok());
    EXPECT_EQ(text("SELECT picked_up_at FROM orders WHERE id = '" + order + "'"), stamp);
    EXPECT_EQ(events("order:picked_up"), 1);
    EXPECT_FALSE(listed(order));

    const std::string platform_id = "ZO-" + text("SELECT order_number FROM orders WHERE id = '" + order + "'");
    EXPECT_EQ(heard("picked"), c.platform ? std::vector<std::string>{"picked " + platform_id}
                                          : std::vector<std::string>{});
    EXPECT_EQ(heard("picked"), std::vector<std::string>{}) << "the platform is told once";
  }
}

// An order of two stations waits until its last ticket is handed over; a
// dine-in order's ticket taken from the pass collects nothing.
TEST_F(CollectionTest, APassPickupCollectsAnOrderOnlyOnceNothingOfItWaits) {
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
       "('m-lassi', 'c-food', 'Sweet Lassi', 90, 5, 'bar')");
  const std::string order = sent_order(true, {"m-paneer", "m-lassi"});
  ASSERT_EQ(kots_.size(), 2u);
  const auto tickets = kots_;
  pay_in_full(order);
  for (const auto& kot : tickets) ready(kot);
  EXPECT_TRUE(listed(order));

  ASSERT_TRUE(collect(Door::pass_terminal, order, tickets[0]).ok());
  EXPECT_FALSE(collected(order));
  EXPECT_TRUE(listed(order)) << "the other station's ticket still waits at the pass";
  EXPECT_EQ(heard("picked"), std::vector<std::string>{});

  ASSERT_TRUE(collect(Door::kitchen_display, order, tickets[1]).ok());
  EXPECT_EQ(row(order).substr(0, 11), "completed 1");
  EXPECT_FALSE(listed(order));
  EXPECT_EQ(heard("picked").size(), 1u);

  exec("INSERT OR IGNORE INTO tables (id, table_number, capacity, status) VALUES ('t-5', '5', 4, 'available')");
  auto dine_in = create("dine_in", "5");
  ASSERT_TRUE(add(dine_in.id, "m-dal", 1, "d1").ok());
  auto kot = kots::create_kot_command(ctx_, {owner_, {dine_in.id, std::nullopt}});
  ASSERT_TRUE(kot.ok() && kot->size() == 1u);
  ready(kot->front().id);
  ASSERT_TRUE(collect(Door::pass_terminal, dine_in.id, kot->front().id).ok());
  EXPECT_FALSE(collected(dine_in.id));
}

// Rows written as another terminal's changes arrive (whole rows, the order
// before or after its tickets, a row replaced): the list keeps its rule
// whichever writer wrote them, and an order paid at the counter that never
// went to the kitchen is not among the rows the list reads, however many.
TEST_F(CollectionTest, RowsFromAnyWriterKeepTheRuleAndCounterOrdersStayOutOfTheList) {
  const auto order = [&](const std::string& id, const std::string& type, const std::string& status) {
    exec("INSERT OR REPLACE INTO orders (id, order_number, order_type, status, grand_total, created_at) VALUES ('" +
         id + "', '" + id + "', '" + type + "', '" + status + "', 100, '2026-12-0" + id.substr(1, 1) + " 12:00:00')");
  };
  const auto ticket = [&](const std::string& id, const std::string& of, const std::string& status) {
    exec("INSERT OR REPLACE INTO kots (id, order_id, kot_number, station, status) VALUES ('" + id + "', '" + of +
         "', '" + id + "', 'kitchen', '" + status + "')");
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    const char* order;
    bool listed;
  };
  const Case cases[] = {
      {"a completed takeaway's ticket arrives after it",
       [&] { order("o1", "takeaway", "completed"); ticket("k1", "o1", "completed"); }, "o1", true},
      {"an order's payment arrives after its ready ticket, as a change of its row",
       [&] {
         order("o2", "delivery", "active");
         ticket("k2", "o2", "ready");
         exec("INSERT INTO orders (id, order_number, status) VALUES ('o2', 'o2', 'paid') "
              "ON CONFLICT(id) DO UPDATE SET status = excluded.status");
       },
       "o2", true},
      {"a ticket still being made",
       [&] { order("o3", "takeaway", "paid"); ticket("k3", "o3", "preparing"); }, "o3", false},
      {"then made ready by a peer", [&] { exec("UPDATE kots SET status = 'ready' WHERE id = 'k3'"); }, "o3", true},
      {"collected at another till", [&] { exec("UPDATE orders SET picked_up_at = 'x' WHERE id = 'o3'"); }, "o3",
       false},
      {"its only ticket taken back",
       [&] { order("o4", "takeaway", "paid"); ticket("k4", "o4", "cancelled"); }, "o4", false},
      {"an active order's ticket ready", [&] { order("o5", "takeaway", "active"); ticket("k5", "o5", "ready"); },
       "o5", false},
      {"then paid, the row replaced whole", [&] { order("o5", "takeaway", "paid"); }, "o5", true},
      {"its ticket moved to another order",
       [&] { order("o6", "dine_in", "active"); exec("UPDATE kots SET order_id = 'o6' WHERE id = 'k5'"); }, "o5",
       false},
      {"a dine-in order", [&] { order("o7", "dine_in", "completed"); ticket("k7", "o7", "completed"); }, "o7",
       false},
      {"an order removed", [&] { exec("DELETE FROM kots WHERE id = 'k1'"); exec("DELETE FROM orders WHERE id = 'o1'"); },
       "o1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    EXPECT_EQ(listed(c.order), c.listed);
  }
  EXPECT_TRUE(listed("o2"));

  // A day of takeaways paid at the counter: none of them is read for the list.
  for (int i = 0; i < 30; ++i) {
    auto counter = create("takeaway");
    ASSERT_TRUE(add(counter.id, "m-paneer", 1, "c" + std::to_string(i)).ok());
    pay_in_full(counter.id);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE order_type = 'takeaway' AND status IN ('completed', 'paid') "
                  "AND picked_up_at IS NULL"),
            32);
  EXPECT_EQ(text("SELECT group_concat(order_id) FROM (SELECT order_id FROM orders_awaiting_collection "
                 "ORDER BY order_id)"),
            "o2");
}

}  // namespace
}  // namespace tavolyn::testing
