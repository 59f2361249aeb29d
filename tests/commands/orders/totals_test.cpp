#include "records/orders/totals.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

enum class Entry { OnConnection, InTransaction };

class TotalsTest : public OrdersTest {
 protected:
  Status recalc(const std::string& id, Entry entry) {
    return with_conn([&](db::Connection& c) {
      return entry == Entry::InTransaction ? recalculate_order_totals_in_tx(c, id, now_)
                                           : recalculate_order_totals(c, id, now_);
    });
  }
  double col(const std::string& id, const std::string& column) {
    return real("SELECT " + column + " FROM orders WHERE id = '" + id + "'");
  }
  std::string breakdown(const std::string& id) {
    return text("SELECT group_concat(component_code || ' ' || printf('%.2f', taxable_amount) || ' ' || "
                "printf('%.2f', tax_amount) || ' ' || display_order, '; ') FROM (SELECT * FROM order_tax_breakdown "
                "WHERE order_id = '" + id + "' ORDER BY display_order)");
  }
  // The worked example's order: 1000.00 at 5 %, 250.00 at 18 %, liquor 600.00
  // at 20 %, a manual discount of 185, dine-in.
  void worked_example(const std::string& id) {
    insert_order(id, "dine_in");
    insert_line(id, id + "-a", 1000, 5);
    insert_line(id, id + "-b", 250, 18);
    insert_line(id, id + "-c", 600, 20, 1);
    exec("UPDATE orders SET discount_amount = 185 WHERE id = '" + id + "'");
  }
};

// The example under each regime, through both entry points, which agree on
// it (its totals fall on cents).
TEST_F(TotalsTest, WorkedExampleUnderTheThreeRegimes) {
  exec("UPDATE settings SET service_charge_percent = 10, apply_service_charge_dine_in = 1, "
       "apply_packaging_charge_dine_in = 0, packaging_charge = 30, vat_rate = 20, state_tax_rate = 6, "
       "city_tax_rate = 2, county_tax_rate = 1, alcohol_additional_tax_rate = 5");
  struct Case {
    const char* regime;
    double tax, cgst, sgst, vat, round_off, grand_total;  // exact, as stored
    const char* breakdown;
  } cases[] = {
      {"india_gst", 99.56, 49.78, 49.78, 108.00, 0.44, 2058.00,
       "CGST 1310.00 49.78 1; SGST 1310.00 49.78 2; VAT_LIQUOR 540.00 108.00 3"},
      // Food VAT 85.50 plus 20 % of the 185.00 service charge; liquor 120 x 540 / 600.
      {"simple_vat", 122.50, 0, 0, 108.00, 0, 2080.50, "VAT_STANDARD 1310.00 122.50 1; VAT_ALCOHOL 540.00 108.00 2"},
      // 9 % on 1125 + 540 + 185, and 5 % on the liquor.
      {"us_sales_tax", 166.50, 0, 0, 27.00, 0, 2043.50,
       "SALES_TAX_STATE 1850.00 111.00 1; SALES_TAX_CITY 1850.00 37.00 2; SALES_TAX_COUNTY 1850.00 18.50 3; "
       "ALCOHOL_TAX 540.00 27.00 4"},
  };
  for (const auto& c : cases) {
    exec(std::string("UPDATE settings SET tax_regime = '") + c.regime + "'");
    for (Entry entry : {Entry::OnConnection, Entry::InTransaction}) {
      std::string id = std::string(c.regime) + (entry == Entry::InTransaction ? "-tx" : "-conn");
      worked_example(id);
      ASSERT_TRUE(recalc(id, entry).ok()) << id;
      SCOPED_TRACE(id);
      EXPECT_DOUBLE_EQ(col(id, "food_subtotal"), 1250);
      EXPECT_DOUBLE_EQ(col(id, "liquor_subtotal"), 600);
      EXPECT_DOUBLE_EQ(col(id, "subtotal"), 1850);
      EXPECT_DOUBLE_EQ(col(id, "service_charge"), 185);
      EXPECT_DOUBLE_EQ(col(id, "packaging_charge"), 0);
      EXPECT_DOUBLE_EQ(col(id, "discount_amount"), 185);
      EXPECT_DOUBLE_EQ(col(id, "tax_amount"), c.tax);
      EXPECT_DOUBLE_EQ(col(id, "cgst_amount"), c.cgst);
      EXPECT_DOUBLE_EQ(col(id, "sgst_amount"), c.sgst);
      EXPECT_DOUBLE_EQ(col(id, "vat_amount"), c.vat);
      EXPECT_EQ(col(id, "round_off"), c.round_off);
      EXPECT_EQ(col(id, "grand_total"), c.grand_total);
      EXPECT_EQ(breakdown(id), c.breakdown);
      EXPECT_EQ(text("SELECT substr(updated_at, 1, 19) FROM orders WHERE id = '" + id + "'"), "2025-03-14T09:15:00");
    }
  }
}

TEST_F(TotalsTest, RecomputesRatherThanAdds) {
  exec("UPDATE settings SET service_charge_percent = 10");
  worked_example("o");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  auto first = breakdown("o");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_EQ(breakdown("o"), first);
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 2058);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o'"), 3);

  // The last liquor line gone: its VAT row goes and none is written.
  exec("DELETE FROM order_items WHERE id = 'o-c'");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o' AND component_code = 'VAT_LIQUOR'"), 0);
  EXPECT_DOUBLE_EQ(col("o", "vat_amount"), 0);
}

// Each change of the lines rewrites the tax rows the order already holds
// (same ids) to exactly what a first computation over those lines stores,
// adds a row for a component that comes to carry tax and drops one that
// no longer does.
TEST_F(TotalsTest, ATaxRowIsRewrittenWhereItStands) {
  const auto ids = [&](const std::string& id) {
    return text("SELECT group_concat(id, ',') FROM (SELECT id FROM order_tax_breakdown WHERE order_id = '" + id +
                "' AND component_code != 'VAT_LIQUOR' ORDER BY display_order)");
  };
  insert_order("o", "dine_in");
  insert_line("o", "o-a", 1000, 5);
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  const std::string kept = ids("o");
  ASSERT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o'"), 2);

  struct Step {
    const char* line;
    double total;
    double rate;
    int is_liquor;
    int rows;
  };
  int fresh = 0;
  for (const Step& step : {Step{"o-b", 250, 18, 0, 2}, Step{"o-c", 600, 20, 1, 3}}) {
    SCOPED_TRACE(step.line);
    insert_line("o", step.line, step.total, step.rate, step.is_liquor);
    ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
    // The same lines on an order computed once.
    const std::string other = "fresh-" + std::to_string(++fresh);
    insert_order(other, "dine_in");
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "is_liquor, status) SELECT '" + other + "-' || id, '" + other + "', item_id, item_name, quantity, unit_price, "
         "tax_rate, total_price, is_liquor, status FROM order_items WHERE order_id = 'o'");
    ASSERT_TRUE(recalc(other, Entry::InTransaction).ok());
    EXPECT_EQ(breakdown("o"), breakdown(other));
    EXPECT_EQ(ids("o"), kept);
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o'"), step.rows);
  }

  exec("DELETE FROM order_items WHERE order_id = 'o'");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o'"), 0);
}

// A grand total outside "india_gst" that does not fall on a cent: the order
// keeps it in whole cents whichever entry worked it out.
TEST_F(TotalsTest, ANonGstTotalIsStoredInWholeCents) {
  exec("UPDATE settings SET tax_regime = 'us_sales_tax', state_tax_rate = 1.5, city_tax_rate = 1.5, "
       "county_tax_rate = 1.5, service_charge_percent = 0");
  for (Entry entry : {Entry::OnConnection, Entry::InTransaction}) {
    std::string id = entry == Entry::InTransaction ? "tx" : "conn";
    insert_order(id, "takeaway");
    exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = '" + id + "'");
    insert_line(id, id + "-a", 10.505, 0);
    ASSERT_TRUE(recalc(id, entry).ok());
  }
  // Tax 0.47 on 10.505: 10.975 unrounded.
  EXPECT_EQ(col("conn", "grand_total"), 10.98);
  EXPECT_EQ(col("tx", "grand_total"), 10.98);
  EXPECT_DOUBLE_EQ(col("conn", "round_off"), 0);
}

TEST_F(TotalsTest, ChargesByTypeSourceFlagsAndOverrides) {
  exec("UPDATE settings SET service_charge_percent = 10, service_charge_amount = 25, packaging_charge = 15");
  struct Case {
    const char* what;
    const char* type;
    const char* set;  // further columns of the order
    double service, packaging;
  } cases[] = {
      {"dine-in: percent, no packaging", "dine_in", "", 20, 0},
      {"takeaway: packaging only", "takeaway", "", 0, 15},
      {"fixed charge applies unrounded", "dine_in", ", billing_service_charge_type = 'fixed'", 25, 0},
      {"'Fixed' is a percentage", "dine_in", ", billing_service_charge_type = 'Fixed'", 20, 0},
      {"a flag of 2 is off", "dine_in", ", billing_apply_sc_dine_in = 2", 0, 0},
      {"override wins over the flags", "takeaway", ", service_charge_override = 12.5", 12.5, 15},
      {"negative override gives 0", "dine_in", ", service_charge_override = -5", 0, 0},
      {"override 0 gives 0", "dine_in", ", service_charge_override = 0", 0, 0},
      {"platform order: overrides only", "delivery", ", source = 'swiggy', packaging_charge_override = 7", 0, 7},
      {"unknown type: nothing", "counter", "", 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "o" + std::to_string(n++);
    insert_order(id, c.type);
    insert_line(id, id + "-a", 200, 5);
    exec("UPDATE orders SET order_type = order_type" + std::string(c.set) + " WHERE id = '" + id + "'");
    ASSERT_TRUE(recalc(id, Entry::InTransaction).ok()) << c.what;
    EXPECT_DOUBLE_EQ(col(id, "service_charge"), c.service) << c.what;
    EXPECT_DOUBLE_EQ(col(id, "packaging_charge"), c.packaging) << c.what;
  }
}

TEST_F(TotalsTest, AnOrderWithoutLinesStillCarriesFlatChargesTaxedAtTheDefaultRate) {
  exec("UPDATE settings SET service_charge_type = 'fixed', service_charge_amount = 40, default_gst_rate = 5, "
       "apply_packaging_charge_dine_in = 1, packaging_charge = 20");
  insert_order("o", "dine_in");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o", "subtotal"), 0);
  EXPECT_DOUBLE_EQ(col("o", "service_charge"), 40);
  EXPECT_DOUBLE_EQ(col("o", "packaging_charge"), 20);
  EXPECT_DOUBLE_EQ(col("o", "tax_amount"), 3);
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 63);
}

TEST_F(TotalsTest, DiscountsAreCappedAndTheCapIsKept) {
  insert_order("o", "takeaway");
  insert_line("o", "o-a", 1850, 0);
  exec("UPDATE orders SET discount_amount = 2000, billing_apply_pkg_takeaway = 0 WHERE id = 'o'");
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o", "discount_amount"), 1850);
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 0);
  insert_line("o", "o-b", 100, 0);
  ASSERT_TRUE(recalc("o", Entry::OnConnection).ok());
  EXPECT_DOUBLE_EQ(col("o", "discount_amount"), 1850);  // from 1850, not 2000
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 100);
}

// The triggers keep a manual and an offer discount apart; without them the
// recalculation still caps each in turn.
TEST_F(TotalsTest, StackedDiscountsAreCappedInTurn) {
  exec("DROP TRIGGER trg_orders_no_discount_offer_stacking; DROP TRIGGER trg_orders_no_discount_offer_stacking_insert");
  insert_order("o", "takeaway");
  insert_line("o", "o-a", 120, 0);
  exec("UPDATE orders SET discount_amount = 100, offer_discount_amount = 50, billing_apply_pkg_takeaway = 0 "
       "WHERE id = 'o'");
  ASSERT_TRUE(recalc("o", Entry::OnConnection).ok());
  EXPECT_DOUBLE_EQ(col("o", "discount_amount"), 100);
  EXPECT_DOUBLE_EQ(col("o", "offer_discount_amount"), 20);
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 0);
}

TEST_F(TotalsTest, PricesIncludingTaxAndTheReducedVatRate) {
  exec("UPDATE settings SET tax_inclusive = 1");
  insert_order("incl", "takeaway");
  exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = 'incl'");
  insert_line("incl", "incl-a", 105, 5);
  ASSERT_TRUE(recalc("incl", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("incl", "subtotal"), 100);
  EXPECT_DOUBLE_EQ(col("incl", "tax_amount"), 5);
  EXPECT_DOUBLE_EQ(col("incl", "grand_total"), 105);

  // Simple VAT: takeaway food at the reduced rate whatever its own; dine-in at its own.
  exec("UPDATE settings SET tax_inclusive = 0, tax_regime = 'simple_vat', vat_reduced_rate = 5, vat_rate = 20");
  for (const char* type : {"takeaway", "dine_in"}) {
    std::string id = type;
    insert_order(id, type);
    exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = '" + id + "'");
    insert_line(id, id + "-a", 100, 18);
    ASSERT_TRUE(recalc(id, Entry::InTransaction).ok());
  }
  EXPECT_DOUBLE_EQ(col("takeaway", "tax_amount"), 5);
  EXPECT_DOUBLE_EQ(col("dine_in", "tax_amount"), 18);
}

TEST_F(TotalsTest, ALineThatIsNeitherFoodNorLiquorCountsNowhere) {
  insert_order("o", "takeaway");
  exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = 'o'");
  insert_line("o", "o-a", 100, 5);
  insert_line("o", "o-b", 900, 5, 2);
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o", "subtotal"), 100);
  EXPECT_DOUBLE_EQ(col("o", "tax_amount"), 5);
}

TEST_F(TotalsTest, LoyaltyRedemptionIsCappedByTheBill) {
  exec("UPDATE settings SET loyalty_enabled = 1, redemption_rate = 0.1, max_redemption_percent = 50");
  struct Case {
    int points;
    double redemption;
  } cases[] = {{500, 50}, {5000, 150}};
  for (const auto& c : cases) {
    std::string id = "o" + std::to_string(c.points);
    insert_order(id, "takeaway");
    exec("UPDATE orders SET billing_apply_pkg_takeaway = 0, loyalty_points_redeemed = " + std::to_string(c.points) +
         " WHERE id = '" + id + "'");
    insert_line(id, id + "-a", 300, 0);
    ASSERT_TRUE(recalc(id, Entry::InTransaction).ok());
    EXPECT_DOUBLE_EQ(col(id, "loyalty_redemption_amount"), c.redemption) << c.points;
    EXPECT_DOUBLE_EQ(col(id, "grand_total"), 300 - c.redemption) << c.points;
  }
  exec("UPDATE settings SET loyalty_enabled = 0");
  ASSERT_TRUE(recalc("o500", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o500", "loyalty_redemption_amount"), 0);
  exec("UPDATE settings SET loyalty_enabled = NULL");
  EXPECT_EQ(recalc("o500", Entry::InTransaction).error().substr(0, 32), "Failed to get loyalty settings: ");
}

TEST_F(TotalsTest, RoundOffToAWholeUnitUnderGst) {
  insert_order("o", "takeaway");
  exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = 'o'");
  insert_line("o", "o-a", 100.5, 0);
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o", "round_off"), 0.5);
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 101);
}

TEST_F(TotalsTest, FailuresLeaveTheOrderAsItWas) {
  EXPECT_EQ(recalc("nobody", Entry::InTransaction).error(), "Query returned no rows");
  EXPECT_EQ(recalc("nobody", Entry::OnConnection).error(), "Query returned no rows");

  insert_order("o", "takeaway");
  insert_line("o", "o-a", 100, 5);
  exec("UPDATE orders SET billing_tax_regime = 'INDIA_GST', grand_total = 7 WHERE id = 'o'");
  EXPECT_EQ(recalc("o", Entry::InTransaction).error(),
            "Unknown tax regime: 'INDIA_GST'. Valid values: india_gst, simple_vat, us_sales_tax");
  EXPECT_DOUBLE_EQ(col("o", "grand_total"), 7);
}

// A charge setting that cannot be read (no percent anywhere) puts every charge
// setting back to its default, not only the missing one.
TEST_F(TotalsTest, AnUnreadableChargeSettingFallsBackAsAWhole) {
  exec("UPDATE settings SET service_charge_percent = NULL, service_charge_type = 'fixed', service_charge_amount = 50");
  insert_order("o", "dine_in");
  insert_line("o", "o-a", 100, 5);
  ASSERT_TRUE(recalc("o", Entry::InTransaction).ok());
  EXPECT_DOUBLE_EQ(col("o", "service_charge"), 0);  // percent 0 of the fallback
}

// The bill worked out with nothing written is the bill a recalculation in
// the caller's transaction stores, in every shape of order that rounds,
// caps or falls back its own way; the order and its tax rows stay as they
// were, capped discount included.
TEST_F(TotalsTest, TheBillWorkedOutWritesNothingAndIsTheBillStored) {
  exec("UPDATE settings SET service_charge_percent = 10, loyalty_enabled = 1, redemption_rate = 0.1, "
       "max_redemption_percent = 50");
  struct Case {
    const char* id;
    const char* settings;  // before the order is made
    const char* order;     // the order's own columns
    double line, rate;
  } cases[] = {
      {"gst", "", "", 100.5, 5},
      {"capped", "", "discount_amount = 2000", 1850, 0},
      {"inclusive", "tax_inclusive = 1", "", 105, 5},
      {"reduced_vat", "tax_inclusive = 0, tax_regime = 'simple_vat', vat_reduced_rate = 5, vat_rate = 20", "", 100, 18},
      {"cents", "tax_regime = 'us_sales_tax', state_tax_rate = 1.5, city_tax_rate = 1.5, county_tax_rate = 1.5", "",
       10.505, 0},
      {"points", "tax_regime = 'india_gst'", "loyalty_points_redeemed = 5000", 300, 0},
  };
  const auto stored = [&](const std::string& id) {
    return text("SELECT printf('%.4f|%.4f|%.4f', grand_total, discount_amount, subtotal) || '|' || "
                "COALESCE(updated_at, '-') || '|' || (SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = '" +
                id + "') FROM orders WHERE id = '" + id + "'");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    if (*c.settings != '\0') exec(std::string("UPDATE settings SET ") + c.settings);
    for (const std::string& id : {std::string(c.id), std::string(c.id) + "-stored"}) {
      insert_order(id, "takeaway");
      exec("UPDATE orders SET billing_apply_pkg_takeaway = 0 WHERE id = '" + id + "'");
      if (*c.order != '\0') exec(std::string("UPDATE orders SET ") + c.order + " WHERE id = '" + id + "'");
      insert_line(id, id + "-a", c.line, c.rate);
    }
    const std::string before = stored(c.id);
    const auto billed = with_conn([&](db::Connection& conn) { return bill_in_tx(conn, c.id); });
    ASSERT_TRUE(billed.ok()) << billed.error();
    EXPECT_EQ(stored(c.id), before);
    ASSERT_TRUE(recalc(std::string(c.id) + "-stored", Entry::InTransaction).ok());
    EXPECT_EQ(*billed, col(std::string(c.id) + "-stored", "grand_total"));
  }
  const auto unknown = with_conn([&](db::Connection& conn) { return bill_in_tx(conn, "nobody"); });
  EXPECT_EQ(unknown.error(), "Query returned no rows");
}

}  // namespace
}  // namespace tavolyn::orders
