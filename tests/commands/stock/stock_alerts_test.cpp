/*
 * Runs the low-stock, expiry, drift and opening-import code on a test database and checks the
 * alerts, draft orders and stock rows it writes. The tests seed rows with raw SQL, make a call,
 * then read the tables back, since several calls return just a status or a count. Two figures
 * matter throughout: the total in stock_items and the quantities in location_stock. Low-stock
 * checks compare a figure with its minimum, while the drift check compares the two figures with
 * each other and reconciling brings the total back to the locations.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "commands/stock/alerts.hpp"
#include "commands/stock/commands.hpp"

namespace tavolyn::stock {
namespace {

using namespace commands;
using testing::AuthTest;
using testing::kOwnerId;

class StockAlertsTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-03-14 10:00:00");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    exec("INSERT INTO suppliers (id, name) VALUES ('sup-1', 'Fresh Farms')");
    owner_ = session_for(kOwnerId);
  }
  // An item holding `stock` at the main kitchen.
  void item(const std::string& id, const std::string& name, double stock, double minimum,
            const std::string& supplier = "sup-1") {
    // Writes the same quantity to the total and to one location, so a fresh item shows no drift; a
    // test that wants the two apart changes one afterwards. Names go into the SQL unescaped and
    // must not hold a single quote.
    exec("INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id) VALUES ('" +
         id + "', '" + name + "', 'kg', " + std::to_string(stock) + ", " + std::to_string(minimum) + ", 50, " +
         (supplier.empty() ? "NULL" : "'" + supplier + "'") + ")");
    exec("INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-" + id + "', '" + id +
         "', 'loc_main_kitchen', " + std::to_string(stock) + ")");
  }
  Status check(const std::string& id) {
    return with_conn([&](db::Connection& c) { return check_low_stock_and_reorder(c, id, "2026-03-14 10:00:00"); });
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  double number(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<double>(sql).value_or(-999); });
  }
  std::string owner_;
};

TEST_F(StockAlertsTest, LowStockRaisesOneAlertAndDraftsTheReorder) {
  exec("UPDATE settings SET auto_reorder_enabled = 1");
  item("paneer", "Paneer", 4, 10);
  item("butter", "Butter", 5, 5);
  ASSERT_TRUE(check("paneer").ok());
  ASSERT_TRUE(check("butter").ok());  // at its minimum: not low
  EXPECT_EQ(text("SELECT message FROM stock_alerts WHERE alert_type = 'low_stock'"),
            "Paneer is running low. Current: 4.00, Minimum: 10.00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts WHERE stock_item_id = 'butter'"), 0);
  // Both quantities in this test fill the stock up to twice the minimum: 2 x 10 - 4 = 16 here, and
  // 2 x 5 - 1 = 9 for the butter later.
  EXPECT_DOUBLE_EQ(number("SELECT ordered_quantity FROM purchase_order_items WHERE stock_item_id = 'paneer'"), 16);
  EXPECT_EQ(text("SELECT message FROM stock_alerts WHERE alert_type = 'auto_reorder'"),
            "Auto-generated PO-000001 for Fresh Farms (Paneer) \u2014 review and submit");
  EXPECT_EQ(text("SELECT notes FROM purchase_orders"), "[AUTO-REORDER] Auto-generated on 2026-03-14");

  // A second fall and a second item of the supplier join the same draft.
  ASSERT_TRUE(check("paneer").ok());
  // Just the total falls; the location row still holds 5. The alert that follows shows that this
  // check goes by the total.
  exec("UPDATE stock_items SET current_stock = 1 WHERE id = 'butter'");
  ASSERT_TRUE(check("butter").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_order_items"), 2);
  // Paneer was checked twice, yet there is one alert per item: an alert already standing is not
  // raised again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts WHERE alert_type = 'low_stock'"), 2);
  // The second paneer check adds neither a line nor a quantity, so the total is 800 + 450 = 1250
  // at a cost of 50 each.
  EXPECT_DOUBLE_EQ(number("SELECT total FROM purchase_orders"), 16 * 50 + 9 * 50);
}

TEST_F(StockAlertsTest, TheNextDraftNumberRunsPastEveryStoredOrder) {
  exec("UPDATE settings SET auto_reorder_enabled = 1");
  // The counter lags behind the stored orders: counting on from 7 would give 8, but order 41
  // exists, so the next number must be 42.
  exec("INSERT OR REPLACE INTO counters (id, prefix, current_value) VALUES ('po_number', 'PO-', 7)");
  exec("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date) VALUES ('po-41', 'PO-000041', "
       "'sup-1', 'submitted', '2026-03-01')");
  item("paneer", "Paneer", 4, 10);
  ASSERT_TRUE(check("paneer").ok());
  EXPECT_EQ(text("SELECT po_number FROM purchase_orders WHERE status = 'draft'"), "PO-000042");
  // The counter itself moves to 42 along with the draft, not to 8.
  EXPECT_DOUBLE_EQ(number("SELECT current_value FROM counters WHERE id = 'po_number'"), 42);
}

TEST_F(StockAlertsTest, AFailedReorderKeepsTheAlertAndLeavesNoOrder) {
  exec("UPDATE settings SET auto_reorder_enabled = 1");
  // Without a counter row the next number is PO-000001, which is taken.
  exec("DELETE FROM counters WHERE id = 'po_number'");
  exec("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date) VALUES ('po-1', 'PO-000001', "
       "'sup-1', 'submitted', '2026-03-01')");
  item("paneer", "Paneer", 4, 10);
  // The check reports success although its reorder cannot be stored: a number clash must not undo
  // the alert. The one order counted below is the seeded one.
  ASSERT_TRUE(check("paneer").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts WHERE alert_type = 'low_stock'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts WHERE alert_type = 'auto_reorder'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_order_items"), 0);
}

TEST_F(StockAlertsTest, SwitchesSilenceTheAlerts) {
  item("paneer", "Paneer", 4, 10);
  exec("UPDATE stock_items SET alerts_enabled = 0");
  ASSERT_TRUE(check("paneer").ok());
  // The item's own switch goes back on before the general one goes off, so the second check is
  // silenced by the general switch alone.
  exec("UPDATE stock_items SET alerts_enabled = 1");
  exec("UPDATE settings SET low_stock_alert_enabled = 0");
  ASSERT_TRUE(check("paneer").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts"), 0);
}

TEST_F(StockAlertsTest, PerLocationAlertsNameTheLocationOnce) {
  item("paneer", "Paneer", 4, 0);
  // The item's own minimum is 0, so the shortage can come just from this location minimum: 4 held
  // against 5.
  exec("UPDATE location_stock SET minimum_stock = 5");
  auto run = [&](const std::string& location) {
    return with_conn(
        [&](db::Connection& c) { return check_location_low_stock(c, "paneer", location, "2026-03-14 10:00:00"); });
  };
  ASSERT_TRUE(run("loc_main_kitchen").ok());
  ASSERT_TRUE(run("loc_main_kitchen").ok());
  ASSERT_TRUE(run("loc_bar").ok());  // no row there: nothing to compare
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_alerts"), 1);
  EXPECT_EQ(text("SELECT message || '|' || threshold_value || '|' || current_value FROM stock_alerts"),
            "Paneer is running low at Main Kitchen. Current: 4.00, Minimum: 5.00|5.0|4.0");
}

TEST_F(StockAlertsTest, ExpiryAlertsCoverTheWindowOnce) {
  item("milk", "Milk", 2, 0);
  item("cheese", "Cheese", 2, 0);
  item("empty", "Empty", 0, 0);
  // Relative to the real local date, which the scan reads.
  exec("UPDATE stock_items SET expiry_date = date('now', 'localtime', '+7 days') WHERE id IN ('milk', 'empty')");
  // The window ends at seven days inclusive: milk falls on its last day, cheese one day past it.
  // The empty item shares milk's date but holds nothing, so it gets no alert.
  exec("UPDATE stock_items SET expiry_date = date('now', 'localtime', '+8 days') WHERE id = 'cheese'");
  auto first = check_expiry_alerts_command(ctx_, {owner_});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, 1);
  // The return value counts new alerts, so a second scan, finding milk's alert in place, gives 0.
  EXPECT_EQ(*check_expiry_alerts_command(ctx_, {owner_}), 0);
  EXPECT_EQ(text("SELECT stock_item_id FROM stock_alerts WHERE alert_type = 'expiry_warning'"), "milk");
}

TEST_F(StockAlertsTest, DriftCountsOpenBottlesOnTopOfTheLocations) {
  item("rice", "Rice", 5, 0);
  exec("UPDATE location_stock SET quantity = 7.5 WHERE stock_item_id = 'rice'");
  // The rum balances: a total of 4 is 2 sealed at the bar plus 2 open. Comparing the total with
  // the location rows alone would report a false drift of 2.
  exec("INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, current_sealed_bottles, "
       "current_open_bottles) VALUES ('rum', 'Rum', 'bottle', 4, 1, 2, 2)");
  exec("INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls-rum', 'rum', 'loc_bar', 2)");
  auto drift = verify_stock_consistency_command(ctx_, {owner_});
  ASSERT_TRUE(drift.ok()) << drift.error();
  ASSERT_EQ(drift->size(), 1u);
  EXPECT_EQ((*drift)[0].stock_item_id, "rice");
  EXPECT_DOUBLE_EQ((*drift)[0].drift, -2.5);

  int raised = with_conn([&](db::Connection& c) { return raise_stock_drift_alerts(c, *drift, "2026-03-14 10:00:00"); });
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(text("SELECT message FROM stock_alerts WHERE alert_type = 'stock_drift'"),
            "Rice: aggregate=5.00, locations=7.50, drift=-2.50");

  ASSERT_TRUE(reconcile_stock_consistency_command(ctx_, {owner_, "rice"}).ok());
  EXPECT_DOUBLE_EQ(number("SELECT current_stock FROM stock_items WHERE id = 'rice'"), 7.5);
  // The locations win: the total rises from 5 to 7.5, and the movement records the 2.5 that was
  // added, the opposite sign of the drift.
  EXPECT_DOUBLE_EQ(number("SELECT quantity FROM stock_movements WHERE reason = 'system_reconciliation'"), 2.5);
  EXPECT_TRUE(verify_stock_consistency_command(ctx_, {owner_})->empty());
}

TEST_F(StockAlertsTest, OpeningStockImportChecksEveryRowFirst) {
  std::vector<OpeningStockRow> rows = {
      {"Rice", std::string("SKU-1"), "KG", 50, 80, std::nullopt, std::nullopt, std::nullopt},
      {" ", std::nullopt, "handful", 0, -1, std::string("Attic"), std::nullopt, std::nullopt},
      {"Dal", std::string("sku-1"), "kg", 20, 40, std::string("main kitchen"), std::nullopt, std::nullopt},
  };
  auto refused = bulk_import_opening_stock_command(ctx_, {owner_, rows});
  ASSERT_TRUE(refused.ok()) << refused.error();
  // A refused import is still an ok result, so a caller must read the success flag as well as the
  // status.
  EXPECT_FALSE(refused->success);
  // Row 2 yields five messages at once and row 3 is still examined. SKUs clash whatever their
  // case, and 'main kitchen' is accepted in lower case.
  EXPECT_EQ(refused->errors,
            (std::vector<std::string>{"Row 2: name is required", "Row 2: unknown unit 'handful'",
                                      "Row 2: quantity must be positive", "Row 2: cost cannot be negative",
                                      "Row 2: unknown location 'Attic'", "Row 3: duplicate SKU 'sku-1' in import"}));
  // Rice was valid by itself, yet nothing is stored: one bad row holds back the whole import.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items WHERE name IN ('Rice', 'Dal')"), 0);

  rows.erase(rows.begin() + 1);
  rows[1].sku = "SKU-2";
  auto done = bulk_import_opening_stock_command(ctx_, {owner_, rows});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->success);
  EXPECT_EQ(done->imported, 2);
  // 50 x 80 + 20 x 40 = 4800.
  EXPECT_DOUBLE_EQ(done->total_value, 4800);
  EXPECT_EQ(text("SELECT unit FROM stock_items WHERE name = 'Rice'"), "unit_kg");
  // Rice names no location: it is held at the first one, so that no total
  // starts apart from its locations.
  EXPECT_EQ(text("SELECT ls.location_id FROM location_stock ls JOIN stock_items s ON s.id = ls.stock_item_id "
                 "WHERE s.name = 'Rice'"),
            "loc_main_kitchen");
  EXPECT_EQ(text("SELECT location_id FROM stock_movements m JOIN stock_items s ON s.id = m.stock_item_id "
                 "WHERE s.name = 'Rice'"),
            "loc_main_kitchen");
  EXPECT_EQ(count("SELECT COUNT(*) FROM location_stock ls JOIN stock_items s ON s.id = ls.stock_item_id WHERE s.name "
                  "IN ('Rice', 'Dal')"),
            2);
  EXPECT_TRUE(verify_stock_consistency_command(ctx_, {owner_})->empty());
  EXPECT_TRUE(*has_opening_stock_been_used_command(ctx_, {owner_}));
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'bulk_opening_stock_imported'"),
            "Imported 2 items, total value 4800.00");
}

}  // namespace
}  // namespace tavolyn::stock
