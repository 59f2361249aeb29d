// Discounts on one line and complimentary lines through the command bodies:
// the amounts, the log row, the approval rule, the comp's one transaction,
// and the guards that keep a paid order's lines as they are.

#include <gtest/gtest.h>

#include "commands/discounts/item_discounts.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/payment_lock.hpp"
#include "discounts_fixture.hpp"

namespace tavolyn::discounts {
namespace {

using testing::DiscountsTest;

// Whichever value is given, the other is derived: a fixed 100 off 120 is 83.33 percent and leaves
// 20. A percentage is held to 100 and a fixed amount to the subtotal, so the total can't fall
// below 0.
TEST(ItemDiscountAmounts, CapRoundAndDeriveTheOtherValue) {
  struct Case {
    const char* type;
    double value, subtotal, percent, amount, total;
  } cases[] = {
      {"percentage", 10, 300, 10, 30, 270},
      {"percentage", 150, 200, 100, 200, 0},     // capped at 100 %
      {"fixed", 100, 120, 83.33, 100, 20},
      {"fixed", 250, 200, 100, 200, 0},          // capped at the subtotal
      {"percentage", 33.333, 45, 33.33, 15, 30},  // 14.9985 rounds to 15
      {"percentage", 12.345, 100, 12.35, 12.35, 87.65},
      {"percentage", 0, 80, 0, 0, 80},
  };
  for (const auto& c : cases) {
    auto a = item_discount_amounts(c.type, c.value, c.subtotal);
    // This comparison allows for the last bits of a double but not for a missing rounding: 83.3333
    // against 83.33 would fail.
    EXPECT_DOUBLE_EQ(a.percent, c.percent) << c.type << " " << c.value;
    EXPECT_DOUBLE_EQ(a.amount, c.amount) << c.type << " " << c.value;
    EXPECT_DOUBLE_EQ(a.total, c.total) << c.type << " " << c.value;
  }
}

// The reason's stored name goes into the log when its id is known, whatever free text came along.
// The type is logged with an "item_" prefix.
TEST_F(DiscountsTest, ItemDiscountWritesLineLogAndOrderTotals) {
  line("o-1", "l-1", 150, 2);
  line("o-1", "l-2", 100, 1);
  auto item = item_discount("l-1", R"({"discountType":"percentage","discountValue":10,"reasonId":"dr_1",)"
                                   R"("reasonText":"ignored when the id names a reason"})");
  ASSERT_TRUE(item.ok()) << item.error();
  EXPECT_DOUBLE_EQ(item->discount_percent, 10);
  EXPECT_DOUBLE_EQ(item->discount_amount, 30);
  EXPECT_DOUBLE_EQ(item->total_price, 270);
  EXPECT_EQ(text("SELECT discount_type || '|' || discount_value || '|' || discount_amount || '|' || reason_id || "
                 "'|' || reason_text || '|' || approved_by_pin || '|' || order_id FROM discount_logs"),
            "item_percentage|10.0|30.0|dr_1|Regular customer|0|o-1");
  // The helper that inserts lines sets no subtotal, so 370 comes from the command's own
  // recalculation: 270 for the discounted line plus 100 for the other.
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = 'o-1'"), 370);

  // The log keeps the value as given, before the cap; a reason id naming no
  // reason falls back to the free text.
  auto capped = item_discount("l-2", R"({"discountType":"percentage","discountValue":150,"reasonId":"nope",)"
                                     R"("reasonText":"Birthday"})");
  ASSERT_TRUE(capped.ok()) << capped.error();
  // 150 percent is capped at the line's 100, which leaves 0, while the log still shows the 150
  // that was asked for.
  EXPECT_DOUBLE_EQ(capped->total_price, 0);
  EXPECT_EQ(text("SELECT discount_value || '|' || discount_amount || '|' || reason_id || '|' || reason_text "
                 "FROM discount_logs WHERE order_item_id = 'l-2'"),
            "150.0|100.0|nope|Birthday");
}

// Where an input breaks two rules, the expected text shows which check runs first: the long reason
// is reported although the session is bad too.
TEST_F(DiscountsTest, ItemDiscountRefusalsComeInOrder) {
  line("o-1", "l-1", 100, 1);
  std::string long_reason(501, 'x');
  EXPECT_EQ(error_of(discounts::apply_item_discount_command(
                ctx_, {"no-such-session", "l-1",
                       testing::input_of<commands::ApplyItemDiscountInput>(
                           R"({"discountType":"fixed","discountValue":1,"reasonId":"dr_1","reasonText":")" +
                           long_reason + "\"}")})),
            "Reason text is too long (max 500 characters, got 501)");
  // 200 characters of three bytes each are 200 characters.
  std::string wide;
  // 600 bytes in all, which a limit counted in bytes would refuse at 500.
  for (int i = 0; i < 200; ++i) wide += "\xE2\x82\xB9";
  EXPECT_TRUE(item_discount("l-1", R"({"discountType":"fixed","discountValue":1,"reasonId":"dr_1","reasonText":")" +
                                       wide + "\"}")
                  .ok());
  // The type is compared with its exact spelling; unlike a coupon code, it does not ignore case.
  EXPECT_EQ(error_of(item_discount("l-1", R"({"discountType":"Percentage","discountValue":1,"reasonId":"dr_1"})")),
            kInvalidType);
  EXPECT_EQ(error_of(item_discount("l-1", R"({"discountType":"fixed","discountValue":-1,"reasonId":"dr_1"})")),
            kNegativeValue);
  EXPECT_EQ(error_of(item_discount("missing", R"({"discountType":"fixed","discountValue":1,"reasonId":"dr_1"})")),
            "Order item not found: Query returned no rows");
  exec("UPDATE orders SET offer_id = 'off-1' WHERE id = 'o-1'");
  EXPECT_EQ(error_of(item_discount("l-1", R"({"discountType":"fixed","discountValue":1,"reasonId":"dr_1"})")),
            "Order has a promotional offer applied. Remove the offer before applying item discounts.");
  // The order has an offer by now, yet the missing PIN is reported: a comp settles approval before
  // it looks at the offer. Once the PIN is set, the same call reaches the offer guard.
  EXPECT_EQ(error_of(comp("l-1", R"({"reason":"late","managerPin":"1234"})")),
            "Manager PIN not configured. Please set a manager PIN in settings.");
  set_manager_pin("1234");
  EXPECT_EQ(error_of(comp("l-1", R"({"reason":"late","managerPin":"1234"})")),
            "Order has a promotional offer applied. Remove the offer before comping items.");
}

// Two things call for approval: an amount above the threshold of 500, or a reason flagged for it.
// The line costs 1000, so none of the amounts is cut down by the subtotal.
TEST_F(DiscountsTest, ApprovalFollowsThresholdAndReason) {
  set_manager_pin("1234");
  line("o-1", "l-1", 1000, 1);
  // Left open on purpose: each call adds the number, the reason and the closing brace.
  const std::string fixed = R"({"discountType":"fixed","discountValue":)";
  // Equal to the threshold passes without a PIN, and a PIN given anyway is not recorded as approval.
  ASSERT_TRUE(item_discount("l-1", fixed + R"(500,"reasonId":"dr_1","managerPin":"9999"})").ok());
  // The 9999 sent along is not the manager's PIN and still did no harm, because a PIN that isn't
  // needed is not checked.
  EXPECT_EQ(text("SELECT approved_by_pin || '' FROM discount_logs"), "0");
  EXPECT_EQ(error_of(item_discount("l-1", fixed + R"(500.01,"reasonId":"dr_1"})")), kApprovalRequired);
  EXPECT_EQ(error_of(item_discount("l-1", fixed + R"(5,"reasonId":"dr_6"})")), kApprovalRequired);
  // An inactive reason still counts in the rule.
  exec("UPDATE discount_reasons SET is_active = 0 WHERE id = 'dr_6'");
  EXPECT_EQ(error_of(item_discount("l-1", fixed + R"(5,"reasonId":"dr_6"})")), kApprovalRequired);
  // An empty PIN gets a message of its own, different from the one for a PIN left out.
  EXPECT_EQ(error_of(item_discount("l-1", fixed + R"(5,"reasonId":"dr_6","managerPin":""})")),
            "Manager PIN is required");
  // The trailing space counts as part of the PIN; the input isn't trimmed.
  EXPECT_EQ(error_of(item_discount("l-1", fixed + R"(5,"reasonId":"dr_6","managerPin":"1234 "})")),
            "Invalid manager PIN");
  auto approved = item_discount("l-1", fixed + R"(600,"reasonId":"dr_1","managerPin":"1234"})");
  ASSERT_TRUE(approved.ok()) << approved.error();
  // The filter picks the row of this call, as the discount of 500 has left a row too.
  EXPECT_EQ(text("SELECT approved_by_pin || '' FROM discount_logs WHERE discount_value = 600"), "1");
  // A reason whose flag holds 2 is not one that requires approval.
  exec("UPDATE discount_reasons SET requires_approval = 2 WHERE id = 'dr_5'");
  EXPECT_TRUE(item_discount("l-1", fixed + R"(5,"reasonId":"dr_5"})").ok());
}

TEST_F(DiscountsTest, CompWritesLineLogAndAuditTogether) {
  set_manager_pin("1234");
  line("o-1", "l-1", 40, 3);
  // The line doesn't exist either, so the request for a PIN comes before the line is looked up.
  EXPECT_EQ(error_of(comp("missing", R"({"reason":"x"})")),
            "Complimentary items require manager approval. Please enter manager PIN.");
  // Quotes, a backslash and a line break in the reason test the audit entry, whose details are
  // JSON text: unless they are escaped, the stored text would not parse.
  auto item = comp("l-1", "{\"reason\":\"Said \\\"cold\\\" \\\\ twice\\nthen left\",\"managerPin\":\"1234\"}");
  ASSERT_TRUE(item.ok()) << item.error();
  EXPECT_TRUE(item->is_comp);
  EXPECT_DOUBLE_EQ(item->discount_percent, 100);
  EXPECT_DOUBLE_EQ(item->discount_amount, 120);
  EXPECT_DOUBLE_EQ(item->total_price, 0);
  EXPECT_EQ(item->comp_reason, std::optional<std::string>("Said \"cold\" \\ twice\nthen left"));
  EXPECT_EQ(text("SELECT discount_type || '|' || discount_value || '|' || discount_amount || '|' || "
                 "COALESCE(reason_id, 'null') || '|' || approved_by_pin FROM discount_logs"),
            "comp|100.0|120.0|null|1");
  auto details = text("SELECT details FROM audit_logs WHERE action = 'comp_item'");
  // The amount is written as 120 here, while the REAL column of the log reads 120.0.
  EXPECT_EQ(details, R"({"order_id":"o-1","amount":120,"reason":"Said \"cold\" \\ twice\nthen left"})");
  EXPECT_TRUE(json::parse(details).ok());
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = 'o-1'"), 0);

  // Uncomp on the line restores it and leaves its own audit entry.
  auto back = discounts::uncomp_item_command(ctx_, {owner_, "l-1"});
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->is_comp);
  // 3 at 40 is 120 again, so the full price comes back from the zero that the comp had set.
  EXPECT_DOUBLE_EQ(back->total_price, 120);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'uncomp_item'"), R"({"order_id":"o-1"})");
}

// With the PIN rule switched off, the comp gets as far as its writes. Dropping the audit table
// makes one of them fail, and the line and the discount log must then be as before, which holds
// only if all of them share one transaction.
TEST_F(DiscountsTest, AFailedCompAuditLeavesEverythingAsItWas) {
  exec("UPDATE settings SET require_pin_for_comp = 0");
  line("o-1", "l-1", 40, 3);
  exec("DROP TABLE audit_logs");
  auto failed = comp("l-1", R"({"reason":"x"})");
  ASSERT_FALSE(failed.ok());
  // rfind from position 0 tests for a prefix; what follows it is left open.
  EXPECT_EQ(failed.error().rfind("Audit log failed for comp item: ", 0), 0u) << failed.error();
  EXPECT_EQ(text("SELECT is_comp || '|' || total_price FROM order_items WHERE id = 'l-1'"), "0|120.0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM discount_logs"), 0);
}

TEST_F(DiscountsTest, RemovingAnItemDiscountRestoresTheUnroundedSubtotal) {
  line("o-1", "l-1", 33.33, 3);
  ASSERT_TRUE(item_discount("l-1", R"({"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})").ok());
  auto item = discounts::remove_item_discount_command(ctx_, {owner_, "l-1"});
  ASSERT_TRUE(item.ok()) << item.error();
  // Compared exactly, with the same product the fixture stored. A total rounded to two decimals
  // could differ in its last bits.
  EXPECT_EQ(item->total_price, 33.33 * 3);
  EXPECT_EQ(item->discount_amount, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM discount_logs"), 1);  // removal logs nothing
}

// The guards run on the line's order before any line command changes a price.
TEST_F(DiscountsTest, LineCommandsRefuseAnOrderBeingPaid) {
  // Without this the comp would be refused for its missing PIN, and the guard would not be what
  // answers.
  exec("UPDATE settings SET require_pin_for_comp = 0");
  line("o-1", "l-1", 100, 1);
  // Runs all four commands against the order's present state. The line has neither a discount nor
  // a comp, so the two undo commands also show that the guard answers before anything else about
  // the line matters.
  auto calls = [&] {
    return std::vector<std::string>{
        error_of(item_discount("l-1", R"({"discountType":"fixed","discountValue":1,"reasonId":"dr_1"})")),
        error_of(discounts::remove_item_discount_command(ctx_, {owner_, "l-1"})),
        error_of(comp("l-1", R"({"reason":"x"})")),
        error_of(discounts::uncomp_item_command(ctx_, {owner_, "l-1"})),
    };
  };
  exec("UPDATE orders SET payment_locked = 1 WHERE id = 'o-1'");
  for (const auto& e : calls()) EXPECT_EQ(e, orders::kPaymentLockedText);
  // The lock is lifted first, so that the completed payment is the one thing left to refuse the
  // calls.
  exec("UPDATE orders SET payment_locked = 0 WHERE id = 'o-1';"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-1', 'o-1', 10, 'cash', 'completed', '2025-03-14')");
  for (const auto& e : calls()) EXPECT_EQ(e, offers::kCompletedPaymentText);
  // After eight refused calls the line still has its first price and no discount.
  EXPECT_EQ(text("SELECT total_price || '|' || discount_amount FROM order_items"), "100.0|0.0");
}

}  // namespace
}  // namespace tavolyn::discounts
