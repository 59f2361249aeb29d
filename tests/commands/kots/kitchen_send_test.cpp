// A cart sent to the kitchen in one call: the order, its lines and its
// tickets stored together or not at all, and the same call repeated (a page
// that never heard its answer) storing nothing more.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

using commands::AddOrderItemInput;
using commands::SendToKitchenInput;

AddOrderItemInput line(std::string item, int quantity, std::string key,
                       std::optional<std::vector<std::string>> addons = std::nullopt) {
  AddOrderItemInput in;
  in.item_id = std::move(item);
  in.quantity = quantity;
  in.idempotency_key = std::move(key);
  in.addon_ids = std::move(addons);
  return in;
}

class KitchenSendTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    exec("INSERT INTO tables (id, table_number, capacity, status) VALUES ('t-5', '5', 4, 'available')");
    // A bar liquor line needs its drink recipe.
    exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
         "('dr-plain', 'm-whisky', NULL, 'peg')");
  }

  // A new dine-in order at table 5 with `items`, under `order_key`.
  SendToKitchenInput at_table(std::vector<AddOrderItemInput> items, std::string order_key = "cart-1") {
    SendToKitchenInput in;
    models::CreateOrderInput order;
    order.order_type = "dine_in";
    order.table_number = "5";
    in.order = order;
    in.order_key = std::move(order_key);
    in.items = std::move(items);
    return in;
  }

  Result<models::KitchenSend> send(const SendToKitchenInput& in, const std::string& token = "") {
    return kots::send_to_kitchen_command(ctx_, {token.empty() ? owner_ : token, in});
  }

  // What the store holds of orders, lines and tickets, and the table.
  std::string store() {
    return std::to_string(count("SELECT COUNT(*) FROM orders")) + " orders, " +
           std::to_string(count("SELECT COUNT(*) FROM order_items")) + " lines, " +
           std::to_string(count("SELECT COUNT(*) FROM order_items WHERE status = 'pending'")) + " pending, " +
           std::to_string(count("SELECT COUNT(*) FROM kots")) + " kots, table " +
           text("SELECT status FROM tables WHERE id = 't-5'");
  }

  std::size_t kots_announced() {
    std::size_t n = 0;
    for (const auto& [name, payload] : sender_.events) n += name == "kot:created";
    return n;
  }
};

TEST_F(KitchenSendTest, OpensTheOrderAddsItsLinesAndSendsThemOnOneTicketPerStation) {
  auto sent = send(at_table({line("m-paneer", 2, "l1", std::vector<std::string>{"a-cheese"}),
                             line("m-dal", 1, "l2"), line("m-whisky", 1, "l3")}));
  ASSERT_TRUE(sent.ok()) << sent.error();

  EXPECT_EQ(sent->order.table_number, std::optional<std::string>("5"));
  ASSERT_EQ(sent->items.size(), 3u);
  EXPECT_EQ(sent->items[0].item_name, "Paneer Tikka");
  EXPECT_DOUBLE_EQ(sent->items[0].total_price, 500);  // (200 + 50 cheese) x 2, priced by the menu
  EXPECT_EQ(sent->items[1].item_name, "Dal Makhani");
  EXPECT_EQ(sent->items[2].item_name, "House Whisky");
  for (const auto& item : sent->items) EXPECT_EQ(item.status, "sent_to_kitchen") << item.item_name;
  ASSERT_EQ(sent->kots.size(), 2u);
  std::vector<std::string> tickets;
  for (const auto& kot : sent->kots) tickets.push_back(kot.station + " " + kot.kot_number + " x" + std::to_string(kot.items.size()));
  EXPECT_THAT(tickets, ::testing::UnorderedElementsAre("bar K-T1-001 x1", "kitchen K-T1-002 x2"));
  EXPECT_DOUBLE_EQ(sent->order.subtotal, 1050);
  EXPECT_EQ(store(), "1 orders, 3 lines, 0 pending, 2 kots, table occupied");
  EXPECT_EQ(text("SELECT current_order_id FROM tables WHERE id = 't-5'"), sent->order.id);
  EXPECT_EQ(kots_announced(), 2u);
}

// Whatever step refuses, nothing of the send is stored and nothing is told.
TEST_F(KitchenSendTest, ARefusalAtAnyStepStoresNothing) {
  auto paid = create("takeaway");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + paid.id + "'");
  struct Case {
    const char* name;
    SendToKitchenInput input;
    const char* refusal;
  };
  SendToKitchenInput to_paid;
  to_paid.order_id = paid.id;
  to_paid.items = {line("m-dal", 1, "p1")};
  SendToKitchenInput nothing = at_table({});
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate, station, is_available) VALUES "
       "('m-off', 'c-food', 'Mushroom Soup', 160, 5, 'kitchen', 0)");
  const std::string before = store();
  Case cases[] = {
      {"the last line's item is not on the menu",
       at_table({line("m-paneer", 1, "a1"), line("m-dal", 1, "a2"), line("m-gone", 1, "a3")}),
       "Menu item not found"},
      {"the second line's add-on is another item's",
       at_table({line("m-paneer", 1, "b1"), line("m-dal", 1, "b2", std::vector<std::string>{"a-cheese"})}),
       "Invalid addon_id 'a-cheese'"},
      {"a line without its key", at_table({line("m-paneer", 1, "c1"), line("m-dal", 1, "")}),
       "Idempotency key is required to prevent duplicate order items"},
      {"a line of no quantity", at_table({line("m-paneer", 0, "d1")}), "Quantity must be a positive number"},
      {"a paid order takes no line", to_paid, "Cannot add items to a paid order. Start a new order instead."},
      {"nothing to send", nothing, "No items to send to kitchen"},
      {"the last line's dish is switched off", at_table({line("m-paneer", 1, "f1"), line("m-off", 1, "f2")}),
       "Cannot add \"Mushroom Soup\": it is marked unavailable in the menu"},
  };
  for (const auto& c : cases) {
    sender_.events.clear();
    sync_sent();
    auto sent = send(c.input);
    ASSERT_FALSE(sent.ok()) << c.name;
    EXPECT_THAT(sent.error(), ::testing::HasSubstr(c.refusal)) << c.name;
    EXPECT_EQ(store(), before) << c.name;
    EXPECT_EQ(kots_announced(), 0u) << c.name;
    EXPECT_THAT(sync_sent(), ::testing::IsEmpty()) << c.name;
  }
  // The numbers the refused sends drew were given back.
  auto sent = send(at_table({line("m-paneer", 1, "e1")}));
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_EQ(sent->order.order_number, "T1-002");
  EXPECT_EQ(sent->kots.at(0).kot_number, "K-T1-001");
}

// A page that sent the cart and went away before the answer sends it again
// with the same keys: the first send's order, lines and tickets come back
// and nothing more is stored, told or numbered.
TEST_F(KitchenSendTest, TheSameSendRepeatedAnswersWhatTheFirstStored) {
  auto input = at_table({line("m-paneer", 1, "r1"), line("m-whisky", 1, "r2")}, "cart-r");
  auto first = send(input);
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string stored = store();
  sender_.events.clear();
  sync_sent();

  auto again = send(input);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->order.id, first->order.id);
  ASSERT_EQ(again->items.size(), 2u);
  EXPECT_EQ(again->items[0].id, first->items[0].id);
  EXPECT_EQ(again->items[1].id, first->items[1].id);
  std::vector<std::string> first_kots, again_kots;
  for (const auto& k : first->kots) first_kots.push_back(k.kot_number);
  for (const auto& k : again->kots) again_kots.push_back(k.kot_number);
  EXPECT_THAT(again_kots, ::testing::UnorderedElementsAreArray(first_kots));
  EXPECT_EQ(store(), stored);
  EXPECT_EQ(kots_announced(), 0u);

  // Sent once more with a line added meanwhile: only that line is new, on a ticket of its own.
  input.items.push_back(line("m-dal", 1, "r3"));
  auto more = send(input);
  ASSERT_TRUE(more.ok()) << more.error();
  EXPECT_EQ(more->order.id, first->order.id);
  ASSERT_EQ(more->kots.size(), 1u);
  EXPECT_EQ(more->kots[0].kot_number, "K-T1-003");
  ASSERT_EQ(more->kots[0].items.size(), 1u);
  EXPECT_EQ(more->kots[0].items[0].item_name, "Dal Makhani");
  EXPECT_EQ(store(), "1 orders, 3 lines, 0 pending, 3 kots, table occupied");
}

// A key names a line of its own order only. A send to one order that
// carries the key of another order's line is refused by that order's
// number, storing nothing and answering nothing of that order; the same
// key sent again to its own order still answers its line.
TEST_F(KitchenSendTest, AKeyOfAnotherOrdersLineIsRefusedNamingThatOrder) {
  auto first = send(at_table({line("m-paneer", 1, "k1")}, "cart-y"));
  ASSERT_TRUE(first.ok()) << first.error();
  auto other = create("takeaway");
  const std::string before = store();
  sender_.events.clear();
  sync_sent();

  struct Case {
    const char* name;
    std::vector<AddOrderItemInput> items;
  };
  const Case cases[] = {
      {"the key alone", {line("m-paneer", 1, "k1")}},
      {"after a line of its own", {line("m-dal", 1, "k2"), line("m-paneer", 1, "k1")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendToKitchenInput in;
    in.order_id = other.id;
    in.items = c.items;
    auto sent = send(in);
    ASSERT_FALSE(sent.ok()) << "answered with " << (sent.ok() ? sent->order.order_number : "");
    EXPECT_EQ(sent.error(), "Item key k1 belongs to order " + first->order.order_number);
    EXPECT_EQ(store(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + other.id + "'"), 0);
    EXPECT_EQ(kots_announced(), 0u);
    EXPECT_THAT(sync_sent(), ::testing::IsEmpty());
  }

  // The same key to its own order is the repeat it always was.
  SendToKitchenInput again;
  again.order_id = first->order.id;
  again.items = {line("m-paneer", 1, "k1")};
  auto repeated = send(again);
  ASSERT_TRUE(repeated.ok()) << repeated.error();
  ASSERT_EQ(repeated->items.size(), 1u);
  EXPECT_EQ(repeated->items[0].id, first->items[0].id);
  EXPECT_EQ(store(), before);
}

// Lines already on the order that never reached the kitchen (held, or put there
// by a page that went away) go on the ticket with the new ones.
TEST_F(KitchenSendTest, SendsTheOrdersPendingLinesWithTheNewOnes) {
  auto order = create("dine_in", "5");
  auto held = add(order.id, "m-paneer", 1, "h1");
  ASSERT_TRUE(held.ok()) << held.error();
  SendToKitchenInput in;
  in.order_id = order.id;
  in.items = {line("m-dal", 2, "h2")};
  in.order_item_ids = std::vector<std::string>{held->id};
  auto sent = send(in);
  ASSERT_TRUE(sent.ok()) << sent.error();
  ASSERT_EQ(sent->kots.size(), 1u);
  EXPECT_EQ(sent->kots[0].items.size(), 2u);
  EXPECT_EQ(store(), "1 orders, 2 lines, 0 pending, 1 kots, table occupied");

  // Nothing of it left to send: the kitchen has it all.
  SendToKitchenInput again;
  again.order_id = order.id;
  again.order_item_ids = std::vector<std::string>{held->id};
  auto none = send(again);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No pending items found for KOT");
}

// Who may send a ticket but not add lines sends none of a cart's new lines.
TEST_F(KitchenSendTest, ACallerWhoMayNotAddLinesSendsNone) {
  exec("DELETE FROM role_permissions_v2 WHERE permission_id IN (SELECT id FROM permissions WHERE code = "
       "'order:create') AND role_id = (SELECT id FROM roles WHERE name = 'cashier')");
  auto sent = send(at_table({line("m-paneer", 1, "p1")}), session_for(kCashierId));
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "Permission denied: order:create permission required");
  EXPECT_EQ(store(), "0 orders, 0 lines, 0 pending, 0 kots, table available");
}

}  // namespace
}  // namespace tavolyn::testing
