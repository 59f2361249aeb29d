#include <gtest/gtest.h>

#include "models/offers/discount.hpp"
#include "models/offers/offer.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

Offer open_ended() {
  Offer o;
  o.id = "of1";
  o.name = "Happy hour";
  o.offer_type = "happy_hour";
  o.priority = 5;
  o.valid_from = "2026-01-01";
  o.created_at = "2026-01-01T09:00:00+05:30";
  o.updated_at = "2026-01-01T09:00:00+05:30";
  return o;
}

constexpr const char* kOfferKeys =
    R"({"id":"of1","name":"Happy hour","description":null,"offerType":"happy_hour","isActive":true,"priority":5,)"
    R"("validFrom":"2026-01-01","validUntil":null,"applicableDays":null,"applicableHours":null,)"
    R"("applicableOrderTypes":null,"minOrderAmount":0.0,"maxDiscountAmount":null,"newCustomersOnly":false,)"
    R"("usageLimit":null,"usageCount":0,"perCustomerLimit":0,"autoApply":true,"createdBy":null,"terminalId":null,)"
    R"("createdAt":"2026-01-01T09:00:00+05:30","updatedAt":"2026-01-01T09:00:00+05:30")";

TEST(OfferRecords, OfferCarriesItsRestrictionsAsTexts) {
  const std::string offer = std::string(kOfferKeys) + "}";
  ApplicableOffer a{open_ended(), 45.5, {}, "Happy hour: 10% off", true};
  expect_written(a, R"({"offer":)" + offer + R"(,"calculatedDiscount":45.5,"affectedItems":[],)"
                    R"("reason":"Happy hour: 10% off","autoApply":true})");
  Offer weekdays = open_ended();
  weekdays.applicable_days = R"(["Monday","Tuesday"])";
  EXPECT_NE(json::to_json(weekdays).find(R"("applicableDays":"[\"Monday\",\"Tuesday\"]")"), std::string::npos);
}

TEST(OfferRecords, DetailWithRulesAndRewards) {
  OfferDetail d;
  static_cast<Offer&>(d) = open_ended();
  expect_written(d, std::string(kOfferKeys) + R"(,"rules":[],"rewards":[]})");
  d.rules.push_back(OfferRule{"ru1", "of1", "buy_category", std::nullopt, std::nullopt, "cat-1", "Starters", 2,
                              std::nullopt, 0, "t"});
  d.rewards.push_back(OfferReward{"rw1", "of1", "discount_order", std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, "percent", 10, 1, "all", "t"});
  expect_written(d, std::string(kOfferKeys) +
                        R"(,"rules":[{"id":"ru1","offerId":"of1","ruleType":"buy_category","itemId":null,)"
                        R"("itemName":null,"categoryId":"cat-1","categoryName":"Starters","minQuantity":2,)"
                        R"("minAmount":null,"ruleOrder":0,"createdAt":"t"}],"rewards":[{"id":"rw1","offerId":"of1",)"
                        R"("rewardType":"discount_order","itemId":null,"itemName":null,"categoryId":null,)"
                        R"("categoryName":null,"discountType":"percent","discountValue":10.0,"quantity":1,)"
                        R"("applyTo":"all","createdAt":"t"}]})");
}

constexpr const char* kCoupon =
    R"({"id":"cp1","code":"WELCOME10","description":null,"discountType":"percentage","discountValue":10.0,)"
    R"("minOrderAmount":500.0,"maxDiscountAmount":null,"usageLimit":null,"usageCount":0,"perCustomerLimit":1,)"
    R"("validFrom":"2026-01-01","validUntil":null,"isActive":true,"applicableOrderTypes":null,"applicableDays":null,)"
    R"("applicableHours":null,"createdAt":"t1","updatedAt":"t2"})";

Coupon welcome() {
  Coupon c;
  c.id = "cp1";
  c.code = "WELCOME10";
  c.discount_type = "percentage";
  c.discount_value = 10;
  c.min_order_amount = 500;
  c.per_customer_limit = 1;
  c.valid_from = "2026-01-01";
  c.created_at = "t1";
  c.updated_at = "t2";
  return c;
}

TEST(DiscountRecords, CouponValidationReasonsAndLimits) {
  expect_written(CouponValidation{false, std::nullopt, 0, "Coupon code not found"},
                 R"({"isValid":false,"coupon":null,"discountAmount":0.0,"errorMessage":"Coupon code not found"})");
  expect_written(CouponValidation{true, welcome(), 80, std::nullopt},
                 R"({"isValid":true,"coupon":)" + std::string(kCoupon) +
                     R"(,"discountAmount":80.0,"errorMessage":null})");
  expect_written(DiscountReason{"dr_2", "Manager discretion", true, true, 2},
                 R"({"id":"dr_2","name":"Manager discretion","requiresApproval":true,"isActive":true,)"
                 R"("displayOrder":2})");
  expect_written(DiscountLimits{},
                 R"({"maxDiscountPercent":50.0,"maxDiscountAmount":5000.0,"discountApprovalThreshold":500.0})");
}

constexpr const char* kCreate =
    R"({"name":"Combo","description":null,"offerType":"combo","priority":1,"validFrom":"2026-01-01",)"
    R"("validUntil":null,"applicableDays":["Monday"],"applicableHours":{"start":"14:00","end":"17:00"},)"
    R"("applicableOrderTypes":null,"minOrderAmount":0,"maxDiscountAmount":null,"newCustomersOnly":false,)"
    R"("usageLimit":null,"perCustomerLimit":null,"autoApply":true,)"
    R"("rules":[{"ruleType":"buy_item","itemId":"mi-1"},["buy_quantity",null,null,3,null,null]],)"
    R"("rewards":[{"rewardType":"discount_order","discountType":"fixed","discountValue":50}]})";

TEST(OfferInputs, CreateOfferInput) {
  auto in = json::from_json<CreateOfferInput>(kCreate);
  ASSERT_TRUE(in.ok()) << in.error();
  EXPECT_EQ(in->applicable_hours->start, "14:00");
  ASSERT_EQ(in->rules.size(), 2u);  // an object and an array form
  EXPECT_EQ(in->rules[1].min_quantity, 3);
  EXPECT_FALSE(in->rules[0].rule_order.has_value());
  EXPECT_EQ(in->rewards[0].discount_value, 50.0);
  expect_read_rules<CreateOfferInput>(
      kCreate, {.required = {"name", "offerType", "validFrom", "rules", "rewards"},
                .values = {{"rules", "null", "invalid type: null, expected a sequence"},
                           {"rules", "[]", "(read)"},
                           {"applicableDays", "[1]", "invalid type: integer `1`, expected a string"},
                           {"applicableHours", R"({"start":"14:00"})", "missing field `end`"},
                           {"priority", "1.5", "invalid type: floating point `1.5`, expected i32"},
                           {"newCustomersOnly", "0", "invalid type: integer `0`, expected a boolean"}},
                .lengths = strict_lengths<CreateOfferInput>(
                    "invalid length 16, expected struct CreateOfferInput with 17 elements")});
  EXPECT_EQ(text_error<CreateOfferInput>(R"({"rules":[],"rewards":[]})"), "missing field `name`");
  EXPECT_EQ(text_error<CreateOfferInput>(R"({"name":"x","offerType":"bogo","validFrom":"d","rules":[["buy_item"]],)"
                                         R"("rewards":[]})"),
            "invalid length 1, expected struct CreateOfferRuleInput with 6 elements");
  EXPECT_EQ(text_error<CreateOfferInput>(R"({"name":"x","offerType":"bogo","validFrom":"d","rules":[],)"
                                         R"("rewards":[{"itemId":"mi-1"}]})"),
            "missing field `rewardType`");
}

TEST(OfferInputs, UpdateOfferInputAndEvaluationContext) {
  auto update = json::from_json<UpdateOfferInput>(R"({"offerType":"bogo","rules":[1],"isActive":false})");
  ASSERT_TRUE(update.ok()) << update.error();
  EXPECT_EQ(update->is_active, false);
  EXPECT_FALSE(update->name.has_value());
  expect_read_rules<UpdateOfferInput>(
      R"({"name":"x","description":"d","priority":2,"validFrom":"a","validUntil":"b","applicableDays":[],)"
      R"("applicableHours":["09:00","11:00"],"applicableOrderTypes":["takeaway"],"minOrderAmount":1,)"
      R"("maxDiscountAmount":2,"newCustomersOnly":true,"usageLimit":3,"perCustomerLimit":4,"autoApply":false,)"
      R"("isActive":true})",
      {.lengths = strict_lengths<UpdateOfferInput>("invalid length 14, expected struct UpdateOfferInput with 15 elements")});

  expect_read_rules<OfferEvaluationContext>(
      R"({"orderType":"dine_in","subtotal":640,"customerPhone":"98","isNewCustomer":false,)"
      R"("hasManualDiscount":false,"hasCoupon":true,"hasItemDiscount":null})",
      {.required = {"orderType", "subtotal", "hasManualDiscount", "hasCoupon"},
       .values = {{"hasItemDiscount", "null", "(read)"},
                  {"hasCoupon", "null", "invalid type: null, expected a boolean"}},
       .lengths = {{7, "(read)"},
                   {6, "(read)"},
                   {5, "invalid length 5, expected struct OfferEvaluationContext with 7 elements"},
                   {3, "invalid length 4, expected struct OfferEvaluationContext with 7 elements"},
                   {8, "trailing characters"}}});
  auto six = json::from_json<OfferEvaluationContext>(R"(["takeaway",100,null,true,false,false])");
  ASSERT_TRUE(six.ok()) << six.error();
  EXPECT_FALSE(six->has_item_discount.value_or(false));
}

using OfferRows = RowTest;

TEST_F(OfferRows, OffersCouponsAndReasonsFromTheirRows) {
  exec("INSERT INTO offers (id, name, offer_type, priority, valid_from, created_at, updated_at) VALUES "
       "('of1', 'Happy hour', 'happy_hour', 5, '2026-01-01', '2026-01-01T09:00:00+05:30', "
       "'2026-01-01T09:00:00+05:30')");
  exec("INSERT INTO offer_rules (id, offer_id, rule_type, category_id, min_quantity, rule_order, created_at) VALUES "
       "('ru1', 'of1', 'buy_category', 'cat-1', 2, 0, 't')");
  EXPECT_EQ(rows_as_json<Offer>(conn(), "SELECT * FROM offers WHERE id = 'of1'"),
            std::vector<std::string>{std::string(kOfferKeys) + "}"});
  auto detail = rows_as_json<OfferDetail>(conn(), "SELECT * FROM offers WHERE id = 'of1'");
  EXPECT_EQ(detail, std::vector<std::string>{std::string(kOfferKeys) + R"(,"rules":[],"rewards":[]})"});
  EXPECT_EQ(rows_as_json<OfferRule>(conn(),
                                    "SELECT r.*, m.name AS item_name, c.name AS category_name FROM offer_rules r "
                                    "LEFT JOIN menu_items m ON m.id = r.item_id "
                                    "LEFT JOIN categories c ON c.id = r.category_id WHERE r.id = 'ru1'"),
            std::vector<std::string>{R"({"id":"ru1","offerId":"of1","ruleType":"buy_category","itemId":null,)"
                                     R"("itemName":null,"categoryId":"cat-1","categoryName":"Starters",)"
                                     R"("minQuantity":2,"minAmount":null,"ruleOrder":0,"createdAt":"t"})"});
  exec("INSERT INTO offer_rewards (id, offer_id, reward_type, discount_type, discount_value, apply_to, created_at) "
       "VALUES ('rw1', 'of1', 'discount_order', 'percent', 10, 'all', 't')");
  EXPECT_EQ(rows_as_json<OfferReward>(conn(),
                                      "SELECT r.*, NULL AS item_name, NULL AS category_name FROM offer_rewards r"),
            std::vector<std::string>{R"({"id":"rw1","offerId":"of1","rewardType":"discount_order","itemId":null,)"
                                     R"("itemName":null,"categoryId":null,"categoryName":null,"discountType":"percent",)"
                                     R"("discountValue":10.0,"quantity":1,"applyTo":"all","createdAt":"t"})"});

  exec("INSERT INTO coupons (id, code, discount_type, discount_value, min_order_amount, valid_from, created_at, "
       "updated_at) VALUES ('cp1', 'WELCOME10', 'percentage', 10, 500, '2026-01-01', 't1', 't2')");
  EXPECT_EQ(rows_as_json<Coupon>(conn(), "SELECT * FROM coupons WHERE id = 'cp1'"), std::vector<std::string>{kCoupon});
  EXPECT_EQ(rows_as_json<DiscountReason>(conn(), "SELECT * FROM discount_reasons WHERE id = 'dr_2'"),
            std::vector<std::string>{R"({"id":"dr_2","name":"Manager discretion","requiresApproval":true,)"
                                     R"("isActive":true,"displayOrder":2})"});
  EXPECT_EQ(rows_as_json<DiscountLimits>(conn(), "SELECT * FROM settings WHERE id = 1"),
            std::vector<std::string>{json::to_json(DiscountLimits{})});
}

}  // namespace
}  // namespace tavolyn::models::testing
