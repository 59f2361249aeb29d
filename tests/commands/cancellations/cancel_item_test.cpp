#include <gtest/gtest.h>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/cancellations/commands.hpp"
#include "json/json.hpp"

namespace tavolyn::testing {
namespace {

using commands::CancelOrderItemInput;
using commands::OverrideChargeInput;

CancelOrderItemInput item_input(std::string reason, std::optional<std::int32_t> qty = std::nullopt,
                                std::optional<std::string> pin = std::nullopt) {
  CancelOrderItemInput in;
  in.reason = std::move(reason);
  in.cancel_qty = qty;
  in.manager_pin = std::move(pin);
  return in;
}

class ItemCancelTest : public CancellationsTest {
 protected:
  std::string line_of(const std::string& order, const std::string& item) {
    return text("SELECT id FROM order_items WHERE order_id = '" + order + "' AND item_id = '" + item + "'");
  }
};

TEST_F(CancellationsTest, PartOfALineMovesIntoTheKotLinesCancelledQuantity) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 5, "k1").ok());
  std::string line = text("SELECT id FROM order_items WHERE order_id = '" + order.id + "'");
  insert_kot(order.id, "k1", "pending", {line});
  ASSERT_TRUE(add(order.id, "m-dal", 1, "k2").ok());
  double before = real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'");
  sync_sent();

  auto done = cancel_item(order.id, line, item_input("Too many", 3));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->cancel_type, "partial_qty");
  EXPECT_EQ(done->cancelled_qty, 3);
  EXPECT_EQ(done->remaining_qty, 2);
  EXPECT_FALSE(done->required_pin);
  EXPECT_FALSE(done->order_cancelled);
  EXPECT_DOUBLE_EQ(done->amount_impact, before - done->order.grand_total);
  EXPECT_EQ(text("SELECT quantity || '|' || cancelled_qty FROM kot_items WHERE kot_id = 'k1'"), "2|3");
  EXPECT_EQ(text("SELECT quantity || '|' || total_price FROM order_items WHERE id = '" + line + "'"), "2|400.0");
  EXPECT_EQ(text("SELECT cancel_type || '|' || original_qty || '|' || cancelled_qty || '|' || auth_level "
                 "FROM order_cancellations"),
            "partial_qty|5|3|none");
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(R"(["items","totals"])"), std::string::npos) << sent[0];
}

// A ticket that stays in the kitchen is told at once what it lost: the units
// left on each of its lines, 0 for a line that is gone.
TEST_F(ItemCancelTest, KitchenHearsWhatALineCancellationTookOffItsTicket) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 5, "k1").ok());
  ASSERT_TRUE(add(order.id, "m-dal", 1, "k2").ok());
  const std::string paneer = line_of(order.id, "m-paneer");
  const std::string dal = line_of(order.id, "m-dal");
  insert_kot(order.id, "k1", "preparing", {paneer, dal});
  const std::string head = R"({"kotId":"k1","orderId":")" + order.id + R"(","kotNumber":"K-k1","station":"kitchen",)";
  struct Step {
    const char* name;
    std::string line;
    std::optional<std::int32_t> qty;
    std::string payload;
  };
  const Step steps[] = {
      {"three of five", paneer, 3, head + R"("itemId":"k1-)" + paneer + R"(","quantity":2})"},
      {"the whole other line", dal, std::nullopt, head + R"("itemId":"k1-)" + dal + R"(","quantity":0})"},
  };
  for (const auto& step : steps) {
    sender_.events.clear();
    auto done = cancel_item(order.id, step.line, item_input("Changed mind", step.qty, "1234"));
    ASSERT_TRUE(done.ok()) << step.name << ": " << done.error();
    ASSERT_EQ(event_names(), std::vector<std::string>{"kot:item_cancelled"}) << step.name;
    EXPECT_EQ(json::to_json(sender_.events[0].second), step.payload) << step.name;
  }
}

TEST_F(CancellationsTest, LineRefusals) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "k1").ok());
  std::string line = text("SELECT id FROM order_items WHERE order_id = '" + order.id + "'");
  insert_kot(order.id, "k1", "served", {line});
  auto other = create("takeaway");
  ASSERT_TRUE(add(other.id, "m-dal", 1, "k2").ok());
  std::string other_line = text("SELECT id FROM order_items WHERE order_id = '" + other.id + "'");
  auto part = create("takeaway");
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + part.id + "'");
  auto paid = create("takeaway");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + paid.id + "'");

  struct Case {
    std::string order_id, line_id;
    CancelOrderItemInput input;
    std::string want;
  } cases[] = {
      {order.id, line, item_input("  "), "Cancellation reason is required"},
      {"nope", line, item_input("x"), "Order not found: Query returned no rows"},
      {paid.id, line, item_input("x"), "Cannot cancel items on a paid order. Use the refund flow instead."},
      {part.id, line, item_input("x"), "Cannot cancel items on order with status 'partially_paid'"},
      {order.id, other_line, item_input("x"), "Order item not found: Query returned no rows"},
      {order.id, line, item_input("x", 0), "Cancel quantity must be between 1 and 2 (current quantity)"},
      {order.id, line, item_input("x", 3), "Cancel quantity must be between 1 and 2 (current quantity)"},
      {order.id, line, item_input("x"), "Manager PIN required to cancel item with KOTs in kitchen"},
      {order.id, line, item_input("x", std::nullopt, ""), "Manager PIN is required"},
  };
  for (const auto& c : cases) {
    auto r = cancel_item(c.order_id, c.line_id, c.input);
    ASSERT_FALSE(r.ok()) << c.want;
    EXPECT_EQ(r.error(), c.want);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_cancellations"), 0);
}

TEST_F(CancellationsTest, LastLineCancelsTheOrderItsKotsAndFreesTheTable) {
  exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-7', '7', 4, 'occupied')");
  auto order = create("dine_in", "7");
  exec("UPDATE tables SET current_order_id = '" + order.id + "' WHERE id = 't-7'");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1").ok());
  std::string line = text("SELECT id FROM order_items WHERE order_id = '" + order.id + "'");
  exec("UPDATE order_items SET item_name = 'Paneer \"Special\"' WHERE id = '" + line + "'");
  insert_kot(order.id, "k1", "preparing", {line});
  sender_.events.clear();

  auto done = cancel_item(order.id, line, item_input("Guest left", std::nullopt, "1234"));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->cancel_type, "full_item");
  EXPECT_TRUE(done->required_pin);
  EXPECT_TRUE(done->order_cancelled);
  EXPECT_TRUE(done->table_released);
  EXPECT_EQ(done->order.status, "cancelled");
  EXPECT_EQ(done->order.cancel_reason, "Last item cancelled: Guest left");
  EXPECT_EQ(text("SELECT status || '|' || IFNULL(current_order_id, 'none') FROM tables WHERE id = 't-7'"),
            "available|none");
  // The ticket of a cancelled order leaves the kitchen display.
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k1'"), "cancelled");
  EXPECT_EQ(event_names(), std::vector<std::string>{"kot:status_changed"});
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'order_item_cancel'"),
            R"({"order_id":")" + order.id +
                R"(","item_name":"Paneer \"Special\"","cancel_type":"full_item","cancelled_qty":1,"remaining_qty":0,)"
                R"("amount_impact":)" + cancellations::two_decimals(done->amount_impact) + R"(,"required_pin":true})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order.id + "'"), 0);
}

// The order lives on, but the ticket that held only the cancelled line has
// nothing left to cook: it is cancelled with that line, the other stays.
TEST_F(ItemCancelTest, ATicketGoesWithItsLastLine) {
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1").ok());
  ASSERT_TRUE(add(order.id, "m-dal", 2, "k2").ok());
  const std::string paneer = line_of(order.id, "m-paneer");
  const std::string dal = line_of(order.id, "m-dal");
  insert_kot(order.id, "k1", "pending", {paneer});
  insert_kot(order.id, "k2", "pending", {dal});
  sender_.events.clear();

  auto done = cancel_item(order.id, dal, item_input("Out of dal"));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_FALSE(done->order_cancelled);
  EXPECT_EQ(text("SELECT group_concat(id || ':' || status, ',') FROM (SELECT id, status FROM kots ORDER BY id)"),
            "k1:pending,k2:cancelled");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes WHERE kot_id = 'k2' AND new_status = 'cancelled'"), 1);
  EXPECT_EQ(event_names(), std::vector<std::string>{"kot:status_changed"});
}

TEST_F(CancellationsTest, ChargeOverrideBelowTheDefaultNeedsThePin) {
  exec("UPDATE settings SET service_charge_type = 'percent', service_charge_percent = 10, "
       "apply_service_charge_dine_in = 1");
  auto order = create("dine_in");
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "k1").ok());
  auto override_with = [&](std::string type, double amount, std::optional<std::string> pin,
                           std::optional<std::string> reason = std::nullopt) {
    OverrideChargeInput in;
    in.charge_type = std::move(type);
    in.override_amount = amount;
    in.manager_pin = std::move(pin);
    in.reason = std::move(reason);
    return cancellations::override_order_charge_command(ctx_, {owner_, order.id, in});
  };
  EXPECT_EQ(override_with("Service", 5, std::nullopt).error(), "charge_type must be 'service' or 'packaging'");
  EXPECT_EQ(override_with("service", -1, std::nullopt).error(), "override_amount cannot be negative");
  EXPECT_EQ(override_with("service", 0, std::nullopt).error(), "Manager PIN required to reduce charge below default");
  EXPECT_EQ(override_with("service", 0, "").error(), "Manager PIN is required");

  auto raised = override_with("service", 50, std::nullopt, "Big \"party\"");
  ASSERT_TRUE(raised.ok()) << raised.error();
  EXPECT_DOUBLE_EQ(raised->service_charge, 50);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'charge_override_service'"),
            R"({"charge_type":"service","override_amount":50,"default_amount":)" +
                cancellations::shortest_decimal(cancellations::round2(raised->subtotal * 0.1)) +
                R"(,"reason":"Big \"party\""})");
  auto lowered = override_with("service", 0, "1234");
  ASSERT_TRUE(lowered.ok()) << lowered.error();
  EXPECT_DOUBLE_EQ(lowered->service_charge, 0);

  auto reset = cancellations::reset_order_charge_command(ctx_, {owner_, order.id, "service"});
  ASSERT_TRUE(reset.ok()) << reset.error();
  EXPECT_EQ(reset->service_charge_override, std::nullopt);
  EXPECT_DOUBLE_EQ(reset->service_charge, cancellations::round2(reset->subtotal * 0.1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'charge_reset_service' AND details IS NULL"), 1);

  exec("UPDATE orders SET source = 'zomato' WHERE id = '" + order.id + "'");
  EXPECT_EQ(override_with("service", 80, std::nullopt).error(), "Charge overrides are not allowed for aggregator orders");
  EXPECT_TRUE(cancellations::reset_order_charge_command(ctx_, {owner_, order.id, "service"}).ok());
  exec("UPDATE orders SET source = 'pos', status = 'completed' WHERE id = '" + order.id + "'");
  EXPECT_EQ(override_with("service", 80, std::nullopt).error(), "Cannot override charges on completed order");
  EXPECT_EQ(cancellations::reset_order_charge_command(ctx_, {owner_, order.id, "service"}).error(),
            "Cannot reset charges on completed order");
}

TEST_F(CancellationsTest, DefaultChargeFollowsTypeAndFlags) {
  exec("UPDATE settings SET service_charge_type = 'percent', service_charge_percent = 10, packaging_charge = 15, "
       "apply_service_charge_takeaway = 0, apply_packaging_charge_takeaway = 1");
  auto dine = insert_order("d", "dine_in");
  auto take = insert_order("t", "takeaway");
  exec("UPDATE orders SET subtotal = 333.33");
  auto c = db().lock();
  ASSERT_TRUE(c.ok());
  struct Case {
    std::string order, type;
    double want;
  } cases[] = {{dine, "service", 33.33}, {take, "service", 0}, {take, "packaging", 15}, {dine, "packaging", 0}};
  for (const auto& k : cases) {
    auto got = cancellations::compute_default_order_charges(**c, k.order, k.type);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_DOUBLE_EQ(*got, k.want) << k.order << " " << k.type;
  }
  EXPECT_EQ(cancellations::compute_default_order_charges(**c, dine, "tip").error(), "Invalid charge_type: tip");
}

}  // namespace
}  // namespace tavolyn::testing
