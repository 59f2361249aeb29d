// Sales take stock off from a new installation's first day; a ticket the
// kitchen finished while automatic deduction was off stays owed, and
// switching deduction on takes what the open day's tickets owe, once.

#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "commands/kots/kots.hpp"
#include "commands/settings/commands.hpp"
#include "db/seed.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

class DeductionSwitchTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    ctx_.services.settings_follow_up = &kots::kitchen_settings_follow_up();
    // Paneer kept in kg; the tikka takes 250 g of it, the dal no recipe at all.
    exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', "
         "'kg', 10, 400)");
    exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r-1', 'm-paneer', "
         "'s-paneer', 250, 'g')");
  }
  // A takeaway of `portions` tikkas and a dal, its one KOT taken to `status`.
  std::string sell(int portions, const std::string& key, const std::vector<std::string>& path) {
    auto order = create("takeaway");
    EXPECT_TRUE(add(order.id, "m-paneer", portions, key + "-p").ok());
    EXPECT_TRUE(add(order.id, "m-dal", 1, key + "-d").ok());
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok() && kots->size() == 1u);
    if (!kots.ok() || kots->empty()) return {};
    const std::string id = (*kots)[0].id;
    for (const auto& step : path) {
      auto moved = kots::update_kot_status_command(ctx_, {owner_, id, {step}});
      EXPECT_TRUE(moved.ok()) << step << ": " << (moved.ok() ? "" : moved.error());
    }
    return id;
  }
  void switch_deduction(bool on) {
    models::UpdateSettingsInput in;
    in.auto_deduction_enabled = on;
    auto updated = settings::update_settings_command(ctx_, {owner_, in});
    ASSERT_TRUE(updated.ok()) << updated.error();
  }
  double paneer() { return real("SELECT current_stock FROM stock_items WHERE id = 's-paneer'"); }
  bool claimed(const std::string& kot) {
    return count("SELECT COUNT(*) FROM kots WHERE id = '" + kot + "' AND stock_deducted_at IS NOT NULL") == 1;
  }
};

TEST_F(DeductionSwitchTest, ANewInstallationDeductsAndAnExistingOneKeepsItsChoice) {
  EXPECT_EQ(count("SELECT auto_deduction_enabled FROM settings WHERE id = 1"), 1);
  const auto kot = sell(2, "a", {"preparing", "ready"});
  EXPECT_DOUBLE_EQ(paneer(), 9.5);  // 2 x 250 g off 10 kg; the dal takes nothing
  EXPECT_TRUE(claimed(kot));
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'kot_consumption'"), 1);

  // The default row only ever goes into a new file.
  exec("UPDATE settings SET auto_deduction_enabled = 0");
  with_conn([&](db::Connection& c) { ASSERT_TRUE(db::insert_default_rows(c).ok()); });
  EXPECT_EQ(count("SELECT auto_deduction_enabled FROM settings WHERE id = 1"), 0);
}

TEST_F(DeductionSwitchTest, SwitchingOnTakesWhatTheOpenDaysFinishedTicketsOweOnce) {
  switch_deduction(false);
  const auto ready = sell(2, "a", {"preparing", "ready"});
  const auto completed = sell(1, "b", {"preparing", "ready", "completed"});
  const auto cooking = sell(4, "c", {"preparing"});
  const auto yesterday = sell(3, "d", {"ready"});
  exec("UPDATE kots SET business_date = '2020-01-01' WHERE id = '" + yesterday + "'");
  // Finished while off: nothing taken, and nothing marked as taken.
  EXPECT_DOUBLE_EQ(paneer(), 10);
  EXPECT_FALSE(claimed(ready));
  EXPECT_FALSE(claimed(completed));

  switch_deduction(true);
  // The open day's finished tickets: 3 x 250 g; the one still cooking comes
  // off when it is ready, another day's ticket never.
  EXPECT_DOUBLE_EQ(paneer(), 9.25);
  EXPECT_TRUE(claimed(ready));
  EXPECT_TRUE(claimed(completed));
  EXPECT_FALSE(claimed(cooking));
  EXPECT_FALSE(claimed(yesterday));
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'kot_consumption'"), 2);

  // Switched off and on again, or saved while on: nothing is taken twice.
  switch_deduction(false);
  switch_deduction(true);
  switch_deduction(true);
  EXPECT_DOUBLE_EQ(paneer(), 9.25);
  auto moved = kots::update_kot_status_command(ctx_, {owner_, cooking, {"ready"}});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_DOUBLE_EQ(paneer(), 8.25);
}

}  // namespace
}  // namespace tavolyn::testing
