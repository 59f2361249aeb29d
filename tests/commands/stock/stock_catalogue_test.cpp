/*
 * Exercises the commands that keep the stock catalogue: items, units, storage locations and the
 * quantity held at a location. The tests call a command and compare the returned record or the
 * exact error text, so a reworded message breaks them. Two rules link the later tests: names are
 * compared trimmed and without regard to case, and an item's total follows from its location rows,
 * with open bottles counted on top for liquor. Deleting an item or a location marks it inactive
 * and keeps its row.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/stock/commands.hpp"

namespace tavolyn::stock {
namespace {

using namespace commands;
using tavolyn::testing::AuthTest;
using tavolyn::testing::kOwnerId;

class StockCatalogueTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-03-14 10:00:00");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    owner_ = session_for(kOwnerId);
    exec("DELETE FROM recipes");
    exec("UPDATE stock_items SET is_active = 0");  // the demonstration items stay out of the lists below
  }
  void item(const std::string& id, const std::string& name, std::optional<std::string> sku, double stock,
            double minimum) {
    // Writes the total alone, with no location_stock row, so a test that needs stock at a location
    // must add it. A missing SKU becomes NULL. Texts go in unescaped and must not hold a single
    // quote.
    exec("INSERT INTO stock_items (id, name, sku, unit, current_stock, minimum_stock) VALUES ('" + id + "', '" + name +
         "', " + (sku ? "'" + *sku + "'" : "NULL") + ", 'kg', " + std::to_string(stock) + ", " +
         std::to_string(minimum) + ")");
  }
  std::vector<std::string> names(std::optional<StockItemFilter> filter) {
    auto items = get_stock_items_command(ctx_, {owner_, filter});
    EXPECT_TRUE(items.ok()) << items.error();
    std::vector<std::string> out;
    if (items.ok()) {
      for (const auto& i : *items) {
        // Inactive items are dropped here, so the deactivated demonstration items stay out
        // whatever the list itself returns. A failed call marks the test failed and leaves the
        // result empty.
        if (i.is_active) out.push_back(i.name);
      }
    }
    return out;
  }
  std::string owner_;
};

TEST_F(StockCatalogueTest, TheItemListFiltersAndSortsByName) {
  item("a", "apple", std::nullopt, 1, 5);
  item("z", "Zeta", "ML-1", 5, 5);
  item("c", "abc", std::nullopt, 0, 0);
  struct Case {
    const char* what;
    std::function<void(StockItemFilter&)> set;
    std::vector<std::string> expected;
  };
  // Names sort by character code, so the capital Z of Zeta comes before the small a. In a search
  // the underscore stands for one character, which lets a_c find abc. Low stock needs less than
  // the minimum: apple has 1 of 5, while Zeta stands at 5 of 5 and abc at 0 of 0.
  std::vector<Case> cases = {
      {"no condition", [](auto&) {}, {"Zeta", "abc", "apple"}},
      {"empty search", [](auto& f) { f.search = ""; }, {"Zeta", "abc", "apple"}},
      {"underscore is a wildcard", [](auto& f) { f.search = "a_c"; }, {"abc"}},
      {"sku, any case", [](auto& f) { f.search = "ml"; }, {"Zeta"}},
      {"low stock is strictly below", [](auto& f) { f.low_stock_only = true; }, {"apple"}},
  };
  for (const auto& c : cases) {
    StockItemFilter f;
    c.set(f);
    EXPECT_EQ(names(f), c.expected) << c.what;
  }
  EXPECT_EQ(names(std::nullopt), (std::vector<std::string>{"Zeta", "abc", "apple"}));
  auto zeta = get_stock_item_command(ctx_, {owner_, "z"});
  ASSERT_TRUE(zeta.ok());
  EXPECT_FALSE(zeta->is_low_stock);
  EXPECT_TRUE(zeta->alerts_enabled);
  EXPECT_EQ(zeta->open_bottles_total_ml, std::nullopt);
  EXPECT_EQ(get_stock_item_command(ctx_, {owner_, "nope"}).error(), "Stock item not found");
  auto by_sku = get_stock_item_by_sku_command(ctx_, {owner_, "  ML-1 "});
  ASSERT_TRUE(by_sku.ok());
  ASSERT_TRUE(by_sku->has_value());
  EXPECT_EQ((*by_sku)->id, "z");
  // A blank SKU is a successful call that finds nothing, not an error; items without a SKU must
  // not match it.
  EXPECT_FALSE(get_stock_item_by_sku_command(ctx_, {owner_, "   "})->has_value());
}

TEST_F(StockCatalogueTest, EditingAndDeactivatingAnItem) {
  item("a", "apple", std::nullopt, 1, 5);
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) SELECT 'r1', id, 'a', 1, 'kg' FROM "
       "menu_items LIMIT 1");
  // Fields left unset keep their stored values, as the unit does below. The new minimum of 0.5
  // lies under the stock of 1, so the item stops being low.
  UpdateStockItemInput in;
  in.name = "  Green Apple ";
  in.minimum_stock = 0.5;
  auto updated = update_stock_item_command(ctx_, {owner_, "a", in});
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->name, "Green Apple");
  EXPECT_EQ(updated->unit, "kg");
  EXPECT_FALSE(updated->is_low_stock);
  in.name = std::string(101, 'x');
  EXPECT_EQ(update_stock_item_command(ctx_, {owner_, "a", in}).error(), "Name must be 100 characters or less");
  in.name = " ";
  EXPECT_EQ(update_stock_item_command(ctx_, {owner_, "a", in}).error(), "Name cannot be empty");
  EXPECT_EQ(update_stock_item_command(ctx_, {owner_, "nope", {}}).error(), "Stock item not found");

  ASSERT_TRUE(delete_stock_item_command(ctx_, {owner_, "a"}).ok());
  // Deactivating the item also switches off its recipe rows, while the item itself can still be
  // fetched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE stock_item_id = 'a' AND is_active = 1"), 0);
  EXPECT_FALSE(get_stock_item_command(ctx_, {owner_, "a"})->is_active);
  EXPECT_EQ(delete_stock_item_command(ctx_, {owner_, "nope"}).error(), "Stock item not found");

  // The audit trail names what was deactivated.
  item("b", "banana", "BN-1", 1, 5);
  ASSERT_TRUE(delete_stock_item_command(ctx_, {owner_, "b"}).ok());
  // Rebuilds the two keys in a fixed order, so other keys or another order in the stored details
  // do not matter. A missing SKU reads as null.
  const auto audited = [&](const std::string& id) {
    return with_conn([&](db::Connection& c) {
      return c
          .query_one<std::string>("SELECT json_object('name', json_extract(details, '$.name'), 'sku', "
                                  "json_extract(details, '$.sku')) FROM audit_logs WHERE action = "
                                  "'stock_item_deactivated' AND entity_id = ?1",
                                  id)
          .value_or("<none>");
    });
  };
  EXPECT_EQ(audited("a"), R"({"name":"Green Apple","sku":null})");
  EXPECT_EQ(audited("b"), R"({"name":"banana","sku":"BN-1"})");
}

// 1 kg at 300 a kg must never read as 1 g at 300 a g: the unit waits until
// the item holds no stock, and the same unit under its id is no change.
TEST_F(StockCatalogueTest, AUnitChangeWaitsUntilTheItemHoldsNoStock) {
  item("p", "Paneer", std::nullopt, 1, 0);
  exec("UPDATE stock_items SET cost_per_unit = 300 WHERE id = 'p'");
  const auto unit_to = [&](const char* unit) {
    UpdateStockItemInput in;
    in.unit = unit;
    in.cost_per_unit = 300;
    return update_stock_item_command(ctx_, {owner_, "p", in});
  };
  const std::string refusal =
      "Cannot change the unit from kg to g while the item holds stock (1 kg): its stock and history are kept in kg. "
      "Bring the stock to 0 first, or add a new item in g.";
  EXPECT_EQ(unit_to("g").error(), refusal);
  auto kept = get_stock_item_command(ctx_, {owner_, "p"});
  EXPECT_EQ(kept->unit, "kg");
  EXPECT_DOUBLE_EQ(kept->current_stock, 1);
  EXPECT_DOUBLE_EQ(kept->cost_per_unit, 300);
  // The form sends the unit it shows, unchanged, with every other edit.
  EXPECT_TRUE(unit_to("kg").ok());
  // The symbol and the id name the same unit, so this passes although the item holds stock. The
  // direct update below puts the symbol back, whichever form the edit stored.
  EXPECT_TRUE(unit_to("unit_kg").ok());
  exec("UPDATE stock_items SET unit = 'kg' WHERE id = 'p'");

  // Stock standing at a location alone (the total drifted to 0) still counts.
  exec("INSERT INTO storage_locations (id, name) VALUES ('loc-x', 'Cold room')");
  exec("UPDATE stock_items SET current_stock = 0 WHERE id = 'p'");
  exec("INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-p', 'p', 'loc-x', 2)");
  // The message quotes the total, hence 0 kg, though the 2 kg in the cold room are what blocks the
  // change.
  EXPECT_EQ(unit_to("g").error(),
            "Cannot change the unit from kg to g while the item holds stock (0 kg): its stock and history are kept in "
            "kg. Bring the stock to 0 first, or add a new item in g.");
  exec("UPDATE location_stock SET quantity = 0 WHERE id = 'ls-p'");
  auto changed = unit_to("g");
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(changed->unit, "g");
}

TEST_F(StockCatalogueTest, UnitsAndLocationsAreUniqueWhateverTheirCase) {
  // KG clashes with the seeded kg by its symbol; the name need not match too.
  EXPECT_EQ(create_unit_command(ctx_, {owner_, {"Kilo", "KG", std::nullopt, std::nullopt}}).error(),
            "A unit with this name or symbol already exists");
  // Categories, unlike names and symbols, are matched exactly: the capital in Weight is enough to
  // refuse it.
  EXPECT_EQ(create_unit_command(ctx_, {owner_, {"Pinch", "pn", "Weight", std::nullopt}}).error(),
            "Category must be one of: weight, volume, count, other");
  EXPECT_EQ(create_unit_command(ctx_, {owner_, {"  ", "pn", std::nullopt, std::nullopt}}).error(), "Name is required");
  auto pinch = create_unit_command(ctx_, {owner_, {" Pinch ", " pn ", std::nullopt, std::nullopt}});
  ASSERT_TRUE(pinch.ok()) << pinch.error();
  EXPECT_EQ(pinch->name, "Pinch");
  EXPECT_EQ(pinch->category, "other");
  EXPECT_EQ(pinch->id.size(), 17u);
  EXPECT_EQ(pinch->display_order, 11);  // after the ten seeded units

  // The input is trimmed before the comparison, and the message quotes the trimmed form.
  EXPECT_EQ(create_storage_location_command(ctx_, {owner_, {"main kitchen ", std::nullopt, std::nullopt}}).error(),
            "Storage location 'main kitchen' already exists");
  auto shed = create_storage_location_command(ctx_, {owner_, {"Shed", std::string("  back  "), std::nullopt}});
  ASSERT_TRUE(shed.ok()) << shed.error();
  EXPECT_EQ(shed->description, "  back  ");
  EXPECT_EQ(update_storage_location_command(ctx_, {owner_, shed->id, {}}).error(), "No fields to update");
  EXPECT_EQ(update_storage_location_command(ctx_, {owner_, shed->id, {std::string("BAR"), {}, {}, {}}}).error(),
            "Storage location 'BAR' already exists");
  // A location may change the case of its own name: the duplicate check has to leave out the row
  // being edited, or this would clash with Shed.
  auto renamed = update_storage_location_command(ctx_, {owner_, shed->id, {std::string("SHED"), {}, 3, {}}});
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed->name, "SHED");
  EXPECT_EQ(renamed->display_order, 3);
  ASSERT_TRUE(delete_storage_location_command(ctx_, {owner_, shed->id}).ok());
  EXPECT_EQ(delete_storage_location_command(ctx_, {owner_, "nope"}).error(), "Storage location not found");
  auto active = get_storage_locations_command(ctx_, {owner_, true});
  ASSERT_TRUE(active.ok());
  for (const auto& l : *active) EXPECT_NE(l.id, shed->id);
  // Without the filter the list has one more entry, the deactivated shed, so its row was kept.
  // This counts on the seeded locations being active.
  EXPECT_EQ(get_storage_locations_command(ctx_, {owner_, std::nullopt})->size(), active->size() + 1);
}

TEST_F(StockCatalogueTest, SetLocationStockOverwritesTheRowAndRecountsTheTotal) {
  // The total of 99 has no location behind it; the recount replaces it with the sum of the rows,
  // 4.5, instead of adding to it.
  item("a", "apple", std::nullopt, 99, 0);
  auto set = set_location_stock_command(ctx_, {owner_, {"a", "loc_bar", 4.5, 5}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(set->is_low_stock);
  EXPECT_EQ(set->open_bottles_count, 0);
  // The same item and location reuse one row, as the equal id shows. A minimum left out is stored
  // as 0 rather than keeping the earlier 5, so 4.5 is no longer low.
  auto again = set_location_stock_command(ctx_, {owner_, {"a", "loc_bar", 4.5, std::nullopt}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->id, set->id);
  EXPECT_DOUBLE_EQ(again->minimum_stock, 0);
  EXPECT_FALSE(again->is_low_stock);
  EXPECT_DOUBLE_EQ(get_stock_item_command(ctx_, {owner_, "a"})->current_stock, 4.5);
  EXPECT_EQ(set_location_stock_command(ctx_, {owner_, {"a", "loc_bar", -1, std::nullopt}}).error(),
            "Quantity cannot be negative");
  EXPECT_EQ(get_location_stock_command(ctx_, {owner_, "a"})->size(), 1u);
  // Rows at an inactive location drop out of the list, although nothing has removed the stock they
  // hold.
  exec("UPDATE storage_locations SET is_active = 0 WHERE id = 'loc_bar'");
  EXPECT_TRUE(get_location_stock_command(ctx_, {owner_, "a"})->empty());
}

// A liquor item's rows hold sealed bottles: overwriting one moves the sealed
// count with it, and the open bottle stays counted in the total.
TEST_F(StockCatalogueTest, SetLocationStockKeepsALiquorItemsSealedCountWithItsRows) {
  // The start balances: a total of 3 is 2 sealed bottles in the bar's row plus 1 open, which holds
  // 400 of 750 ml and counts as one whole bottle.
  exec("INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, bottle_size_ml, current_sealed_bottles, "
       "current_open_bottles) VALUES ('rum', 'Rum', 'bottle', 3, 1, 750, 2, 1);"
       "INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-rum', 'rum', 'loc_bar', 2);"
       "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, "
       "status) VALUES ('ob-1', 'rum', 'loc_bar', 750, '2026-03-14 09:00:00', 750, 400, 'open')");
  auto counters = [&] {
    auto item = get_stock_item_command(ctx_, {owner_, "rum"});
    EXPECT_TRUE(item.ok()) << item.error();
    return std::pair{item->current_stock, item->current_sealed_bottles};
  };
  auto set = set_location_stock_command(ctx_, {owner_, {"rum", "loc_bar", 5, std::nullopt}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set->open_bottles_count, 1);
  // 5 sealed + 1 open = 6; writing 5 as the total would lose the open bottle.
  EXPECT_EQ(counters(), (std::pair<double, double>{6, 5}));
  // Three sealed bottles leave the shelf: two stay sealed beside the open one.
  auto out = record_stock_out_command(ctx_, {owner_, {"rum", 3, "loc_bar", "sold", std::nullopt, std::nullopt, "k-1"}});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(counters(), (std::pair<double, double>{3, 2}));
  auto drift = verify_stock_consistency_command(ctx_, {owner_});
  ASSERT_TRUE(drift.ok()) << drift.error();
  for (const auto& d : *drift) EXPECT_NE(d.stock_item_id, "rum");
}

}  // namespace
}  // namespace tavolyn::stock
