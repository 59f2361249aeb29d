// The handheld's orders and lines through the routes, on a primary whose
// terminal id is T7, so that every row written shows whose day it joins.

#include <gtest/gtest.h>

#include "captain_testing.hpp"
#include "common/random.hpp"

namespace tavolyn::testing {
namespace {

using Names = std::vector<std::string>;

class CaptainOrdersTest : public CaptainTest {
 protected:
  void SetUp() override {
    CaptainTest::SetUp();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T7', 'primary')");
    exec("INSERT INTO tables (id, table_number, section, capacity, status, covers) VALUES "
         "('t-5', '5', 'Main', 4, 'available', 3), ('t-6', '6', 'Main', 4, 'available', NULL), "
         "('t-7', '7', 'Main', 4, 'available', NULL)");
    waiter_ = captain_session(kWaiterId);
  }
  HttpAnswer open_order(const std::string& body) { return send("POST", "/api/captain/orders", waiter_, body); }
  std::string open_dine_in(const std::string& table = "5") {
    auto a = open_order(R"({"orderType":"dine_in","tableNumber":")" + table + R"("})");
    EXPECT_EQ(a.status, 200) << a.body;
    return parsed(a).find("id")->as_string();
  }
  HttpAnswer add_line(const std::string& order_id, const std::string& body) {
    return send("POST", "/api/captain/orders/" + order_id + "/items", waiter_, body);
  }
  static std::string line_body(const std::string& item, int quantity, const std::string& key,
                               const std::string& extra = "") {
    return R"({"itemId":")" + item + R"(","quantity":)" + std::to_string(quantity) + R"(,"idempotencyKey":")" + key +
           "\"" + extra + "}";
  }
  static Names keys(const json::Value& v) {
    Names out;
    for (const auto& [k, value] : v.as_object()) out.push_back(k);
    return out;
  }
  std::string waiter_;
};

TEST_F(CaptainOrdersTest, AnOrderIsNumberedStampedAndSnapshottedOnThisTerminalAndRepliesOnce) {
  exec("UPDATE settings SET shifts_enabled = 1, tax_regime = 'india_gst', liquor_vat_rate = 22");
  exec("INSERT INTO shifts (id, user_id, user_name, start_at, status, created_at) VALUES "
       "('s-1', 'user-waiter-1', 'W', '2025-03-14 08:00:00', 'open', '2025-03-14 08:00:00')");
  const std::string key = new_uuid_v4();
  auto first = open_order(R"({"orderType":"dine_in","tableNumber":"5","customerPhone":"+91 98765-43210",)"
                          R"("idempotencyKey":")" + key + "\"}");
  ASSERT_EQ(first.status, 200) << first.body;
  auto order = parsed(first);
  EXPECT_EQ(order.find("orderNumber")->as_string(), "T7-001");
  EXPECT_EQ(order.find("terminalId")->as_string(), "T7");
  EXPECT_EQ(order.find("customerPhone")->as_string(), "+91 98765-43210");
  // The handheld's form: no covers, shift or snapshot keys, a null business day.
  const Names expected = {
      "id", "orderNumber", "orderType", "status", "paymentMode", "tableNumber", "customerId", "customerName",
      "customerPhone", "customerGstin", "subtotal", "taxAmount", "cgstAmount", "sgstAmount", "discountAmount",
      "discountType", "discountReason", "couponId", "couponCode", "offerDiscountAmount", "offerId",
      "loyaltyPointsRedeemed", "loyaltyRedemptionAmount", "loyaltyPointsEarned", "loyaltyPointsReversed",
      "loyaltyAmountRestored", "serviceCharge", "packagingCharge", "serviceChargeOverride",
      "serviceChargeOverrideReason", "packagingChargeOverride", "packagingChargeOverrideReason", "roundOff",
      "grandTotal", "vatAmount", "foodSubtotal", "liquorSubtotal", "notes", "cancelReason", "createdBy", "terminalId",
      "version", "synced", "syncedAt", "pickedUpAt", "createdAt", "updatedAt", "source", "tokenNumber",
      "reservationId", "scRefunded", "pkgRefunded", "businessDate", "paymentLocked"};
  EXPECT_EQ(keys(order), expected);
  EXPECT_TRUE(order.find("businessDate")->is_null());
  EXPECT_TRUE(order.find("createdAt")->as_string().ends_with("+00:00")) << order.find("createdAt")->as_string();

  const std::string id = order.find("id")->as_string();
  EXPECT_EQ(text("SELECT terminal_id || '|' || covers || '|' || shift_id || '|' || business_date || '|' || "
                 "billing_tax_regime || '|' || billing_liquor_vat_rate || '|' || idempotency_key FROM orders "
                 "WHERE id = '" + id + "'"),
            "T7|3|s-1|2025-03-14|india_gst|22.0|" + key);
  EXPECT_EQ(sync_sent().size(), 1u);

  // The same key answers the first order, whatever the second body says.
  auto again = open_order(R"({"orderType":"takeaway","idempotencyKey":")" + key + "\"}");
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(parsed(again).find("id")->as_string(), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_TRUE(sync_sent().empty());
  EXPECT_EQ(parsed(get("/api/captain/orders/" + id, waiter_)).find("orderNumber")->as_string(), "T7-001");
}

TEST_F(CaptainOrdersTest, RequestChecksComeInTheirOrderAndValueChecksBeforeTheSession) {
  struct Case {
    std::string body;
    std::string token;
    int status;
    std::string error;
  };
  const std::string w = waiter_;
  const std::vector<Case> cases = {
      {R"({"orderType":"Dine_In"})", "", 400, "Invalid order type: Dine_In"},
      {R"({"orderType":"dine_in"})", "", 401, ""},
      {R"({"orderType":"takeaway","customerPhone":"987654321012"})", w, 400, "Phone number must be 10 digits"},
      {R"({"orderType":"takeaway","customerPhone":"98765a4321"})", w, 400,
       "Invalid phone number: must contain only digits"},
      {R"({"orderType":"takeaway","customerPhone":"5876543210"})", w, 400,
       "Invalid phone number: must start with 6, 7, 8, or 9"},
      {R"({"orderType":"takeaway","idempotencyKey":"not-a-uuid"})", w, 400,
       "Invalid idempotency_key format: must be a valid UUID"},
      {R"({"orderType":"takeaway","customerPhone":"   "})", w, 200, ""},
  };
  for (const auto& c : cases) {
    auto a = send("POST", "/api/captain/orders", c.token, c.body);
    EXPECT_EQ(a.status, c.status) << c.body << " -> " << a.body;
    if (!c.error.empty()) {
      EXPECT_EQ(parsed(a).find("error")->as_string(), c.error) << c.body;
    }
  }
  EXPECT_EQ(parsed(send("POST", "/api/captain/orders", "", R"({"orderType":"dine_in"})")).find("code")->as_string(),
            "MISSING_AUTH");

  // The body is read before anything else, in either form.
  auto plain = request("POST", "/api/captain/orders", R"({"orderType":"takeaway"})", {{"Content-Type", "text/plain"}});
  EXPECT_EQ(plain.status, 415);
  auto short_array = send("POST", "/api/captain/orders", "", R"(["dine_in"])");
  EXPECT_EQ(short_array.status, 422);
  EXPECT_NE(short_array.body.find("invalid length 1, expected struct CreateOrderInput with 7 elements"),
            std::string::npos) << short_array.body;
  auto array = send("POST", "/api/captain/orders", w, R"(["dine_in", null, "5", null, null, null, null])");
  ASSERT_EQ(array.status, 200) << array.body;
  EXPECT_EQ(parsed(array).find("tableNumber")->as_string(), "5");
}

TEST_F(CaptainOrdersTest, PermissionRateLimitAndAnotherTerminalsTableLock) {
  exec("INSERT INTO users (id, username, display_name, role, password_hash, pin, is_active) VALUES "
       "('u-cap', 'cap1', 'Cap', 'captain', 'x', '', 1)");
  auto refused = send("POST", "/api/captain/orders", captain_session("u-cap", "hh-2"), R"({"orderType":"takeaway"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(parsed(refused).find("error")->as_string(), "Permission denied: requires 'order:create'");

  run_sync_manager();
  sync::TableLock other;
  other.id = new_uuid_v4();
  other.table_id = "5";
  other.terminal_id = "T2";
  other.locked_at = sync::UtcTime::from(now_);
  other.expires_at = sync::UtcTime::from(now_ + std::chrono::minutes(5));
  locks_->put_table_lock(other);
  auto locked = open_order(R"({"orderType":"dine_in","tableNumber":"5"})");
  EXPECT_EQ(locked.status, 409);
  EXPECT_EQ(parsed(locked).find("error")->as_string(), "5 is open on terminal T2: ask its cashier to close it");
  // A takeaway naming the table is not held by the lock. Two requests so far count.
  EXPECT_EQ(open_order(R"({"orderType":"takeaway","tableNumber":"5"})").status, 200);

  for (int i = 2; i < 10; ++i) ASSERT_EQ(open_order(R"({"orderType":"takeaway"})").status, 200) << i;
  auto limited = open_order(R"({"orderType":"takeaway"})");
  ASSERT_EQ(limited.status, 429);
  auto body = parsed(limited);
  EXPECT_EQ(body.find("code")->as_string(), "RATE_LIMITED");
  EXPECT_GT(number(body.find("retryAfter")), 0);
  EXPECT_EQ(number(body.find("remainingAttempts")), 0);
}

// An order opened before another terminal took its table takes neither a
// line nor a KOT from the handheld while that terminal holds it.
TEST_F(CaptainOrdersTest, AnOrderOnATableAnotherTerminalHoldsTakesNoLineAndNoKot) {
  const std::string order = open_dine_in();
  ASSERT_EQ(add_line(order, line_body("m-paneer", 1, new_uuid_v4())).status, 200);
  run_sync_manager();
  sync::TableLock other;
  other.id = new_uuid_v4();
  other.table_id = "5";
  other.terminal_id = "T2";
  other.locked_at = sync::UtcTime::now();
  other.expires_at = sync::UtcTime{other.locked_at.instant + std::chrono::hours(1)};
  locks_->put_table_lock(other);

  auto line = add_line(order, line_body("m-dal", 1, new_uuid_v4()));
  EXPECT_EQ(line.status, 409);
  EXPECT_EQ(parsed(line).find("error")->as_string(), "5 is open on terminal T2: ask its cashier to close it");
  auto kot = send("POST", "/api/captain/kots", waiter_, R"({"orderId":")" + order + "\"}");
  EXPECT_EQ(kot.status, 409) << kot.body;
  EXPECT_EQ(parsed(kot).find("error")->as_string(), "5 is open on terminal T2: ask its cashier to close it");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 0);
}

// A table whose lock is taken afresh (here: none held while its order
// was opened) keeps its one open order: the waiter goes on with it, and a
// second order there is refused without leaving a lock behind.
TEST_F(CaptainOrdersTest, ATableWithAnOpenOrderTakesNoSecondOneFromTheHandheld) {
  const std::string order = open_dine_in();
  run_sync_manager();
  auto second = open_order(R"({"orderType":"dine_in","tableNumber":"5"})");
  EXPECT_EQ(second.status, 409) << second.body;
  EXPECT_EQ(parsed(second).find("error")->as_string(),
            "Table 5 already has an open order, " + text("SELECT order_number FROM orders WHERE id = '" + order + "'") +
                ", opened on Waiter 1's handheld: open that order from the floor to go on with it");
  EXPECT_FALSE(locks_->lookup_table_lock("5").has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE table_number = '5'"), 1);
  EXPECT_EQ(add_line(order, line_body("m-dal", 1, new_uuid_v4())).status, 200);
  // Nor does an order that fails to open keep the lock it took.
  auto invalid = open_order(R"({"orderType":"dine_in","tableNumber":"6","customerPhone":"12"})");
  EXPECT_EQ(invalid.status, 400) << invalid.body;
  EXPECT_FALSE(locks_->lookup_table_lock("6").has_value());

  // Settled, the table seats its next guests.
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order + "'");
  EXPECT_EQ(open_order(R"({"orderType":"dine_in","tableNumber":"5"})").status, 200);
  EXPECT_TRUE(locks_->lookup_table_lock("5").has_value());
}

TEST_F(CaptainOrdersTest, ALineIsPricedFromItemVariantAndAddOnsAndStoredOnce) {
  const std::string order = open_dine_in();
  const std::string key = new_uuid_v4();
  const std::string body = line_body("m-paneer", 3, key, R"(,"variantId":"v-half","addonIds":["a-cheese","a-onion"])");
  auto a = add_line(order, body);
  ASSERT_EQ(a.status, 200) << a.body;
  auto line = parsed(a);
  EXPECT_EQ(keys(line), (Names{"id", "orderId", "itemId", "itemName", "variantId", "variantName", "quantity",
                               "unitPrice", "taxRate", "discountPercent", "discountAmount", "isComp", "compReason",
                               "totalPrice", "isLiquor", "notes", "hsnCode", "refundedQty", "status", "createdAt",
                               "foodCost"}));
  EXPECT_EQ(number(line.find("unitPrice")), 180);  // 200 - 80 + 50 + 10
  EXPECT_EQ(number(line.find("totalPrice")), 540);
  EXPECT_EQ(line.find("variantName")->as_string(), "Half");
  EXPECT_EQ(line.find("status")->as_string(), "pending");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_item_addons"), 2);

  auto again = add_line(order, body);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(parsed(again).find("id")->as_string(), line.find("id")->as_string());
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);

  auto items = get("/api/captain/orders/" + order + "/items", waiter_);
  ASSERT_EQ(items.status, 200) << items.body;
  EXPECT_EQ(column(items, "addonIds"), (Names{R"(["a-cheese","a-onion"])"}));
  EXPECT_EQ(column(items, "kotNumber"), (Names{"<none>"}));
}

// One pricing for every door: the same line from the till and from the
// handheld is the same row, add-ons and food cost included.
TEST_F(CaptainOrdersTest, TheSameLineFromTheTillAndTheHandheldIsTheSameRow) {
  exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_active) VALUES "
       "('s-paneer', 'Paneer', 'g', 1000, 0.5, 1)");
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES "
       "('r-paneer', 'm-paneer', 's-paneer', 120, 'g')");
  const std::string handheld = open_dine_in();
  auto a = add_line(handheld, line_body("m-paneer", 2, new_uuid_v4(), R"(,"variantId":"v-half","addonIds":["a-cheese","a-onion"])"));
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string till = create("dine_in", "7").id;
  ASSERT_TRUE(add(till, "m-paneer", 2, new_uuid_v4(), "v-half", std::vector<std::string>{"a-cheese", "a-onion"}).ok());

  auto row = [&](const std::string& order) {
    return text("SELECT item_id || '|' || item_name || '|' || variant_id || '|' || variant_name || '|' || quantity || "
                "'|' || unit_price || '|' || tax_rate || '|' || total_price || '|' || is_liquor || '|' || "
                "COALESCE(hsn_code, '-') || '|' || COALESCE(food_cost, '-') || '|' || status || '|' || "
                "(SELECT group_concat(addon_id || ':' || price, ',') FROM (SELECT addon_id, price FROM "
                "order_item_addons a WHERE a.order_item_id = i.id ORDER BY addon_id)) FROM order_items i "
                "WHERE order_id = '" + order + "'");
  };
  EXPECT_EQ(row(handheld), row(till));
  EXPECT_EQ(row(handheld), "m-paneer|Paneer Tikka|v-half|Half|2|180.0|5.0|360.0|0|996331|60.0|pending|a-cheese:50.0,a-onion:10.0");
}

TEST_F(CaptainOrdersTest, LineRefusals) {
  const std::string order = open_dine_in();
  // Switched off in the menu (or deleted there, the same mark) after the handheld loaded it.
  exec("UPDATE menu_items SET is_available = 0 WHERE id = 'm-dal'");
  const std::string takeaway = parsed(open_order(R"({"orderType":"takeaway"})")).find("id")->as_string();
  const std::string uuid = new_uuid_v4();
  struct Case {
    std::string order;
    std::string body;
    bool signed_in;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"o-1", line_body("m-paneer", 1, uuid), false, 400, "Invalid order_id format: must be a valid UUID"},
      {order, line_body("m-paneer", 0, uuid), false, 400, "Quantity must be between 1 and 99"},
      {order, line_body("m-paneer", 100, uuid), false, 400, "Quantity must be between 1 and 99"},
      {order, line_body(std::string(65, 'm'), 1, uuid), false, 400, "Invalid item_id format"},
      {order, line_body("m-paneer", 1, uuid, R"(,"variantId":"v.half")"), false, 400, "Invalid variant_id format"},
      {order, line_body("m-paneer", 1, uuid, R"(,"addonIds":["a-cheese",""])"), false, 400,
       "Invalid addon_ids format: '' is not a valid ID"},
      {order, R"({"itemId":"m-paneer","quantity":1})", false, 400,
       "Idempotency key is required to prevent duplicate order items"},
      {order, line_body("m-paneer", 1, "k-1"), false, 400, "Invalid idempotency_key format: must be a valid UUID"},
      {order, line_body(std::string(64, 'm'), 1, new_uuid_v4()), true, 404, "Menu item not found: " + std::string(64, 'm')},
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"addonIds":["a-cheese","a-chutney"])"), true, 400,
       "Maximum 1 addon(s) allowed for group 'extras'"},
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"addonIds":["a-nothing"])"), true, 400,
       "Invalid addon: a-nothing"},
      {takeaway, line_body("m-whisky", 1, new_uuid_v4()), true, 400,
       "Alcoholic beverages can only be added to dine-in orders"},
      // Variants and add-ons of another item, or inactive ones, are never this line's.
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"variantId":"v-large")"), true, 400,
       "Invalid variant: v-large"},
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"variantId":"v-gone")"), true, 400,
       "Invalid variant: v-gone"},
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"addonIds":["a-cheese","a-butter"])"), true, 400,
       "Invalid addon: a-butter"},
      {order, line_body("m-paneer", 1, new_uuid_v4(), R"(,"addonIds":["a-gone"])"), true, 400,
       "Invalid addon: a-gone"},
      {order, line_body("m-dal", 1, new_uuid_v4()), true, 400,
       "Cannot add \"Dal Makhani\": it is marked unavailable in the menu"},
  };
  for (const auto& c : cases) {
    auto a = send("POST", "/api/captain/orders/" + c.order + "/items", c.signed_in ? waiter_ : "", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << " -> " << a.body;
    const json::Value answer = parsed(a);
    const auto* error = answer.find("error");
    EXPECT_EQ(error != nullptr ? std::string(error->as_string()) : a.body, c.error) << c.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_item_addons"), 0);

  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order + "'");
  auto closed = add_line(order, line_body("m-paneer", 1, new_uuid_v4()));
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(parsed(closed).find("error")->as_string(), "Cannot add items to completed order");
}

TEST_F(CaptainOrdersTest, LiquorOnADineInOrderTakesTheLiquorRateUnderIndianGst) {
  exec("UPDATE settings SET tax_regime = 'india_gst', liquor_vat_rate = 22");
  const std::string order = open_dine_in();
  auto a = add_line(order, line_body("m-whisky", 1, new_uuid_v4()));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(number(parsed(a).find("taxRate")), 22);
  EXPECT_TRUE(parsed(a).find("isLiquor")->as_bool());
  exec("UPDATE settings SET tax_regime = 'simple_vat'");
  const std::string takeaway = parsed(open_order(R"({"orderType":"takeaway"})")).find("id")->as_string();
  auto other = add_line(takeaway, line_body("m-whisky", 1, new_uuid_v4()));
  ASSERT_EQ(other.status, 200) << other.body;
  EXPECT_EQ(number(parsed(other).find("taxRate")), 18);
}

TEST_F(CaptainOrdersTest, TheOrderIsTotalledByItsOwnBillRules) {
  exec("UPDATE settings SET tax_regime = 'india_gst', tax_inclusive = 0, apply_service_charge_dine_in = 0, "
       "apply_packaging_charge_dine_in = 0");
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
       "('m-thali', 'c-food', 'Thali', 500, 5, 'kitchen'), ('m-lassi', 'c-food', 'Lassi', 40, 12, 'bar')");
  const std::string order = open_dine_in();
  ASSERT_EQ(add_line(order, line_body("m-thali", 1, new_uuid_v4())).status, 200);
  ASSERT_EQ(add_line(order, line_body("m-lassi", 1, new_uuid_v4())).status, 200);
  auto bill = parsed(get("/api/captain/orders/" + order, waiter_));
  auto amount = [&](const char* key) { return std::stod(json::to_string(*bill.find(key))); };
  EXPECT_DOUBLE_EQ(amount("subtotal"), 540);
  EXPECT_NEAR(amount("taxAmount"), 29.8, 1e-9);
  EXPECT_NEAR(amount("cgstAmount"), 14.9, 1e-9);
  EXPECT_NEAR(amount("sgstAmount"), 14.9, 1e-9);
  EXPECT_NEAR(amount("roundOff"), 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(amount("grandTotal"), 570);
  // Two lines, two pairs of announcements (line added, order updated).
  EXPECT_EQ(sync_sent().size(), 5u);
}

TEST_F(CaptainOrdersTest, TheOrdersKotsJoinThisTerminalsDayToo) {
  const std::string order = open_dine_in();
  ASSERT_EQ(add_line(order, line_body("m-paneer", 1, new_uuid_v4())).status, 200);
  auto kots = send("POST", "/api/captain/kots", waiter_, R"({"orderId":")" + order + "\"}");
  ASSERT_EQ(kots.status, 200) << kots.body;
  EXPECT_EQ(column(kots, "kotNumber"), (Names{"K-T7-001"}));
  EXPECT_EQ(column(kots, "terminalId"), (Names{"T7"}));
  EXPECT_EQ(column(get("/api/captain/orders/" + order + "/items", waiter_), "kotNumber"), (Names{"K-T7-001"}));
}

TEST_F(CaptainOrdersTest, ReadsOfAnUnknownOrder) {
  const std::string unknown = new_uuid_v4();
  auto order = get("/api/captain/orders/" + unknown, waiter_);
  EXPECT_EQ(order.status, 404);
  EXPECT_EQ(parsed(order).find("error")->as_string(), "Order not found");
  auto items = get("/api/captain/orders/" + unknown + "/items", waiter_);
  EXPECT_EQ(items.status, 200);
  EXPECT_EQ(items.body, "[]");
  EXPECT_EQ(get("/api/captain/orders/" + unknown.substr(1), "").status, 400);
}

}  // namespace
}  // namespace tavolyn::testing
