// Coupons through the command bodies: the checks in their order, the
// discount, applying (and replacing) a coupon, and giving its use back.

#include <gtest/gtest.h>

#include "commands/coupons/coupons.hpp"
#include "commands/offers/order_offer.hpp"
#include "discounts_fixture.hpp"

namespace tavolyn::coupons {
namespace {

using testing::DiscountsTest;

// The helpers wrap the validation command, which judges a code against an amount the caller gives;
// no order is named or changed by them.
class CouponsTest : public DiscountsTest {
 protected:
  // A refused coupon is still an ok result: the refusal sits in is_valid and error_message. If the
  // command itself fails, for instance on a bad session, the failure is recorded and a default
  // value returned, so callers can read the fields without touching a missing result. An empty
  // token stands for the owner's session.
  models::CouponValidation check(const std::string& code, double amount, const std::string& type = "takeaway",
                                 std::optional<std::string> phone = std::nullopt, const std::string& token = "") {
    auto v = validate_coupon_command(ctx_, {token.empty() ? owner_ : token, code, amount, type, phone});
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? *v : models::CouponValidation{};
  }
  // Folds an outcome into one string, so a table row can expect either kind: 10 percent of 999.99
  // reads "valid 100", a refusal reads as its message. A refusal without a message becomes "?",
  // which equals none of the expected answers.
  std::string verdict(const std::string& code, double amount, const std::string& type = "takeaway",
                      std::optional<std::string> phone = std::nullopt) {
    auto v = check(code, amount, type, phone);
    return v.is_valid ? "valid " + discounts::plain_number(v.discount_amount) : v.error_message.value_or("?");
  }
};

// Most coupons here break a single rule, so the answer shows which check fired. OFFLINE breaks
// two, being inactive and long expired, and so fixes the order: the active flag is judged before
// the dates.
TEST_F(CouponsTest, ChecksAnswerInTheirOrder) {
  // today is 2025-03-14 on the test clock
  coupon("c1", "OFF", "percentage", 10);
  coupon("c2", "OLD", "fixed", 50, "valid_until = '2025-03-13'");
  // A start with a time of day on the clock's own date is expected to be not yet valid, while the
  // bare date of TODAY passes.
  coupon("c3", "SOON", "fixed", 50, "valid_from = '2025-03-14 09:00'");
  // A limit of 0 is a real limit that is already used up. The per-customer limit differs: the
  // fixture sets it to 0, and OFF then passes without a phone.
  coupon("c4", "NONE", "fixed", 50, "usage_limit = 0");
  coupon("c5", "MIN", "fixed", 50, "min_order_amount = 500");
  // The allowed types are stored as the text of a JSON array. A call with an empty order type is
  // let through even so, as the third TYPES row shows.
  coupon("c6", "TYPES", "fixed", 50, "applicable_order_types = '[\"takeaway\",\"dine_in\"]'");
  coupon("c7", "ONCE", "fixed", 50, "per_customer_limit = 1");
  // Any flag value but 1 has to be read strictly here: 2 counts as inactive, not as true.
  coupon("c8", "OFFLINE", "fixed", 50, "is_active = 2, valid_until = '2020-01-01'");
  // Both ends of the period are inclusive, so a coupon may start and end on the same day.
  coupon("c9", "TODAY", "fixed", 50, "valid_from = '2025-03-14', valid_until = '2025-03-14'");
  // Empty text is not the same as no restriction: it allows no takeaway order.
  coupon("c10", "EMPTY", "fixed", 50, "applicable_order_types = ''");
  // This row is the one earlier use of ONCE. It exhausts the limit of 1 for phone 98450 and leaves
  // 98451 free.
  exec("INSERT INTO coupon_usages (id, coupon_id, order_id, customer_phone, discount_applied) VALUES "
       "('u1', 'c7', 'o-old', '98450', 50)");
  // The phone is optional because "none given" and "given but empty" are separate inputs; for ONCE
  // both must ask for a number.
  struct Case {
    const char* code;
    double amount;
    const char* type;
    std::optional<std::string> phone;
    const char* answer;
  } cases[] = {
      {"off", 999.99, "takeaway", {}, "valid 100"},  // ASCII case ignored
      {" OFF", 100, "takeaway", {}, "Coupon code not found"},
      {"OFFLINE", 100, "takeaway", {}, "Coupon is not active"},
      {"SOON", 100, "takeaway", {}, "Coupon is not yet valid"},
      {"OLD", 100, "takeaway", {}, "Coupon has expired"},
      {"TODAY", 100, "takeaway", {}, "valid 50"},
      {"NONE", 100, "takeaway", {}, "Coupon usage limit exceeded"},
      {"MIN", 499.99, "takeaway", {}, "Minimum order amount is 500"},
      {"MIN", 500, "takeaway", {}, "valid 50"},
      {"TYPES", 100, "delivery", {}, "Coupon not valid for delivery orders"},
      {"TYPES", 100, "dine_in", {}, "valid 50"},
      {"TYPES", 100, "", {}, "valid 50"},
      {"EMPTY", 100, "takeaway", {}, "Coupon not valid for takeaway orders"},
      {"ONCE", 100, "takeaway", {}, "Phone number required to use this coupon"},
      {"ONCE", 100, "takeaway", "", "Phone number required to use this coupon"},
      {"ONCE", 100, "takeaway", "98450", "You have already used this coupon"},
      {"ONCE", 100, "takeaway", "98451", "valid 50"},
      {"OFF", 30, "takeaway", {}, "valid 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.code, c.amount, c.type, c.phone), c.answer) << c.code;
}

// The same bad token gives two outcomes. With 51 characters the length check answers first, as an
// ok result carrying a refusal; with a short code the session check is reached and the command
// fails.
TEST_F(CouponsTest, CodeLengthIsCountedInCharactersBeforeTheSession) {
  auto too_long = validate_coupon_command(ctx_, {"not-a-session", std::string(51, 'A'), 100, "takeaway", {}});
  ASSERT_TRUE(too_long.ok());
  EXPECT_EQ(too_long->error_message, std::optional<std::string>("Coupon code is too long (max 50 characters)"));
  EXPECT_FALSE(too_long->coupon.has_value());
  // Exactly 50 characters pass the length check and get as far as the lookup, which finds nothing.
  EXPECT_EQ(check(std::string(50, 'A'), 100).error_message, std::optional<std::string>("Coupon code not found"));
  std::string wide;
  // Each round adds one character of three UTF-8 bytes, so the code has 17 characters in 51 bytes.
  // Counting bytes would wrongly refuse it as too long.
  for (int i = 0; i < 17; ++i) wide += "\xE2\x82\xB9";
  EXPECT_EQ(check(wide, 100).error_message, std::optional<std::string>("Coupon code not found"));
  EXPECT_EQ(error_of(validate_coupon_command(ctx_, {"not-a-session", "OFF", 100, "takeaway", {}})),
            "Invalid or expired session");
}

// The calculation needs no database, just the coupon's fields and an amount. 50 percent of 1000 is
// 500, which the coupon's own cap lowers to 200.
TEST(CouponDiscount, CapsAndRounding) {
  models::Coupon c;
  c.discount_type = "percentage";
  c.discount_value = 50;
  c.max_discount_amount = 200;
  EXPECT_EQ(coupon_discount(c, 1000), 200);
  c.discount_type = "fixed";
  c.discount_value = 200;
  // With the cap gone, the order amount is what brings the fixed 200 down to 150: a discount can't
  // exceed what it is taken from.
  c.max_discount_amount.reset();
  EXPECT_EQ(coupon_discount(c, 150), 150);
  c.discount_type = "percentage";
  c.discount_value = 100;
  // The fraction must survive: a full discount returns 123.45 itself, not a whole number.
  EXPECT_EQ(coupon_discount(c, 123.45), 123.45);
}

// The coupon is stored as SAVE10 and applied as save10. The order, its reason text and the log
// keep the typed form, while the use is tied to the coupon by id.
TEST_F(CouponsTest, ApplyWritesOrderUseCountAndLogAsTyped) {
  coupon("c1", "SAVE10", "percentage", 10);
  line("o-1", "l-1", 999.99, 1);
  amounts("o-1", 999.99, 0, 0, 0);
  auto order = apply_coupon("o-1", "save10");
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->coupon_code, std::optional<std::string>("save10"));
  EXPECT_EQ(order->discount_reason, std::optional<std::string>("Coupon: save10"));
  EXPECT_EQ(order->discount_type, std::optional<std::string>("coupon"));
  EXPECT_DOUBLE_EQ(order->discount_amount, 100);
  EXPECT_EQ(text("SELECT usage_count || '' FROM coupons"), "1");
  // In SQLite, joining NULL with || makes the whole text NULL, so the missing phone is replaced by
  // a word before comparing.
  EXPECT_EQ(text("SELECT coupon_id || '|' || discount_applied || '|' || COALESCE(customer_phone, 'null') "
                 "FROM coupon_usages"),
            "c1|100.0|null");
  EXPECT_EQ(text("SELECT discount_type || '|' || discount_value || '|' || discount_amount || '|' || reason_text || "
                 "'|' || coupon_id || '|' || approved_by_pin FROM discount_logs"),
            "coupon|10.0|100.0|Coupon: save10|c1|0");
  auto sent = sync_sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(R"("changedFields":["coupon"])"), std::string::npos) << sent[0];
}

// The order is changed step by step so that a different guard answers each time. Codes are chosen
// that would also fail a later check, which shows which guard comes first.
TEST_F(CouponsTest, ApplyRefusesBeforeWriting) {
  coupon("c1", "MIN", "fixed", 50, "min_order_amount = 500");
  line("o-1", "l-1", 100, 1);
  amounts("o-1", 100, 0, 0, 0);
  EXPECT_EQ(error_of(apply_coupon("o-1", "MIN")), "Minimum order amount is 500");
  EXPECT_EQ(error_of(apply_coupon("nope", "MIN")), "Order not found: Query returned no rows");
  exec("UPDATE orders SET offer_id = 'off' WHERE id = 'o-1'");
  // No coupon has this code, yet the offer is what gets reported, so the offer guard runs before
  // the coupon lookup.
  EXPECT_EQ(error_of(apply_coupon("o-1", "MISSING")),
            "Order has a promotional offer applied. Remove the offer before applying a coupon.");
  exec("UPDATE orders SET offer_id = NULL WHERE id = 'o-1';"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-1', 'o-1', 10, 'cash', 'completed', '2025-03-14')");
  // The order's 100 is still below the coupon's minimum of 500, so this answer shows that the
  // payment guard comes before the coupon's own checks.
  EXPECT_EQ(error_of(apply_coupon("o-1", "MIN")), offers::kCompletedPaymentText);
  EXPECT_EQ(error_of(remove_coupon_command(ctx_, {owner_, "o-1"})), offers::kCompletedPaymentText);
  // Neither count can be negative, so a sum of 0 proves both tables empty after all the refusals.
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usages") + count("SELECT COUNT(*) FROM discount_logs"), 0);
  // A phone given as empty text does not fall back to the order's.
  exec("DELETE FROM payments; UPDATE orders SET customer_phone = '98450' WHERE id = 'o-1'");
  coupon("c2", "ONCE", "fixed", 10, "per_customer_limit = 1");
  EXPECT_EQ(error_of(coupons::apply_coupon_command(ctx_, {owner_, "o-1", {"ONCE", ""}})),
            "Phone number required to use this coupon");
  // The helper passes no phone at all, and then the order's own number is used for the limit and
  // stored with the use.
  ASSERT_TRUE(apply_coupon("o-1", "ONCE").ok());
  EXPECT_EQ(text("SELECT customer_phone FROM coupon_usages"), "98450");
}

// Follows the use count through a replacement: c1 goes from 4 to 5 and back to 4, c2 from 0 to 1
// and, on removal, back to 0.
TEST_F(CouponsTest, ASecondCouponGivesTheFirstOneItsUseBack) {
  coupon("c1", "FIRST", "fixed", 50, "usage_count = 4");
  coupon("c2", "SECOND", "fixed", 80);
  line("o-1", "l-1", 500, 1);
  amounts("o-1", 500, 0, 0, 0);
  ASSERT_TRUE(apply_coupon("o-1", "FIRST").ok());
  ASSERT_TRUE(apply_coupon("o-1", "SECOND").ok());
  // The inner query sorts the rows so that the joined text comes out in id order.
  EXPECT_EQ(text("SELECT group_concat(id || '=' || usage_count) FROM (SELECT * FROM coupons ORDER BY id)"),
            "c1=4,c2=1");
  EXPECT_EQ(text("SELECT group_concat(coupon_id) FROM coupon_usages"), "c2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM discount_logs WHERE discount_type = 'coupon'"), 2);  // logs stay

  // Drops the messages of the two applies, so that the count below covers the removal alone.
  sync_sent();
  auto removed = remove_coupon_command(ctx_, {owner_, "o-1"});
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_FALSE(removed->coupon_id.has_value());
  EXPECT_EQ(removed->discount_amount, 0);
  EXPECT_EQ(text("SELECT group_concat(id || '=' || usage_count) FROM (SELECT * FROM coupons ORDER BY id)"),
            "c1=4,c2=0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM coupon_usages"), 0);
  auto sent = sync_sent();
  // Removal announces the cleared discount first and the coupon second; the indexes below rely on
  // that order.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find(R"("changedFields":["discount"])"), std::string::npos) << sent[0];
  EXPECT_NE(sent[1].find(R"("changedFields":["coupon"])"), std::string::npos) << sent[1];

  // A count already at 0 stays there; an order without a coupon still clears its manual discount.
  exec("UPDATE orders SET coupon_id = 'c2', discount_amount = 20, discount_type = 'fixed' WHERE id = 'o-1'");
  // The coupon id was put back by hand, without a usage row, while c2's count is already 0. Giving
  // back a use must not take it to -1.
  ASSERT_TRUE(remove_coupon_command(ctx_, {owner_, "o-1"}).ok());
  EXPECT_EQ(text("SELECT usage_count || '' FROM coupons WHERE id = 'c2'"), "0");
  exec("UPDATE orders SET discount_amount = 20, discount_type = 'fixed' WHERE id = 'o-1'");
  auto cleared = remove_coupon_command(ctx_, {owner_, "o-1"});
  ASSERT_TRUE(cleared.ok());
  EXPECT_FALSE(cleared->discount_type.has_value());
}

}  // namespace
}  // namespace tavolyn::coupons
