#include "sync/full_sync/push_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "json/json.hpp"
#include "sync/full_sync/import.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// One terminal's own database, foreign keys on, with a waiter of its own.
struct Terminal {
  tavolyn::testing::TempDir dir;
  db::Connection conn;

  explicit Terminal(const std::string& id)
      : conn(db::Connection::open(tavolyn::testing::make_fresh_database_file(dir.path())).value()) {
    auto made = conn.execute_batch(
        "PRAGMA foreign_keys = ON; UPDATE terminal_config SET terminal_id = '" + id + "' WHERE id = 1; "
        "INSERT INTO users (id, username, display_name, role, role_id, password_hash, is_active, created_at, "
        "updated_at) VALUES ('u-w', 'pc-waiter', 'Waiter', 'waiter', 'role_waiter', 'hash', 1, '2026-12-01', "
        "'2026-12-01')");
    EXPECT_TRUE(made.ok()) << made.error().text();
  }
  std::string text(const std::string& sql) {
    return conn.query_one<std::string>(sql).value_or("<no text: " + sql + ">");
  }
};

models::Order order(const std::string& id) {
  models::Order o;
  o.id = id;
  o.order_number = "N-" + id;
  o.order_type = "takeaway";
  o.status = "active";
  o.terminal_id = "T2";
  o.created_at = o.updated_at = "2026-12-19 12:00:00";
  return o;
}

// What a primary's bundle says that only a primary may say.
FullSyncBundle from_terminal(const std::string& terminal) {
  FullSyncBundle b;
  b.terminal_id = terminal;
  b.sync_date = "2026-12-19";
  models::SyncUser user;
  user.id = "u-w";
  user.username = "pc-waiter";
  user.display_name = "Waiter";
  user.role = "manager";
  user.role_id = "role_manager";
  user.is_active = false;
  user.created_at = "2026-12-01";
  user.updated_at = "2026-12-19";
  b.users = {user};
  b.role_permissions = {{"role_waiter", "perm_settings_restaurant", "2026-12-19"}};
  b.settings = SortedJson{json::parse(R"({"restaurant_name":"Renamed"})").value()};
  return b;
}

TEST(PushChecks, AmountsThatNoWireFormCarriesAreRefusedToo) {
  Terminal primary("T1");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void(FullSyncBundle&)> bend;
    std::string refusal;
  } cases[] = {
      {"NaN total", [&](auto& b) { b.orders[0].grand_total = nan; },
       "Refused order o1: grandTotal is not a finite number"},
      {"infinite override", [&](auto& b) { b.orders[0].service_charge_override = -inf; },
       "Refused order o1: serviceChargeOverride is not a finite number"},
      {"ten million and a paisa", [&](auto& b) { b.orders[0].discount_amount = 10'000'000.01; },
       "Refused order o1: discountAmount is beyond 10000000.00 either way"},
      {"a NaN cost", [&](auto& b) {
         models::OrderItem line;
         line.id = "l1";
         line.order_id = "o1";
         line.quantity = 1;
         line.food_cost = nan;
         b.order_items.push_back(line);
       },
       "Refused order_item l1: foodCost is not a finite number"},
      {"a KOT line of nothing", [&](auto& b) {
         models::SyncKotItem line;
         line.id = "kl1";
         line.quantity = 0;
         b.kot_items.push_back(line);
       },
       "Refused kot_item kl1: quantity 0 is not above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bundle = from_terminal("T2");
    bundle.orders = {order("o1")};
    c.bend(bundle);
    auto screened = screen_pushed_bundle(primary.conn, bundle);
    ASSERT_FALSE(screened.ok());
    EXPECT_EQ(screened.error(), c.refusal);
  }
  // Exactly ten million, and sums with a float's noise, are amounts.
  auto bundle = from_terminal("T2");
  bundle.orders = {order("o1")};
  bundle.orders[0].grand_total = -10'000'000.0;
  bundle.orders[0].subtotal = 0.1 + 0.2;
  EXPECT_TRUE(screen_pushed_bundle(primary.conn, bundle).ok());
}

TEST(PushChecks, APullStillTakesWhatAPushNeverGives) {
  // The primary T1 screens T2's push, then imports what is left.
  Terminal primary("T1");
  auto pushed = from_terminal("T2");
  ASSERT_TRUE(screen_pushed_bundle(primary.conn, pushed).ok());
  ASSERT_TRUE(import_full_sync_bundle(primary.conn, pushed).ok());
  EXPECT_EQ(primary.text("SELECT role || ' ' || role_id || ' ' || is_active FROM users WHERE id = 'u-w'"),
            "waiter role_waiter 1");
  EXPECT_EQ(primary.text("SELECT CAST(COUNT(*) AS TEXT) FROM role_permissions_v2 WHERE role_id = 'role_waiter' AND "
                         "permission_id = 'perm_settings_restaurant'"),
            "0");
  EXPECT_NE(primary.text("SELECT restaurant_name FROM settings WHERE id = 1"), "Renamed");

  // The client T2 takes the same words from its primary as they are.
  Terminal client("T2");
  ASSERT_TRUE(import_full_sync_bundle(client.conn, from_terminal("T1")).ok());
  EXPECT_EQ(client.text("SELECT role || ' ' || role_id || ' ' || is_active FROM users WHERE id = 'u-w'"),
            "manager role_manager 0");
  EXPECT_EQ(client.text("SELECT group_concat(role_id || ' ' || permission_id) FROM role_permissions_v2"),
            "role_waiter perm_settings_restaurant");
  EXPECT_EQ(client.text("SELECT restaurant_name FROM settings WHERE id = 1"), "Renamed");
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
