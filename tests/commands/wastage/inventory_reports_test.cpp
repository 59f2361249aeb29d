// The inventory reports over small books whose figures are worked out by
// hand: the ledger's movements and opening stock, the wastage of both
// sources, the food cost of sold lines and the suppliers' deliveries.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/reports/food_cost_commands.hpp"
#include "commands/wastage/commands.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

using commands::DateRangeReportArgs;
using commands::GetStockMovementReportArgs;

// Fills the fixture's database with a few rows, runs the report commands on them and compares the
// results with figures that can be checked by hand. The base fixture signs in a manager, empties
// the movement ledger and adds rice, oil and whisky; derived fixtures call its SetUp first and
// then add the rows of their own report. Their helpers pass the manager's session and a date range
// to the command, so a test names only what it varies. Tests of one fixture share its starting
// rows, so changing a quantity, cost or date there shifts the expected figures of several tests at
// once.
class InventoryReportsTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    manager_ = session_for(kManagerId);
    // The ledger is emptied so that totals count only what the tests insert. Movements without a
    // unit cost are valued at the item costs set here: rice 40, oil 100, whisky 900. The whisky is
    // inactive on purpose, since the reports must still show its movements.
    exec(R"SQL(
      DELETE FROM stock_movements;
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, sku) VALUES
        ('s-rice', 'Rice', 'kg', 8, 40, NULL), ('s-oil', 'Oil', 'l', 3, 100, 'OIL-1');
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml, is_active)
        VALUES ('lq-w', 'Whisky', 'bottle', 12, 900, 1, 750, 0);
    )SQL");
  }
  std::string manager_;
};

// ---- stock movements and opening balances ------------------------------------

class StockMovementReportTest : public InventoryReportsTest {
 protected:
  void SetUp() override {
    InventoryReportsTest::SetUp();
    // The movements surround the range of 1 to 5 March. m1 and m9 sit on its first and last day,
    // m10 is a day late, m11 and m12 are earlier, and m5 has no business date. m12 has the reason
    // of an opening stock but another reference type. Of the open bottles, ob-3 has an opener and
    // ob-1 and ob-2 have none, which decides whether they belong to the initial stock.
    exec(R"SQL(
      INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, initial_ml,
                                current_ml, status, created_at) VALUES
        ('ob-1', 'lq-w', 'loc_bar', 750, '2026-03-04 10:00:00', NULL, 500, 500, 'open', '2026-03-04 10:00:00'),
        ('ob-2', 'lq-w', 'loc_bar', 750, '2026-03-04 10:00:00', NULL, 300, 300, 'empty', '2026-03-04 10:00:00'),
        ('ob-3', 'lq-w', 'loc_bar', 750, '2026-03-04 10:00:00', 'u', 750, 700, 'open', '2026-03-04 10:00:00');
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, reason,
                                   location_id, business_date, created_at) VALUES
        ('m1', 's-rice', 'stock_in', 10, 42, 'purchase_order', NULL, NULL, '2026-03-01', '2026-03-01 09:00:00'),
        ('m2', 's-rice', 'stock_out', -5, NULL, NULL, 'used', NULL, '2026-03-02', '2026-03-02 09:00:00'),
        ('m3', 's-oil', 'wastage', -2, NULL, 'bar_wastage', 'spilt', NULL, '2026-03-03', '2026-03-03 09:00:00'),
        ('m4', 's-rice', 'adjustment', 1.5, NULL, NULL, NULL, NULL, '2026-03-03', '2026-03-03 10:00:00'),
        ('m5', 'lq-w', 'stock_in', 10, NULL, 'initial', 'opening_stock', NULL, NULL, '2026-01-01 08:00:00'),
        ('m6', 'lq-w', 'stock_in', 10, NULL, 'initial', 'opening_stock', 'loc_bar', '2026-03-04',
         '2026-03-04 09:00:00'),
        ('m7', 'lq-w', 'bottle_open', -1, NULL, NULL, NULL, NULL, '2026-03-04', '2026-03-04 10:00:00'),
        ('m8', 'lq-w', 'stock_in', 4, NULL, 'purchase_order', NULL, NULL, '2026-03-05', '2026-03-05 09:00:00'),
        ('m9', 's-oil', 'transfer', 3, NULL, NULL, NULL, NULL, '2026-03-05', '2026-03-05 10:00:00'),
        ('m10', 's-rice', 'stock_in', 99, NULL, NULL, NULL, NULL, '2026-03-06', '2026-03-06 09:00:00'),
        ('m11', 's-rice', 'stock_in', 5, NULL, 'initial', 'opening_stock', 'loc_main_kitchen', '2026-02-01',
         '2026-02-01 08:00:00'),
        ('m12', 's-oil', 'stock_in', 5, NULL, 'manual', 'opening_stock', NULL, '2026-02-01', '2026-02-01 08:00:00');
    )SQL");
  }
  // An empty optional means no filter, so `run()` gives the whole range.
  Result<wastage::StockMovementReport> run(std::optional<std::string> type = {}, std::optional<std::string> item = {},
                                           std::optional<std::string> reason = {}) {
    // The arguments are filled by position, and the last three have the same type: swapping two of
    // them would compile and filter by the wrong column.
    return wastage::get_stock_movement_report_command(
        ctx_, GetStockMovementReportArgs{manager_, "2026-03-01", "2026-03-05", type, item, reason});
  }
  // Keeps the report's order, so comparing ids checks the sorting as well as the selection.
  static std::vector<std::string> ids(const wastage::StockMovementReport& r) {
    std::vector<std::string> out;
    for (const auto& m : r.movements) out.push_back(m.id);
    return out;
  }
  using Ids = std::vector<std::string>;
};

TEST_F(StockMovementReportTest, TheRangeIsListedNewestFirstAndSummedByKind) {
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error();
  // m5 is missing although it is a stock-in, because without a business date it belongs to no
  // range. m7 is listed even though no total counts it.
  EXPECT_EQ(ids(*r), (Ids{"m9", "m8", "m7", "m6", "m4", "m3", "m2", "m1"}));
  const auto& s = r->summary;
  // Stock-ins are 10 + 10 + 4 from m1, m6 and m8. Outgoing figures keep the minus sign of the
  // ledger.
  EXPECT_DOUBLE_EQ(s.total_in, 24);
  EXPECT_DOUBLE_EQ(s.total_out, -5);
  EXPECT_DOUBLE_EQ(s.total_adjustments, 1.5);
  EXPECT_DOUBLE_EQ(s.total_wastage, -2);
  EXPECT_DOUBLE_EQ(s.total_transfers, 3);
  // Every line adds up to it, the wastage too; the bottle opening is no line.
  EXPECT_DOUBLE_EQ(s.net_change, 21.5);
  // m1 is valued at its own cost of 42; m6 and m8 have none and take the whisky's 900, for 420 +
  // 9000 + 3600 = 13020 in all.
  EXPECT_DOUBLE_EQ(s.value_in, 10 * 42 + 10 * 900 + 4 * 900);
  // Both values use the item's cost and keep the sign: -5 x 40 for the rice used and -2 x 100 for
  // the oil spilt.
  EXPECT_DOUBLE_EQ(s.value_out, -200);
  EXPECT_DOUBLE_EQ(s.value_wastage, -200);

  const auto& m1 = r->movements.back();
  EXPECT_DOUBLE_EQ(m1.unit_cost, 42);
  EXPECT_DOUBLE_EQ(m1.total_value, 420);
  EXPECT_FALSE(m1.is_liquor);
  // This asks whether any of the optionals holds a value, so even a stored 0 would fail it: a
  // kitchen item must have no bottle figures at all.
  EXPECT_FALSE(m1.bottle_size_ml || m1.sealed_qty || m1.open_qty || m1.open_ml);
  const auto& initial = r->movements[3];  // m6: two bottles without opener, 500 + 300 ml
  EXPECT_TRUE(initial.is_liquor);
  EXPECT_EQ(initial.bottle_size_ml, 750);
  EXPECT_EQ(initial.open_qty, 2);
  EXPECT_EQ(initial.open_ml, 800);
  // 10 bottles came in and two of them were found open, which leaves 8 sealed. The bottle with an
  // opener does not lower the count, and ob-2 counts although its status is `empty`.
  EXPECT_EQ(initial.sealed_qty, 8);
  const auto& bought = r->movements[1];  // m8
  // The purchase is of the same whisky, yet the bottles found open belong to the initial stock
  // only, so all 4 count as sealed.
  EXPECT_FALSE(bought.open_qty || bought.open_ml);
  EXPECT_EQ(bought.sealed_qty, 4);
  EXPECT_FALSE(r->movements[2].sealed_qty);  // the bottle opening is no stock-in
  const std::string text = json::to_json(m1);
  EXPECT_NE(text.find(R"("bottleSizeMl":null,"sealedQty":null,"openQty":null,"openMl":null)"), std::string::npos)
      << text;
}

// Writers book a movement under the user's id, their sign-in name or "System"; a user
// without a display name reads as what was written.
TEST_F(StockMovementReportTest, TheBookerReadsAsTheUsersNameOrAsWritten) {
  // One movement for each way of naming the booker: m1 holds the manager's id, m2 the manager's
  // sign-in name, m3 a word that is no user, and m4 the sign-in name of a waiter whose display
  // name is blank. The others keep no booker.
  exec(std::string(R"SQL(
    UPDATE users SET display_name = 'Meera' WHERE id = ')SQL") + kManagerId + R"SQL(';
    UPDATE users SET display_name = '' WHERE id = ')SQL" + kWaiterId + R"SQL(';
    UPDATE stock_movements SET created_by = ')SQL" + kManagerId + R"SQL(' WHERE id = 'm1';
    UPDATE stock_movements SET created_by = (SELECT username FROM users WHERE id = ')SQL" + kManagerId + R"SQL(') WHERE id = 'm2';
    UPDATE stock_movements SET created_by = 'System' WHERE id = 'm3';
    UPDATE stock_movements SET created_by = (SELECT username FROM users WHERE id = ')SQL" + kWaiterId + R"SQL(') WHERE id = 'm4';
  )SQL");
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error();
  // The expected name is read from the database, so the test does not depend on what the fixture
  // calls the waiter.
  const auto waiter = text("SELECT username FROM users WHERE id = '" + std::string(kWaiterId) + "'");
  std::map<std::string, std::optional<std::string>> by;
  for (const auto& m : r->movements) by[m.id] = m.created_by;
  EXPECT_EQ(by["m1"], std::optional<std::string>("Meera"));
  EXPECT_EQ(by["m2"], std::optional<std::string>("Meera"));
  EXPECT_EQ(by["m3"], std::optional<std::string>("System"));
  EXPECT_EQ(by["m4"], std::optional<std::string>(waiter));
  // A movement without a booker stays empty rather than turning into "System" or an empty text.
  EXPECT_EQ(by["m9"], std::nullopt);
}

TEST_F(StockMovementReportTest, FiltersNarrowTheListButNeverTheTotals) {
  auto whole = run();
  ASSERT_TRUE(whole.ok());
  // The summary is compared as one JSON text, so a filter that changed any of its figures would
  // show.
  const std::string totals = json::to_json(whole->summary);
  struct Case {
    std::optional<std::string> type, item, reason;
    Ids expected;
  };
  // Filters given together must all match: `stock_in` with the whisky gives m8 and m6 but not the
  // rice of m1. A filter that matches nothing gives an empty list, not an error.
  const Case cases[] = {
      {"wastage", {}, {}, {"m3"}},
      {{}, {}, "spilt", {"m3"}},
      {"stock_out", "s-rice", {}, {"m2"}},
      {"stock_in", "lq-w", {}, {"m8", "m6"}},
      {"stock_in", {}, "nope", {}},
      {{}, "s-oil", "spilt", {"m3"}},
      {"", {}, {}, {}},  // an empty text is a filter like any other
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.value_or("-") + " " + c.item.value_or("-") + " " + c.reason.value_or("-"));
    auto r = run(c.type, c.item, c.reason);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ids(*r), c.expected);
    EXPECT_EQ(json::to_json(r->summary), totals);
  }
}

TEST_F(StockMovementReportTest, TheListStopsAtTheLatest1000WhileTheTotalsCoverAll) {
  // The 1200 rows lie one second apart, from 12:00:01 to 12:20:00, so their order is definite.
  // They fall after m2 and before m3, which puts six movements ahead of them and m2 and m1 behind.
  exec(R"SQL(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)
    INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
    SELECT 'bulk-' || i, 's-rice', 'stock_out', -1, '2026-03-02', printf('2026-03-02 12:%02d:%02d', i / 60, i % 60)
    FROM n;
  )SQL");
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->movements.size(), 1000u);
  EXPECT_EQ(r->movements.front().id, "m9");
  // 1000 - 6 leaves room for 994 bulk rows, and 1200 down to 207 is exactly 994.
  EXPECT_EQ(r->movements.back().id, "bulk-207");  // the six after them and bulk-1200 to 207 fill the 1000
  // The total takes in the rows cut from the list: 1200 x -1 and the -5 of m2.
  EXPECT_DOUBLE_EQ(r->summary.total_out, -1205);

  // With a long ledger after the range, the range is read by its dates
  // instead of walking back: the same movements either way.
  std::vector<std::string> walked = ids(*r);
  // These rows are all dated past the end of the range, so they may change how the report finds
  // its movements but neither the list nor a total.
  exec(R"SQL(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
    INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
    SELECT 'later-' || i, 's-rice', 'stock_out', -1, '2026-04-01', '2026-04-01 10:00:00' FROM n;
  )SQL");
  auto by_date = run();
  ASSERT_TRUE(by_date.ok()) << by_date.error();
  // The order and the cut at 1000 have to hold on both paths, so the full id list is compared
  // rather than its size.
  EXPECT_EQ(ids(*by_date), walked);
  EXPECT_DOUBLE_EQ(by_date->summary.total_out, -1205);
}

TEST_F(StockMovementReportTest, OpeningBalancesAreTheInitialStockInsOfEveryItemWhateverTheirDate) {
  auto r = wastage::get_opening_balance_report_command(ctx_, {manager_});
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> listed;
  // Id and location go into one text, with "-" for a movement that has no location.
  for (const auto& i : r->items) listed.push_back(i.id + "@" + i.location_name.value_or("-"));
  // By item name; the inactive whisky too, one of its two without a business date.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], "m11@Main Kitchen");
  // The two whisky entries have the same item name, which leaves their order open, so they are
  // compared as a set. m12 is absent: the reason `opening_stock` is not enough when the reference
  // type is `manual`.
  EXPECT_EQ(std::set<std::string>(listed.begin() + 1, listed.end()), (std::set<std::string>{"m5@-", "m6@Bar"}));
  EXPECT_DOUBLE_EQ(r->items[0].unit_cost, 40);
  // 5 kg at the rice's cost of 40. Each of the two whisky entries adds 10 x 900.
  EXPECT_DOUBLE_EQ(r->items[0].total_value, 200);
  EXPECT_TRUE(r->items[1].is_liquor);
  EXPECT_EQ(r->summary.total_items, 3);
  EXPECT_DOUBLE_EQ(r->summary.total_value, 200 + 9000 + 9000);

  // With no movements left the report still succeeds, with an empty list and a count of zero.
  exec("DELETE FROM stock_movements");
  auto none = wastage::get_opening_balance_report_command(ctx_, {manager_});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->items.empty());
  EXPECT_EQ(none->summary.total_items, 0);
}

// ---- wastage -------------------------------------------------------------------

class WastageReportTest : public InventoryReportsTest {
 protected:
  void SetUp() override {
    InventoryReportsTest::SetUp();
    // wv3 is the stock movement of the food record f1, so counting both would double that loss.
    // wv4 lies a day past the default range and wv5 is no wastage. f3 is rejected and f4 has no
    // business date; their 999 would stand out in any total that let them in.
    exec(R"SQL(
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type,
                                   reference_id, reason, business_date, created_at) VALUES
        ('wv1', 's-oil', 'wastage', -2, NULL, 'bar_wastage', 'bw-1', 'spilt', '2026-03-10', '2026-03-10 09:00:00'),
        ('wv2', 'lq-w', 'wastage', -1, NULL, NULL, NULL, NULL, '2026-03-12', '2026-03-12 09:00:00'),
        ('wv3', 's-rice', 'wastage', -5, NULL, 'food_wastage', 'f1', 'spilt', '2026-03-11', '2026-03-11 09:00:00'),
        ('wv4', 's-oil', 'wastage', -9, NULL, NULL, NULL, 'spilt', '2026-03-13', '2026-03-13 09:00:00'),
        ('wv5', 's-oil', 'stock_out', -9, NULL, NULL, NULL, 'spilt', '2026-03-11', '2026-03-11 09:00:00');
      INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value,
          reason, status, recorded_by, business_date, created_at, updated_at) VALUES
        ('f1', 's-rice', 'loc_main_kitchen', 'fwc-1', 5, 'kg', 200, 'spilt', 'approved', 'u', '2026-03-11', 'x', 'x'),
        ('f2', 's-rice', 'loc_main_kitchen', 'fwc-2', 1, 'kg', 40, 'burnt', 'pending', 'u', '2026-03-12', 'x', 'x'),
        ('f3', 's-rice', 'loc_main_kitchen', 'fwc-2', 9, 'kg', 999, 'burnt', 'rejected', 'u', '2026-03-12', 'x', 'x'),
        ('f4', 's-rice', 'loc_main_kitchen', 'fwc-2', 9, 'kg', 999, 'burnt', 'pending', 'u', NULL, 'x', 'x');
    )SQL");
  }
  // The default range covers every loss that should count; both ends are included, as wv1 lies on
  // the first day and wv2 and f2 on the last.
  Result<wastage::WastageReport> run(const std::string& start = "2026-03-10", const std::string& end = "2026-03-12") {
    return wastage::get_wastage_report_command(ctx_, DateRangeReportArgs{manager_, start, end});
  }
};

TEST_F(WastageReportTest, EachLossCountsOnceByWhatWasLost) {
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error();
  // Bar: oil 2 x 100 and a whisky 900; food: 200 approved (its movement is
  // the same loss) and 40 pending; the rejected and the undated count nowhere.
  EXPECT_DOUBLE_EQ(r->total_wastage_value, 1340);
  // The four are wv1, wv2, f1 and f2, so the average is 1340 / 4 = 335.
  EXPECT_EQ(r->incident_count, 4);
  EXPECT_DOUBLE_EQ(r->average_per_incident, 335);
  const double total = 1340;

  std::vector<std::string> reasons;
  for (const auto& x : r->by_reason) reasons.push_back(x.reason + ":" + std::to_string(x.count));
  // Sorted by value, not count: 900, 400, 40. "spilt" joins the bar's 200 and the kitchen's 200
  // under one reason, and the whisky, which has none, goes under "Unspecified".
  EXPECT_EQ(reasons, (std::vector<std::string>{"Unspecified:1", "spilt:2", "burnt:1"}));
  EXPECT_DOUBLE_EQ(r->by_reason[1].total_value, 400);
  EXPECT_DOUBLE_EQ(r->by_reason[1].percentage, 400 / total * 100);

  ASSERT_EQ(r->by_item.size(), 3u);
  EXPECT_EQ(r->by_item[0].stock_item_id, "lq-w");
  EXPECT_TRUE(r->by_item[0].is_liquor);
  // Quantities lost are positive here, although the ledger holds the movement as -1.
  EXPECT_DOUBLE_EQ(r->by_item[0].total_quantity, 1);
  EXPECT_EQ(r->by_item[1].stock_item_id, "s-rice");
  // Both rice records add up, 5 approved and 1 pending, while the movement of the approved one
  // adds nothing. Their 240 puts rice ahead of the oil's 200.
  EXPECT_DOUBLE_EQ(r->by_item[1].total_quantity, 6);
  EXPECT_EQ(r->by_item[1].incident_count, 2);
  EXPECT_DOUBLE_EQ(r->by_item[2].total_value, 200);
  EXPECT_EQ(r->by_item[2].sku, "OIL-1");

  ASSERT_EQ(r->by_source.size(), 2u);
  EXPECT_EQ(r->by_source[0].source, "bar");
  EXPECT_EQ(r->by_source[0].count, 2);
  // The whisky movement has no reference type and still counts as bar: 200 + 900. Only movements
  // tied to a food record are left to the food side.
  EXPECT_DOUBLE_EQ(r->by_source[0].total_value, 1100);
  EXPECT_DOUBLE_EQ(r->by_source[0].percentage + r->by_source[1].percentage, 100);
  EXPECT_EQ(r->by_source[1].source, "food");

  ASSERT_EQ(r->by_category.size(), 2u);
  EXPECT_EQ(r->by_category[0].category_name, "Spoilage");
  // Only food records have a category, but their share is taken of the whole 1340, not of the
  // food's 240, so these percentages do not add up to 100.
  EXPECT_DOUBLE_EQ(r->by_category[0].percentage, 200 / total * 100);
  EXPECT_EQ(r->by_category[1].category_name, "Expired");
  // The pending figures pick out a part of the total; f2's 40 is already in the 1340.
  EXPECT_EQ(r->pending_count, 1);
  EXPECT_DOUBLE_EQ(r->pending_value, 40);
}

// This day holds the record f1, its own movement wv3 and the stock-out wv5. Only the record may
// count, which gives 200 once.
TEST_F(WastageReportTest, AnApprovedFoodRecordIsOneIncidentOfItsValue) {
  auto day = run("2026-03-11", "2026-03-11");
  ASSERT_TRUE(day.ok()) << day.error();
  EXPECT_DOUBLE_EQ(day->total_wastage_value, 200);
  EXPECT_EQ(day->incident_count, 1);
  // A source with no loss in the range is left out of the list, not shown with zeros.
  ASSERT_EQ(day->by_source.size(), 1u);
  EXPECT_EQ(day->by_source[0].source, "food");
  EXPECT_DOUBLE_EQ(day->by_source[0].percentage, 100);
}

TEST_F(WastageReportTest, AnEmptyRangeGivesZerosAndEmptyListsAndDatesAreCheckedFirst) {
  auto r = run("2025-01-01", "2025-01-31");
  ASSERT_TRUE(r.ok()) << r.error();
  // With no incidents the average is written as 0.0, where dividing by the count would give no
  // number.
  EXPECT_EQ(json::to_json(*r),
            R"({"totalWastageValue":0.0,"incidentCount":0,"averagePerIncident":0.0,"byReason":[],"byItem":[],)"
            R"("bySource":[],"byCategory":[],"pendingCount":0,"pendingValue":0.0})");
  // Both the date and the session are bad here, and the date is reported. The next call has good
  // dates and the same session, and only then does the session error appear.
  EXPECT_EQ(wastage::get_wastage_report_command(ctx_, {"no-such", "2026-3-1", "2026-03-02"}).error(),
            "Invalid date format. Use YYYY-MM-DD");
  EXPECT_EQ(wastage::get_wastage_report_command(ctx_, {"no-such", "2026-03-01", "2026-03-02"}).error(),
            "Invalid or expired session");
}

// ---- food cost -----------------------------------------------------------------

class FoodCostReportTest : public InventoryReportsTest {
 protected:
  void SetUp() override {
    InventoryReportsTest::SetUp();
    // The conversion is replaced so that its factor is known: 150 g x 0.001 x 400 makes a paneer
    // portion cost 60 at current prices, against a stored 50. Only o1 and o2 count; o3 is active,
    // o5 cancelled and o4 a day too late. The order's status decides, not the line's, so the
    // cancelled l3 in the completed o1 is included.
    exec(R"SQL(
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'unit_kg', 9, 400);
      DELETE FROM unit_conversions WHERE from_unit_id = 'unit_g' AND to_unit_id = 'unit_kg';
      INSERT INTO unit_conversions (from_unit_id, to_unit_id, factor) VALUES ('unit_g', 'unit_kg', 0.001);
      INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES
        ('r-1', 'm-paneer', 's-paneer', 150, 'unit_g', 1), ('r-2', 'm-paneer', 's-paneer', 1, 'unit_kg', 0),
        ('r-3', 'm-dal', 's-paneer', 1, 'unit_kg', 0);
      INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at) VALUES
        ('o1', 'X-1', 'dine_in', 'completed', '2026-03-01', 'x', 'x'), ('o2', 'X-2', 'dine_in', 'paid', '2026-03-02', 'x', 'x'),
        ('o3', 'X-3', 'dine_in', 'active', '2026-03-01', 'x', 'x'), ('o4', 'X-4', 'dine_in', 'completed', '2026-03-03', 'x', 'x'),
        ('o5', 'X-5', 'dine_in', 'cancelled', '2026-03-02', 'x', 'x');
      INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, food_cost,
                               status) VALUES
        ('l1', 'o1', 'm-paneer', 'P', 2, 200, 5, 400, 50, 'served'), ('l2', 'o1', 'm-dal', 'D', 1, 250, 5, 250, NULL, 'served'),
        ('l3', 'o1', 'm-rum', 'R', 2, 150, 5, 300, 15, 'cancelled'), ('l4', 'o2', 'm-whisky', 'W', 1, 300, 5, 300, 90, 'served'),
        ('l5', 'o3', 'm-paneer', 'P', 5, 200, 5, 1000, 50, 'served'), ('l6', 'o4', 'm-paneer', 'P', 5, 200, 5, 1000, 50, 'served'),
        ('l7', 'o5', 'm-dal', 'D', 5, 250, 5, 1250, 50, 'served');
    )SQL");
  }
  Result<reports::FoodCostReport> report(std::optional<std::string> mode, std::optional<double> target = {}) {
    // The helper takes the mode first, but the command's arguments have the target before the
    // mode.
    return reports::get_food_cost_report_command(ctx_, {manager_, "2026-03-01", "2026-03-02", target, mode});
  }
  Result<reports::FoodCostByCategoryReport> by_category(std::optional<std::string> mode) {
    return reports::get_food_cost_by_category_report_command(ctx_, {manager_, "2026-03-01", "2026-03-02", mode});
  }
};

TEST_F(FoodCostReportTest, StoredCostsOfCountedOrdersByCategoryItemAndDay) {
  auto r = report(std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->cost_mode, "historical");
  // 400 + 250 + 300 from o1 and 300 from o2. The stored cost is per unit, so it is multiplied by
  // the quantity sold.
  EXPECT_DOUBLE_EQ(r->total_revenue, 1250);
  EXPECT_DOUBLE_EQ(r->total_food_cost, 220);  // 2 x 50, the dal's NULL as 0, 2 x 15, 90
  // 220 / 1250 x 100. The variance below is this figure less the target, so a negative one means
  // the cost is under the target.
  EXPECT_DOUBLE_EQ(r->overall_food_cost_percent, 17.6);
  EXPECT_DOUBLE_EQ(r->target_percentage, 33);
  EXPECT_DOUBLE_EQ(r->variance, 17.6 - 33);
  ASSERT_EQ(r->by_category.size(), 3u);
  EXPECT_EQ(r->by_category[0].category_name, "Food");
  // Paneer 400 and dal 250. The dal's missing cost adds its sales but no cost, which brings the
  // category down to 100 / 650, about 15.4 percent.
  EXPECT_DOUBLE_EQ(r->by_category[0].sales, 650);
  EXPECT_DOUBLE_EQ(r->by_category[0].cost_percent, 100.0 / 650 * 100);
  EXPECT_DOUBLE_EQ(r->by_category[0].margin_percent, 100 - 100.0 / 650 * 100);
  ASSERT_EQ(r->by_item.size(), 4u);
  EXPECT_EQ(r->by_item[0].item_name, "Paneer Tikka");
  EXPECT_EQ(r->by_item[0].quantity_sold, 2);
  EXPECT_EQ(r->by_item[0].category_name, "Food");
  EXPECT_EQ(r->by_item[3].item_id, "m-dal");
  // A line without a stored cost counts as costing nothing, so its margin is the full 100 percent.
  EXPECT_DOUBLE_EQ(r->by_item[3].cost_percent, 0);
  EXPECT_DOUBLE_EQ(r->by_item[3].margin_percent, 100);
  ASSERT_EQ(r->trend.size(), 2u);
  EXPECT_EQ(r->trend[0].date, "2026-03-01");
  // The first day is o1 alone: sales of 400 + 250 + 300 and costs of 100 + 0 + 30. The second is
  // the whisky, 90 of 300, or 30 percent.
  EXPECT_DOUBLE_EQ(r->trend[0].revenue, 950);
  EXPECT_DOUBLE_EQ(r->trend[0].food_cost, 130);
  EXPECT_DOUBLE_EQ(r->trend[1].cost_percent, 30);
  // The dal's recipe lines are all inactive: it has a recipe, only no cost.
  std::set<std::string> missing;
  // The ids are gathered in a set, so the order of the list does not matter to this check.
  for (const auto& m : r->missing_recipes) missing.insert(m.menu_item_id + ":" + std::to_string(m.order_count));
  EXPECT_EQ(missing, (std::set<std::string>{"m-rum:1", "m-whisky:1"}));
}

TEST_F(FoodCostReportTest, AnItemWithoutCategoryCountsOnlyByDayAndAGoneItemNowhere) {
  exec(R"SQL(
    PRAGMA foreign_keys = OFF;
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES ('m-orphan', 'c-gone', 'Orphan', 100, 5, 'kitchen');
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, food_cost, status)
      VALUES ('l8', 'o1', 'm-orphan', 'O', 1, 100, 5, 100, 10, 'served'), ('l9', 'o1', 'm-deleted', 'X', 1, 999, 5, 999, 99, 'served');
    PRAGMA foreign_keys = ON;
  )SQL");
  auto r = report(std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  // The total does not include the orphan's 100, since it sums only items that have a category.
  // The day figures below do include it: 950 + 100 and 130 + 10. The line of the deleted item,
  // 999, shows up in neither.
  EXPECT_DOUBLE_EQ(r->total_revenue, 1250);
  EXPECT_EQ(r->by_item.size(), 4u);
  EXPECT_DOUBLE_EQ(r->trend[0].revenue, 1050);
  EXPECT_DOUBLE_EQ(r->trend[0].food_cost, 140);
  // Rum, whisky and the orphan. The deleted item is not reported as lacking a recipe.
  ASSERT_EQ(r->missing_recipes.size(), 3u);
  EXPECT_EQ(r->missing_recipes.back().menu_item_id, "m-orphan");
  auto drill = by_category(std::nullopt);
  ASSERT_TRUE(drill.ok());
  EXPECT_DOUBLE_EQ(drill->overall_revenue, 1250);
}

TEST_F(FoodCostReportTest, CostModesTargetsAndTheCategoryDrillDown) {
  auto current = report(std::string("current"), 25.0);
  ASSERT_TRUE(current.ok()) << current.error();
  // Two portions at 60 make 120. Sold items without an active recipe line cost 0 in this mode,
  // even where a cost was stored with the sale.
  EXPECT_DOUBLE_EQ(current->total_food_cost, 2 * 150 * 0.001 * 400);  // only the paneer's active line
  EXPECT_DOUBLE_EQ(current->variance, 120.0 / 1250 * 100 - 25);
  // The mode is matched by case: "Current" gives the stored costs, and the report returns the text
  // as it was passed. A target of 0.0 is a real target, so the variance equals the cost percentage
  // instead of falling back to the settings.
  auto other = report(std::string("Current"), 0.0);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->cost_mode, "Current");
  EXPECT_DOUBLE_EQ(other->total_food_cost, 220);
  EXPECT_DOUBLE_EQ(other->variance, other->overall_food_cost_percent);
  // The settings supply the target only when the call has none, and a NULL there falls back to 33.
  exec("UPDATE settings SET food_cost_target_percent = 28");
  EXPECT_DOUBLE_EQ(report(std::nullopt)->target_percentage, 28);
  exec("UPDATE settings SET food_cost_target_percent = NULL");
  EXPECT_DOUBLE_EQ(report(std::nullopt)->target_percentage, 33);

  auto drill = by_category(std::nullopt);
  ASSERT_TRUE(drill.ok()) << drill.error();
  std::vector<std::string> order;
  for (const auto& c : drill->categories) order.push_back(c.category_name + ":" + std::to_string(c.item_count));
  // Categories go by revenue, highest first. Spirits and Whisky both sold 300, so the name
  // decides, although the whisky cost 90 and the rum 30.
  EXPECT_EQ(order, (std::vector<std::string>{"Food:2", "Spirits:1", "Whisky:1"}));  // a tie goes by name
  EXPECT_EQ(drill->categories[0].items[0].menu_item_id, "m-paneer");
  EXPECT_DOUBLE_EQ(drill->categories[0].food_cost_percent, 100.0 / 650 * 100);
  EXPECT_DOUBLE_EQ(drill->overall_food_cost, 220);
  EXPECT_DOUBLE_EQ(drill->overall_food_cost_percent, 17.6);
  // Here an unknown mode means current costs, 2 x 60 = 120, while the report above answers the
  // same text with stored costs. A call without a mode uses the stored costs in both.
  EXPECT_DOUBLE_EQ(by_category(std::string("Current"))->overall_food_cost, 120);  // any text but "historical"
  EXPECT_DOUBLE_EQ(by_category(std::string("historical"))->overall_food_cost, 220);

  auto empty = reports::get_food_cost_report_command(ctx_, {manager_, "2025-01-01", "2025-01-02", 30.0, {}});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->by_category.empty() && empty->by_item.empty() && empty->trend.empty());
  // Without sales the cost percentage is 0, so the variance is 0 - 30.
  EXPECT_DOUBLE_EQ(empty->variance, -30);
}

// ---- supplier performance ------------------------------------------------------

TEST_F(InventoryReportsTest, SupplierPerformanceComparesCalendarDatesAndAveragesEachSupplierAlike) {
  // p1 arrives in the afternoon of its expected day, p2 a day late, and p3 has not fully arrived.
  // p4 has no expected date. Gamma's orders are a draft, a cancelled one, a submitted one and one
  // dated before the range, so none of them counts and Gamma is left out.
  exec(R"SQL(
    INSERT INTO suppliers (id, name, is_active) VALUES ('sup-a', 'Alpha', 1), ('sup-b', 'Beta', 0), ('sup-c', 'Gamma', 1);
    INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, received_date, total)
    VALUES
      ('p1', 'PO-1', 'sup-a', 'received', '2026-03-01 00:00:00', '2026-03-05 00:00:00', '2026-03-05 14:00:00', 1000),
      ('p2', 'PO-2', 'sup-a', 'received', '2026-03-31 00:00:00', '2026-04-02 00:00:00', '2026-04-03 09:00:00', 500),
      ('p3', 'PO-3', 'sup-a', 'partial', '2026-03-10 00:00:00', '2026-03-20 00:00:00', NULL, 200),
      ('p4', 'PO-4', 'sup-b', 'received', '2026-03-15 00:00:00', NULL, '2026-03-16 12:00:00', 300),
      ('p5', 'PO-5', 'sup-c', 'draft', '2026-03-15 00:00:00', NULL, NULL, 900),
      ('p6', 'PO-6', 'sup-c', 'cancelled', '2026-03-15 00:00:00', NULL, NULL, 900),
      ('p7', 'PO-7', 'sup-c', 'submitted', '2026-03-15 00:00:00', NULL, NULL, 900),
      ('p8', 'PO-8', 'sup-c', 'received', '2026-02-28 00:00:00', NULL, '2026-03-02 00:00:00', 900);
  )SQL");
  auto r = wastage::get_supplier_performance_report_command(ctx_, {manager_, "2026-03-01", "2026-03-31"});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->suppliers.size(), 2u);
  const auto& a = r->suppliers[0];
  EXPECT_EQ(a.supplier_name, "Alpha");
  EXPECT_EQ(a.po_count, 3);  // the order of the end date too
  EXPECT_DOUBLE_EQ(a.total_spend, 1700);
  EXPECT_EQ(a.on_time_count, 1);  // delivered during its expected day
  // The share is taken of all three orders, so the undelivered p3 lowers it just as the late p2
  // does.
  EXPECT_DOUBLE_EQ(a.on_time_percent, 100.0 / 3);
  // Only orders with a received date enter the average; p3 is skipped rather than counted as 0
  // days. The time of day counts here, unlike in the check for on time.
  EXPECT_DOUBLE_EQ(a.avg_lead_days, 4.0);  // (4.58 + 3.38) / 2, to one decimal
  const auto& b = r->suppliers[1];
  EXPECT_EQ(b.supplier_name, "Beta");  // inactive, yet with orders
  EXPECT_EQ(b.on_time_count, 0);       // no expected date
  EXPECT_DOUBLE_EQ(b.avg_lead_days, 1.5);
  EXPECT_EQ(r->total_suppliers, 2);
  EXPECT_DOUBLE_EQ(r->total_spend, 2000);
  // The mean of the suppliers' own percentages, (33.3 + 0) / 2 = 16.7. Pooling the orders would
  // give 25 and let a supplier with many orders outweigh the others.
  EXPECT_DOUBLE_EQ(r->avg_on_time_percent, 100.0 / 6);  // not 1 of all 4

  auto none = wastage::get_supplier_performance_report_command(ctx_, {manager_, "2025-01-01", "2025-01-31"});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(json::to_json(*none), R"({"suppliers":[],"totalSuppliers":0,"totalSpend":0.0,"avgOnTimePercent":0.0})");
  // The end date is checked as strictly as the start date, and again before the session.
  EXPECT_EQ(wastage::get_supplier_performance_report_command(ctx_, {"no-such", "2026-03-01", "2026-3-31"}).error(),
            "Invalid date format. Use YYYY-MM-DD");
}

}  // namespace
}  // namespace tavolyn::testing
