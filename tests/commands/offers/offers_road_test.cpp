// Offers' road through the browser host, each command called as the page
// calls it: an offer made, listed and changed, the cart's applicable offers,
// the offer put on a stored order and taken off again, the guard once money
// was taken, and the offer deleted.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/offers/offer.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::offers {
namespace {

using OffersRoadTest = testing::HostRoadTest;

// Each step works on what the one before left, so the order of the calls matters. invoke gives
// back the status and the raw JSON body, which is why error texts are expected inside quotes.
TEST_F(OffersRoadTest, AnOfferIsMadeFoundAppliedRemovedAndDeleted) {
  // The order's lines add up to 400 + 250 = 650, its stored subtotal; 5 percent tax makes the
  // total 682.5.
  exec("INSERT INTO categories (id, name) VALUES ('c-food', 'Food');"
       "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES "
       "('m-paneer', 'c-food', 'Paneer Tikka', 200, 5), ('m-dal', 'c-food', 'Dal Makhani', 250, 5);"
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, created_at, "
       "updated_at) VALUES ('o-1', 'T1-001', 'takeaway', 'active', 650, 682.5, '2025-03-14', "
       "'2025-03-14T09:00:00+05:30', '2025-03-14T09:00:00+05:30');"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) VALUES "
       "('l1', 'o-1', 'm-paneer', 'Paneer Tikka', 2, 200, 5, 400), ('l2', 'o-1', 'm-dal', 'Dal Makhani', 1, 250, 5, 250);");

  // Offer types are compared in exact letter case; the lower-case form is a known type.
  EXPECT_EQ(invoke("create_offer", R"("input":{"name":"Lunch","offerType":"BOGO","validFrom":"2025-01-01",)"
                                   R"("rules":[],"rewards":[]})"),
            std::make_pair(400u, std::string(R"("Invalid offer type: BOGO")")));
  auto created = invoke("create_offer", R"("input":{"name":"Lunch","offerType":"category","validFrom":"2025-01-01",)"
                                        R"("rules":[{"ruleType":"buy_category","categoryId":"c-food","minQuantity":2}],)"
                                        R"("rewards":[{"rewardType":"discount_category","categoryId":"c-food",)"
                                        R"("discountType":"percent","discountValue":10}]})");
  ASSERT_EQ(created.first, 200u) << created.second;
  auto offer = json::from_json<models::OfferDetail>(created.second);
  ASSERT_TRUE(offer.ok()) << created.second;
  // The input names the category by id alone; its name is looked up for the answer.
  EXPECT_EQ(offer->rules.at(0).category_name, std::optional<std::string>("Food"));

  auto listed = invoke("get_offers", "");
  ASSERT_EQ(listed.first, 200u) << listed.second;
  EXPECT_NE(listed.second.find(R"("name":"Lunch")"), std::string::npos);
  // Just the priority is sent. The steps below still find the type, rule and reward, so members
  // left out keep their values.
  auto changed = invoke("update_offer", R"("offerId":")" + offer->id + R"(","input":{"priority":3})");
  ASSERT_EQ(changed.first, 200u) << changed.second;
  EXPECT_NE(changed.second.find(R"("priority":3)"), std::string::npos);

  // This cart has two dals where the stored order has one, so 10 percent is 90 here and 65 there,
  // and the amounts tell which was used.
  auto found = invoke("get_applicable_offers",
                      R"("context":{"orderType":"takeaway","subtotal":900,"hasManualDiscount":false,"hasCoupon":false},)"
                      R"("items":[{"orderItemId":"a","itemId":"m-paneer","categoryId":"c-food","quantity":2,)"
                      R"("unitPrice":200,"totalPrice":400},{"orderItemId":"b","itemId":"m-dal","categoryId":"c-food",)"
                      R"("quantity":2,"unitPrice":250,"totalPrice":500}])");
  ASSERT_EQ(found.first, 200u) << found.second;
  auto applicable = json::from_json<std::vector<models::ApplicableOffer>>(found.second);
  ASSERT_TRUE(applicable.ok()) << found.second;
  // A wrong count stops the test, as the next lines read the first element.
  ASSERT_EQ(applicable->size(), 1u);
  EXPECT_EQ((*applicable)[0].reason, "Category Discount: Save 90.00");
  EXPECT_EQ((*applicable)[0].affected_items, (std::vector<std::string>{"a", "b"}));

  // The saving is worked out anew from the stored order, not taken from the cart above: 10 percent
  // of 650 is 65.
  auto applied = invoke("apply_offer", R"("orderId":"o-1","offerId":")" + offer->id + R"(")");
  ASSERT_EQ(applied.first, 200u) << applied.second;
  auto order = json::from_json<models::Order>(applied.second);
  ASSERT_TRUE(order.ok()) << applied.second;
  EXPECT_EQ(order->offer_discount_amount, 65.0);
  EXPECT_EQ(order->offer_id, std::optional<std::string>(offer->id));

  // 100 of the 682.50 is enough to lock the discount, so a part payment counts as well as a full
  // one.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p-1', 'o-1', 100, 'cash', 'completed', '2025-03-14')");
  EXPECT_EQ(invoke("remove_offer", R"("orderId":"o-1")"),
            std::make_pair(400u, std::string(R"("Cannot change discount after payment has been received. )"
                                             R"(Cancel existing payments first.")")));
  // With no payment left the same call goes through.
  exec("DELETE FROM payments");
  auto removed = invoke("remove_offer", R"("orderId":"o-1")");
  ASSERT_EQ(removed.first, 200u) << removed.second;
  EXPECT_NE(removed.second.find(R"("offerDiscountAmount":0.0)"), std::string::npos) << removed.second;
  // The order no longer carries an offer, so there is no use to record: the call succeeds and
  // answers false.
  EXPECT_EQ(invoke("record_offer_usage", R"("orderId":"o-1")"), std::make_pair(200u, std::string("false")));

  // A command with nothing to return answers null; the lookup that follows proves that the offer
  // is gone.
  EXPECT_EQ(invoke("delete_offer", R"("offerId":")" + offer->id + R"(")"), std::make_pair(200u, std::string("null")));
  EXPECT_EQ(invoke("get_offer", R"("offerId":")" + offer->id + R"(")"),
            std::make_pair(400u, std::string(R"("Offer not found: Query returned no rows")")));
}

}  // namespace
}  // namespace tavolyn::offers
