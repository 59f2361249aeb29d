/*
 * Adds lines to orders through the command and compares the returned line, the stored rows, the
 * order's totals and the messages to other terminals. The tests build orders with the fixture's
 * helpers and use plain SQL for states they need directly. Together they pin the command's
 * sequence: quantity and key, session and permission, payment lock, replay of a known key, then
 * the menu's rules, the insert, the offer's re-check and the totals. An idempotency key counts
 * across all orders, so each add needs a fresh one unless a replay is meant.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "commands/menu/commands.hpp"
#include "commands/orders/orders.hpp"
#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

class AddOrderItemTest : public OrdersTest {};

// The session is invalid and no order "o" exists, so getting the quantity or key message shows
// that those checks need neither. An empty key counts the same as a missing one.
TEST_F(AddOrderItemTest, QuantityAndKeyAreCheckedBeforeTheSession) {
  struct Case {
    int quantity;
    std::optional<std::string> key;
    const char* error;
  } cases[] = {{0, "k", "Quantity must be a positive number"},
               {100, "k", "Quantity cannot exceed 99"},
               {1, std::nullopt, "Idempotency key is required to prevent duplicate order items"},
               {1, "", "Idempotency key is required to prevent duplicate order items"}};
  for (const auto& c : cases) {
    AddOrderItemInput in;
    in.item_id = "m-paneer";
    in.quantity = c.quantity;
    in.idempotency_key = c.key;
    EXPECT_EQ(add_order_item_command(ctx_, {"o", in, "not-a-session"}).error(), c.error);
  }
  AddOrderItemInput in;
  in.item_id = "m-paneer";
  // The largest quantity allowed: 99 gets through to the session check, where 100 was refused
  // above.
  in.quantity = 99;
  in.idempotency_key = "k";
  EXPECT_EQ(add_order_item_command(ctx_, {"o", in, "not-a-session"}).error(), "Invalid or expired session");
  // The kitchen's session is valid but may not create orders. The order is still unknown, so
  // permission is settled before the order matters.
  EXPECT_EQ(add_order_item_command(ctx_, {"o", in, session_for(testing::kKitchenId)}).error(),
            "Permission denied: order:create permission required");
}

TEST_F(AddOrderItemTest, PricesTheLineFromTheMenuAndRecalculates) {
  auto order = create("dine_in");
  // The onion is given twice on purpose: it is charged twice and stored twice, not merged.
  auto line = add(order.id, "m-paneer", 3, "k1", "v-half", std::vector<std::string>{"a-cheese", "a-onion", "a-onion"});
  ASSERT_TRUE(line.ok()) << line.error();
  // 200 - 80 + 50 + 10 + 10 = 190 a unit.
  EXPECT_EQ(line->item_name, "Paneer Tikka");
  EXPECT_EQ(line->variant_name, "Half");
  EXPECT_DOUBLE_EQ(line->unit_price, 190);
  // The unit price already includes variant and add-ons, so the line is just 3 x 190.
  EXPECT_DOUBLE_EQ(line->total_price, 570);
  EXPECT_DOUBLE_EQ(line->tax_rate, 5);
  EXPECT_FALSE(line->is_liquor);
  EXPECT_EQ(line->hsn_code, "996331");
  EXPECT_EQ(line->status, "pending");
  EXPECT_EQ(line->refunded_qty, 0);
  // Without a recipe the cost is absent and not 0, which keeps "unknown" apart from "free".
  EXPECT_FALSE(line->food_cost.has_value());
  // One row for each add-on given, the repeated onion included, all with the line's own creation
  // time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_item_addons WHERE order_item_id = '" + line->id + "' AND created_at = '" +
                  line->created_at + "'"),
            3);
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + order.id + "'"), 570);
  EXPECT_DOUBLE_EQ(real("SELECT tax_amount FROM orders WHERE id = '" + order.id + "'"), 28.5);
  // 570 plus 5% tax is 598.50, and the grand total is rounded to a whole amount, here 599. The
  // subtotal and tax above stay unrounded.
  EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), 599);

  // Add-ons worth nothing leave the price at item plus variant.
  auto plain = add(order.id, "m-paneer", 2, "k2", std::nullopt, std::vector<std::string>{"a-free"});
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_DOUBLE_EQ(plain->unit_price, 200);
  EXPECT_DOUBLE_EQ(plain->total_price, 400);
}

TEST_F(AddOrderItemTest, RefusesVariantsAndAddOnsOfAnotherItemAndWritesNothing) {
  auto order = create("takeaway");
  // `what` names the case in a failure and is its idempotency key as well, so it must differ
  // between cases.
  struct Case {
    const char* what;
    std::optional<std::string> variant;
    std::optional<std::vector<std::string>> addons;
    const char* error;
  } cases[] = {
      {"variant of another item", "v-large", std::nullopt, "Invalid variant_id 'v-large': Query returned no rows"},
      {"inactive variant", "v-gone", std::nullopt, "Invalid variant_id 'v-gone': Query returned no rows"},
      {"add-on of another item", std::nullopt, std::vector<std::string>{"a-butter"},
       "Invalid addon_id 'a-butter': Query returned no rows"},
      {"inactive add-on", std::nullopt, std::vector<std::string>{"a-onion", "a-gone"},
       "Invalid addon_id 'a-gone': Query returned no rows"},
      {"two of a group of one", std::nullopt, std::vector<std::string>{"a-cheese", "a-chutney"},
       "Maximum 1 addon(s) allowed for group 'extras'"},
  };
  for (const auto& c : cases) {
    // In the inactive add-on case a valid add-on comes first. One bad entry refuses the whole
    // line; the valid ones are not kept.
    EXPECT_EQ(add(order.id, "m-paneer", 1, c.what, c.variant, c.addons).error(), c.error) << c.what;
  }
  // The empty tables show that each refusal came before a write or was rolled back.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_item_addons"), 0);
  // One add-on twice counts once against its group.
  EXPECT_TRUE(add(order.id, "m-paneer", 1, "twice", std::nullopt, std::vector<std::string>{"a-chutney", "a-chutney"}).ok());
}

TEST_F(AddOrderItemTest, UnknownItemsAndOrders) {
  auto order = create("takeaway");
  EXPECT_EQ(add(order.id, "nope", 1, "k1").error(), "Menu item not found: Query returned no rows");
  exec("UPDATE menu_items SET tax_rate = NULL WHERE id = 'm-dal'");
  // A tax rate of NULL is a failed read and not a rate of 0, and it is reported under the same
  // prefix as an unknown item. The 40 characters compared are exactly that prefix and the start of
  // the cause.
  EXPECT_EQ(add(order.id, "m-dal", 1, "k2").error().substr(0, 40), "Menu item not found: Invalid column type");
  // A dish whose station was never set is the kitchen's.
  exec("UPDATE menu_items SET tax_rate = 5, station = NULL WHERE id = 'm-dal'");
  // The key "k2" was used by the failed add above and works here: a key is taken only once a line
  // is stored under it.
  EXPECT_TRUE(add(order.id, "m-dal", 1, "k2").ok());
  // For an ordinary dish nothing before the insert requires the order to exist, so the foreign key
  // is what refuses it.
  EXPECT_EQ(add("no-order", "m-paneer", 1, "k3").error(), "FOREIGN KEY constraint failed");
  // Liquor has to know the order's type first, so the missing order is found by that look-up and
  // gets a different message.
  EXPECT_EQ(add("no-order", "m-rum", 1, "k4").error(), "Order not found: Query returned no rows");
}

// A dish switched off in the menu (Mark Unavailable) or deleted there sells
// no more: a line of it is refused by its name, and nothing is written or
// told; a line stored before, asked for again under its key, is still that
// line. Switched on again, the dish sells.
TEST_F(AddOrderItemTest, ADishTheMenuNoLongerSellsIsRefusedByItsName) {
  auto order = create("takeaway");
  auto before_off = add(order.id, "m-dal", 1, "before-off");
  ASSERT_TRUE(before_off.ok()) << before_off.error();
  // Joins the grand total and the number of lines in one string, so a single comparison shows that
  // neither has changed.
  const auto bill = [&] {
    return text("SELECT printf('%.2f', grand_total) || ' ' || (SELECT COUNT(*) FROM order_items WHERE order_id = o.id) "
                "FROM orders o WHERE id = '" + order.id + "'");
  };
  struct Case {
    const char* what;
    // Both cases go through the menu's own commands and not through SQL, so the test follows
    // whatever those commands write to the dish.
    std::function<bool()> take_off;
  } cases[] = {
      {"switched off", [&] { return menu::toggle_item_availability_command(ctx_, {owner_, "m-dal"}).ok(); }},
      {"deleted", [&] { return menu::delete_menu_item_command(ctx_, {owner_, "m-dal"}).ok(); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.take_off());
    const std::string stood = bill();
    (void)sync_sent();
    // The counter gives each attempt a key not seen before, so the refusal cannot be mistaken for
    // a replay.
    auto refused = add(order.id, "m-dal", 2, "off-" + std::to_string(++n));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Cannot add \"Dal Makhani\": it is marked unavailable in the menu");
    EXPECT_EQ(bill(), stood);
    EXPECT_TRUE(sync_sent().empty());
    // The known key is answered before the dish's availability is looked at, so a client that
    // repeats a request after the switch still gets its line.
    auto replayed = add(order.id, "m-dal", 1, "before-off");
    ASSERT_TRUE(replayed.ok()) << replayed.error();
    EXPECT_EQ(replayed->id, before_off->id);
    // Puts the dish back for the next case. It works after the delete too, since deleting leaves
    // the menu row there and this flag is enough to sell it again.
    exec("UPDATE menu_items SET is_available = 1 WHERE id = 'm-dal'");
    auto sells = add(order.id, "m-dal", 1, "on-" + std::to_string(n));
    EXPECT_TRUE(sells.ok()) << sells.error();
  }
}

TEST_F(AddOrderItemTest, LiquorRules) {
  // 20 differs from the 18 on the menu item, so the tax rate of a line shows which of the two was
  // used.
  exec("UPDATE settings SET liquor_vat_rate = 20");
  exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
       "('dr-plain', 'm-whisky', NULL, 'peg')");
  auto dine_in = create("dine_in");
  auto takeaway = create("takeaway");

  // Alcoholic through its parent category: the settings' liquor VAT.
  auto shot = add(dine_in.id, "m-rum", 1, "rum");
  // Rum has no drink recipe and is accepted all the same; being liquor does not by itself bring in
  // the recipe rule that the whisky meets below.
  ASSERT_TRUE(shot.ok()) << shot.error();
  EXPECT_TRUE(shot->is_liquor);
  EXPECT_DOUBLE_EQ(shot->tax_rate, 20);
  EXPECT_EQ(add(takeaway.id, "m-rum", 1, "rum-2").error(), "Alcoholic beverages can only be added to dine-in orders");

  // A bar liquor item needs a drink recipe of exactly the form ordered.
  EXPECT_TRUE(add(dine_in.id, "m-whisky", 1, "w-plain").ok());
  const char* no_recipe =
      "Cannot add \"House Whisky\": no drink recipe configured. Please configure a recipe in Menu Management before "
      "adding this liquor item to an order.";
  // Only the recipe without a variant exists, and it does not stand in for the peg.
  EXPECT_EQ(add(dine_in.id, "m-whisky", 1, "w-peg", "v-peg").error(), no_recipe);
  // Swaps the recipes round to test the other direction: a recipe for the peg does not cover the
  // plain form either.
  exec("DELETE FROM drink_recipes; INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
       "('dr-peg', 'm-whisky', 'v-peg', 'peg')");
  EXPECT_EQ(add(dine_in.id, "m-whisky", 1, "w-plain-2").error(), no_recipe);
  EXPECT_TRUE(add(dine_in.id, "m-whisky", 1, "w-peg-2", "v-peg").ok());

  // Under another regime liquor goes on any order at the menu's rate, still as liquor.
  exec("UPDATE settings SET tax_regime = 'simple_vat'");
  // The same rum on the same takeaway order was refused above; only the tax regime has changed.
  auto other = add(takeaway.id, "m-rum", 1, "rum-3");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_DOUBLE_EQ(other->tax_rate, 18);
  EXPECT_TRUE(other->is_liquor);
}

// An item is liquor when the largest `is_alcohol` over its category and the
// category's ancestors, sixteen levels up at most, is the integer 1.
TEST_F(AddOrderItemTest, LiquorIsFoundUpTheCategories) {
  // c-0 .. c-20, each the child of the next; c-loop-a and c-loop-b each other's parent.
  std::string chain = "INSERT INTO categories (id, name, parent_id, is_alcohol) VALUES ('c-20', 'c-20', NULL, 0)";
  // Goes from the top down, so each category follows its parent in the list.
  for (int i = 19; i >= 0; --i) {
    chain += ", ('c-" + std::to_string(i) + "', 'c', 'c-" + std::to_string(i + 1) + "', NULL)";
  }
  // The two loop categories name each other, which no order of rows could satisfy. A single INSERT
  // avoids the matter, since SQLite checks an immediate foreign key at the end of the statement.
  exec(chain + ", ('c-loop-a', 'a', 'c-loop-b', 0), ('c-loop-b', 'b', 'c-loop-a', NULL)");
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m-walk', 'c-0', 'Walk', 100, 5)");
  // The cases build on one another and nothing is undone between them. The flag on c-17, for
  // instance, is set in the third case and found in the fourth, so moving or removing a case
  // changes those after it.
  struct Case {
    const char* name;
    const char* setup;
    const char* category;
    bool liquor;
  } cases[] = {
      {"no alcohol anywhere", "", "c-0", false},
      {"sixteen levels up", "UPDATE categories SET is_alcohol = 1 WHERE id = 'c-16'", "c-0", true},
      {"seventeen levels up is past the walk", "UPDATE categories SET is_alcohol = 0 WHERE id = 'c-16'; "
                                               "UPDATE categories SET is_alcohol = 1 WHERE id = 'c-17'",
       "c-0", false},
      {"the walk starts at the item's own category", "", "c-17", true},
      {"a larger flag above outweighs the 1", "UPDATE categories SET is_alcohol = 1 WHERE id = 'c-2'; "
                                              "UPDATE categories SET is_alcohol = 2 WHERE id = 'c-3'",
       "c-0", false},
      {"a fraction below it leaves the 1", "UPDATE categories SET is_alcohol = 0.5 WHERE id = 'c-3'", "c-0", true},
      {"text ranks above every number", "UPDATE categories SET is_alcohol = 'yes' WHERE id = 'c-5'", "c-0", false},
      {"links that form a loop end the walk", "UPDATE categories SET is_alcohol = 1 WHERE id = 'c-loop-b'", "c-loop-a",
       true},
  };
  for (const auto& c : cases) {
    // An empty set-up leaves the categories as the case before left them.
    if (*c.setup) exec(c.setup);
    exec(std::string("UPDATE menu_items SET category_id = '") + c.category + "' WHERE id = 'm-walk'");
    // Reads the menu line directly, without an order, so the recipe and dine-in rules cannot get
    // in the way of the walk.
    auto line = with_conn([](db::Connection& conn) { return orders::menu_line(conn, "m-walk"); });
    ASSERT_TRUE(line.ok()) << c.name << ": " << line.error().text();
    EXPECT_EQ(line->is_liquor, c.liquor) << c.name;
  }
}

TEST_F(AddOrderItemTest, ARepeatedKeyReturnsTheStoredLineAndWritesNothing) {
  auto order = create("takeaway");
  sync_sent();
  auto first = add(order.id, "m-paneer", 2, "same");
  ASSERT_TRUE(first.ok());
  // Two messages in a fixed order: first the order's change, then the added item. The nulls mean
  // that the first one names what changed without giving the new values.
  EXPECT_EQ(sync_sent(),
            (std::vector<std::string>{
                R"({"type":"order_updated","orderId":")" + order.id +
                    R"(","changedFields":["items","totals"],"status":null,"grandTotal":null,"tableNumber":null})",
                R"({"type":"order_item_added","orderId":")" + order.id +
                    R"(","itemId":"m-paneer","itemName":"Paneer Tikka","quantity":2,"unitPrice":200.0})"}));
  auto updated_at = text("SELECT updated_at FROM orders WHERE id = '" + order.id + "'");
  // Moves the clock on, so that any write to the order would leave a different update time.
  advance(std::chrono::seconds(5));
  auto other = create("takeaway");
  // Order, item and quantity all differ from the first call, and the key alone decides: the first
  // line comes back, still on its own order.
  auto again = add(other.id, "m-dal", 7, "same");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->order_id, order.id);
  // 2 x 200 from the first call; seven dals would have made 1,750.
  EXPECT_DOUBLE_EQ(again->total_price, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);
  EXPECT_EQ(text("SELECT updated_at FROM orders WHERE id = '" + order.id + "'"), updated_at);
  sync_sent();  // the second order's creation
  // Replaying is silent as well: other terminals hear nothing, because nothing changed.
  ASSERT_TRUE(add(other.id, "m-dal", 7, "same").ok());
  EXPECT_TRUE(sync_sent().empty());

  // A payment lock comes before the replay.
  exec("UPDATE orders SET payment_locked = 1 WHERE id = '" + other.id + "'");
  EXPECT_EQ(add(other.id, "m-dal", 1, "same").error(),
            "Cannot modify a partially paid order. Collect remaining balance or cancel the order.");
}

TEST_F(AddOrderItemTest, TenConcurrentCallsWithOneKeyLeaveOneLine) {
  auto order = create("takeaway");
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes to its own element and the vector never grows
  // under them. The placeholder error would show up if a call had not stored its result.
  std::vector<Result<OrderItem>> results(10, err(std::string("not run")));
  for (int i = 0; i < 10; ++i) {
    // The index is captured by value; by reference, a thread could read it after the loop had
    // moved on.
    threads.emplace_back([&, i] { results[i] = add(order.id, "m-paneer", 1, "one-key"); });
  }
  // All threads must have ended before the results are read.
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->id, results[0]->id);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);
  // The price of one portion: the repeated calls did not add to the totals either.
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + order.id + "'"), 200);
}

TEST_F(AddOrderItemTest, KeyTakenOnAnotherConnectionIsRefusedByTheIndex) {
  auto order = create("takeaway");
  // A writer that the lock does not hold off (a waiter's device) took the key
  // between this command's look-up and its insert: the index still refuses.
  exec("CREATE TRIGGER take_key BEFORE INSERT ON order_items WHEN NEW.idempotency_key = 'raced' BEGIN "
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
       "idempotency_key) VALUES ('other', NEW.order_id, 'm-paneer', 'x', 1, 1, 0, 1, 'raced'); END");
  EXPECT_EQ(add(order.id, "m-paneer", 1, "raced").error(), "Order item already added (duplicate idempotency key)");
  // The row written by the trigger is gone too, since it belonged to the insert that failed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 0);
}

TEST_F(AddOrderItemTest, FoodCostIsTheRecipeCostOfOnePortion) {
  // The third recipe row is inactive. Had it been counted, 5 litres at 100 would add 500 to the
  // cost.
  exec("INSERT INTO stock_items (id, name, unit, cost_per_unit) VALUES ('s-paneer', 'Paneer', 'unit_kg', 400), "
       "('s-oil', 'Oil', 'unit_l', 100);"
       "INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES "
       "('r1', 'm-paneer', 's-paneer', 25, 'unit_g'), ('r2', 'm-paneer', 's-oil', 0.025, 'unit_pcs');"
       "INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES "
       "('r3', 'm-paneer', 's-oil', 5, 'unit_l', 0)");
  auto order = create("takeaway");
  auto line = add(order.id, "m-paneer", 3, "k1");
  ASSERT_TRUE(line.ok()) << line.error();
  // 25 g at 400 a kg (the seeded conversion), and 0.025 of a unit that does
  // not convert to litres, at 100.
  ASSERT_TRUE(line->food_cost.has_value());
  // The line is for three portions, but the cost stays that of one, 12.50. Whoever needs the cost
  // of the line has to multiply by the quantity.
  EXPECT_DOUBLE_EQ(*line->food_cost, 10 + 2.5);
  // No recipe gives no cost, even though the other dish on the order has one.
  EXPECT_FALSE(add(order.id, "m-dal", 1, "k2")->food_cost.has_value());
}

TEST_F(AddOrderItemTest, ADrinksFoodCostIsWhatItsVariantPoursFromTheBottle) {
  // A 750 ml bottle at 1,500: the base serving pours 30 ml, the peg 60 ml.
  exec("INSERT INTO stock_items (id, name, unit, cost_per_unit, is_liquor, bottle_size_ml) VALUES ('s-whisky', "
       "'Whisky 750', 'bottle', 1500, 1, 750);"
       "INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
       "('dr-base', 'm-whisky', NULL, 'peg'), ('dr-peg', 'm-whisky', 'v-peg', 'peg');"
       "INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml, is_primary) VALUES "
       "('i-base', 'dr-base', 's-whisky', 30, 1), ('i-peg', 'dr-peg', 's-whisky', 60, 1)");
  auto order = create("dine_in");
  auto base = add(order.id, "m-whisky", 2, "w-30");
  ASSERT_TRUE(base.ok()) << base.error();
  ASSERT_TRUE(base->food_cost.has_value());
  // 1,500 over 750 ml is 2 a millilitre, so 30 ml cost 60. The quantity of 2 does not double it.
  EXPECT_DOUBLE_EQ(*base->food_cost, 60);
  auto peg = add(order.id, "m-whisky", 1, "w-60", "v-peg");
  ASSERT_TRUE(peg.ok()) << peg.error();
  ASSERT_TRUE(peg->food_cost.has_value());
  // The peg uses its own recipe, 60 ml at 2, and not the base serving's.
  EXPECT_DOUBLE_EQ(*peg->food_cost, 120);
}

TEST_F(AddOrderItemTest, ALineThatBreaksTheOffersRulesClearsTheOffer) {
  // Writes the offer and its rule straight to the tables, with no reward: the discount of 50 is
  // set by hand below, and only the rule matters for the re-check.
  exec("INSERT INTO offers (id, name, offer_type, valid_from) VALUES ('off-1', 'Two dals', 'combo', '2025-01-01');"
       "INSERT INTO offer_rules (id, offer_id, rule_type, item_id, min_quantity) VALUES "
       "('rule-1', 'off-1', 'buy_item', 'm-dal', 2)");
  auto kept = create("takeaway");
  ASSERT_TRUE(add(kept.id, "m-dal", 2, "k1").ok());
  exec("UPDATE orders SET offer_id = 'off-1', offer_discount_amount = 50 WHERE id = '" + kept.id + "';"
       "INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount) VALUES ('oo-1', '" +
       kept.id + "', 'off-1', 'Two dals', 50)");
  // A paneer has no bearing on the rule, and the two dals still meet it, so the offer and its 50
  // survive the change.
  ASSERT_TRUE(add(kept.id, "m-paneer", 1, "k2").ok());
  EXPECT_EQ(text("SELECT offer_id FROM orders WHERE id = '" + kept.id + "'"), "off-1");
  EXPECT_DOUBLE_EQ(real("SELECT offer_discount_amount FROM orders WHERE id = '" + kept.id + "'"), 50);
  // 700 less 50, and GST on the 650 left: 100 x 650 / 700 = 92.86; 742.86 rounds to 743.
  EXPECT_DOUBLE_EQ(real("SELECT grand_total FROM orders WHERE id = '" + kept.id + "'"), 743);

  // The rule needs two dals; an order with one loses its offer before the totals.
  exec("UPDATE offer_rules SET min_quantity = 3");
  // The add succeeds although the offer is lost. Clearing an offer is a consequence of the change
  // and no reason to refuse the line.
  ASSERT_TRUE(add(kept.id, "m-paneer", 1, "k3").ok());
  EXPECT_EQ(text("SELECT offer_id FROM orders WHERE id = '" + kept.id + "'"), "<null>");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers"), 0);
  // The amount goes to 0 together with the id; left at 50, it would still lower the total with no
  // offer behind it.
  EXPECT_DOUBLE_EQ(real("SELECT offer_discount_amount FROM orders WHERE id = '" + kept.id + "'"), 0);
}

}  // namespace
}  // namespace tavolyn::orders
