// The food wastage lists over a handful of records of every status, one of
// them whose category row is gone: what each list shows, in which order, and
// how its filters and limits narrow it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/wastage/commands.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

using commands::FoodWastageFilterFull;

class WastageListsTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    waiter_ = session_for(kWaiterId);
    exec(R"SQL(
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-rice', 'Rice', 'kg', 8, 40);
      PRAGMA foreign_keys = OFF;
      INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value,
          reason, status, recorded_by, business_date, created_at, updated_at) VALUES
        ('w1', 's-rice', 'loc_main_kitchen', 'fwc-1', 1, 'kg', 40, 'burnt', 'pending', 'u', '2026-03-10',
         '2026-03-10T00:00:00+05:30', '2026-03-10T00:00:00+05:30'),
        ('w2', 's-rice', 'loc_dry_storage', 'fwc-2', 2, 'kg', 80, 'old', 'approved', 'u', '2026-03-12',
         '2026-03-12T23:30:00+05:30', '2026-03-12T23:30:00+05:30'),
        ('w3', 's-rice', 'loc_main_kitchen', 'fwc-1', 3, 'kg', 120, 'rats', 'rejected', 'u', '2026-03-13',
         '2026-03-13T08:00:00+05:30', '2026-03-13T08:00:00+05:30'),
        ('w4', 's-rice', 'loc_main_kitchen', 'fwc-gone', 4, 'kg', 160, 'lost', 'pending', 'u', '2026-03-14',
         '2026-03-14T10:00:00+05:30', '2026-03-14T10:00:00+05:30'),
        ('w5', 's-rice', 'loc_dry_storage', 'fwc-3', 5, 'kg', 200, 'spilt', 'pending', 'u', '2026-03-14',
         '2026-03-14T23:59:58+05:30', '2026-03-14T23:59:58+05:30');
      PRAGMA foreign_keys = ON;
    )SQL");
  }
  template <class R>
  static std::vector<std::string> ids(const Result<std::vector<R>>& rows) {
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> out;
    if (rows.ok()) {
      for (const auto& r : *rows) out.push_back(r.id);
    }
    return out;
  }
  using Ids = std::vector<std::string>;
  std::string waiter_;
};

TEST_F(WastageListsTest, ThePendingListHoldsOnlyPendingRecordsWithAllTheirNames) {
  auto all = wastage::get_pending_food_wastages_command(ctx_, {waiter_, std::nullopt});
  EXPECT_EQ(ids(all), (Ids{"w5", "w1"}));  // w4's category is gone
  ASSERT_TRUE(all.ok());
  EXPECT_EQ((*all)[0].location_name, "Dry Storage");
  EXPECT_EQ((*all)[0].category_name, "Breakage/Spillage");
  EXPECT_EQ((*all)[0].stock_item_name, "Rice");
  EXPECT_EQ(ids(wastage::get_pending_food_wastages_command(ctx_, {waiter_, std::string("loc_main_kitchen")})),
            Ids{"w1"});
  EXPECT_EQ(ids(wastage::get_pending_food_wastages_command(ctx_, {waiter_, std::string("loc_bar")})), Ids{});
  EXPECT_EQ(wastage::get_pending_food_wastages_command(ctx_, {"no-such", std::nullopt}).error(),
            "Invalid or expired session");
}

TEST_F(WastageListsTest, TheFullHistoryAppliesEachFilterAndItsLimit) {
  struct Case {
    const char* what;
    FoodWastageFilterFull filter;
    Ids expected;
  };
  auto f = [](auto&&... set) {
    FoodWastageFilterFull out;
    (set(out), ...);
    return out;
  };
  auto from = [](std::string d) { return [d](FoodWastageFilterFull& x) { x.date_from = d; }; };
  auto to = [](std::string d) { return [d](FoodWastageFilterFull& x) { x.date_to = d; }; };
  auto limit = [](int n) { return [n](FoodWastageFilterFull& x) { x.limit = n; }; };
  const Case cases[] = {
      {"nothing set", {}, {"w5", "w3", "w2", "w1"}},
      {"status", f([](auto& x) { x.status = "rejected"; }), {"w3"}},
      {"any other status", f([](auto& x) { x.status = "Pending"; }), {}},
      {"category", f([](auto& x) { x.category_id = "fwc-1"; }), {"w3", "w1"}},
      {"location and status",
       f([](auto& x) { x.location_id = "loc_main_kitchen"; }, [](auto& x) { x.status = "pending"; }),
       {"w1"}},
      {"the screen's range", f(from("2026-03-12"), to("2026-03-14T23:59:59")), {"w5", "w3", "w2"}},
      {"a plain end date keeps its whole day", f(from("2026-03-12"), to("2026-03-14")), {"w5", "w3", "w2"}},
      {"the start day from midnight", f(from("2026-03-10"), to("2026-03-10")), {"w1"}},
      {"limit", f(limit(2)), {"w5", "w3"}},
      {"limit 0", f(limit(0)), {}},
      {"a negative limit", f(limit(-1)), {"w5", "w3", "w2", "w1"}},
      {"range and limit", f(from("2026-03-11"), limit(1)), {"w5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(wastage::get_food_wastage_history_full_command(ctx_, {waiter_, c.filter})), c.expected);
  }
  EXPECT_EQ(ids(wastage::get_food_wastage_history_full_command(ctx_, {waiter_, std::nullopt})),
            (Ids{"w5", "w3", "w2", "w1"}));
}

TEST_F(WastageListsTest, TheShortHistoryCarriesCategoryAndStatusUnderTheScreensKeys) {
  using Args = commands::GetFoodWastageHistoryArgs;
  auto run = [&](std::optional<std::string> from, std::optional<std::string> to, std::optional<int> limit) {
    return wastage::get_food_wastage_history_command(ctx_, Args{waiter_, from, to, limit});
  };
  auto all = run(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(ids(all), (Ids{"w5", "w4", "w2", "w1"}));  // never the rejected one
  ASSERT_TRUE(all.ok());
  const std::string gone = json::to_json((*all)[1]);
  EXPECT_NE(gone.find(R"("referenceType":"","referenceId":"pending","reason":"lost")"), std::string::npos) << gone;
  const std::string approved = json::to_json((*all)[2]);
  EXPECT_NE(approved.find(R"("referenceType":"Expired","referenceId":"approved")"), std::string::npos) << approved;

  EXPECT_EQ(ids(run(std::nullopt, std::string("2026-03-12"), std::nullopt)), (Ids{"w2", "w1"}));
  EXPECT_EQ(ids(run(std::string("2026-03-12"), std::string("2026-03-14"), std::nullopt)), (Ids{"w5", "w4", "w2"}));
  EXPECT_EQ(ids(run(std::nullopt, std::nullopt, 0)), Ids{"w5"});
  EXPECT_EQ(ids(run(std::nullopt, std::nullopt, -3)), Ids{"w5"});
  EXPECT_EQ(ids(run(std::nullopt, std::nullopt, 1000)).size(), 4u);
}

TEST_F(WastageListsTest, TheShortHistoryStopsAt100UnlessAskedAndAt500Whatever) {
  exec(R"SQL(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
    INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value,
        reason, status, recorded_by, created_at, updated_at)
    SELECT 'bulk-' || i, 's-rice', 'loc_main_kitchen', 'fwc-1', 1, 'kg', 1, 'x', 'approved', 'u',
           '2026-02-01T10:00:00+05:30', '2026-02-01T10:00:00+05:30' FROM n;
  )SQL");
  using Args = commands::GetFoodWastageHistoryArgs;
  EXPECT_EQ(ids(wastage::get_food_wastage_history_command(ctx_, Args{waiter_, {}, {}, {}})).size(), 100u);
  EXPECT_EQ(ids(wastage::get_food_wastage_history_command(ctx_, Args{waiter_, {}, {}, 1000})).size(), 500u);
}

}  // namespace
}  // namespace tavolyn::testing
