// The bill discount, its clearing, and the limits and reasons that govern
// manual discounts, through the command bodies.

#include <gtest/gtest.h>

#include "commands/discounts/discount_rules.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "discounts_fixture.hpp"

namespace tavolyn::discounts {
namespace {

using testing::DiscountsTest;

// Gives each test an order o-1 with a subtotal of 1000, one line and a known manager PIN. Tests
// that need other figures overwrite them with amounts().
class BillDiscountTest : public DiscountsTest {
 protected:
  void SetUp() override {
    // The base set-up has to be called explicitly, since this override replaces it, and it comes
    // first because the calls below build on it.
    DiscountsTest::SetUp();
    set_manager_pin("1234");
    line("o-1", "l-1", 1000, 1);
    amounts("o-1", 1000, 50, 100, 0);
  }
};

TEST_F(BillDiscountTest, PercentageIsTakenOfTheSubtotalAlone) {
  auto order = bill_discount("o-1", R"({"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
  ASSERT_TRUE(order.ok()) << order.error();
  // 10 percent of 1000 gives 100. Taking it of the subtotal plus the 50 and 100 also set on the
  // order would give 115.
  EXPECT_DOUBLE_EQ(order->discount_amount, 100);
  EXPECT_EQ(order->discount_type, std::optional<std::string>("percentage"));
  EXPECT_EQ(order->discount_reason, std::optional<std::string>("Regular customer"));
  // The log keeps the reason's text, looked up from dr_1, beside the figures. SQLite renders its
  // real columns as 10.0 and 100.0, while the audit JSON below writes whole numbers without a
  // fraction.
  EXPECT_EQ(text("SELECT discount_type || '|' || discount_value || '|' || discount_amount || '|' || reason_text "
                 "FROM discount_logs"),
            "bill_percentage|10.0|100.0|Regular customer");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'discount_apply'"),
            R"({"type":"percentage","value":10,"amount":100,"reason":"Regular customer"})");
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(R"("changedFields":["discount"])"), std::string::npos) << sent[0];
}

TEST_F(BillDiscountTest, FixedAmountIsCappedAtTheGrossBeforeTheLogIsWritten) {
  auto manager = session_for(testing::kManagerId);
  // The four amounts add up to 200 + 10 + 20 + 10 = 240, which is the ceiling the requested 300
  // runs into.
  amounts("o-1", 200, 10, 20, 10);
  auto order = bill_discount("o-1", R"({"discountType":"fixed","discountValue":300,"reasonText":"Said \"sorry\""})",
                             manager);
  ASSERT_TRUE(order.ok()) << order.error();
  // The log records both the value asked for, 300, and the amount granted, 240. With only free
  // text given, reason_id stays null.
  EXPECT_EQ(text("SELECT discount_value || '|' || discount_amount || '|' || COALESCE(reason_id, 'null') "
                 "FROM discount_logs"),
            "300.0|240.0|null");
  // The reason contains double quotes, so the details parse as JSON only if those were escaped
  // when written.
  EXPECT_TRUE(json::parse(text("SELECT details FROM audit_logs WHERE action = 'discount_apply'")).ok());
}

TEST_F(BillDiscountTest, MaximaAreTestedAfterThePin) {
  amounts("o-1", 20000, 0, 0, 0);
  // The caller supplies the closing brace along with the number, which lets a case append further
  // fields such as managerPin.
  auto pct = [](const char* v) {
    return std::string(R"({"discountType":"percentage","reasonId":"dr_1","discountValue":)") + v;
  };
  // The same 60 percent is tried with no PIN, a wrong one and the right one, and each gets a
  // different refusal. A valid PIN therefore grants approval but does not lift the maximum.
  EXPECT_EQ(error_of(bill_discount("o-1", pct("60}"))), kApprovalRequired);
  EXPECT_EQ(error_of(bill_discount("o-1", pct(R"(60,"managerPin":"0000"})"))), "Invalid manager PIN");
  EXPECT_EQ(error_of(bill_discount("o-1", pct(R"(60,"managerPin":"1234"})"))),
            "Discount percentage 60 exceeds maximum allowed 50%");
  EXPECT_EQ(error_of(bill_discount(
                "o-1", R"({"discountType":"fixed","discountValue":6000,"reasonId":"dr_1","managerPin":"1234"})")),
            "Discount amount 6000 exceeds maximum allowed 5000");
  // No PIN is sent, yet the answer is about the range and not about approval, so values above 100
  // percent are refused before the approval rule is consulted.
  EXPECT_EQ(error_of(bill_discount("o-1", pct("100.5}"))), "percentage discount cannot exceed 100%");
  // None of the refusals above may leave a log row behind. The count must come before the next
  // call, which succeeds.
  EXPECT_EQ(count("SELECT COUNT(*) FROM discount_logs"), 0);
  // 25 percent of 20000 is 5000, equal to the maximum amount, so that limit is inclusive.
  EXPECT_TRUE(bill_discount("o-1", pct(R"(25,"managerPin":"1234"})")).ok());  // 5000 exactly passes
}

TEST_F(BillDiscountTest, CashiersHaveTheirOwnPercentageLimit) {
  // The cases sit on either side of 10 percent of the 1000 subtotal. The fixed amounts are held to
  // the same share: 100 is exactly 10 percent and passes, 150 is 15 percent and needs a PIN.
  struct Case {
    const char* input;
    bool needs_pin;
  } cases[] = {
      {R"({"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})", false},
      {R"({"discountType":"percentage","discountValue":10.5,"reasonId":"dr_1"})", true},
      {R"({"discountType":"fixed","discountValue":150,"reasonId":"dr_1"})", true},
      {R"({"discountType":"fixed","discountValue":100,"reasonId":"dr_1"})", false},
  };
  // All cases run on the same order, so the last one is accepted although the first has already
  // left a discount there. An existing manual discount does not block a new one.
  for (const auto& c : cases) {
    auto done = bill_discount("o-1", c.input, cashier_);
    EXPECT_EQ(error_of(done), c.needs_pin ? kApprovalRequired : "<ok>") << c.input;
  }
  // A manager is held to the approval rule only.
  EXPECT_TRUE(bill_discount("o-1", cases[1].input, session_for(testing::kManagerId)).ok());
}

TEST_F(BillDiscountTest, RefusesOffersAndOrdersBeingPaid) {
  EXPECT_EQ(error_of(bill_discount("nope", R"({"discountType":"fixed","discountValue":1})")),
            "Order not found: Query returned no rows");
  // Any offer_id on the order is enough to refuse a manual discount. The next update sets it back
  // to NULL so that the payment lock alone decides the answer.
  exec("UPDATE orders SET offer_id = 'off' WHERE id = 'o-1'");
  EXPECT_EQ(error_of(bill_discount("o-1", R"({"discountType":"fixed","discountValue":1})")),
            "Order has a promotional offer applied. Remove the offer before applying a manual discount.");
  exec("UPDATE orders SET offer_id = NULL, payment_locked = 1 WHERE id = 'o-1'");
  EXPECT_EQ(error_of(bill_discount("o-1", R"({"discountType":"fixed","discountValue":1})")),
            orders::kPaymentLockedText);
  EXPECT_EQ(error_of(discounts::remove_bill_discount_command(ctx_, {owner_, "o-1"})), orders::kPaymentLockedText);
  // The order is still locked at this point, but the waiter is told about the missing permission,
  // which shows that permission is checked before the order's state.
  auto waiter = session_for(testing::kWaiterId);
  EXPECT_EQ(error_of(bill_discount("o-1", R"({"discountType":"fixed","discountValue":1})", waiter)),
            "Permission denied: discount:apply permission required");
}

TEST_F(BillDiscountTest, RemoveClearsDiscountAndCouponAndSaysSo) {
  ASSERT_TRUE(bill_discount("o-1", R"({"discountType":"fixed","discountValue":50})").ok());
  // The coupon is written straight into the row, so the test needs no coupon command to prove that
  // removal clears it too.
  exec("UPDATE orders SET coupon_id = 'cp', coupon_code = 'X' WHERE id = 'o-1'");
  // Reading the sent messages also empties them. Discarding the one from applying the discount
  // lets the count below cover the removal alone.
  sync_sent();
  auto order = discounts::remove_bill_discount_command(ctx_, {owner_, "o-1"});
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->discount_amount, 0);
  EXPECT_FALSE(order->discount_type.has_value());
  EXPECT_FALSE(order->coupon_code.has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'discount_remove'"), 1);
  EXPECT_EQ(sync_sent().size(), 1u);
  // On an order without a discount it still succeeds, writes and says so.
  ASSERT_TRUE(discounts::remove_bill_discount_command(ctx_, {owner_, "o-1"}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'discount_remove'"), 2);
  EXPECT_EQ(sync_sent().size(), 1u);
}

// Runs on the plain fixture, as the limits live in settings and need no order.
TEST_F(DiscountsTest, LimitsAreValidatedWhollyBeforeAnyWrite) {
  auto update = [&](const std::string& input) {
    return discounts::update_discount_limits_command(
        ctx_, {owner_, testing::input_of<commands::UpdateDiscountLimitsInput>(input)});
  };
  // The amount of 10 is valid by itself, but the bad percentage beside it must stop both. The
  // settings read below still show 50 and 5000.
  EXPECT_EQ(error_of(update(R"({"maxDiscountAmount":10,"maxDiscountPercent":100.5})")),
            "max_discount_percent must be between 0 and 100");
  EXPECT_EQ(error_of(update(R"({"maxDiscountAmount":-1})")), "max_discount_amount cannot be negative");
  EXPECT_EQ(error_of(update(R"({"discountApprovalThreshold":-0.01})")),
            "discount_approval_threshold cannot be negative");
  EXPECT_EQ(text("SELECT max_discount_percent || '|' || max_discount_amount FROM settings"), "50.0|5000.0");

  // Both values lie on the edge of their range, 100 percent and 0, and are accepted. The threshold
  // is left out and keeps its stored 500.
  auto stored = update(R"({"maxDiscountPercent":100,"maxDiscountAmount":0})");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(json::to_json(*stored), R"({"maxDiscountPercent":100.0,"maxDiscountAmount":0.0,)"
                                    R"("discountApprovalThreshold":500.0})");
  // An explicit null is treated like an absent field, so the percentage stays at the 100 stored
  // just before.
  auto one = update(R"({"discountApprovalThreshold":750,"maxDiscountPercent":null})");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->max_discount_percent, 100);
  EXPECT_EQ(one->discount_approval_threshold, 750);
  exec("UPDATE settings SET max_discount_percent = NULL, max_discount_amount = NULL, "
       "discount_approval_threshold = NULL");
  auto defaults = discounts::get_discount_limits_command(ctx_, {owner_});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->max_discount_amount, 5000);
  // An empty update is accepted even while the stored limits are NULL.
  EXPECT_EQ(error_of(update("{}")), "<ok>");
  EXPECT_EQ(error_of(discounts::update_discount_limits_command(ctx_, {cashier_, {}})),
            "Permission denied: settings:edit_billing permission required");
}

TEST_F(DiscountsTest, ReasonsListedActiveOnlyInDisplayOrder) {
  // Display order 0 brings dr_8, "Other", to the front, and the deactivated dr_2 must drop out of
  // the list.
  exec("UPDATE discount_reasons SET display_order = 0 WHERE id = 'dr_8';"
       "UPDATE discount_reasons SET is_active = 0 WHERE id = 'dr_2'");
  auto reasons = discounts::get_discount_reasons_command(ctx_, {cashier_});
  ASSERT_TRUE(reasons.ok()) << reasons.error();
  std::string names;
  // A star marks the reasons that require approval, so one string checks order, membership and
  // flag together.
  for (const auto& r : *reasons) names += r.name + (r.requires_approval ? "*" : "") + ",";
  EXPECT_EQ(names, "Other,Regular customer,Delayed service,Special occasion,Promotion,Staff meal*,Complimentary*,");
  // The inactive reason still decides the rule.
  auto needed = discounts::check_discount_approval_required_command(ctx_, {cashier_, 1, "dr_2"});
  // An amount of 1 is far below the threshold of 500, so approval is demanded here by the reason
  // alone.
  ASSERT_TRUE(needed.ok());
  EXPECT_TRUE(*needed);
  // The threshold is exclusive: exactly 500 needs no approval and 500.01 does, even with dr_1, a
  // reason that carries no approval flag.
  EXPECT_FALSE(*discounts::check_discount_approval_required_command(ctx_, {cashier_, 500, std::nullopt}));
  EXPECT_TRUE(*discounts::check_discount_approval_required_command(ctx_, {cashier_, 500.01, "dr_1"}));
}

}  // namespace
}  // namespace tavolyn::discounts
