// Which offers a cart qualifies for: one offer per case against one cart,
// at Friday 2025-03-14 15:00 local time, and the ordering of several.

#include <gtest/gtest.h>

#include "commands/offers/evaluation.hpp"
#include "offers_fixture.hpp"

namespace tavolyn::offers {
namespace {

using testing::cart;
using testing::OffersTest;

// Two single paneer lines (given out of id order) and a dal: subtotal 650.
constexpr const char* kCart =
    R"([{"orderItemId":"l2","itemId":"m-paneer","categoryId":"c-food","quantity":1,"unitPrice":200,"totalPrice":200},)"
    R"({"orderItemId":"l1","itemId":"m-paneer","categoryId":"c-food","quantity":1,"unitPrice":200,"totalPrice":200},)"
    R"({"orderItemId":"l3","itemId":"m-dal","categoryId":"c-food","quantity":1,"unitPrice":250,"totalPrice":250}])";

// The moment is passed in rather than read from the clock, so date, hour and weekday limits give
// the same result whenever the tests run.
const EvaluationMoment kFriday{"2025-03-14", "15:00", "friday"};

// The defaults describe a dine-in order that earns the plain combo, so a case states what differs.
// Members are filled by position; a case that changes expected but not context passes
// Case{}.context to fill the gap.
struct Case {
  const char* name;
  std::string offer;  // the CreateOfferInput's members after name and validFrom
  // Sets stored values without going through create_offer, such as a used-up count or text that is
  // not JSON.
  const char* after = "";  // SQL run after the offer is made
  const char* context = R"("orderType":"dine_in","subtotal":650,"hasManualDiscount":false,"hasCoupon":false)";
  const char* expected = "Combo Deal: Lunch - Save 100.00 [l1,l2]";
};

// The two paneer lines hold one each, so a minimum of 2 is met when quantities are added across
// lines.
const std::string kTwoPaneer = R"("rules":[{"ruleType":"buy_item","itemId":"m-paneer","minQuantity":2}])";
const std::string kHundredOff = R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":100}])";
// Built from the two strings above, so it must stay below them: objects at namespace scope in one
// source file are initialized in order of definition.
const std::string kCombo = R"("offerType":"combo",)" + kTwoPaneer + "," + kHundredOff;
std::string combo_with(const std::string& members) { return kCombo + "," + members; }
// The rule gives no minimum and all three lines are c-food, so the affected ids are l1, l2 and l3
// even when the reward is worked out on a single line.
std::string category(const std::string& reward) {
  return R"("offerType":"category","rules":[{"ruleType":"buy_category","categoryId":"c-food"}],"rewards":[)" + reward +
         "]";
}

// No offer gives an empty string, which is how a case expects a refusal; an offer that touches no
// line still shows, with empty brackets.
std::string describe(const std::vector<ApplicableOffer>& found) {
  std::string out;
  for (const auto& o : found) {
    if (!out.empty()) out += " | ";
    out += o.reason + " [";
    for (std::size_t i = 0; i < o.affected_items.size(); ++i) out += (i ? "," : "") + o.affected_items[i];
    out += "]";
  }
  return out;
}

// Similar limits treat odd input differently. Weekdays match in any letter case and an empty list
// sets no limit; order types must match exactly and an empty list lets none through. Weekdays that
// cannot be read, or hours with no end, set no limit. The last minute, the last day and the
// minimum amount are inclusive: at 15:00 a range ending at 15:00 still holds. A use limit is spent
// once the count reaches it, so 5 of 5 is refused and a limit of 0 is spent from the start.
TEST_F(OffersTest, EachRestrictionRuleAndRewardDecidesWhatTheCartGets) {
  // Of these two phones, 900 with its completed order is no new customer, while 800 with its
  // cancelled one still is. Without a phone the customer limits part ways: a new-customer offer is
  // refused, a per-customer limit is passed. The usage rows refer to o-old.
  exec("INSERT INTO orders (id, order_number, order_type, status, customer_phone, created_at, updated_at) VALUES "
       "('o-old', 'X-1', 'takeaway', 'completed', '900', '2025-03-01', '2025-03-01'),"
       "('o-gone', 'X-2', 'takeaway', 'cancelled', '800', '2025-03-01', '2025-03-01')");
  // Savings, worked out: 20 percent is 40 of the cheapest line (200), 50 of the dearest (250) and
  // 130 of all 650. The free item comes from one matching line, so a quantity of 3 still gives the
  // one paneer on it, 200. A fixed 300 on the dal stops at its 250. Ten percent of 6.25 is 0.625,
  // rounded to 0.63; there the subtotal comes from the context, as the lines add up to 650. A
  // saving of 0 drops the offer from the result.
  const std::vector<Case> cases = {
      {"rules met", kCombo},
      {"coupon on the order", kCombo, "",
       R"("orderType":"dine_in","subtotal":650,"hasManualDiscount":false,"hasCoupon":true)", ""},
      {"bill discount on the order", kCombo, "",
       R"("orderType":"dine_in","subtotal":650,"hasManualDiscount":true,"hasCoupon":false)", ""},
      {"item discount on the order", kCombo, "",
       R"("orderType":"dine_in","subtotal":650,"hasManualDiscount":false,"hasCoupon":false,"hasItemDiscount":true)",
       ""},
      {"weekday in capitals", combo_with(R"("applicableDays":["FRIDAY"])")},
      {"another weekday", combo_with(R"("applicableDays":["Monday"])"), "", Case{}.context, ""},
      {"empty weekday list", combo_with(R"("applicableDays":[])")},
      {"unreadable weekdays", kCombo, "UPDATE offers SET applicable_days = 'fri'"},
      {"hours ending now", combo_with(R"("applicableHours":{"start":"14:00","end":"15:00"})")},
      {"hours from a minute later", combo_with(R"("applicableHours":["15:01","17:00"])"), "", Case{}.context, ""},
      {"hours over midnight", combo_with(R"("applicableHours":{"start":"22:00","end":"02:00"})"), "", Case{}.context,
       ""},
      {"hours without an end", kCombo, R"(UPDATE offers SET applicable_hours = '{"start":"16:00"}')"},
      {"order type listed", combo_with(R"("applicableOrderTypes":["dine_in"])")},
      {"order type in other case", combo_with(R"("applicableOrderTypes":["Dine_In"])"), "", Case{}.context, ""},
      {"empty order type list", combo_with(R"("applicableOrderTypes":[])"), "", Case{}.context, ""},
      {"minimum equal to the subtotal", combo_with(R"("minOrderAmount":650)")},
      {"minimum a cent above", combo_with(R"("minOrderAmount":650.01)"), "", Case{}.context, ""},
      {"uses all taken", combo_with(R"("usageLimit":5)"), "UPDATE offers SET usage_count = 5", Case{}.context, ""},
      {"a limit of 0", combo_with(R"("usageLimit":0)"), "", Case{}.context, ""},
      {"new customers, no phone", combo_with(R"("newCustomersOnly":true)"), "", Case{}.context, ""},
      {"new customers, only cancelled orders", combo_with(R"("newCustomersOnly":true)"), "",
       R"("orderType":"dine_in","subtotal":650,"customerPhone":"800","hasManualDiscount":false,"hasCoupon":false)"},
      {"new customers, a completed order", combo_with(R"("newCustomersOnly":true)"), "",
       R"("orderType":"dine_in","subtotal":650,"customerPhone":"900","hasManualDiscount":false,"hasCoupon":false)",
       ""},
      {"per phone, used once", combo_with(R"("perCustomerLimit":1)"),
       "INSERT INTO offer_usages (id, offer_id, order_id, customer_phone, discount_applied) "
       "SELECT 'u1', id, 'o-old', '900', 100 FROM offers",
       R"("orderType":"dine_in","subtotal":650,"customerPhone":"900","hasManualDiscount":false,"hasCoupon":false)",
       ""},
      {"per phone, another phone", combo_with(R"("perCustomerLimit":1)"),
       "INSERT INTO offer_usages (id, offer_id, order_id, customer_phone, discount_applied) "
       "SELECT 'u1', id, 'o-old', '900', 100 FROM offers",
       R"("orderType":"dine_in","subtotal":650,"customerPhone":"901","hasManualDiscount":false,"hasCoupon":false)"},
      {"per phone, no phone", combo_with(R"("perCustomerLimit":1)"),
       "INSERT INTO offer_usages (id, offer_id, order_id, customer_phone, discount_applied) "
       "SELECT 'u1', id, 'o-old', NULL, 100 FROM offers"},
      {"last valid day", combo_with(R"("validUntil":"2025-03-14")")},
      {"ended yesterday", combo_with(R"("validUntil":"2025-03-13")"), "", Case{}.context, ""},
      {"starts tomorrow", kCombo, "UPDATE offers SET valid_from = '2025-03-15'", Case{}.context, ""},
      {"inactive", kCombo, "UPDATE offers SET is_active = 2", Case{}.context, ""},
      {"too few of the item",
       R"("offerType":"combo","rules":[{"ruleType":"buy_item","itemId":"m-paneer","minQuantity":3}],)" + kHundredOff,
       "", Case{}.context, ""},
      {"rule without a quantity needs its item",
       R"("offerType":"combo","rules":[{"ruleType":"buy_item","itemId":"m-whisky"}],)" + kHundredOff, "",
       Case{}.context, ""},
      {"no rules at all", kCombo, "DELETE FROM offer_rules", Case{}.context, "Combo Deal: Lunch - Save 100.00 []"},
      {"cheapest of the category, first on a tie",
       category(R"({"rewardType":"discount_category","categoryId":"c-food","discountType":"percent",)"
                R"("discountValue":20,"applyTo":"cheapest"})"),
       "", Case{}.context, "Category Discount: Save 40.00 [l1,l2,l3]"},
      {"most expensive of the category",
       category(R"({"rewardType":"discount_category","categoryId":"c-food","discountType":"percentage",)"
                R"("discountValue":20,"applyTo":"most_expensive"})"),
       "", Case{}.context, "Category Discount: Save 50.00 [l1,l2,l3]"},
      {"the whole category",
       category(R"({"rewardType":"discount_category","categoryId":"c-food","discountType":"percent","discountValue":20})"),
       "", Case{}.context, "Category Discount: Save 130.00 [l1,l2,l3]"},
      {"a free item",
       R"("offerType":"bogo",)" + kTwoPaneer +
           R"(,"rewards":[{"rewardType":"free_item","itemId":"m-paneer","quantity":3}])",
       "", Case{}.context, "Buy One Get One: Save 200.00 [l1,l2]"},
      {"a fixed amount above the base",
       R"("offerType":"volume","rules":[{"ruleType":"buy_quantity","minQuantity":3}],)"
       R"("rewards":[{"rewardType":"discount_item","itemId":"m-dal","discountType":"fixed","discountValue":300}])",
       "", Case{}.context, "Volume Discount: Save 250.00 [l1,l2,l3]"},
      {"capped", combo_with(R"("maxDiscountAmount":60)"), "", Case{}.context, "Combo Deal: Lunch - Save 60.00 [l1,l2]"},
      {"capped at 0", combo_with(R"("maxDiscountAmount":0)"), "", Case{}.context, ""},
      {"half a cent rounds up",
       R"("offerType":"first_time","rules":[{"ruleType":"spend_amount","minAmount":5}],)"
       R"("rewards":[{"rewardType":"discount_order","discountType":"percent","discountValue":10}])",
       "", R"("orderType":"dine_in","subtotal":6.25,"hasManualDiscount":false,"hasCoupon":false)",
       "First-Time Customer: Save 0.63 [l1,l2,l3]"},
      {"happy hour label", R"("offerType":"happy_hour",)" + kTwoPaneer + "," + kHundredOff, "", Case{}.context,
       "Happy Hour: Lunch - Save 100.00 [l1,l2]"},
      {"an unknown type", kCombo, "UPDATE offers SET offer_type = 'flash'", Case{}.context,
       "Lunch: Save 100.00 [l1,l2]"},
      {"a reward without its value",
       R"("offerType":"combo",)" + kTwoPaneer + R"(,"rewards":[{"rewardType":"discount_order","discountType":"fixed"}])",
       "", Case{}.context, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the last case's offer would be listed beside the new one. Rows that name an
    // offer are deleted before the offers themselves; the orders inserted above stay.
    exec("DELETE FROM offer_usages; DELETE FROM offer_rules; DELETE FROM offer_rewards; DELETE FROM offers;");
    // Case members are spliced in after the common ones, so they must not begin or end with a
    // comma.
    make_offer(R"({"name":"Lunch","validFrom":"2025-03-01",)" + c.offer + "}");
    if (*c.after) exec(c.after);
    auto context = json::from_json<OfferEvaluationContext>(std::string("{") + c.context + "}");
    ASSERT_TRUE(context.ok()) << context.error();
    auto found = with_conn([&](db::Connection& conn) {
      return get_applicable_offers_for_cart(conn, kFriday, *context, cart(kCart));
    });
    // An offer that does not qualify is no error: the call succeeds with an empty list, so a
    // failure here means the evaluation itself broke.
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(describe(*found), c.expected);
  }
}

TEST_F(OffersTest, BestSavingComesFirstAndEqualSavingsKeepPriority) {
  auto offer = [&](const std::string& name, int priority, int amount) {
    make_offer(R"({"name":")" + name + R"(","offerType":"combo","validFrom":"2025-03-01","priority":)" +
               std::to_string(priority) + "," + kTwoPaneer +
               R"(,"rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":)" +
               std::to_string(amount) + "}]}");
  };
  // Made in the reverse of the expected order, so the rows' own order cannot pass for a sort.
  // Forty has the top priority, 9, yet ends last because saving is compared first; between the two
  // of 60, priority 5 goes ahead of 1.
  offer("Forty", 9, 40);
  offer("Sixty low", 1, 60);
  offer("Sixty high", 5, 60);
  auto context = json::from_json<OfferEvaluationContext>(
      R"({"orderType":"dine_in","subtotal":650,"hasManualDiscount":false,"hasCoupon":false})");
  auto found = with_conn(
      [&](db::Connection& conn) { return get_applicable_offers_for_cart(conn, kFriday, *context, cart(kCart)); });
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(describe(*found),
            "Combo Deal: Sixty high - Save 60.00 [l1,l2] | Combo Deal: Sixty low - Save 60.00 [l1,l2] | "
            "Combo Deal: Forty - Save 40.00 [l1,l2]");
  // The inputs say nothing of automatic use, so it is on by default.
  EXPECT_TRUE((*found)[0].auto_apply);
}

// A rule or reward row that cannot be read is not guessed at: the whole
// evaluation fails rather than offering a discount from half an offer.
TEST_F(OffersTest, ABrokenRuleOrRewardRowFailsTheWholeEvaluation) {
  auto context = json::from_json<OfferEvaluationContext>(
      R"({"orderType":"dine_in","subtotal":650,"hasManualDiscount":false,"hasCoupon":false})");
  // A NULL in a required column and a fraction where a whole number belongs both fail; 1.5 is not
  // cut to 1.
  for (const char* broken : {"UPDATE offer_rules SET created_at = NULL", "UPDATE offer_rules SET min_quantity = NULL",
                             "UPDATE offer_rules SET rule_order = NULL", "UPDATE offer_rules SET min_quantity = 1.5",
                             "UPDATE offer_rewards SET quantity = NULL"}) {
    SCOPED_TRACE(broken);
    // A fresh offer each time, so a failure comes from its own statement and not from the one
    // before.
    exec("DELETE FROM offer_rules; DELETE FROM offer_rewards; DELETE FROM offers;");
    make_offer(R"({"name":"Lunch","validFrom":"2025-03-01",)" + kCombo + "}");
    exec(broken);
    auto found = with_conn(
        [&](db::Connection& conn) { return get_applicable_offers_for_cart(conn, kFriday, *context, cart(kCart)); });
    // Unbroken, this offer saves 100 on the same cart, so the changed row is the cause.
    EXPECT_FALSE(found.ok());
  }
}

// What rewards are worth on a cart whose two food lines tie on price.
TEST(OfferRewards, EachRewardTypeHasItsBase) {
  // a and b tie on unit price but total 200 and 300, so a reward of 100 percent tells by its
  // amount which line was picked. All three lines add up to 860.
  auto items = testing::cart(
      R"([{"orderItemId":"a","itemId":"m-1","categoryId":"food","quantity":2,"unitPrice":100,"totalPrice":200},)"
      R"({"orderItemId":"b","itemId":"m-2","categoryId":"food","quantity":3,"unitPrice":100,"totalPrice":300},)"
      R"({"orderItemId":"c","itemId":"m-3","categoryId":"drinks","quantity":3,"unitPrice":120,"totalPrice":360}])");
  // OfferReward is filled by position, so these values must keep the order of its members. Passing
  // {} for an optional argument leaves that field unset.
  auto reward = [](const char* type, std::optional<std::string> item, std::optional<std::string> category,
                   std::optional<std::string> discount_type, std::optional<double> value, int quantity,
                   const char* apply_to = "all") {
    return OfferReward{"r", "o", type, std::move(item), std::nullopt, std::move(category), std::nullopt,
                       std::move(discount_type), value, quantity, apply_to, ""};
  };
  // Quantity bounds a free item but not the others: one of the three m-3 at 120 gives 120, while
  // quantity 5 leaves a category reward at 200 and quantity 2 leaves an amount at 50. "specific"
  // takes 10 percent of both food lines, 50 of 500. Two rewards of 150 and 100 make 250, which the
  // cap cuts to 200.
  struct Case {
    const char* what;
    std::vector<OfferReward> rewards;
    // Given apart from the items, so 455 is used as it stands though the lines total 860.
    double subtotal;
    std::optional<double> cap;
    double expected;
  } cases[] = {
      {"cheapest tie takes the first line", {reward("discount_category", {}, "food", "percent", 100, 5, "cheapest")},
       860, {}, 200},
      {"most expensive tie takes the last line",
       {reward("discount_category", {}, "food", "percentage", 100, 5, "most_expensive")}, 860, {}, 300},
      {"expensive as most expensive", {reward("discount_category", {}, "food", "percent", 100, 5, "expensive")}, 860,
       {}, 300},
      {"specific as all", {reward("discount_category", {}, "food", "percent", 10, 1, "specific")}, 860, {}, 50},
      {"a category not in the cart", {reward("discount_category", {}, "none", "fixed", 10, 1)}, 860, {}, 0},
      {"free item up to its quantity", {reward("free_item", "m-3", {}, {}, {}, 1)}, 860, {}, 120},
      {"free item not in the cart", {reward("free_item", "m-9", {}, {}, {}, 1)}, 860, {}, 0},
      {"percent of the order", {reward("discount_order", {}, {}, "percent", 10, 1)}, 455, {}, 45.5},
      {"fixed never above the base", {reward("discount_order", {}, {}, "fixed", 100, 1)}, 60, {}, 60},
      {"'free' discount type is an amount", {reward("discount_item", "m-3", {}, "free", 50, 2)}, 860, {}, 50},
      {"an unknown reward type", {reward("cashback", {}, {}, "fixed", 50, 1)}, 860, {}, 0},
      {"rewards add up, then the cap",
       {reward("discount_order", {}, {}, "fixed", 150, 1), reward("discount_order", {}, {}, "fixed", 100, 1)}, 860,
       200, 200},
      {"no rewards", {}, 860, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_offer_discount(c.rewards, items, c.subtotal, c.cap), c.expected) << c.what;
  }
}

TEST(OfferMoney, RoundsHalvesAwayFromZero) {
  // 0.625 is exact in binary, so this is a true half; rounding to even would give 0.62.
  EXPECT_EQ(round_money(0.625), 0.63);
  EXPECT_EQ(round_money(45.5), 45.5);
  EXPECT_EQ(round_money(-0.625), -0.63);
}

}  // namespace
}  // namespace tavolyn::offers
