// Manual discounts and coupons through the browser host, each command called
// as the page calls it, with the texts the page shows.

#include <gtest/gtest.h>

#include "crypto/credentials.hpp"
#include "host_road_fixture.hpp"

namespace tavolyn::discounts {
namespace {

using DiscountsRoadTest = testing::HostRoadTest;

// Looks at the reply's text and not at its status, so the tests check the status separately where
// it matters.
bool has(const std::pair<unsigned, std::string>& reply, const std::string& part) {
  return reply.second.find(part) != std::string::npos;
}

// One order passes through all the commands in turn, and each change is undone before the next
// kind is tried, so the expected amounts don't build on one another.
TEST_F(DiscountsRoadTest, EveryDiscountCommandAnswersThroughTheHost) {
  auto pin = crypto::hash_pin("123456");
  ASSERT_TRUE(pin.ok());
  // The line of 2 at 150 gives the subtotal of 300, and 5 percent tax the total of 315. The
  // settings row stores the PIN as a hash, while the calls below send it in plain digits.
  exec("UPDATE settings SET manager_pin = '" + *pin + "';"
       "INSERT INTO categories (id, name) VALUES ('c-food', 'Food');"
       "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m-1', 'c-food', 'Thali', 150, 5);"
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, created_at, "
       "updated_at) VALUES ('o-1', 'T1-001', 'takeaway', 'active', 300, 315, '2025-03-14', "
       "'2025-03-14T09:00:00+05:30', '2025-03-14T09:00:00+05:30');"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) VALUES "
       "('l1', 'o-1', 'm-1', 'Thali', 2, 150, 5, 300);"
       "INSERT INTO coupons (id, code, discount_type, discount_value, per_customer_limit, valid_from) VALUES "
       "('cp-1', 'WELCOME', 'percentage', 10, 0, '2020-01-01')");

  // The arguments are passed without the outer braces. The set-up changed nothing but the PIN, so
  // these are the limits the settings row already had.
  auto limits = invoke("get_discount_limits", "");
  EXPECT_EQ(limits, std::make_pair(200u, std::string(R"({"maxDiscountPercent":50.0,"maxDiscountAmount":5000.0,)"
                                                     R"("discountApprovalThreshold":500.0})")));
  // A refusal arrives as status 400 with the message as a JSON string, which is why the expected
  // text has quotes of its own.
  EXPECT_EQ(invoke("update_discount_limits", R"("input":{"maxDiscountPercent":101})"),
            std::make_pair(400u, std::string(R"("max_discount_percent must be between 0 and 100")")));
  auto reasons = invoke("get_discount_reasons", "");
  ASSERT_EQ(reasons.first, 200u);
  // Position 1 is directly after the array's opening bracket, so dr_1 must be the first reason
  // listed.
  EXPECT_EQ(reasons.second.find(R"({"id":"dr_1","name":"Regular customer","requiresApproval":false)"), 1u)
      << reasons.second;
  // 10 is far below the threshold of 500, so it is the reason that calls for approval here.
  EXPECT_EQ(invoke("check_discount_approval_required", R"("discountAmount":10,"reasonId":"dr_7")"),
            std::make_pair(200u, std::string("true")));

  // 10 percent of 300 takes off 30 and leaves 270; the removal that follows must bring back 300.
  auto item = invoke("apply_item_discount",
                     R"("orderItemId":"l1","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
  ASSERT_EQ(item.first, 200u) << item.second;
  EXPECT_TRUE(has(item, R"("discountAmount":30.0)") && has(item, R"("totalPrice":270.0)")) << item.second;
  EXPECT_TRUE(has(invoke("remove_item_discount", R"("orderItemId":"l1")"), R"("totalPrice":300.0)"));
  EXPECT_EQ(invoke("comp_item", R"("orderItemId":"l1","input":{"reason":"Late"})"),
            std::make_pair(400u, std::string(R"("Complimentary items require manager approval. )"
                                             R"(Please enter manager PIN.")")));
  // The same call as the refused one, now with the PIN, so the PIN is what makes the difference.
  auto comped = invoke("comp_item", R"("orderItemId":"l1","input":{"reason":"Late","managerPin":"123456"})");
  ASSERT_EQ(comped.first, 200u) << comped.second;
  EXPECT_TRUE(has(comped, R"("isComp":true)")) << comped.second;
  EXPECT_TRUE(has(invoke("uncomp_item", R"("orderItemId":"l1")"), R"("isComp":false)"));

  // A bill discount is accepted here without a reason and, at 20, without a PIN.
  auto bill = invoke("apply_bill_discount", R"("orderId":"o-1","input":{"discountType":"fixed","discountValue":20})");
  ASSERT_EQ(bill.first, 200u) << bill.second;
  EXPECT_TRUE(has(bill, R"("discountAmount":20.0)")) << bill.second;
  // The cleared field stays in the reply as null and isn't left out.
  EXPECT_TRUE(has(invoke("remove_bill_discount", R"("orderId":"o-1")"), R"("discountType":null)"));

  // Validation takes the amount from the call, not from an order: 10 percent of 999.99 is 99.999,
  // answered as 100.0.
  auto checked = invoke("validate_coupon", R"("code":"welcome","orderAmount":999.99,"orderType":"takeaway")");
  ASSERT_EQ(checked.first, 200u) << checked.second;
  // Position 0 pins the start of the reply: isValid comes first, then the coupon with its id.
  EXPECT_EQ(checked.second.find(R"({"isValid":true,"coupon":{"id":"cp-1")"), 0u) << checked.second;
  EXPECT_TRUE(has(checked, R"("discountAmount":100.0,"errorMessage":null})")) << checked.second;
  auto applied = invoke("apply_coupon", R"("orderId":"o-1","input":{"couponCode":"welcome"})");
  ASSERT_EQ(applied.first, 200u) << applied.second;
  EXPECT_TRUE(has(applied, R"("couponCode":"welcome")")) << applied.second;
  auto removed = invoke("remove_coupon", R"("orderId":"o-1")");
  ASSERT_EQ(removed.first, 200u) << removed.second;
  EXPECT_TRUE(has(removed, R"("couponCode":null)")) << removed.second;
}

}  // namespace
}  // namespace tavolyn::discounts
