// Keeping offers, and an order's offer through the command bodies: apply,
// remove, re-check after the lines change, the payment guards, the use
// counted once paid and the order as read back.

#include <gtest/gtest.h>

#include "commands/offers/offers.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "offers_fixture.hpp"

namespace tavolyn::offers {
namespace {

using testing::kWaiterId;
using testing::OffersTest;

// Needs two of m-paneer and takes a fixed 100 off the whole order. The tests below rely on both
// numbers: one paneer less breaks the rule, and 100 is the amount expected on the order and in the
// usage rows.
constexpr const char* kLunch =
    R"({"name":"Lunch","offerType":"combo","validFrom":"2025-03-01",)"
    R"("rules":[{"ruleType":"buy_item","itemId":"m-paneer","minQuantity":2}],)"
    R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":100}]})";

// Renders each rule as type:minimum:order:item name:category name plus a space, in the order of
// the vector, so one string comparison checks the fields and the sequence together. A "-" marks a
// name that is absent.
std::string rules_of(const models::OfferDetail& d) {
  std::string out;
  for (const auto& r : d.rules) {
    out += r.rule_type + ":" + std::to_string(r.min_quantity) + ":" + std::to_string(r.rule_order) + ":" +
           r.item_name.value_or("-") + ":" + r.category_name.value_or("-") + " ";
  }
  return out;
}

// Leaves out several members on purpose (the first rule's minimum, the second's order, the
// reward's target and quantity), so that the returned detail shows what the command fills in by
// itself.
TEST_F(OffersTest, CreateStoresWhatItReturnsWithDefaultsFilledIn) {
  auto made = make_offer(
      R"({"name":"Thali","offerType":"combo","validFrom":"2025-03-01","applicableDays":["Friday","monday"],)"
      R"("applicableHours":{"start":"12:00","end":"15:00"},"applicableOrderTypes":["dine_in"],)"
      R"("rules":[{"ruleType":"buy_item","itemId":"m-paneer","ruleOrder":5},)"
      R"({"ruleType":"buy_category","categoryId":"c-food","minQuantity":2}],)"
      R"("rewards":[{"rewardType":"discount_item","itemId":"m-dal","discountType":"percent","discountValue":10}]})");
  // The first rule keeps its order of 5 and gets a minimum of 1; the second gives no order and
  // comes back with 1. The returned rules stand as they were given, not sorted by that order, and
  // already carry the menu's names.
  EXPECT_EQ(rules_of(made), "buy_item:1:5:Paneer Tikka:- buy_category:2:1:-:Food ");
  ASSERT_EQ(made.rewards.size(), 1u);
  EXPECT_EQ(made.rewards[0].apply_to, "all");
  EXPECT_EQ(made.rewards[0].quantity, 1);
  EXPECT_EQ(made.rewards[0].item_name, std::optional<std::string>("Dal Makhani"));
  EXPECT_TRUE(made.is_active);
  EXPECT_EQ(made.usage_count, 0);
  EXPECT_FALSE(made.created_by.has_value());
  // One timestamp serves the whole create: the offer's two times are equal, and the rule's is the
  // same again.
  EXPECT_EQ(made.created_at, made.updated_at);
  EXPECT_EQ(made.rules[0].created_at, made.created_at);
  // Days and hours are held as compact JSON text, not as parsed values. The spelling given is
  // kept, so "Friday" and "monday" stay in mixed case.
  EXPECT_EQ(made.applicable_days, std::optional<std::string>(R"(["Friday","monday"])"));
  EXPECT_EQ(made.applicable_hours, std::optional<std::string>(R"({"start":"12:00","end":"15:00"})"));

  // Read back, rules come by their order; the stored row matches what was returned.
  auto read = get_offer_command(ctx_, {owner_, made.id});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(rules_of(*read), "buy_category:2:1:-:Food buy_item:1:5:Paneer Tikka:- ");
  // Comparing the JSON forms covers every member that is serialized, without naming them one by
  // one.
  EXPECT_EQ(json::to_json(read->rewards), json::to_json(made.rewards));
  // The minimum of 1 was never in the input, so this finds it in the stored row: the default is
  // written, not just added to the answer.
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_rules WHERE min_quantity = 1 AND item_id = 'm-paneer'"), 1);
}

// Most inputs are wrong in several ways at once, so the message that comes back tells which check
// ran first. A change in the order of the checks fails here even if each check still works.
TEST_F(OffersTest, CreateRefusesInTheOrderOfItsChecks) {
  std::string hundred;
  // "é" takes two bytes in UTF-8, so this is 100 characters in 200 bytes. The first case adds one
  // more and is refused at 101; the second passes the name check at exactly 100 and fails on a
  // description of 501. The limits therefore count characters, not bytes.
  for (int i = 0; i < 100; ++i) hundred += "é";
  struct Case {
    std::string input;
    const char* refusal;
  } cases[] = {
      {R"({"name":")" + hundred + R"(é","offerType":"BOGO","validFrom":"x","rules":[],"rewards":[]})",
       "Name exceeds maximum length of 100 characters"},
      {R"({"name":")" + hundred + R"(","description":")" + hundred + hundred + hundred + hundred + hundred +
           R"(x","offerType":"bogo","validFrom":"x","rules":[],"rewards":[]})",
       "Description exceeds maximum length of 500 characters"},
      {R"({"name":"a","offerType":"BOGO","validFrom":"x","rules":[],"rewards":[]})", "Invalid offer type: BOGO"},
      {R"({"name":"a","offerType":"bogo","validFrom":"x","rules":[],"rewards":[]})", "At least one rule is required"},
      {R"({"name":"a","offerType":"bogo","validFrom":"x","rules":[{"ruleType":"buy_item"}],"rewards":[]})",
       "At least one reward is required"},
      {R"({"name":"a","offerType":"bogo","validFrom":"x","rules":[{"ruleType":"buy_quantity"},{"ruleType":"spend"}],)"
       R"("rewards":[{"rewardType":"gift"}]})",
       "Invalid rule type: spend"},
      {R"({"name":"a","offerType":"bogo","validFrom":"x","rules":[{"ruleType":"buy_quantity"}],)"
       R"("rewards":[{"rewardType":"gift"}]})",
       "Invalid reward type: gift"},
      {R"({"name":"a","offerType":"bogo","validFrom":"x","rules":[{"ruleType":"buy_item","itemId":"nope"}],)"
       R"("rewards":[{"rewardType":"free_item"}]})",
       "Failed to create rule: FOREIGN KEY constraint failed"},
  };
  // Every case has "x" as its start date and none is refused for it. The last one even gets as far
  // as the database with it, where the unknown item stops the rule's insert.
  for (const auto& c : cases) {
    auto in = json::from_json<models::CreateOfferInput>(c.input);
    ASSERT_TRUE(in.ok()) << c.input;
    auto made = create_offer_command(ctx_, {owner_, *in});
    ASSERT_FALSE(made.ok()) << c.input;
    EXPECT_EQ(made.error(), c.refusal);
  }
  // The last case failed while its rule was being written. An empty offers table shows that the
  // offer does not stay behind without its rules.
  EXPECT_EQ(count("SELECT COUNT(*) FROM offers"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_rules"), 0);

  auto in = json::from_json<models::CreateOfferInput>(kLunch);
  // The input is a valid one, so only the missing permission can refuse it.
  EXPECT_EQ(create_offer_command(ctx_, {session_for(kWaiterId), *in}).error(),
            "Permission denied: offer:create permission required");
}

TEST_F(OffersTest, ListFiltersAndOrdersOffers) {
  // `until` is a raw piece of JSON placed straight after the priority, so it has to bring its own
  // leading comma; an empty string leaves the member out.
  auto make = [&](const std::string& name, int priority, const std::string& until) {
    return make_offer(R"({"name":")" + name + R"(","offerType":"volume","validFrom":"2025-01-01","priority":)" +
                      std::to_string(priority) + until +
                      R"(,"rules":[{"ruleType":"buy_quantity","minQuantity":1}],)"
                      R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":5}]})")
        .id;
  };
  make("low", 1, "");
  auto high = make("high", 5, "");
  make("expired", 9, R"(,"validUntil":"2001-01-01")");
  make("open", 1, R"(,"validUntil":"2999-01-01")");
  // Builds each creation day from the priority: low gets 2025-01-01, high 2025-01-05 and expired
  // 2025-01-09. The offer "open" shares priority 1 with low, so it is moved to February to give
  // the tie a known winner.
  exec("UPDATE offers SET created_at = '2025-01-0' || priority || 'T00:00:00Z'; "
       "UPDATE offers SET created_at = '2025-02-01T00:00:00Z' WHERE name = 'open'");
  // Switching this one off shows below that a list without a filter still includes inactive
  // offers.
  ASSERT_TRUE(update_offer_command(ctx_, {owner_, high, json::from_json<models::UpdateOfferInput>(
                                                             R"({"isActive":false})").value()})
                  .ok());
  auto names = [&](std::optional<commands::OfferFilter> filter) {
    auto list = get_offers_command(ctx_, {owner_, filter});
    EXPECT_TRUE(list.ok()) << list.error();
    std::string out;
    for (const auto& o : *list) out += o.name + " ";
    return out;
  };
  // Higher priority comes first, and among equals the newer one: high has 5, then open (February)
  // precedes low (January). The expired offer is left out although its priority of 9 is the
  // largest.
  EXPECT_EQ(names(std::nullopt), "high open low ");
  // The last filter member, when true, brings the expired offer back, and its priority of 9 puts
  // it at the front.
  EXPECT_EQ(names(commands::OfferFilter{std::nullopt, std::nullopt, true}), "expired high open low ");
  // False in the second member selects inactive offers only; an absent value, as above, returns
  // both kinds.
  EXPECT_EQ(names(commands::OfferFilter{std::nullopt, false, std::nullopt}), "high ");
  // No match is an empty list and not an error.
  EXPECT_EQ(names(commands::OfferFilter{std::string("bogo"), std::nullopt, std::nullopt}), "");
}

TEST_F(OffersTest, UpdateChangesOnlyWhatIsGivenAndDeleteTakesEverythingWithIt) {
  auto offer = make_offer(kLunch);
  auto update = [&](const std::string& id, const std::string& input) {
    return update_offer_command(ctx_, {owner_, id, json::from_json<models::UpdateOfferInput>(input).value()});
  };
  std::string long_name(101, 'x');
  // The name is too long as well, so this message shows that the offer is looked up before the
  // input is checked.
  EXPECT_EQ(update("nope", R"({"name":")" + long_name + R"("})").error(), "Offer not found");
  EXPECT_EQ(update(offer.id, R"({"name":")" + long_name + R"("})").error(),
            "Name exceeds maximum length of 100 characters");
  // A marker that no clock would produce: if it is still there after an update, the column was not
  // written.
  exec("UPDATE offers SET updated_at = 'then'");
  // A null description, an offer type and a list of rules all count as nothing to change. The call
  // succeeds, the type stays "combo" and the update time is left alone.
  auto same = update(offer.id, R"({"description":null,"offerType":"bogo","rules":[]})");
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->updated_at, "then");
  EXPECT_EQ(same->offer_type, "combo");
  auto changed = update(offer.id, R"({"isActive":false,"priority":-3,"applicableOrderTypes":["takeaway"]})");
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_FALSE(changed->is_active);
  EXPECT_EQ(changed->priority, -3);
  EXPECT_EQ(changed->applicable_order_types, std::optional<std::string>(R"(["takeaway"])"));
  EXPECT_NE(changed->updated_at, "then");
  // The name was not in the input and keeps its value; absent members are not reset to defaults.
  EXPECT_EQ(changed->name, "Lunch");

  auto order = create("takeaway");
  // Puts a row that refers to the offer into each dependent table by hand, so that the delete has
  // something to take away in all of them.
  exec("INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount) VALUES ('oo', '" + order.id +
       "', '" + offer.id + "', 'Lunch', 100); UPDATE orders SET offer_id = '" + offer.id +
       "', offer_discount_amount = 0; INSERT INTO offer_usages (id, offer_id, order_id, discount_applied) VALUES "
       "('u', '" + offer.id + "', '" + order.id + "', 100)");
  EXPECT_EQ(delete_offer_command(ctx_, {owner_, "nope"}).error(), "Offer not found");
  ASSERT_TRUE(delete_offer_command(ctx_, {owner_, offer.id}).ok());
  for (const char* table : {"offers", "offer_rules", "offer_rewards", "offer_usages", "order_offers"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // The order itself keeps the id of the deleted offer. Code that follows orders.offer_id must
  // therefore expect to find no offer behind it.
  EXPECT_EQ(text("SELECT offer_id FROM orders"), offer.id);
  EXPECT_EQ(get_offer_command(ctx_, {owner_, offer.id}).error(), "Offer not found: Query returned no rows");
}

// An order of two paneer lines and a dal: 650 before tax.
class OrderOfferTest : public OffersTest {
 protected:
  // The base set-up must run first, because the helpers used here need its database and session.
  // Two paneer at 200 and a dal at 250 make the 650.
  void SetUp() override {
    OffersTest::SetUp();
    order_ = create("takeaway").id;
    ASSERT_TRUE(add(order_, "m-paneer", 2, "k1").ok());
    ASSERT_TRUE(add(order_, "m-dal", 1, "k2").ok());
    lunch_ = make_offer(kLunch).id;
    // Reading the sent messages also empties the list, so this drops those of the set-up and each
    // test counts only its own.
    sync_sent();
  }
  Result<models::Order> apply(const std::string& offer) { return apply_offer_command(ctx_, {owner_, order_, offer}); }
  Result<models::Order> remove() { return remove_offer_command(ctx_, {owner_, order_}); }

  std::string order_;
  std::string lunch_;
};

TEST_F(OrderOfferTest, ApplyPutsOneOfferOnTheOrderAndRecalculates) {
  // Kept from before the offer, so that the removal further down can be shown to bring back the
  // same total.
  double before = real("SELECT grand_total FROM orders WHERE id = '" + order_ + "'");
  auto applied = apply(lunch_);
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->offer_id, std::optional<std::string>(lunch_));
  EXPECT_EQ(applied->offer_discount_amount, 100.0);
  EXPECT_LT(applied->grand_total, before);
  EXPECT_FALSE(applied->payment_locked);
  // An offer put on by the command is stored as not automatic, with its name and amount copied
  // into the row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers WHERE applied_automatically = 0 AND offer_name = 'Lunch' AND "
                  "discount_amount = 100"),
            1);
  auto line = text("SELECT id FROM order_items WHERE item_id = 'm-paneer'");
  // Only the line that met the rule is listed, by its order_items id and not its menu id; the dal
  // is not part of it.
  EXPECT_EQ(text("SELECT items_affected FROM order_offers"), R"([")" + line + R"("])");
  auto sent = sync_sent();
  // The offer and the new totals go out as a single message, not one for each.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(R"("changedFields":["offer"])"), std::string::npos) << sent[0];

  // Even the same offer is refused a second time: applying never replaces what is there, so a
  // change of offer takes a removal first.
  EXPECT_EQ(apply(lunch_).error(), "Order already has an offer applied. Remove it before applying another.");

  auto removed = remove();
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_FALSE(removed->offer_id.has_value());
  EXPECT_EQ(removed->offer_discount_amount, 0.0);
  // The tax was worked out again too, so the total returns to its earlier value and not just to
  // the old subtotal.
  EXPECT_DOUBLE_EQ(removed->grand_total, before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers"), 0);
  EXPECT_EQ(sync_sent().size(), 1u);
  ASSERT_TRUE(remove().ok());  // no offer: still recalculated and returned
  EXPECT_EQ(remove_offer_command(ctx_, {owner_, "nope"}).error(), "Order not found: Query returned no rows");
}

// Each offer made here fails at a different step, and the calls go from the earliest check to the
// latest. No call may change the order, which the last three lines confirm.
TEST_F(OrderOfferTest, ApplyRefusesInTheOrderOfItsChecks) {
  // Wraps the given members in a name, type and start date common to all, so each offer below
  // shows only what makes it fail.
  auto other = [&](const std::string& members) {
    return make_offer(R"({"name":"Other","offerType":"combo","validFrom":"2025-03-01",)" + members + "}").id;
  };
  auto first_time = other(R"("newCustomersOnly":true,"rules":[{"ruleType":"buy_quantity","minQuantity":1}],)"
                          R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":5}])");
  // The order has no whisky, so the rule itself is not met.
  auto unmet = other(R"("rules":[{"ruleType":"buy_item","itemId":"m-whisky","minQuantity":1}],)"
                     R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":5}])");
  // The rule is met by any one item, but the free item is not on the order. The reward comes to
  // nothing, which is refused separately from an unmet rule.
  auto nothing = other(R"("rules":[{"ruleType":"buy_quantity","minQuantity":1}],)"
                       R"("rewards":[{"rewardType":"free_item","itemId":"m-whisky"}])");
  auto inactive = other(R"("rules":[{"ruleType":"buy_quantity","minQuantity":1}],)"
                        R"("rewards":[{"rewardType":"free_item","itemId":"m-paneer"}])");
  exec("UPDATE offers SET is_active = 0 WHERE id = '" + inactive + "'");

  EXPECT_EQ(apply("nope").error(), "Offer not found: Query returned no rows");
  // Both the offer and the order are wrong here, and the offer's state is reported: it is read and
  // checked before the order is looked up.
  EXPECT_EQ(apply_offer_command(ctx_, {owner_, "no-order", inactive}).error(), "Offer is not active");
  EXPECT_EQ(apply_offer_command(ctx_, {owner_, "no-order", lunch_}).error(), "Order not found: Query returned no rows");
  EXPECT_EQ(apply(first_time).error(), "Phone number is required to apply first-time customer offers");
  // With a phone number set, the check can look for earlier orders. The completed order under the
  // same number makes this a returning customer.
  exec("UPDATE orders SET customer_phone = '900' WHERE id = '" + order_ + "';"
       "INSERT INTO orders (id, order_number, order_type, status, customer_phone, created_at, updated_at) VALUES "
       "('o-old', 'X-1', 'takeaway', 'completed', '900', '2025-03-01', '2025-03-01')");
  EXPECT_EQ(apply(first_time).error(), "This offer is only available for first-time customers");
  EXPECT_EQ(apply(unmet).error(), "Order does not meet offer requirements");
  EXPECT_EQ(apply(nothing).error(), "No discount applicable");

  // The dal has no part in the Lunch rule, yet its being complimentary is enough: one such line
  // anywhere on the order blocks the offer.
  exec("UPDATE order_items SET is_comp = 1 WHERE item_id = 'm-dal'");
  EXPECT_EQ(apply(lunch_).error(),
            "Some items have individual discounts. Remove item discounts before applying an offer.");
  // Clears the flag from the step before, so that the order's own manual discount is the only
  // obstacle left.
  exec("UPDATE order_items SET is_comp = 0; UPDATE orders SET discount_amount = 10 WHERE id = '" + order_ + "'");
  EXPECT_EQ(apply(lunch_).error(),
            "Failed to apply offer: Cannot stack manual discount and offer discount on the same order");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE offer_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers"), 0);
  EXPECT_TRUE(sync_sent().empty());
}

TEST_F(OrderOfferTest, PaymentGuardsStopApplyAndRemove) {
  ASSERT_TRUE(apply(lunch_).ok());
  // Sets the lock without any payment, so that the answer below can only come from the lock guard.
  exec("UPDATE orders SET payment_locked = 1 WHERE id = '" + order_ + "'");
  const char* kLocked = "Cannot modify a partially paid order. Collect remaining balance or cancel the order.";
  const char* kPaid = "Cannot change discount after payment has been received. Cancel existing payments first.";
  EXPECT_EQ(remove().error(), kLocked);
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-x', '" + order_ + "', 10, 'cash', 'cancelled', '2025-03-14')");
  EXPECT_EQ(remove().error(), kLocked);  // a cancelled payment does not count
  // From here both guards would refuse. The payment message is the one that comes back, so that
  // guard is asked first.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-1', '" + order_ + "', 10, 'cash', 'completed', '2025-03-14')");
  EXPECT_EQ(remove().error(), kPaid);
  EXPECT_EQ(apply(lunch_).error(), kPaid);
  EXPECT_EQ(apply("nope").error(), kPaid);  // before the offer is looked at
  // With the lock off, the completed payment alone still blocks the change.
  exec("UPDATE orders SET payment_locked = 0 WHERE id = '" + order_ + "'");
  EXPECT_EQ(remove().error(), kPaid);
  // None of the refused removals took the offer off.
  EXPECT_EQ(text("SELECT offer_id FROM orders WHERE id = '" + order_ + "'"), lunch_);

  // A guard that cannot read lets the change pass: the caller's lookup speaks.
  with_conn([&](db::Connection& conn) {
    EXPECT_TRUE(ensure_no_completed_payments(conn, "nope").ok());
    EXPECT_TRUE(orders::ensure_order_not_payment_locked(conn, "nope").ok());
  });
  auto bare = db::Connection::open(":memory:");  // no tables: every read fails
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(ensure_no_completed_payments(*bare, order_).ok());
  EXPECT_TRUE(orders::ensure_order_not_payment_locked(*bare, order_).ok());
}

TEST_F(OrderOfferTest, AnOfferThatNoLongerHoldsIsClearedAndCanBeAppliedAgain) {
  ASSERT_TRUE(apply(lunch_).ok());
  // The result says whether the offer was cleared, not whether it is valid: false means that it
  // still holds and was left in place.
  auto still = with_conn([&](db::Connection& conn) { return revalidate_order_offer(conn, order_); });
  ASSERT_TRUE(still.ok());
  EXPECT_FALSE(*still);
  // Changed by SQL and not by a command, because adding a line already re-checks the offer by
  // itself. One paneer is now below the two the rule asks for.
  exec("UPDATE order_items SET quantity = 1, total_price = 200 WHERE item_id = 'm-paneer'");
  auto cleared = with_conn([&](db::Connection& conn) { return revalidate_order_offer(conn, order_); });
  ASSERT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_TRUE(*cleared);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers"), 0);
  EXPECT_EQ(text("SELECT offer_id FROM orders WHERE id = '" + order_ + "'"), "<null>");
  EXPECT_EQ(apply(lunch_).error(), "Order does not meet offer requirements");
  // A new key makes a second paneer line instead of raising the first. The rule adds up quantities
  // over lines, so 1 + 1 meets the minimum of 2.
  ASSERT_TRUE(add(order_, "m-paneer", 1, "k3").ok());
  EXPECT_TRUE(apply(lunch_).ok());
  // Both paneer lines are named, sorted, as compact JSON.
  auto lines = text("SELECT group_concat(id, '\",\"') FROM (SELECT id FROM order_items WHERE item_id = 'm-paneer' "
                    "ORDER BY id)");
  // The separator in the query supplies the quotes and comma between ids, and the outer text adds
  // the brackets, which gives the same form as the stored array.
  EXPECT_EQ(text("SELECT items_affected FROM order_offers"), "[\"" + lines + "\"]");
}

TEST_F(OrderOfferTest, TheUseIsCountedOnceWhenPaidAndGivenBackOnce) {
  auto applied = apply(lunch_);
  ASSERT_TRUE(applied.ok()) << applied.error();
  // An unknown order is an error, unlike an order with nothing to count, which returns false.
  EXPECT_EQ(record_offer_usage_command(ctx_, {owner_, "nope"}).error(), "Order not found: Query returned no rows");
  // Paying the full total records the use as part of the payment; the test makes no call for it
  // before the counts below.
  ASSERT_TRUE(pay(order_, applied->grand_total, "cash").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages WHERE order_id = '" + order_ + "' AND discount_applied = 100"),
            1);
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = '" + lunch_ + "'"), 1);
  // A use already recorded for the order returns false and leaves the count at 1, so a repeated
  // call does no harm to the offer's limits.
  EXPECT_EQ(record_offer_usage_command(ctx_, {owner_, order_}).value(), false);
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = '" + lunch_ + "'"), 1);

  // Two usage rows now stand against a count of 1. Releasing removes both rows, and the count ends
  // at 0, not below.
  exec("INSERT INTO offer_usages (id, offer_id, order_id, discount_applied) VALUES ('dup', '" + lunch_ + "', '" +
       order_ + "', 100)");
  auto release = [&] { return with_conn([&](db::Connection& conn) { return release_offer_usages(conn, order_); }); };
  EXPECT_EQ(release().value(), true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages"), 0);
  EXPECT_EQ(count("SELECT usage_count FROM offers"), 0);
  EXPECT_EQ(release().value(), false);
  // The order still carries its offer after the release, so the use can be counted afresh.
  EXPECT_EQ(record_offer_usage_command(ctx_, {owner_, order_}).value(), true);
  EXPECT_EQ(count("SELECT usage_count FROM offers"), 1);
}

TEST_F(OrderOfferTest, OnlyAPaidOrdersRealOfferUseIsCounted) {
  ASSERT_TRUE(apply(lunch_).ok());
  // No payment is made in this test and a use is still counted below: the function does not depend
  // on one, so its caller decides when the moment has come.
  auto record = [&] { return with_conn([&](db::Connection& c) { return record_offer_usage_for_order(c, order_); }); };
  auto release = [&] { return with_conn([&](db::Connection& c) { return release_offer_usages(c, order_); }); };
  auto uses = [&] { return count("SELECT usage_count FROM offers WHERE id = '" + lunch_ + "'"); };

  // The offer id is still set, but a discount of 0 means the offer gave nothing, and no use is
  // recorded.
  exec("UPDATE orders SET offer_discount_amount = 0 WHERE id = '" + order_ + "'");
  EXPECT_EQ(record().value(), false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages"), 0);
  exec("UPDATE orders SET offer_discount_amount = 100 WHERE id = '" + order_ + "'");

  // The phone at the time of recording is the key of the per-phone limit; none stays NULL.
  for (const char* phone : {"'9800'", "NULL"}) {
    SCOPED_TRACE(phone);
    // The phone values are pieces of SQL, one a quoted literal and the other the NULL keyword,
    // which is why no quotes are added here.
    exec(std::string("UPDATE orders SET customer_phone = ") + phone + " WHERE id = '" + order_ + "'");
    EXPECT_EQ(record().value(), true);
    EXPECT_EQ(text("SELECT COALESCE(customer_phone, '<none>') FROM offer_usages"),
              std::string(phone) == "NULL" ? "<none>" : "9800");
    EXPECT_EQ(uses(), 1);
    // Releasing at the end of each pass lets the next one record again; otherwise the row already
    // there would make it return false.
    EXPECT_EQ(release().value(), true);
    EXPECT_EQ(uses(), 0);
  }

  // A count already at 0 stays there when a copied row is released.
  exec("INSERT INTO offer_usages (id, offer_id, order_id, discount_applied) VALUES ('copied', '" + lunch_ + "', '" +
       order_ + "', 100)");
  EXPECT_EQ(release().value(), true);
  EXPECT_EQ(uses(), 0);

  // The offer was deleted since it was applied: nothing to count, and no error.
  ASSERT_TRUE(delete_offer_command(ctx_, {owner_, lunch_}).ok());
  // The order still names the deleted offer, so the call below does find an offer id and a
  // discount, and stops only because the offer's row is gone.
  EXPECT_EQ(text("SELECT offer_id FROM orders WHERE id = '" + order_ + "'"), lunch_);
  EXPECT_EQ(record().value(), false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages"), 0);
}

TEST_F(OrderOfferTest, ReadBackFillsTheOfferFieldsAndReadsMissingChargesAsZero) {
  // Stores a lock and a business date along with the missing charges, so the checks below can tell
  // "not read" from "not set".
  exec("UPDATE orders SET service_charge = NULL, packaging_charge = NULL, payment_locked = 1, "
       "business_date = '2025-03-14' WHERE id = '" + order_ + "'");
  auto order = with_conn([&](db::Connection& conn) { return read_back_order(conn, order_); });
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->service_charge, 0.0);
  EXPECT_EQ(order->packaging_charge, 0.0);
  // The row is locked and dated, but the read-back reports neither. Its result cannot be used to
  // tell whether an order is locked.
  EXPECT_FALSE(order->payment_locked);
  EXPECT_FALSE(order->business_date.has_value());
  // A source that is not text (a copied row's bytes) reads as the till's own.
  exec("UPDATE orders SET source = X'7a6f6d61' WHERE id = '" + order_ + "'");
  auto bytes = with_conn([&](db::Connection& conn) { return read_back_order(conn, order_); });
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(bytes->source, "pos");
  exec("UPDATE orders SET source = 'pos' WHERE id = '" + order_ + "'");
  EXPECT_EQ(with_conn([&](db::Connection& conn) { return read_back_order(conn, "nope"); }).error(),
            "Order not found: Query returned no rows");
  // The order-level commands go on working on such an order.
  exec("UPDATE orders SET payment_locked = 0");
  EXPECT_TRUE(apply(lunch_).ok());
  // Empties the list of the apply's message, so the check at the end sees only what the removal
  // sends.
  sync_sent();

  // A row the read-back cannot read fails the command after its commit: the
  // offer is off the order, and no other terminal is told.
  exec("UPDATE orders SET version = NULL WHERE id = '" + order_ + "'");
  auto removed = remove();
  ASSERT_FALSE(removed.ok());
  // Finding the prefix at position 0 means "starts with". The rest of the message comes from the
  // failed read and is not fixed here.
  EXPECT_EQ(removed.error().rfind("Order not found: ", 0), 0u) << removed.error();
  EXPECT_EQ(text("SELECT COALESCE(offer_id, '<none>') FROM orders WHERE id = '" + order_ + "'"), "<none>");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_offers"), 0);
  EXPECT_TRUE(sync_sent().empty());
}

}  // namespace
}  // namespace tavolyn::offers
