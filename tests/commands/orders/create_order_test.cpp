/*
 * Checks how an order comes into being: its number, the settings copied onto it, the refusals, the
 * form of its times, and the loyalty points taken with it or later. The tests go through the
 * command bodies and then read back the returned order, the stored rows and, in places, the sync
 * messages. The fixture's clock, now_, decides the business day and the time stamps, so a test
 * moves it by hand before the call that should see it. Rows for settings, terminal, shifts and
 * customers must be written before the call that reads them. Expected numbers such as T1-001 rely
 * on each test starting without orders.
 */
#include <gtest/gtest.h>

#include "commands/orders/commands.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/orders/orders.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

// Adds what the shared fixture's create() does not give: a result that may be a refusal, and
// direct access to the numbering.
class CreateOrderTest : public OrdersTest {
 protected:
  // An empty token stands for the owner's session, so a case about the input can't fail on
  // permissions. The Result goes back unopened because many callers expect an error.
  Result<Order> create_with(CreateOrderInput in, const std::string& token = "") {
    return create_order_command(ctx_, {std::move(in), token.empty() ? owner_ : token});
  }
  // Every call takes a number and moves the counter, so two calls in a row give 001 and 002. A
  // failure comes back as "<error>", which then shows up in the failed comparison.
  std::string next_number() {
    return with_conn([&](db::Connection& c) { return next_order_number(c, now_).value_or("<error>"); });
  }
  // Asks the database layer for the business day of now_ rather than cutting the date out of the
  // clock, so rows written with it fall on the same day the numbering uses.
  std::string today() {
    return with_conn([&](db::Connection& c) { return db::current_business_date(c, now_); });
  }
};

TEST_F(CreateOrderTest, NumbersRunPerTerminalAndBusinessDay) {
  EXPECT_EQ(next_number(), "T1-001");  // no terminal_config row: "T1"
  EXPECT_EQ(next_number(), "T1-002");
  EXPECT_EQ(text("SELECT prefix || ':' || last_reset_date FROM counters WHERE id = 'order_number_T1'"),
            "T1:" + today());

  // A stored order of today above the counter raises the floor; numbers of
  // other days and other terminals do not.
  exec("INSERT INTO orders (id, order_number, business_date) VALUES ('o9', 'T1-009', '" + today() + "'), "
       "('o50', 'T1-050', '2020-01-01'), ('t2', 'T2-077', '" + today() + "')");
  // The counter stands at 2 and the highest stored T1 number of today is 9, so the next is 10.
  // Taking 50 would mean the date was ignored, and 78 that the terminal was.
  EXPECT_EQ(next_number(), "T1-010");

  // Another terminal counts on its own.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'client')");
  // T2 has no counter yet, but its stored T2-077 of today sets the floor, so its first number is
  // 78 and not 1.
  EXPECT_EQ(next_number(), "T2-078");
  // Back to T1, so that the steps below meet a counter that has already run, to 10, on the day
  // before.
  exec("UPDATE terminal_config SET terminal_id = 'T1' WHERE id = 1");

  // A new business day starts again from 1; three digits are a minimum.
  advance(std::chrono::hours(24));
  // Both the counter's 10 and the stored T1-009 belong to the day before, so neither raises the
  // floor.
  EXPECT_EQ(next_number(), "T1-001");
  // Sets the counter to the last three-digit value: the next number must grow to four digits, not
  // wrap or be cut.
  exec("UPDATE counters SET current_value = 999 WHERE id = 'order_number_T1'");
  EXPECT_EQ(next_number(), "T1-1000");
}

// Takes one dine-in order through every source of its fields: the input, the terminal row, the
// table, the open shift and the settings. Values differ from the defaults where a copy must be
// told from a fallback.
TEST_F(CreateOrderTest, StoresTheOrderWithItsSnapshotNumberAndTerminal) {
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T3', 'client')");
  exec("UPDATE settings SET service_charge_percent = 10, packaging_charge = NULL, tax_regime = 'simple_vat', "
       "vat_rate = 12.5, skip_tax_for_aggregators = NULL, shifts_enabled = 1");
  // The same user has a closed shift and an open one, so the order must pick by status and not
  // just by user.
  exec("INSERT INTO shifts (id, user_id, user_name, start_at, status) VALUES "
       "('s-closed', 'user_default_owner', 'owner', '2025-03-13 09:00:00', 'closed'), "
       "('s-open', 'user_default_owner', 'owner', '2025-03-14 08:00:00', 'open')");
  exec("UPDATE tables SET covers = 4 WHERE table_number = 'T2'");

  CreateOrderInput in;
  in.order_type = "dine_in";
  in.table_number = "T2";
  in.customer_name = "Asha";
  in.customer_phone = "+91 98765-43210";
  // The blanks around the number are there on purpose: the check trims them and the trimmed text
  // is what gets stored, while the phone above keeps its own blanks and dash.
  in.customer_gstin = "  22AAAAA0000A1Z5 ";
  in.service_charge_override = 40;
  auto order = create_with(in);
  ASSERT_TRUE(order.ok()) << order.error();

  EXPECT_EQ(order->order_number, "T3-001");
  EXPECT_EQ(order->terminal_id, "T3");
  EXPECT_EQ(order->status, "active");
  EXPECT_EQ(order->source, "pos");
  EXPECT_EQ(order->business_date, today());
  EXPECT_EQ(order->created_at, order->updated_at);
  // The first 19 characters are date and time to the second. The offset behind them depends on the
  // zone and has its own test below.
  EXPECT_EQ(order->created_at.substr(0, 19), "2025-03-14T09:15:00");
  EXPECT_EQ(order->customer_phone, "+91 98765-43210");  // stored as given
  EXPECT_EQ(order->customer_gstin, "22AAAAA0000A1Z5");   // stored as checked
  EXPECT_EQ(order->shift_id, "s-open");
  EXPECT_EQ(order->service_charge_override, 40.0);
  EXPECT_EQ(order->grand_total, 0.0);
  EXPECT_FALSE(order->covers.has_value());  // read back without covers
  // The table's 4 covers did reach the row, although the returned order leaves them out; reading
  // the column is the way to see them.
  EXPECT_EQ(text("SELECT CAST(covers AS TEXT) FROM orders WHERE id = '" + order->id + "'"), "4");
  EXPECT_EQ(order->billing_tax_regime, "simple_vat");
  EXPECT_EQ(order->billing_vat_rate, 12.5);
  EXPECT_EQ(order->billing_service_charge_percent, 10.0);
  EXPECT_FALSE(order->billing_packaging_charge.has_value());  // copied as it is
  EXPECT_EQ(order->billing_skip_tax_for_aggregators, true);   // NULL setting: its default
  EXPECT_EQ(order->billing_apply_sc_dine_in, true);

  // All 21 snapshot fields travel; covers never, the shift when present.
  std::string json = json::to_json(*order);
  // Twenty billing keys and the shift. The twenty-first snapshot field, the packaging charge, is
  // NULL here and so is left out of the JSON, as checked below. The quotes around shiftId make the
  // search match a whole key.
  for (const char* key : {"billingTaxInclusive", "billingLiquorVatRate", "billingServiceChargeType",
                          "billingServiceChargeAmount", "billingApplyScDineIn", "billingApplyScTakeaway",
                          "billingApplyScDelivery", "billingApplyPkgDineIn", "billingApplyPkgTakeaway",
                          "billingApplyPkgDelivery", "billingSkipTaxForAggregators", "billingDefaultGstRate",
                          "billingTaxRegime", "billingVatRate", "billingVatReducedRate", "billingStateTaxRate",
                          "billingCityTaxRate", "billingCountyTaxRate", "billingAlcoholAdditionalTaxRate",
                          "billingServiceChargePercent", "\"shiftId\""}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(json.find("\"covers\""), std::string::npos);
  EXPECT_EQ(json.find("billingPackagingCharge"), std::string::npos);

  // A later change of the settings leaves the order's snapshot alone.
  exec("UPDATE settings SET tax_regime = 'us_sales_tax'");
  EXPECT_EQ(text("SELECT billing_tax_regime FROM orders WHERE id = '" + order->id + "'"), "simple_vat");
}

// Each copied setting, stored and unset: the stored value as it is, an unset
// one as its fallback (the charges' amounts as NULL), each of the order
// column's own type.
TEST_F(CreateOrderTest, SnapshotCopiesEachSettingOrItsFallback) {
  // quote() makes the type visible: a real prints as 20.0, an integer as 1, text in single quotes
  // and an unset value as NULL. The three flags of each charge are joined without blanks in the
  // order dine-in, takeaway, delivery, so 011 means off for dine-in and on for the other two.
  constexpr const char* kSnapshot =
      "SELECT quote(billing_tax_inclusive) || ' ' || quote(billing_liquor_vat_rate) || ' ' || "
      "quote(billing_service_charge_type) || ' ' || quote(billing_service_charge_percent) || ' ' || "
      "quote(billing_service_charge_amount) || ' ' || quote(billing_apply_sc_dine_in) || "
      "quote(billing_apply_sc_takeaway) || quote(billing_apply_sc_delivery) || ' ' || "
      "quote(billing_packaging_charge) || ' ' || quote(billing_apply_pkg_dine_in) || "
      "quote(billing_apply_pkg_takeaway) || quote(billing_apply_pkg_delivery) || ' ' || "
      "quote(billing_skip_tax_for_aggregators) || ' ' || quote(billing_default_gst_rate) || ' ' || "
      "quote(billing_tax_regime) || ' ' || quote(billing_vat_rate) || ' ' || quote(billing_vat_reduced_rate) || ' ' || "
      "quote(billing_state_tax_rate) || ' ' || quote(billing_city_tax_rate) || ' ' || "
      "quote(billing_county_tax_rate) || ' ' || quote(billing_alcohol_additional_tax_rate) FROM orders WHERE id = ?";
  // Creates a fresh order on each call, because the settings are copied at creation. A refusal is
  // returned as text, so it appears in the comparison instead of an empty result being read.
  auto snapshot = [&] {
    CreateOrderInput in;
    in.order_type = "takeaway";
    auto order = create_with(in);
    if (!order) return "create_order: " + order.error();
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(kSnapshot, order->id).value_or("?"); });
  };
  exec("UPDATE settings SET tax_inclusive = 1, liquor_vat_rate = 20, service_charge_type = 'fixed', "
       "service_charge_percent = 7.5, service_charge_amount = 30, apply_service_charge_dine_in = 0, "
       "apply_service_charge_takeaway = 1, apply_service_charge_delivery = 1, packaging_charge = 15, "
       "apply_packaging_charge_dine_in = 1, apply_packaging_charge_takeaway = 0, apply_packaging_charge_delivery = 0, "
       "skip_tax_for_aggregators = 0, default_gst_rate = 18, tax_regime = 'us_sales_tax', vat_rate = 12.5, "
       "vat_reduced_rate = 6, state_tax_rate = 4, city_tax_rate = 2, county_tax_rate = 1, "
       "alcohol_additional_tax_rate = 3");
  // Whole numbers written to the settings, such as 20 and 18, must come out as 20.0 and 18.0. The
  // two groups of flags are opposites, 011 and 100, so a mix-up between service and packaging
  // charge would show.
  EXPECT_EQ(snapshot(), "1 20.0 'fixed' 7.5 30.0 011 15.0 100 0 18.0 'us_sales_tax' 12.5 6.0 4.0 2.0 1.0 3.0");
  exec("UPDATE settings SET tax_inclusive = NULL, liquor_vat_rate = NULL, service_charge_type = NULL, "
       "service_charge_percent = NULL, service_charge_amount = NULL, apply_service_charge_dine_in = NULL, "
       "apply_service_charge_takeaway = NULL, apply_service_charge_delivery = NULL, packaging_charge = NULL, "
       "apply_packaging_charge_dine_in = NULL, apply_packaging_charge_takeaway = NULL, "
       "apply_packaging_charge_delivery = NULL, skip_tax_for_aggregators = NULL, default_gst_rate = NULL, "
       "tax_regime = NULL, vat_rate = NULL, vat_reduced_rate = NULL, state_tax_rate = NULL, city_tax_rate = NULL, "
       "county_tax_rate = NULL, alcohol_additional_tax_rate = NULL");
  // With nothing set, the service charge applies to dine-in alone (100) and packaging to takeaway
  // and delivery (011). The percentage and the packaging charge stay NULL, while the fixed service
  // amount becomes 0.0. Tax is skipped for aggregators and the default rate is 5.0.
  EXPECT_EQ(snapshot(), "0 0.0 'percent' NULL 0.0 100 NULL 011 1 5.0 'india_gst' 0.0 0.0 0.0 0.0 0.0 0.0");
}

// The table has covers and a shift is open, so both absences come from the rules, the order's type
// and the shifts setting, and not from missing data.
TEST_F(CreateOrderTest, TakeawayWithATableReadsNoCoversAndNoShiftWhileShiftsAreOff) {
  exec("UPDATE tables SET covers = 4 WHERE table_number = 'T2'");
  exec("INSERT INTO shifts (id, user_id, user_name, start_at, status) VALUES "
       "('s-open', 'user_default_owner', 'owner', '2025-03-14 08:00:00', 'open')");
  auto order = create("takeaway", "T2");
  EXPECT_EQ(order.table_number, "T2");
  // Comparing the whole list proves that exactly one message goes out, and pins its key order and
  // its nulls for absent fields.
  EXPECT_EQ(sync_sent(), std::vector<std::string>{R"({"type":"order_created","orderId":")" + order.id +
                                                 R"(","orderNumber":"T1-001","orderType":"takeaway","status":"active",)"
                                                 R"("tableNumber":"T2","customerName":null,"tableLockId":null,)"
                                                 R"("grandTotal":0.0,"createdAt":")" + order.created_at + "\"}"});
  // The fixture's text() shows a NULL column as "<null>", so the covers were left unset and not
  // stored as 0.
  EXPECT_EQ(text("SELECT CAST(covers AS TEXT) FROM orders WHERE id = '" + order.id + "'"), "<null>");
  EXPECT_FALSE(order.shift_id.has_value());
  EXPECT_EQ(json::to_json(order).find("shiftId"), std::string::npos);
}

TEST_F(CreateOrderTest, RefusesBadHeadersBeforeWritingAnything) {
  struct Case {
    const char* what;
    CreateOrderInput in;
    const char* error;
  };
  // Starts from a valid takeaway and lets each case spoil it, so the expected error can have one
  // cause only. The points cases also fix the order of the checks: range first, then customer,
  // then whether loyalty is on.
  auto in = [](auto&& set) {
    CreateOrderInput i;
    i.order_type = "takeaway";
    set(i);
    return i;
  };
  const Case cases[] = {
      {"type in capitals", in([](auto& i) { i.order_type = "Dine_in"; }),
       R"(Invalid order type: Dine_in. Must be one of: ["dine_in", "takeaway", "delivery"])"},
      {"nine digits with blanks", in([](auto& i) { i.customer_phone = " 98765 4321 "; }), "Phone number must be 10 digits"},
      {"letters", in([](auto& i) { i.customer_phone = "98765abcde"; }), "Phone number must contain only digits"},
      {"starts with 5", in([](auto& i) { i.customer_phone = "5876543210"; }),
       "Invalid phone number: must start with 6, 7, 8, or 9"},
      {"GSTIN lower case", in([](auto& i) { i.customer_gstin = "22aaaaa0000a1z5"; }),
       "Invalid GSTIN format. Expected: 15-character alphanumeric (e.g., 22AAAAA0000A1Z5)"},
      {"payment mode in capitals", in([](auto& i) { i.payment_mode = "COD"; }),
       R"(Invalid payment mode: COD. Must be one of: ["prepaid", "cod"])"},
      {"source", in([](auto& i) { i.source = "ubereats"; }),
       R"(Invalid source: ubereats. Must be one of: ["pos", "zomato", "swiggy", "urbanpiper"])"},
      {"points above the range", in([](auto& i) { i.loyalty_points_to_redeem = 1000001; }),
       "Invalid loyalty points: must be between 0 and 1000000"},
      {"negative points", in([](auto& i) { i.loyalty_points_to_redeem = -1; }),
       "Invalid loyalty points: must be between 0 and 1000000"},
      {"points without a customer", in([](auto& i) { i.loyalty_points_to_redeem = 5; }),
       "Cannot redeem loyalty points without a customer"},
      {"points while loyalty is off",
       in([](auto& i) {
         // A customer is named as well, since without one the earlier customer check would answer
         // first.
         i.loyalty_points_to_redeem = 5;
         i.customer_id = "cust-1";
       }),
       "Loyalty program is not enabled"},
  };
  for (const auto& c : cases) {
    auto r = create_with(c.in);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  // Counted once after all the cases: a single refusal that wrote an order would leave a row here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_TRUE(sync_sent().empty());
  // Not even a number was taken.
  EXPECT_EQ(count("SELECT COUNT(*) FROM counters WHERE id LIKE 'order_number_%'"), 0);

  // The input is valid, so it is the kitchen's session that is refused; the call after it does the
  // same with a token that belongs to no session.
  EXPECT_EQ(create_with(in([](auto&) {}), session_for(testing::kKitchenId)).error(),
            "Permission denied: order:create permission required");
  EXPECT_EQ(create_with(in([](auto&) {}), "nope").error(), "Invalid or expired session");
}

TEST_F(CreateOrderTest, AcceptsTheEdgesOfEachRule) {
  auto in = [](auto&& set) {
    CreateOrderInput i;
    i.order_type = "delivery";
    set(i);
    return i;
  };
  // Blank phone and blank GSTIN count as not given. The third GSTIN has a small z in its 13th
  // place, where either case is allowed. Zero points need no customer, unlike the 5 refused above.
  for (auto ok : {in([](auto& i) { i.customer_phone = "   "; }), in([](auto& i) { i.customer_gstin = "   "; }),
                  in([](auto& i) { i.customer_gstin = "22AAAAA0000AzZ5"; }),
                  in([](auto& i) { i.loyalty_points_to_redeem = 0; }), in([](auto& i) { i.payment_mode = "cod"; }),
                  in([](auto& i) { i.source = "swiggy"; })}) {
    auto r = create_with(ok);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Numbers follow the loop, so T1-001 is the blank phone, kept as its three blanks, and T1-002
  // the blank GSTIN, stored as NULL.
  EXPECT_EQ(text("SELECT customer_phone FROM orders WHERE order_number = 'T1-001'"), "   ");
  EXPECT_EQ(text("SELECT customer_gstin FROM orders WHERE order_number = 'T1-002'"), "<null>");
}

// Times carry the local offset and only as many fraction digits as they need.
TEST_F(CreateOrderTest, TimesAreLocalRfc3339WithTheFewestFractionDigits) {
  // Fractions go in groups of three digits: none, milliseconds, microseconds, nanoseconds. So 250
  // ms prints as .250 and not as .25, and one nanosecond more needs all nine digits.
  struct Case {
    std::chrono::nanoseconds after;
    const char* fraction;
  } cases[] = {{std::chrono::nanoseconds(0), ""},
               {std::chrono::milliseconds(250), ".250"},
               {std::chrono::microseconds(250001), ".250001"},
               {std::chrono::nanoseconds(250000001), ".250000001"}};
  const SystemTime start = now_;
  for (const auto& c : cases) {
    // Counted from the saved start and not from the last case, so the fractions don't add up. The
    // cast cuts to the clock's own tick; one coarser than a nanosecond would lose the last case's
    // final digit.
    now_ = start + std::chrono::duration_cast<SystemTime::duration>(c.after);
    auto order = create("takeaway");
    std::string expected = "2025-03-14T09:15:00" + std::string(c.fraction);
    EXPECT_EQ(order.created_at.substr(0, expected.size()), expected);
    // What is left after the fraction must look like +05:30: a sign, two digits' room, a colon at
    // index 3, six characters in all. The zone itself is left open, but a bare Z would fail.
    std::string offset = order.created_at.substr(expected.size());
    EXPECT_TRUE(offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':') << order.created_at;
  }
}

// Each refused text breaks one place of the pattern: a 0 or a wrong letter case, a character too
// many, a letter among the digits or a digit among the letters, a dash at the end. The last place
// takes a small letter, while the 12th and 14th must be capitals.
TEST(Gstin, Rules) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"22AAAAA0000A1Z5", true},  {"22AAAAA0000AAZz", true},  {"22AAAAA0000A0Z5", false},
               {"22AAAAA0000A1z5", false}, {"22AAAAA0000A1Z55", false}, {"2AAAAAA0000A1Z5", false},
               {"22AAAA00000A1Z5", false}, {"22AAAAA000AA1Z5", false}, {"22AAAAA0000a1Z5", false},
               {"22AAAAA0000A1Z-", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_gstin(c.text), c.valid) << c.text;
}

TEST_F(CreateOrderTest, RedeemsPointsWithTheOrderOrNotAtAll) {
  exec("UPDATE settings SET loyalty_enabled = 1");
  exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('cust-1', '9876543210', 'Asha', 100)");
  CreateOrderInput in;
  in.order_type = "takeaway";
  in.customer_id = "cust-1";
  // One point more than the balance of 100, the smallest request that must fail.
  in.loyalty_points_to_redeem = 101;
  EXPECT_EQ(create_with(in).error(), "Insufficient points. Available: 100, Requested: 101");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);

  in.loyalty_points_to_redeem = 40;
  auto order = create_with(in);
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->order_number, "T1-001");  // the refused call gave its number back
  EXPECT_EQ(order->loyalty_points_redeemed, 40);
  // 100 less 40 leaves 60. The ledger row below must agree: the points taken are stored as a
  // negative number beside the balance after them.
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cust-1'"), 60);
  EXPECT_EQ(text("SELECT transaction_type || ' ' || points || ' ' || balance_after || ' ' || description "
                 "FROM loyalty_transactions WHERE order_id = '" + order->id + "'"),
            "redeem -40 60 Redeemed 40 points on order");

  // No points are asked for, so no loyalty check looks at the customer first; the unknown id is
  // caught by the database's foreign key when the order is written.
  in.customer_id = "nobody";
  in.loyalty_points_to_redeem = std::nullopt;
  auto missing = create_with(in);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "FOREIGN KEY constraint failed");
}

// A dine-in order stands from its first ticket on, and its guest says who
// she is at the bill: her points go onto the stored order as onto a new one,
// taken from her ledger once and off the bill before it is paid, or not at all.
TEST_F(CreateOrderTest, RedeemsPointsOnAStoredOrderOnceBeforeItIsPaid) {
  exec("UPDATE settings SET loyalty_enabled = 1");
  exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('cust-1', '9876543210', 'Asha', 500)");
  const auto redeem = [&](const std::string& order, std::int32_t points) {
    return redeem_order_points_command(ctx_, {owner_, order, points});
  };
  // Created without a customer, so the first attempt below meets that refusal before one is
  // attached.
  auto order = create("dine_in", "T2");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "two").ok());
  // The total before any points, kept so the discount can be checked as a difference, whatever the
  // items and taxes come to.
  const double full = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
  EXPECT_EQ(redeem(order.id, 110).error(), "Cannot redeem loyalty points without a customer");
  models::UpdateOrderInput hers;
  hers.customer_id = "cust-1";
  ASSERT_TRUE(update(order.id, hers).ok());
  // The two edges: 0 is refused here although a new order accepts it, and 501 is one point above
  // the balance of 500.
  for (const auto& [points, refusal] : std::vector<std::pair<std::int32_t, std::string>>{
           {0, "Invalid loyalty points: must be between 1 and 1000000"},
           {501, "Insufficient points. Available: 500, Requested: 501"}}) {
    EXPECT_EQ(redeem(order.id, points).error(), refusal);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_transactions"), 0);

  auto redeemed = redeem(order.id, 110);
  ASSERT_TRUE(redeemed.ok()) << redeemed.error();
  EXPECT_EQ(redeemed->loyalty_points_redeemed, 110);
  EXPECT_DOUBLE_EQ(redeemed->loyalty_redemption_amount, 11);
  // 110 points are worth 11 under these settings, and the total falls by exactly that amount, so
  // the discount comes off the final sum with tax included.
  EXPECT_DOUBLE_EQ(redeemed->grand_total, full - 11);
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'cust-1'"), 390);
  EXPECT_EQ(text("SELECT transaction_type || ' ' || points || ' ' || balance_after FROM loyalty_transactions "
                 "WHERE order_id = '" + order.id + "'"),
            "redeem -110 390");
  // Taken once: the order keeps them, and another choice is refused.
  EXPECT_EQ(redeem(order.id, 50).error(), "Points are already redeemed on this order");
  // A bill paid, or cancelled, takes none.
  const std::string paid = insert_order("o-paid", "takeaway", "paid");
  // With the customer attached and loyalty still on, the paid status is the one thing left to
  // refuse.
  exec("UPDATE orders SET customer_id = 'cust-1' WHERE id = 'o-paid'");
  EXPECT_EQ(redeem(paid, 10).error(), "Points can be redeemed only on an open order");
  exec("UPDATE settings SET loyalty_enabled = 0");
  // A fresh open order is needed: the first one would be refused for the points it already holds.
  auto other = create("takeaway");
  ASSERT_TRUE(update(other.id, hers).ok());
  EXPECT_EQ(redeem(other.id, 10).error(), "Loyalty program is not enabled");
  // Still the single entry of the 110 points: none of the refusals after it left a trace in the
  // ledger.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_transactions"), 1);
}

}  // namespace
}  // namespace tavolyn::orders
