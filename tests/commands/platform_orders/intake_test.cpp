/*
 * Drives the intake of delivery-platform orders against a test database and checks what it leaves
 * behind: the order, its lines, its tax rows, the platform's own row, queued events, kitchen
 * tickets, payments and announcements. The fixture seeds one small menu with its mappings and
 * platform settings, and each test changes just the settings it is about before sending orders
 * through process_aggregator_order or a neighbouring command. Stored state is read back with SQL
 * as text, so one comparison covers many columns. Refusals are checked from both sides, by the
 * exact error and by the absence of rows, announcements and used-up order numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "aggregator/worked_orders.hpp"
#include "auth_fixture.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/aggregator/order_mappers.hpp"
#include "commands/kots/kots.hpp"
#include "commands/menu/categories.hpp"
#include "commands/menu/menu_items.hpp"
#include "commands/platform_orders/commands.hpp"
#include "commands/platform_orders/kitchen_handoff.hpp"
#include "commands/platform_orders/prepaid_settlement.hpp"
#include "commands/platform_orders/processor.hpp"
#include "db/init.hpp"
#include "json/json.hpp"

namespace tavolyn::platform_orders {
namespace {

using commands::IncomingAggregatorOrder;
using commands::IncomingOrderItem;
using models::AggregatorError;
using Kind = models::AggregatorError::Kind;

using aggregator::samples::kWorkedZomatoOrder;
// Builds a consistent platform line, its total being quantity times unit price: line("z-none", 2,
// 45.5) claims 91. The default price of 10 differs from the seeded menu prices, so a mapped line
// that took the platform's price would show at once.
IncomingOrderItem line(std::string platform_item_id, std::int32_t quantity = 1, double unit_price = 10) {
  IncomingOrderItem item;
  item.platform_item_id = std::move(platform_item_id);
  // Reads the id from the item, because the parameter was moved from on the line before.
  item.name = "Dish " + item.platform_item_id;
  item.quantity = quantity;
  item.unit_price = unit_price;
  item.total_price = quantity * unit_price;
  return item;
}

// Builds the smallest order the intake accepts, prepaid and from zomato unless told otherwise.
// Customer, address, commission and platform data stay unset, so tests that need them fill them in
// afterwards.
IncomingAggregatorOrder order(std::string id, std::vector<IncomingOrderItem> items, std::string platform = "zomato") {
  IncomingAggregatorOrder o;
  o.platform_order_id = std::move(id);
  o.platform = std::move(platform);
  o.payment_mode = "prepaid";
  o.items = std::move(items);
  o.placed_at = "2026-03-01T11:59:00+05:30";
  return o;
}

// Shared ground for the tests: seeded menu, mappings and platforms, plus helpers that send an
// order in and read the result back. Seeded ids and prices are repeated in the expected strings
// further down, so changing one here means recalculating those.
class Intake : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // A fixed clock keeps the business date at 2026-03-01, which is compared literally, and keeps
    // a test's orders within one day's number sequence.
    set_now("2026-03-01 12:00:05");
    // The packaging and service charges are switched on for delivery on purpose. With them at
    // zero, a total that wrongly included them would still look right.
    exec("UPDATE settings SET tax_regime = 'india_gst', liquor_vat_rate = 11, skip_tax_for_aggregators = 1, "
         "packaging_charge = 20, apply_packaging_charge_delivery = 1, service_charge_percent = 10, "
         "apply_service_charge_delivery = 1 WHERE id = 1");
    // Beer is alcoholic through its parent; Lager through its grandparent.
    exec("INSERT INTO categories (id, name, parent_id, is_alcohol) VALUES ('c-main', 'Mains', NULL, 0), "
         "('c-bar', 'Bar', NULL, 1), ('c-beer', 'Beer', 'c-bar', 0), ('c-lager', 'Lager', 'c-beer', 0), "
         "('c-loop-a', 'Loop A', NULL, 0), ('c-loop-b', 'Loop B', 'c-loop-a', 0)");
    // The loop is closed in a second step because each row's parent must already exist when it is
    // inserted: a goes in without a parent, b under a, and then a is put under b.
    exec("UPDATE categories SET parent_id = 'c-loop-b' WHERE id = 'c-loop-a'");
    // The beers carry a rate of 18 while the liquor VAT in the settings is 11, so the stored rate
    // tells which of the two was used.
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES "
         "('bc', 'c-main', 'Butter Chicken', 300, 5), ('kf', 'c-beer', 'Kingfisher', 100, 18), "
         "('lg', 'c-lager', 'Lager Pint', 150, 18), ('pn', 'c-main', 'Paneer Tikka', 120, 5), "
         "('lp', 'c-loop-a', 'Loop Dish', 80, 12)");
    // The modifier is added to the dish's price: Half makes butter chicken 300 + 20 = 320, Large
    // makes paneer 120 + 30 = 150. Jumbo is inactive, and its 90 must never reach a bill.
    exec("INSERT INTO item_variants (id, item_id, name, price_modifier, is_active) VALUES "
         "('bc-half', 'bc', 'Half', 20, 1), ('pn-large', 'pn', 'Large', 30, 1), ('pn-old', 'pn', 'Jumbo', 90, 0)");
    // Zomato and urbanpiper are switched on, swiggy has a row but is off, and none of them accepts
    // by itself. An order therefore stays "received" unless a test turns auto_accept on.
    exec("INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, "
         "outlet_status, created_at, updated_at) VALUES ('cfg-z', 'zomato', 1, 0, 30, 'open', 'x', 'x'), "
         "('cfg-u', 'urbanpiper', 1, 0, 30, 'open', 'x', 'x'), ('cfg-s', 'swiggy', 0, 0, 30, 'open', 'x', 'x')");
    // The mappings seeded here are for zomato only. The same platform item id sent by urbanpiper
    // finds no mapping and becomes a placeholder line.
    map("zomato", "z-bc", "bc", "bc-half");
    map("zomato", "z-kf", "kf");
    map("zomato", "z-lg", "lg");
    map("zomato", "z-pn", "pn", "pn-large");
    map("zomato", "z-pn-old", "pn", "pn-old");
    map("zomato", "z-lp", "lp");
  }

  // Maps a platform's item to a dish and, if given, a variant. An empty variant is stored as NULL,
  // not as an empty string, so the mapping names no variant at all. The row id is made of platform
  // and item, so mapping the same pair twice collides.
  void map(const std::string& platform, const std::string& platform_item, const std::string& item,
           const std::string& variant = {}) {
    exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, local_variant_id, "
         "created_at, updated_at) VALUES ('m-" + platform + "-" + platform_item + "', '" + platform + "', '" +
         platform_item + "', '" + item + "', " + (variant.empty() ? "NULL" : "'" + variant + "'") + ", 'x', 'x')");
  }

  // Returns the raw result, for tests that expect a refusal or must look at the error.
  Result<ProcessedAggregatorOrder, AggregatorError> intake(const IncomingAggregatorOrder& o) {
    return with_conn([&](db::Connection& c) { return process_aggregator_order(c, services(), o); });
  }
  // For orders that ought to go in. A refusal is recorded as a failure with its error text, and an
  // empty order is handed back so that the test runs on. EXPECT is used because ASSERT does a bare
  // return, which a function with a result cannot have.
  ProcessedAggregatorOrder booked(const IncomingAggregatorOrder& o) {
    auto r = intake(o);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : models::error_text(r.error()));
    return r.ok() ? std::move(r).value() : ProcessedAggregatorOrder{};
  }
  // Reads one value as text. SQL NULL comes back as the word "NULL" and a failed query as "?", so
  // the two can be told apart in a failed comparison.
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::optional<std::string>>(sql);
      EXPECT_TRUE(v.ok()) << sql;
      return v.ok() ? v->value_or("NULL") : std::string("?");
    });
  }
  double number(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<double>(sql);
      EXPECT_TRUE(v.ok()) << sql;
      // NaN is close to nothing, itself included, so a query that failed can't satisfy a later
      // EXPECT_NEAR by accident.
      return v.ok() ? *v : std::nan("");
    });
  }
  // Every row the intake writes, counted.
  std::int64_t stored_rows() {
    // One sum over five tables, so a single comparison shows whether a refusal left anything in
    // them. Kitchen tickets and payments are outside the sum and are counted separately where they
    // matter.
    return count("SELECT (SELECT COUNT(*) FROM orders) + (SELECT COUNT(*) FROM order_items) + "
                 "(SELECT COUNT(*) FROM aggregator_orders) + (SELECT COUNT(*) FROM aggregator_events) + "
                 "(SELECT COUNT(*) FROM order_tax_breakdown)");
  }
  // Gives an order's lines as text, one per row: item, name, variant id, variant name, quantity,
  // unit price, total, tax rate, liquor flag, notes, status. Expected strings in the tests follow
  // this order.
  std::string lines_of(const std::string& order_id) {
    std::string out;
    with_conn([&](db::Connection& c) {
      // Joining with NULL makes the whole SQL expression NULL, so the nullable columns are
      // replaced by "-" first. The fixed two decimals keep prices comparable as text, and ordering
      // by rowid gives the lines in the order they were inserted.
      auto stmt = c.prepare(
          "SELECT item_id || '|' || item_name || '|' || COALESCE(variant_id, '-') || '|' || "
          "COALESCE(variant_name, '-') || '|' || quantity || '|' || printf('%.2f', unit_price) || '|' || "
          "printf('%.2f', total_price) || '|' || printf('%g', tax_rate) || '|' || is_liquor || '|' || "
          "COALESCE(notes, '-') || '|' || status FROM order_items WHERE order_id = ?1 ORDER BY rowid");
      EXPECT_TRUE(stmt.ok());
      // Both ways out return an int because the lambda must have a single return type. The value
      // itself is not used.
      if (!stmt.ok()) return 0;
      (void)stmt->bind(1, order_id);
      while (stmt->step().value_or(false)) out += stmt->row().get<std::string>(0).value_or("?") + "\n";
      return 0;
    });
    return out;
  }
};

TEST_F(Intake, TheWorkedZomatoOrderIsBookedWithItsTotalsLinesNotesAndPlatformRow) {
  // The terminal's id becomes the prefix of the order number, T3-001. Tests that leave this table
  // alone get T1.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T3', 'primary')");
  auto payload = json::from_json<models::ZomatoOrderPayload>(kWorkedZomatoOrder);
  ASSERT_TRUE(payload.ok()) << payload.error();
  // The payload goes through the real mapper, so the test covers the way from the platform's JSON
  // to the stored rows, not just the intake.
  IncomingAggregatorOrder in = aggregator::map_zomato_order(*payload);

  ProcessedAggregatorOrder r = booked(in);
  const models::Order& o = r.order;
  EXPECT_EQ(o.order_number, "T3-001");
  EXPECT_EQ(o.order_type, "delivery");
  EXPECT_EQ(o.status, "active");
  EXPECT_EQ(o.source, "zomato");
  EXPECT_EQ(o.payment_mode, "prepaid");
  EXPECT_EQ(o.customer_name, "Asha Rao");
  EXPECT_EQ(o.customer_phone, "+91 98450 00000");
  EXPECT_EQ(o.notes, "12 MG Road, Flat 4 | Landmark: Near Park | Instructions: Ring twice | Order notes: Less spicy");
  // The lines are 320 of butter chicken, 2 x 100 of beer and 199.30 unmapped, together 719.30. Of
  // that 200 is liquor, which leaves 519.30 of food.
  EXPECT_NEAR(o.subtotal, 719.30, 1e-9);
  EXPECT_NEAR(o.food_subtotal, 519.30, 1e-9);
  EXPECT_NEAR(o.liquor_subtotal, 200, 1e-9);
  EXPECT_EQ(o.tax_amount, 0);  // the platform collects the GST
  EXPECT_EQ(o.cgst_amount, 0);
  // Liquor VAT is 11% of 200, which is 22, and is charged even though the food's GST is left out.
  // The total before rounding is 719.30 + 22 = 741.30, so the bill is 741 with a round-off of
  // -0.30.
  EXPECT_EQ(o.vat_amount, 22.00);
  EXPECT_EQ(o.packaging_charge, 0);  // the settings' charges are the till's, never a platform's
  EXPECT_EQ(o.service_charge, 0);
  EXPECT_EQ(o.grand_total, 741);
  EXPECT_NEAR(o.round_off, -0.30, 1e-9);
  EXPECT_EQ(text("SELECT terminal_id FROM orders"), "T3");
  // A single breakdown row is expected. Tax that is not charged leaves no row, not even one with a
  // zero amount.
  EXPECT_EQ(text("SELECT group_concat(component_name || ':' || printf('%.2f', tax_amount) || ':' || "
                 "printf('%g', rate)) FROM order_tax_breakdown WHERE order_id = '" + o.id + "'"),
            "VAT (Liquor):22.00:11");

  // The beer line shows the liquor rate of 11 in place of the dish's 18. The unmapped line keeps
  // the platform's name and price, and is booked on the placeholder item.
  EXPECT_EQ(lines_of(o.id),
            "bc|Butter Chicken|bc-half|Half|1|320.00|320.00|5|0|Addons: Extra Gravy x2, Butter|pending\n"
            "kf|Kingfisher|-|-|2|100.00|200.00|11|1|-|pending\n"
            "unmapped|UNMAPPED: Mystery Dish|-|-|1|199.30|199.30|5|0|No onion|pending\n");
  // Unmapped lines are also reported to the caller, by platform id, name and quantity, although
  // the order went through.
  EXPECT_EQ(r.unmapped_items, (std::vector<UnmappedAggregatorItem>{{"z-md", "Mystery Dish", 1}}));
  EXPECT_FALSE(r.auto_accepted);

  EXPECT_EQ(text("SELECT id || '|' || order_id || '|' || platform || '|' || platform_order_id || '|' || "
                 "platform_order_number || '|' || status || '|' || customer_name || '|' || delivery_address || '|' || "
                 "delivery_instructions || '|' || platform_commission || '|' || business_date FROM aggregator_orders"),
            r.aggregator_order_id + "|" + o.id + "|zomato|ZO-5501|5501|received|Asha Rao|"
            "12 MG Road, Flat 4, Bengaluru, 560001|Ring twice|148.2|2026-03-01");
  // The platform's data is stored exactly as the mapper produced it, character for character.
  EXPECT_EQ(text("SELECT platform_data FROM aggregator_orders"), *in.platform_data);
  // Characters 1 to 19 are the date and time to the second, so the offset must follow directly:
  // stored in UTC, without fractions of a second.
  EXPECT_EQ(text("SELECT substr(created_at, 20) FROM aggregator_orders"), "+00:00");

  ASSERT_EQ(sender_.events.size(), 1u);
  EXPECT_EQ(sender_.events[0].first, "aggregator-order-received");
  EXPECT_EQ(json::to_json(sender_.events[0].second),
            R"({"platform":"zomato","platformOrderId":"ZO-5501","platformOrderNumber":"5501","posOrderId":")" + o.id +
                R"(","posOrderNumber":"T3-001","totalAmount":741.0,"itemCount":3,"hasUnmappedItems":true,)"
                R"("autoAccepted":false})");

  // The platform redelivers: refused, nothing more stored, nobody told.
  std::int64_t rows = stored_rows();
  auto again = intake(in);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), AggregatorError::of(Kind::InvalidRequest, "Order ZO-5501 already exists for platform zomato"));
  EXPECT_EQ(stored_rows(), rows);
  EXPECT_EQ(sender_.events.size(), 1u);
}

// Several cases break two rules at once, and the expected error belongs to the one checked first.
// The order is id, platform, lines, payment mode, then the platform's settings.
TEST_F(Intake, RefusalsComeInTheirOrderAndStoreNothing) {
  // Starts from a valid order and lets the case spoil it, so that nothing but the named faults can
  // cause the refusal.
  auto with = [](auto change) {
    IncomingAggregatorOrder o = order("P-1", {line("z-pn")});
    change(o);
    return o;
  };
  // One faulty order with the exact error it must give. The name is printed on failure, since the
  // loop itself wouldn't show which case it was.
  struct Case {
    const char* name;
    IncomingAggregatorOrder input;
    AggregatorError error;
  } cases[] = {
      {"no order id", with([](auto& o) { o.platform_order_id.clear(); o.platform.clear(); }),
       AggregatorError::of(Kind::InvalidRequest, "platform_order_id is required")},
      {"no platform", with([](auto& o) { o.platform.clear(); o.items.clear(); }),
       AggregatorError::of(Kind::InvalidRequest, "platform is required")},
      {"no lines", with([](auto& o) { o.items.clear(); o.payment_mode = "card"; }),
       AggregatorError::of(Kind::InvalidRequest, "Order must have at least one item")},
      {"payment mode in capitals", with([](auto& o) { o.payment_mode = "COD"; }),
       AggregatorError::of(Kind::InvalidRequest, "Invalid payment mode: COD. Must be 'prepaid' or 'cod'")},
      {"payment mode before the platform's row", with([](auto& o) { o.payment_mode = "Prepaid"; o.platform = "x"; }),
       AggregatorError::of(Kind::InvalidRequest, "Invalid payment mode: Prepaid. Must be 'prepaid' or 'cod'")},
      {"platform without a row", with([](auto& o) { o.platform = "Zomato"; }),
       AggregatorError::of(Kind::PlatformNotConfigured, "Zomato")},
      {"platform switched off", with([](auto& o) { o.platform = "swiggy"; }),
       AggregatorError::of(Kind::PlatformDisabled, "swiggy")},
  };
  for (const auto& c : cases) {
    auto r = intake(c.input);
    // ASSERT, not EXPECT, because the next statement reads the error, which exists only when the
    // intake refused.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << models::error_text(r.error());
  }
  // Switched on only when the flag is exactly 1.
  exec("UPDATE aggregator_configs SET enabled = 2 WHERE platform = 'urbanpiper'");
  auto two = intake(order("P-1", {line("u-1")}, "urbanpiper"));
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error().kind, Kind::PlatformDisabled);
  EXPECT_EQ(stored_rows(), 0);
  EXPECT_TRUE(sender_.events.empty());
}

// A platform's order id is unique only within that platform, so the duplicate check must compare
// both. Checking the id alone would refuse the second order here.
TEST_F(Intake, TheSamePlatformOrderIdOnTwoPlatformsIsTwoOrders) {
  auto z = booked(order("SAME-1", {line("x")}, "zomato"));
  auto u = booked(order("SAME-1", {line("x")}, "urbanpiper"));
  EXPECT_NE(z.order.id, u.order.id);
  EXPECT_EQ(z.order.order_number, "T1-001");
  EXPECT_EQ(u.order.order_number, "T1-002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders WHERE platform_order_id = 'SAME-1'"), 2);
}

// Each line exercises one pricing rule, and the stored lines are compared as a whole, so their
// order is checked too.
TEST_F(Intake, LinesArePricedByTheMappingRules) {
  // Addons and notes are both optional, and an empty addon list is distinct from none. Neither may
  // leave a bare "Addons:" in the line's notes.
  auto with_notes = [](IncomingOrderItem item, std::optional<std::vector<std::string>> addons,
                       std::optional<std::string> notes) {
    item.addons = std::move(addons);
    item.notes = std::move(notes);
    return item;
  };
  IncomingOrderItem unmapped = line("z-none", 2, 45.5);
  // The platform's variant name is kept on a placeholder line although there is no variant id to
  // go with it.
  unmapped.variant_name = "Family pack";
  auto r = booked(order("P-7", {
                                   line("z-pn", 3, 999),   // menu 120 + Large 30; the platform's price ignored
                                   line("z-pn-old", 1),    // inactive variant: its id kept, plain price
                                   line("z-lg", 1),        // alcoholic grandparent: liquor VAT rate
                                   line("z-lp", 1),        // a loop among its category's parents ends
                                   with_notes(line("z-bc"), std::vector<std::string>{"Extra Gravy", "Butter"},
                                              "Less oil"),
                                   with_notes(line("z-bc"), std::vector<std::string>{}, std::nullopt),
                                   with_notes(unmapped, std::nullopt, "Hot"),
                               }));
  // The paneer comes to 3 x (120 + 30) = 450, not 3 x 999. The inactive variant leaves its id but
  // neither name nor modifier, hence 120. The unmapped line is the one that takes the platform's
  // price, 2 x 45.50 = 91.
  EXPECT_EQ(lines_of(r.order.id),
            "pn|Paneer Tikka|pn-large|Large|3|150.00|450.00|5|0|-|pending\n"
            "pn|Paneer Tikka|pn-old|-|1|120.00|120.00|5|0|-|pending\n"
            "lg|Lager Pint|-|-|1|150.00|150.00|11|1|-|pending\n"
            "lp|Loop Dish|-|-|1|80.00|80.00|12|0|-|pending\n"
            "bc|Butter Chicken|bc-half|Half|1|320.00|320.00|5|0|Addons: Extra Gravy, Butter | Less oil|pending\n"
            "bc|Butter Chicken|bc-half|Half|1|320.00|320.00|5|0|-|pending\n"
            "unmapped|UNMAPPED: Dish z-none|-|Family pack|2|45.50|91.00|5|0|Hot|pending\n");
  EXPECT_EQ(r.unmapped_items, (std::vector<UnmappedAggregatorItem>{{"z-none", "Dish z-none", 2}}));
  // No address: no delivery address on the platform row, no notes on the order.
  EXPECT_EQ(r.order.notes, std::nullopt);
  EXPECT_EQ(text("SELECT delivery_address FROM aggregator_orders"), "NULL");
}

// What no till could have taken is refused before anything is stored: no
// row, no order number drawn, nobody told.
TEST_F(Intake, AnOrderWithValuesNoTillCouldTakeIsRefusedWhole) {
  auto with = [](std::vector<IncomingOrderItem> items, std::optional<double> commission = std::nullopt) {
    IncomingAggregatorOrder o = order("V-1", std::move(items));
    o.platform_commission = commission;
    return o;
  };
  // The limit applies to unit price, line total, subtotal and commission alike, and the messages
  // share this ending.
  const std::string beyond = "is beyond 10000000.00 either way";
  // The position in the message counts from 1, so a fault in the second line reads "Item 2". The
  // values are chosen so that the named check is the one that stops the order.
  struct Case {
    const char* what;
    IncomingAggregatorOrder input;
    std::string error;
  } cases[] = {
      {"a negative quantity", with({line("z-pn"), line("z-none", -5)}), "Item 2 has invalid quantity: must be > 0"},
      {"no quantity", with({line("z-pn", 0)}), "Item 1 has invalid quantity: must be > 0"},
      {"a negative price", with({line("z-none", 1, -100)}), "Item 1 has invalid price: must be >= 0"},
      {"an enormous price", with({line("z-none", 2, 1e308)}), "Item 1 has invalid price: unitPrice " + beyond},
      {"even on a mapped dish", with({line("z-pn", 2, 1e308)}), "Item 1 has invalid price: unitPrice " + beyond},
      {"a fraction of a paisa", with({line("z-none", 1, 10.005)}),
       "Item 1 has invalid price: unitPrice is not whole paise"},
      {"a commission beyond any amount", with({line("z-pn")}, 1e12),
       "Invalid platform commission: platformCommission " + beyond},
      {"a billion of a mapped dish", with({line("z-pn", 1'000'000'000)}),
       "Item 1 has invalid amounts: totalPrice " + beyond},
      {"lines that pass ten million together", with({line("z-none", 1, 6'000'000), line("z-none", 1, 6'000'000)}),
       "Invalid order totals: subtotal " + beyond},
  };
  for (const auto& c : cases) {
    auto r = intake(c.input);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), AggregatorError::of(Kind::InvalidRequest, c.error)) << c.what << ": " << r.error().text;
  }
  EXPECT_EQ(stored_rows(), 0);
  EXPECT_TRUE(sender_.events.empty());
  // The largest order a till could take still goes in, and takes the day's first number.
  auto largest = booked(with({line("z-none", 1, 9'000'000.25)}, 148.275));
  EXPECT_EQ(largest.order.order_number, "T1-001");
}

// One rule for every door: a mapped liquor dish takes the liquor VAT rate
// under GST only, as at the till; under the other regimes its own rate. A
// dish whose station is unset is the kitchen's, and its order is booked.
TEST_F(Intake, AMappedDishIsPricedAndTaxedByTheTillsRule) {
  exec("UPDATE menu_items SET station = NULL WHERE id = 'pn'");
  // The lager's rate is the value that varies with the regime. The liquor flag stays 1 in all of
  // them, and the paneer keeps its 5.
  struct Case {
    const char* regime;
    const char* lager;
  } cases[] = {{"india_gst", "11"}, {"simple_vat", "18"}, {"us_sales_tax", "18"}};
  int n = 0;
  for (const auto& c : cases) {
    exec(std::string("UPDATE settings SET tax_regime = '") + c.regime + "' WHERE id = 1");
    // A fresh id for each round, because a repeated one would be refused as already booked.
    auto r = booked(order("TX-" + std::to_string(++n), {line("z-lg"), line("z-pn")}));
    EXPECT_EQ(lines_of(r.order.id),
              std::string("lg|Lager Pint|-|-|1|150.00|150.00|") + c.lager + "|1|-|pending\n"
              "pn|Paneer Tikka|pn-large|Large|1|150.00|150.00|5|0|-|pending\n")
        << c.regime;
  }
  // The kitchen gets the dish with no station.
  const std::string order_id = text("SELECT order_id FROM aggregator_orders WHERE platform_order_id = 'TX-1'");
  // The orders so far were not accepted, so no ticket exists yet and the test makes one itself.
  // Leaving out the item ids asks for the order without picking single lines.
  auto kots = with_conn([&](db::Connection& conn) {
    return kots::create_kot(conn, services(), commands::Actor{testing::kOwnerId, "owner", "owner", nullptr},
                            {.order_id = order_id, .order_item_ids = std::nullopt});
  });
  ASSERT_TRUE(kots.ok()) << kots.error();
  // One ticket in all: a dish without a station joins the kitchen's and does not open a ticket of
  // its own.
  ASSERT_EQ(kots->size(), 1u);
  EXPECT_EQ(kots->front().station, "kitchen");
}

// The modifier can't be read, so the variant is treated like the inactive one: the id stays on the
// line, the name is missing and the dish costs its plain price, 2 x 120 = 240.
TEST_F(Intake, AVariantWithoutAModifierCountsAsNotFound) {
  exec("UPDATE item_variants SET price_modifier = NULL WHERE id = 'pn-large'");
  auto r = booked(order("P-8", {line("z-pn", 2)}));
  EXPECT_EQ(lines_of(r.order.id), "pn|Paneer Tikka|pn-large|-|2|120.00|240.00|5|0|-|pending\n");
}

TEST_F(Intake, AutoAcceptQueuesOneAcceptanceOnlyWhenTheFlagIsExactlyOne) {
  exec("UPDATE aggregator_configs SET auto_accept = 1 WHERE platform = 'zomato'");
  // Cash on delivery: the order waits for its rider's cash (a prepaid one is
  // settled at once, below).
  auto cod = order("AA-1", {line("z-pn")});
  cod.payment_mode = "cod";
  auto on = booked(cod);
  EXPECT_TRUE(on.auto_accepted);
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE platform_order_id = 'AA-1'"), "accepted");
  // The acceptance is queued as pending with no attempts made; the intake does not wait for the
  // platform. Its payload carries both order ids, so it can be matched later on either side.
  EXPECT_EQ(text("SELECT group_concat(platform || '|' || event_type || '|' || status || '|' || attempts || '|' || "
                 "max_attempts || '|' || payload) FROM aggregator_events"),
            R"(zomato|order_accepted|pending|0|3|{"platformOrderId":"AA-1","posOrderId":")" + on.order.id +
                R"(","prepTimeMins":null})");
  EXPECT_EQ(on.order.status, "active");
  // Accepted, the order is in the kitchen at once: its KOT came with it,
  // whatever the platform later makes of the acceptance.
  EXPECT_EQ(text("SELECT group_concat(kot_number || ' ' || station || ' ' || status) FROM kots WHERE order_id = '" +
                 on.order.id + "'"),
            "K-T1-001 kitchen pending");
  EXPECT_EQ(text("SELECT group_concat(status) FROM order_items WHERE order_id = '" + on.order.id + "'"),
            "sent_to_kitchen");
  // The ticket is announced before the order. Cash on delivery keeps the payment step out of this
  // sequence.
  ASSERT_EQ(sender_.events.size(), 2u);
  EXPECT_EQ(sender_.events[0].first, "kot:created");
  EXPECT_EQ(sender_.events[1].first, "aggregator-order-received");
  EXPECT_NE(json::to_json(sender_.events[1].second).find(R"("autoAccepted":true)"), std::string::npos);

  // As with the enabled flag, 2 does not count as on. The counts below stay at the one event and
  // one ticket of the first order.
  exec("UPDATE aggregator_configs SET auto_accept = 2 WHERE platform = 'zomato'");
  auto two = booked(order("AA-2", {line("z-pn")}));
  EXPECT_FALSE(two.auto_accepted);
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE platform_order_id = 'AA-2'"), "received");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 1) << "an order not accepted waits for the counter";
}

// A prepaid order was paid on its platform: taken, it is settled as the
// platform's payment at the total booked here. The platform's packaging and
// delivery charges (30 and 20 on its 750) are no charges of this bill, which
// books the dishes (700, exempt from GST as a platform's delivery): they stay
// in the platform data for the payout's reconciliation.
TEST_F(Intake, APrepaidOrderTakenIsSettledAsItsPlatformsPaymentAtTheBookedTotal) {
  // The dish has no mapping, so its platform price is booked: 2 x 350 = 700. The claimed total of
  // 750 is set apart on purpose, to show which figure the payment follows.
  auto platform_order = [](std::string id, std::string mode) {
    auto o = order(std::move(id), {line("z-thali", 2, 350)});
    o.payment_mode = std::move(mode);
    o.total_amount = 750;
    o.platform_data = R"({"delivery_charge":20.0,"packaging_charge":30.0,"subtotal":700.0})";
    return o;
  };
  // Order status, total, packaging charge and payments in one string. A "-" at the end means no
  // payment row exists, which a plain join would turn into NULL for the whole string.
  auto settled = [&](const std::string& order_id) {
    return text("SELECT o.status || '|' || o.grand_total || '|' || o.packaging_charge || '|' || "
                "COALESCE((SELECT group_concat(p.payment_method || ' ' || p.amount || ' ' || p.gateway_name || ' ' || "
                "p.status) FROM payments p WHERE p.order_id = o.id), '-') FROM orders o WHERE o.id = '" + order_id + "'");
  };
  exec("UPDATE aggregator_configs SET auto_accept = 1 WHERE platform = 'zomato'");
  auto prepaid = booked(platform_order("PP-1", "prepaid"));
  EXPECT_EQ(prepaid.order.status, "paid") << "the order handed back is the one settled";
  EXPECT_EQ(settled(prepaid.order.id), "paid|700.0|0.0|aggregator 700.0 zomato completed");
  auto cod = booked(platform_order("PP-2", "cod"));
  EXPECT_EQ(settled(cod.order.id), "active|700.0|0.0|-") << "the rider brings the cash";

  // Not taken yet, a prepaid order owes nothing; the counter's acceptance
  // settles it, once however often it is asked.
  exec("UPDATE aggregator_configs SET auto_accept = 0 WHERE platform = 'zomato'");
  auto waiting = booked(platform_order("PP-3", "prepaid"));
  EXPECT_EQ(settled(waiting.order.id), "active|700.0|0.0|-");
  // Acceptance settles the order by itself. The direct call after it is the repeat, and it must
  // add no second payment.
  with_conn([&](db::Connection& c) {
    auto accepted = accept_aggregator_order(c, services(), commands::Actor{}, waiting.aggregator_order_id, 20);
    EXPECT_TRUE(accepted.ok()) << (accepted.ok() ? "" : accepted.error());
    EXPECT_EQ(settle_prepaid_platform_order(c, services(), waiting.order.id), std::nullopt);
  });
  EXPECT_EQ(settled(waiting.order.id), "paid|700.0|0.0|aggregator 700.0 zomato completed");
  EXPECT_EQ(text("SELECT platform_data FROM aggregator_orders WHERE platform_order_id = 'PP-3'"),
            R"({"delivery_charge":20.0,"packaging_charge":30.0,"subtotal":700.0})");
  // One payment for PP-1 and one for PP-3. The cash order PP-2 has none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 2);
}

// A kitchen that cannot take the tickets never costs the order: it stays
// booked and accepted, its acceptance queued, and the failure is announced.
TEST_F(Intake, AnAcceptedOrderWhoseKotCannotBeMadeIsStillBookedAndTheFailureAnnounced) {
  exec("UPDATE aggregator_configs SET auto_accept = 1 WHERE platform = 'zomato'");
  // The trigger makes every insert into kots fail inside the database, so the failure strikes in
  // the middle of making the ticket, after the order has been priced and accepted.
  exec("CREATE TRIGGER no_tickets BEFORE INSERT ON kots BEGIN SELECT RAISE(ABORT, 'kitchen printer jammed'); END");
  auto cod = order("AA-9", {line("z-pn"), line("z-none")});
  cod.payment_mode = "cod";
  auto on = booked(cod);
  EXPECT_TRUE(on.auto_accepted);
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE platform_order_id = 'AA-9'"), "accepted");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_events WHERE event_type = 'order_accepted'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
  // Lines may not stay marked as sent when no ticket was made, otherwise a later attempt would
  // pass over them.
  EXPECT_EQ(text("SELECT group_concat(status) FROM order_items WHERE order_id = '" + on.order.id + "'"),
            "pending,pending");
  // The failure is announced first and the order still follows, so a listener hears of both.
  ASSERT_EQ(sender_.events.size(), 2u);
  EXPECT_EQ(sender_.events[0].first, "aggregator-kot-creation-failed");
  EXPECT_EQ(json::to_json(sender_.events[0].second),
            R"({"posOrderId":")" + on.order.id + R"(","error":"Internal error: Failed to create KOT: kitchen printer jammed"})");
  EXPECT_EQ(sender_.events[1].first, "aggregator-order-received");
}

TEST_F(Intake, AMappedItemThatCannotBePricedRefusesTheWholeOrderAndGivesItsNumberBack) {
  exec("UPDATE menu_items SET tax_rate = NULL WHERE id = 'kf'");
  // The faulty line comes last, after a mapped and an unmapped one that are fine. This shows that
  // a late failure also takes back what the earlier lines had done.
  auto r = intake(order("BAD-1", {line("z-pn"), line("z-none"), line("z-kf")}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Kind::Internal);
  // rfind with position 0 matches only at the start of the text, so this checks the prefix and
  // leaves the database's own wording open.
  EXPECT_EQ(r.error().text.rfind("Menu item not found: ", 0), 0u) << r.error().text;
  EXPECT_EQ(stored_rows(), 0);
  EXPECT_TRUE(sender_.events.empty());

  // A mapping to a dish that is gone refuses the same way.
  exec("PRAGMA foreign_keys = OFF");
  exec("UPDATE aggregator_item_mappings SET local_item_id = 'gone' WHERE platform_item_id = 'z-kf'");
  exec("PRAGMA foreign_keys = ON");
  auto gone = intake(order("BAD-2", {line("z-kf")}));
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), AggregatorError::of(Kind::Internal, "Menu item not found: Query returned no rows"));

  // The next order takes the first number of the day: the failed ones gave theirs back.
  EXPECT_EQ(booked(order("OK-1", {line("z-pn")})).order.order_number, "T1-001");
}

// Checks relations between the stored figures instead of fixed amounts: lines make the subtotal,
// breakdown rows make the taxes, and everything plus the round-off makes the total.
TEST_F(Intake, TotalsHoldTogetherAcrossASequenceOfOrders) {
  std::vector<IncomingAggregatorOrder> sequence = {
      order("S-1", {line("z-pn", 2), line("z-kf", 1)}),
      order("S-2", {line("z-none", 3, 33.33), line("z-lg", 2)}),
      order("S-3", {line("z-bc", 1), line("z-pn", 1)}),
      order("S-4", {line("z-kf", 4)}, "urbanpiper"),  // unmapped there: a placeholder
  };
  // With the platform no longer collecting GST, food tax and liquor VAT both appear, so the sums
  // cover both kinds of tax.
  exec("UPDATE settings SET skip_tax_for_aggregators = 0 WHERE id = 1");
  double grand_totals = 0;
  for (const auto& o : sequence) {
    auto r = booked(o);
    const auto& s = r.order;
    // The sums come from the line and tax rows, the other side from the order handed back, so a
    // difference between what is stored and what is returned shows up.
    double lines = number("SELECT COALESCE(SUM(total_price), 0) FROM order_items WHERE order_id = '" + s.id + "'");
    double taxes = number("SELECT COALESCE(SUM(tax_amount), 0) FROM order_tax_breakdown WHERE order_id = '" + s.id + "'");
    EXPECT_NEAR(s.subtotal, lines, 1e-9) << o.platform_order_id;
    EXPECT_NEAR(s.food_subtotal + s.liquor_subtotal, s.subtotal, 1e-9) << o.platform_order_id;
    EXPECT_NEAR(s.tax_amount + s.vat_amount, taxes, 1e-9) << o.platform_order_id;
    // For S-1: 300 of paneer and 100 of beer, 15 of GST and 11 of liquor VAT, a total of 426 with
    // nothing to round.
    EXPECT_NEAR(s.subtotal + s.tax_amount + s.vat_amount + s.round_off, s.grand_total, 1e-9) << o.platform_order_id;
    EXPECT_EQ(s.grand_total, std::round(s.grand_total)) << o.platform_order_id;
    // A round-off of exactly one half is allowed, as 457.50 becomes 458. The small margin covers
    // floating-point error.
    EXPECT_LT(std::abs(s.round_off), 0.5 + 1e-9) << o.platform_order_id;
    grand_totals += s.grand_total;
  }
  EXPECT_NEAR(number("SELECT SUM(grand_total) FROM orders"), grand_totals, 1e-9);
  // GST on the food now that the platform does not collect it: S-1's paneer.
  EXPECT_NEAR(number("SELECT tax_amount FROM orders WHERE id = (SELECT order_id FROM aggregator_orders "
                     "WHERE platform_order_id = 'S-1')"),
              15.0, 1e-9);
}

// No signature stands behind a simulated receipt: it books nothing for
// anyone, whatever the session, and tells nobody.
TEST_F(Intake, TheSimulatedReceiptRefusesEveryoneAndStoresNothing) {
  exec("UPDATE aggregator_configs SET auto_accept = 1 WHERE platform = 'zomato'");
  // An invalid session, kitchen staff and the owner must all get the same answer, so the refusal
  // can't depend on the token. Auto-accept is on, so a booking would also leave a queued
  // acceptance behind.
  for (const std::string& token : {std::string("no-such-session"), session_for(testing::kKitchenId),
                                   session_for(testing::kOwnerId)}) {
    auto r = mock_receive_aggregator_order_command(ctx_, {token, order("M-1", {line("z-pn")})});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Mock commands are only available in debug builds");
  }
  EXPECT_EQ(stored_rows(), 0);
  EXPECT_TRUE(sender_.events.empty());
  // Nor did it draw an order number.
  EXPECT_EQ(booked(order("M-1", {line("z-pn")})).order.order_number, "T1-001");
}

// The fixture does not insert this item; it has to come with the database itself. Placeholder
// lines point to it, so without the row their foreign key would have no target.
TEST_F(Intake, ThePlaceholderItemIsSeededAndNeverOffered) {
  EXPECT_EQ(text("SELECT name || '|' || station || '|' || category_id FROM menu_items WHERE id = 'unmapped'"),
            "Unmapped platform item|kitchen|unmapped");
  auto r = booked(order("PH-1", {line("no-mapping")}));
  ASSERT_EQ(r.unmapped_items.size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  const std::string owner = session_for(testing::kOwnerId);
  // Collects ids, not display names, from any kind of row that has an id. That lets one check
  // serve categories and dishes alike, since both placeholders have the id "unmapped".
  auto names = [](const auto& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  };
  auto offered = [&](const std::vector<std::string>& ids) {
    return std::find(ids.begin(), ids.end(), "unmapped") != ids.end();
  };
  with_conn([&](db::Connection& c) {
    commands::Actor actor{testing::kOwnerId, "owner", "owner", nullptr};
    for (auto listing : {menu::Listing::Active, menu::Listing::All}) {
      auto categories = menu::list_categories(c, services(), actor, listing);
      // Inside the lambda, ASSERT leaves only the lambda. The test body would go on after
      // with_conn.
      ASSERT_TRUE(categories.ok());
      EXPECT_FALSE(offered(names(*categories)));
    }
    // Asking for the placeholder's category by id must not bring the item out either, so hiding it
    // from the full list is not enough.
    for (auto category : {std::optional<std::string>(), std::optional<std::string>("unmapped")}) {
      auto all = menu::get_all_menu_items(c, services(), actor, category);
      ASSERT_TRUE(all.ok());
      EXPECT_FALSE(offered(names(*all)));
      auto menu = menu::get_menu_items(c, services(), actor, category, std::nullopt);
      ASSERT_TRUE(menu.ok());
      EXPECT_FALSE(offered(names(*menu)));
    }
    auto all = menu::get_all_menu_items(c, services(), actor, std::nullopt);
    // Without this, an empty menu would pass the checks above for the wrong reason.
    EXPECT_TRUE(all.ok() && !all->empty());  // the restaurant's own dishes still are
  });
}

// The platform's GST left out (skip_tax_for_aggregators), so that the lines
// alone make the unrounded total.
TEST_F(Intake, TheTotalIsRoundedByTheOrdersRegimeAndAnUnknownRegimeStoresNothing) {
  // The fraction of a paisa has to come from the menu, since a platform price like this would be
  // refused before any rounding took place.
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('odd', 'c-main', 'Odd', 100.456, 0)");
  map("zomato", "z-odd", "odd");
  struct Case {
    const char* regime;
    IncomingOrderItem item;
    double grand_total;
    double round_off;
  } cases[] = {
      {"india_gst", line("z-none", 1, 457.49), 457, -0.49},
      {"india_gst", line("z-none", 1, 457.50), 458, 0.50},
      {"india_gst", line("z-kf", 1), 111, 0},  // liquor only: its VAT is never the platform's to collect
      {"simple_vat", line("z-odd", 1), 100.46, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    exec(std::string("UPDATE settings SET tax_regime = '") + c.regime + "' WHERE id = 1");
    auto r = booked(order("R-" + std::to_string(++n), {c.item}));
    EXPECT_NEAR(r.order.grand_total, c.grand_total, 1e-9) << c.regime << " " << c.item.platform_item_id;
    EXPECT_NEAR(r.order.round_off, c.round_off, 1e-9) << c.regime << " " << c.item.platform_item_id;
  }

  exec("UPDATE settings SET tax_regime = 'flat_tax' WHERE id = 1");
  // The cases above have stored rows already, so the refusal is measured against the count at this
  // point and not against zero.
  std::int64_t rows = stored_rows();
  auto r = intake(order("R-bad", {line("z-pn")}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Kind::Internal);
  EXPECT_NE(r.error().text.find("Unknown tax regime: 'flat_tax'"), std::string::npos) << r.error().text;
  EXPECT_EQ(stored_rows(), rows);
}

// The webhooks write through a connection of their own: a redelivery racing
// the first delivery on another connection still books the order once.
TEST_F(Intake, TwoConnectionsDeliveringOneOrderAtOnceBookItOnce) {
  // Opened on the same database file as the fixture's connection, so the two compete for the same
  // rows as separate connections do.
  auto other = db::open_connection(test_db_->path());
  ASSERT_TRUE(other.ok()) << other.error().text();
  for (int round = 0; round < 8; ++round) {
    IncomingAggregatorOrder o = order("RACE-" + std::to_string(round), {line("z-pn")});
    bool first_ok = false;
    bool second_ok = false;
    // The thread only stores its outcome in a flag of its own, and the comparison waits until the
    // join. Reading second_ok any earlier would be a data race.
    std::thread second([&] { second_ok = process_aggregator_order(*other, services(), o).ok(); });
    first_ok = intake(o).ok();
    second.join();
    // Exactly one of the two must succeed, and either may be the winner. Both succeeding means a
    // double booking, both failing a lost order. Eight rounds give the timing several chances to
    // vary.
    EXPECT_NE(first_ok, second_ok) << o.platform_order_id;
    EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders WHERE platform_order_id = '" + o.platform_order_id + "'"),
              1);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 8);
}

}  // namespace
}  // namespace tavolyn::platform_orders
