#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/orders/order_logs.hpp"
#include "models/orders/results.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

Order sample_order() {
  Order o;
  o.id = "o1";
  o.order_number = "42";
  o.order_type = "dine_in";
  o.status = "active";
  o.table_number = "T4";
  o.customer_name = "Ravi";
  o.subtotal = 250;
  o.tax_amount = 12.5;
  o.cgst_amount = 6.25;
  o.sgst_amount = 6.25;
  o.loyalty_points_earned = 2;
  o.loyalty_points_reversed = -1;
  o.round_off = 0.5;
  o.grand_total = 263;
  o.food_subtotal = 250;
  o.created_by = "u1";
  o.terminal_id = "T1";
  o.created_at = "2026-03-01 12:00:00";
  o.updated_at = "2026-03-01 12:05:00";
  o.business_date = "2026-03-01";
  return o;
}

// Positions 1 to 52, then businessDate and paymentLocked: the 25 keys between
// are left out while absent.
constexpr const char* kOrderHead =
    R"({"id":"o1","orderNumber":"42","orderType":"dine_in","status":"active","paymentMode":null,"tableNumber":"T4",)"
    R"("customerId":null,"customerName":"Ravi","customerPhone":null,"customerGstin":null,"subtotal":250.0,)"
    R"("taxAmount":12.5,"cgstAmount":6.25,"sgstAmount":6.25,"discountAmount":0.0,"discountType":null,)"
    R"("discountReason":null,"couponId":null,"couponCode":null,"offerDiscountAmount":0.0,"offerId":null,)"
    R"("loyaltyPointsRedeemed":0,"loyaltyRedemptionAmount":0.0,"loyaltyPointsEarned":2,"loyaltyPointsReversed":-1,)"
    R"("loyaltyAmountRestored":0.0,"serviceCharge":0.0,"packagingCharge":0.0,"serviceChargeOverride":null,)"
    R"("serviceChargeOverrideReason":null,"packagingChargeOverride":null,"packagingChargeOverrideReason":null,)"
    R"("roundOff":0.5,"grandTotal":263.0,"vatAmount":0.0,"foodSubtotal":250.0,"liquorSubtotal":0.0,"notes":null,)"
    R"("cancelReason":null,"createdBy":"u1","terminalId":"T1","version":1,"synced":false,"syncedAt":null,)"
    R"("pickedUpAt":null,"createdAt":"2026-03-01 12:00:00","updatedAt":"2026-03-01 12:05:00","source":"pos",)"
    R"("tokenNumber":null,"reservationId":null,"scRefunded":false,"pkgRefunded":false)";
constexpr const char* kOrderTail = R"("businessDate":"2026-03-01","paymentLocked":false})";

std::string order_text(std::string_view middle = "") {
  return std::string(kOrderHead) + "," + std::string(middle) + kOrderTail;
}

TEST(OrderRecord, AbsentSnapshotKeysAreLeftOutAndAbsentOthersAreNull) {
  std::string expected = order_text();
  expect_written_and_read_back(sample_order(), expected);
  EXPECT_EQ(json::parse(expected)->as_object().size(), 54u);
}

TEST(OrderRecord, PresentSnapshotKeysAreWrittenAtTheirPositionsEvenWhenFalseOrZero) {
  Order o = sample_order();
  o.covers = 4;
  o.aggregator_platform = "zomato";
  o.aggregator_order_number = "Z-9";
  o.shift_id = "s1";
  o.billing_tax_inclusive = false;
  o.billing_service_charge_percent = 0;
  o.billing_tax_regime = "india_gst";
  o.billing_alcohol_additional_tax_rate = 1e-6;
  expect_written_and_read_back(
      o, order_text(R"("covers":4,"aggregatorPlatform":"zomato","aggregatorOrderNumber":"Z-9","shiftId":"s1",)"
                    R"("billingTaxInclusive":false,"billingServiceChargePercent":0.0,"billingTaxRegime":"india_gst",)"
                    R"("billingAlcoholAdditionalTaxRate":1e-6,)"));
}

TEST(OrderRecord, ReadingRules) {
  std::string all_keys = order_text(
      R"("covers":4,"aggregatorPlatform":"p","aggregatorOrderNumber":"n","shiftId":"s","billingTaxInclusive":true,)"
      R"("billingLiquorVatRate":5,"billingServiceChargeType":"percent","billingServiceChargePercent":5,)"
      R"("billingServiceChargeAmount":0,"billingApplyScDineIn":true,"billingApplyScTakeaway":false,)"
      R"("billingApplyScDelivery":false,"billingPackagingCharge":0,"billingApplyPkgDineIn":false,)"
      R"("billingApplyPkgTakeaway":true,"billingApplyPkgDelivery":true,"billingSkipTaxForAggregators":true,)"
      R"("billingDefaultGstRate":5,"billingTaxRegime":"india_gst","billingVatRate":0,"billingVatReducedRate":0,)"
      R"("billingStateTaxRate":0,"billingCityTaxRate":0,"billingCountyTaxRate":0,)"
      R"("billingAlcoholAdditionalTaxRate":0,"invoiceSerial":"T1-270331-018","invoiceDate":"2027-03-31",)");
  ASSERT_EQ(json::parse(all_keys)->as_object().size(), 81u);
  expect_read_rules<Order>(
      all_keys,
      {.required = {"id", "orderNumber", "orderType", "status", "subtotal", "taxAmount", "cgstAmount", "sgstAmount",
                    "discountAmount", "offerDiscountAmount", "loyaltyPointsRedeemed", "loyaltyRedemptionAmount",
                    "loyaltyPointsEarned", "loyaltyPointsReversed", "loyaltyAmountRestored", "serviceCharge",
                    "packagingCharge", "roundOff", "grandTotal", "vatAmount", "foodSubtotal", "liquorSubtotal",
                    "version", "synced", "createdAt", "updatedAt", "scRefunded", "pkgRefunded", "paymentLocked"},
       .values = {{"source", "null", "invalid type: null, expected a string"},
                  {"source", R"("")", "(read)"},
                  {"subtotal", "250", "(read)"},
                  {"subtotal", R"("250")", R"(invalid type: string "250", expected f64)"},
                  {"subtotal", "null", "invalid type: null, expected f64"},
                  {"version", "2.0", "invalid type: floating point `2.0`, expected i32"},
                  {"version", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                  {"tokenNumber", "null", "(read)"},
                  {"covers", "1e2", "invalid type: floating point `100.0`, expected i32"},
                  {"synced", "1", "invalid type: integer `1`, expected a boolean"},
                  {"billingTaxInclusive", "null", "(read)"},
                  {"id", "7", "invalid type: integer `7`, expected a string"}},
       .lengths = {{10, "invalid length 10, expected struct Order with 81 elements"},
                   {47, "invalid length 48, expected struct Order with 81 elements"},
                   {80, "invalid length 80, expected struct Order with 81 elements"},
                   {81, "(read)"},
                   {82, "trailing characters"}}});
}

TEST(OrderRecord, MissingSourceTakesPosAndMissingKeysAreNamedInPositionOrder) {
  auto read = json::from_json<Order>(without_key(order_text(), "source"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->source, "pos");

  EXPECT_EQ(text_error<Order>("{}"), "missing field `id`");
  EXPECT_EQ(text_error<Order>(without_key(without_key(order_text(), "version"), "synced")), "missing field `version`");
  // Snake-case keys are keys the record does not have; `id` is spelt alike.
  EXPECT_EQ(text_error<Order>(R"({"id":"o1","order_number":"1","order_type":"dine_in"})"),
            "missing field `orderNumber`");
  EXPECT_EQ(text_error<Order>(R"({"notes":null,"notes":"x"})"), "duplicate field `notes`");
  EXPECT_EQ(text_error<Order>(R"({"id":"a","id":5})"), "duplicate field `id`");
  auto tree = json::parse(R"({"orders":[null]})");
  EXPECT_EQ(json::from_value<Order>(tree->as_object()[0].value.as_array()[0], json::TreePolicy::SyncPayload).error(),
            "invalid type: null, expected struct Order");
}

TEST(OrderRecord, NumbersThatAreNotFiniteAreWrittenAsNull) {
  Order o = sample_order();
  o.grand_total = std::numeric_limits<double>::infinity();
  o.billing_vat_rate = std::nan("");
  std::string text = json::to_json(o);
  EXPECT_NE(text.find(R"("grandTotal":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("billingVatRate":null)"), std::string::npos);
  EXPECT_EQ(text_error<Order>(text), "invalid type: null, expected f64");

  o.grand_total = 263;
  auto back = json::from_json<Order>(json::to_json(o));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->billing_vat_rate.has_value());
  EXPECT_EQ(json::to_json(*back), order_text());
}

// ---- command inputs: read from the command's argument tree ----

template <class R>
std::string input_error(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree.ok()) return "parse: " + tree.error();
  json::merge_keys(*tree);
  auto r = json::from_value<R>(*tree, json::TreePolicy::CommandArguments);
  return r.ok() ? "(read)" : r.error();
}

TEST(OrderInputs, CreateOrderInputRefusals) {
  struct Case {
    const char* input;
    const char* result;
  };
  const Case cases[] = {
      {R"({"orderType":"takeaway"})", "(read)"},
      {R"({"orderType":"takeaway","covers":4})", "(read)"},
      {"{}", "missing field `orderType`"},
      {R"({"orderType":null})", "invalid type: null, expected a string"},
      // Keys are visited in byte order, so the smallest wrong key is reported
      // and a missing orderType only after all of them.
      {R"({"tableNumber":true,"customerName":5})", "invalid type: integer `5`, expected a string"},
      {R"({"orderType":"x","loyaltyPointsToRedeem":10.0})", "invalid type: floating point `10.0`, expected i32"},
      {R"({"orderType":"x","loyaltyPointsToRedeem":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"orderType":"x","serviceChargeOverride":"5"})", R"(invalid type: string "5", expected f64)"},
      {R"("takeaway")", R"(invalid type: string "takeaway", expected struct CreateOrderInput)"},
      {R"(["dine_in",null,null,null,null,null,null,null,null,null,null,null])", "(read)"},
      {R"(["dine_in",null,null,null,null,null,null,null,null,null,null])",
       "invalid length 11, expected struct CreateOrderInput with 12 elements"},
      {R"(["dine_in",null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 13, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_error<CreateOrderInput>(c.input), c.result) << c.input;

  auto read = json::from_value<CreateOrderInput>(
      *json::parse(R"({"orderType":"dine_in","serviceChargeOverride":0,"loyaltyPointsToRedeem":10,"source":null})"),
      json::TreePolicy::CommandArguments);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->service_charge_override, 0.0);
  EXPECT_EQ(read->loyalty_points_to_redeem, 10);
  EXPECT_FALSE(read->source.has_value());
  EXPECT_FALSE(read->packaging_charge_override.has_value());
}

TEST(OrderInputs, UpdateOrderInputHasNoRequiredKey) {
  EXPECT_EQ(input_error<UpdateOrderInput>("{}"), "(read)");
  EXPECT_EQ(input_error<UpdateOrderInput>(R"({"discountAmount":null,"notes":"window seat"})"), "(read)");
  EXPECT_EQ(input_error<UpdateOrderInput>(R"({"status":1})"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(input_error<UpdateOrderInput>("[null,null,null,null,null,null,null]"),
            "invalid length 7, expected struct UpdateOrderInput with 8 elements");
  EXPECT_EQ(input_error<UpdateOrderInput>("[null,null,null,null,null,null,null,null]"), "(read)");
}

TEST(OrderInputs, CustomerOrderSummaryWritesItsNumberAsText) {
  expect_written(CustomerOrderSummary{"o1", "0042", "takeaway", 99.5, "2026-03-01 12:00:00"},
                 R"({"id":"o1","orderNumber":"0042","orderType":"takeaway","grandTotal":99.5,)"
                 R"("createdAt":"2026-03-01 12:00:00"})");
}

// ---- order lines and tax rows ----

OrderItem sample_item() {
  OrderItem i;
  i.id = "i1";
  i.order_id = "o1";
  i.item_id = "m1";
  i.item_name = "Paneer Tikka";
  i.quantity = 2;
  i.unit_price = 120;
  i.tax_rate = 5;
  i.total_price = 240;
  i.status = "pending";
  i.created_at = "2026-03-01 12:01:00";
  return i;
}

constexpr const char* kItem =
    R"({"id":"i1","orderId":"o1","itemId":"m1","itemName":"Paneer Tikka","variantId":null,"variantName":null,)"
    R"("quantity":2,"unitPrice":120.0,"taxRate":5.0,"discountPercent":0.0,"discountAmount":0.0,"isComp":false,)"
    R"("compReason":null,"totalPrice":240.0,"isLiquor":false,"notes":null,"hsnCode":null,"refundedQty":0,)"
    R"("status":"pending","createdAt":"2026-03-01 12:01:00","foodCost":null})";

TEST(OrderItemRecord, WrittenWholeAndReadBack) {
  expect_written_and_read_back(sample_item(), kItem);
  OrderItem comp = sample_item();
  comp.variant_id = "v1";
  comp.variant_name = "Half";
  comp.is_comp = true;
  comp.discount_percent = 100;
  comp.comp_reason = "birthday";
  comp.food_cost = 61.25;
  std::string text = json::to_json(comp);
  auto back = json::from_json<OrderItem>(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(json::to_json(*back), text);
  EXPECT_NE(text.find(R"("isComp":true,"compReason":"birthday")"), std::string::npos);
}

TEST(OrderItemRecord, ReadingRules) {
  expect_read_rules<OrderItem>(
      kItem, {.required = {"id", "orderId", "itemId", "itemName", "quantity", "unitPrice", "taxRate",
                           "discountPercent", "discountAmount", "isComp", "totalPrice", "isLiquor", "refundedQty",
                           "status", "createdAt"},
              .values = {{"quantity", "2.0", "invalid type: floating point `2.0`, expected i32"},
                         {"quantity", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                         {"unitPrice", "120", "(read)"},
                         {"isLiquor", "0", "invalid type: integer `0`, expected a boolean"},
                         {"foodCost", "null", "(read)"}},
              .lengths = strict_lengths<OrderItem>("invalid length 20, expected struct OrderItem with 21 elements")});
  EXPECT_EQ(text_error<OrderItem>(without_key(without_key(kItem, "itemName"), "status")), "missing field `itemName`");
  EXPECT_EQ(text_error<OrderItem>(R"({"notes":null,"notes":"x"})"), "duplicate field `notes`");
}

TEST(OrderItemView, AddonIdsAlwaysAndKotNumberOnlyWhenKnown) {
  OrderItemView v = order_item_view(sample_item());
  constexpr const char* kHead =
      R"({"id":"i1","orderId":"o1","itemId":"m1","itemName":"Paneer Tikka","variantId":null,"variantName":null,)"
      R"("quantity":2,"unitPrice":120.0,"taxRate":5.0,"discountPercent":0.0,"discountAmount":0.0,"isComp":false,)"
      R"("compReason":null,"totalPrice":240.0,"notes":null,"refundedQty":0,"status":"pending",)"
      R"("createdAt":"2026-03-01 12:01:00",)";
  expect_written(v, std::string(kHead) + R"("addonIds":[],"addonNames":[]})");
  v.addon_ids = {"a1", "a2"};
  v.addon_names = {"Cheese", "Onion"};
  v.kot_number = "K-7";
  expect_written(v, std::string(kHead) + R"("addonIds":["a1","a2"],"addonNames":["Cheese","Onion"],"kotNumber":"K-7"})");
}

TEST(OrderTaxBreakdownRecord, WrittenWholeAndReadBack) {
  OrderTaxBreakdown t{"t1", "o1", "CGST", "Central GST", 2.5, 240, 6, -1};
  constexpr const char* kText =
      R"({"id":"t1","orderId":"o1","componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
      R"("taxableAmount":240.0,"taxAmount":6.0,"displayOrder":-1})";
  expect_written_and_read_back(t, kText);
  expect_read_rules<OrderTaxBreakdown>(
      kText, {.required = {"id", "orderId", "componentCode", "componentName", "rate", "taxableAmount", "taxAmount",
                           "displayOrder"},
              .values = {{"displayOrder", "1.5", "invalid type: floating point `1.5`, expected i32"},
                         {"displayOrder", "1.0", "invalid type: floating point `1.0`, expected i32"},
                         {"rate", "5", "(read)"},
                         {"rate", "null", "invalid type: null, expected f64"},
                         {"createdAt", R"("x")", "(read)"}},
              .lengths = strict_lengths<OrderTaxBreakdown>(
                  "invalid length 7, expected struct OrderTaxBreakdown with 8 elements")});
}

// ---- log rows of full sync ----

TEST(OrderLogRows, WholeOrderCancellationWritesNullLineFields) {
  SyncOrderCancellation c;
  c.id = "c1";
  c.order_id = "o1";
  c.cancel_type = "full_order";
  c.reason = "guest left";
  c.auth_level = "none";
  c.created_at = "2026-03-01 13:00:00";
  constexpr const char* kText =
      R"({"id":"c1","orderId":"o1","orderItemId":null,"itemName":null,"originalQty":null,"cancelledQty":0,)"
      R"("cancelType":"full_order","reason":"guest left","cancelledBy":null,"cancelledByName":null,)"
      R"("authLevel":"none","amountImpact":0.0,"createdAt":"2026-03-01 13:00:00"})";
  expect_written_and_read_back(c, kText);
  expect_read_rules<SyncOrderCancellation>(
      kText, {.required = {"id", "orderId", "cancelledQty", "cancelType", "reason", "authLevel", "amountImpact",
                           "createdAt"},
              .values = {{"originalQty", "-3", "(read)"},
                         {"originalQty", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                         {"cancelledQty", "1.5", "invalid type: floating point `1.5`, expected i32"},
                         {"authLevel", "null", "invalid type: null, expected a string"},
                         {"businessDate", R"("2026-03-01")", "(read)"}},
              .lengths = strict_lengths<SyncOrderCancellation>(
                  "invalid length 13, expected struct SyncOrderCancellation with 14 elements")});
  // A refund's row names its credit note; a row of an older release has no such key.
  c.cancel_type = "partial_refund";
  c.credit_note_id = "cn1";
  expect_written_and_read_back(
      c, R"({"id":"c1","orderId":"o1","orderItemId":null,"itemName":null,"originalQty":null,"cancelledQty":0,)"
         R"("cancelType":"partial_refund","reason":"guest left","cancelledBy":null,"cancelledByName":null,)"
         R"("authLevel":"none","amountImpact":0.0,"createdAt":"2026-03-01 13:00:00","creditNoteId":"cn1"})");
}

TEST(OrderLogRows, DiscountCouponOfferAndAddonRows) {
  SyncDiscountLog d{"d1", "o1", std::nullopt, "percentage", 10, 25, std::nullopt, "regular", std::nullopt, true,
                    "2026-03-01 12:10:00"};
  constexpr const char* kDiscount =
      R"({"id":"d1","orderId":"o1","orderItemId":null,"discountType":"percentage","discountValue":10.0,)"
      R"("discountAmount":25.0,"reasonId":null,"reasonText":"regular","couponId":null,"approvedByPin":true,)"
      R"("createdAt":"2026-03-01 12:10:00"})";
  expect_written_and_read_back(d, kDiscount);
  expect_read_rules<SyncDiscountLog>(
      kDiscount,
      {.required = {"id", "orderId", "discountType", "discountValue", "discountAmount", "approvedByPin", "createdAt"},
       .values = {{"approvedByPin", "1", "invalid type: integer `1`, expected a boolean"},
                  {"terminalId", R"("T1")", "(read)"},
                  {"createdBy", R"("u1")", "(read)"}},
       .lengths = strict_lengths<SyncDiscountLog>("invalid length 10, expected struct SyncDiscountLog with 11 elements")});

  constexpr const char* kCoupon =
      R"({"id":"cu1","couponId":"c1","orderId":"o1","customerPhone":null,"discountApplied":50.0,)"
      R"("createdAt":"2026-03-01 12:11:00"})";
  expect_written_and_read_back(SyncCouponUsage{"cu1", "c1", "o1", std::nullopt, 50, "2026-03-01 12:11:00"}, kCoupon);
  expect_read_rules<SyncCouponUsage>(
      kCoupon, {.required = {"id", "couponId", "orderId", "discountApplied", "createdAt"},
                .values = {},
                .lengths = strict_lengths<SyncCouponUsage>(
                    "invalid length 5, expected struct SyncCouponUsage with 6 elements")});

  constexpr const char* kOfferUsage =
      R"({"id":"ou1","offerId":"f1","orderId":"o1","customerPhone":"98","discountApplied":30.0,)"
      R"("itemsAffected":"[\"i1\",\"i2\"]","createdAt":"2026-03-01 12:12:00"})";
  expect_written_and_read_back(
      SyncOfferUsage{"ou1", "f1", "o1", "98", 30, R"(["i1","i2"])", "2026-03-01 12:12:00"}, kOfferUsage);
  expect_read_rules<SyncOfferUsage>(
      kOfferUsage, {.required = {"id", "offerId", "orderId", "discountApplied", "createdAt"},
                    .values = {{"itemsAffected", R"(["i1"])", "invalid type: sequence, expected a string"}},
                    .lengths = strict_lengths<SyncOfferUsage>(
                        "invalid length 6, expected struct SyncOfferUsage with 7 elements")});

  constexpr const char* kOrderOffer =
      R"({"id":"oo1","orderId":"o1","offerId":"f1","offerName":"Happy hour","discountAmount":30.0,)"
      R"("appliedAutomatically":false,"itemsAffected":null,"createdAt":"2026-03-01 12:12:00"})";
  expect_written_and_read_back(
      SyncOrderOffer{"oo1", "o1", "f1", "Happy hour", 30, false, std::nullopt, "2026-03-01 12:12:00"}, kOrderOffer);
  expect_read_rules<SyncOrderOffer>(
      kOrderOffer,
      {.required = {"id", "orderId", "offerId", "offerName", "discountAmount", "appliedAutomatically", "createdAt"},
       .values = {{"appliedAutomatically", "0", "invalid type: integer `0`, expected a boolean"}},
       .lengths = strict_lengths<SyncOrderOffer>("invalid length 7, expected struct SyncOrderOffer with 8 elements")});

  constexpr const char* kAddon =
      R"({"id":"a1","orderItemId":"i1","addonId":"x1","addonName":"Extra cheese","price":30.0,)"
      R"("createdAt":"2026-03-01 12:01:00"})";
  expect_written_and_read_back(SyncOrderItemAddon{"a1", "i1", "x1", "Extra cheese", 30, "2026-03-01 12:01:00"},
                               kAddon);
  expect_read_rules<SyncOrderItemAddon>(
      kAddon, {.required = {"id", "orderItemId", "addonId", "addonName", "price", "createdAt"},
               .values = {{"price", "null", "invalid type: null, expected f64"}},
               .lengths = strict_lengths<SyncOrderItemAddon>(
                   "invalid length 5, expected struct SyncOrderItemAddon with 6 elements")});
}

// ---- command results ----

TEST(OrderResults, CancellationResultsWriteEveryKeyInOrder) {
  CancelOrderResult r;
  r.order = sample_order();
  r.kots_cancelled = 2;
  r.table_released = true;
  expect_written(r, R"({"order":)" + order_text() +
                        R"(,"kotsCancelled":2,"tableReleased":true,"requiredPin":false,"wastageRecorded":false,)"
                        R"("paymentsCancelled":0,"creditNote":null,"paymentRefunds":[]})");

  CancelOrderItemResult item;
  item.order = sample_order();
  item.order_item_id = "i1";
  item.cancel_type = "full_item";
  item.cancelled_qty = 2;
  item.amount_impact = 240;
  expect_written(item, R"({"order":)" + order_text() +
                           R"(,"orderItemId":"i1","cancelType":"full_item","cancelledQty":2,"remainingQty":0,)"
                           R"("amountImpact":240.0,"requiredPin":false,"wastageRecorded":false,)"
                           R"("orderCancelled":false,"tableReleased":false})");
}

}  // namespace
}  // namespace tavolyn::models::testing
