#pragma once
// The order header: one row of `orders`, plus the delivery platform and its
// order number where the order came from a platform. The order's lines, tax
// rows and KOTs are records of their own that point back by `orderId`.
//
// The 25 fields from `covers` to `billingAlcoholAdditionalTaxRate`, and
// `invoiceSerial` and `invoiceDate`, are left out of the JSON when absent;
// every other field is written, null when absent.
// `source` is the only field with a default ("pos", the same text the order
// queries fall back to). The `idempotency_key` column stays in the database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tavolyn::models {

// Where an order was taken when nothing says otherwise.
inline constexpr std::string_view kDefaultOrderSource = "pos";

struct Order {
  std::string id;
  std::string order_number;
  std::string order_type;
  std::string status;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
  double subtotal = 0;
  double tax_amount = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double discount_amount = 0;
  std::optional<std::string> discount_type;
  std::optional<std::string> discount_reason;
  std::optional<std::string> coupon_id;
  std::optional<std::string> coupon_code;
  double offer_discount_amount = 0;
  std::optional<std::string> offer_id;
  std::int32_t loyalty_points_redeemed = 0;
  double loyalty_redemption_amount = 0;
  std::int32_t loyalty_points_earned = 0;
  std::int32_t loyalty_points_reversed = 0;
  double loyalty_amount_restored = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  std::optional<double> service_charge_override;
  std::optional<std::string> service_charge_override_reason;
  std::optional<double> packaging_charge_override;
  std::optional<std::string> packaging_charge_override_reason;
  double round_off = 0;
  double grand_total = 0;
  double vat_amount = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  std::optional<std::string> notes;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::int32_t version = 1;
  bool synced = false;
  std::optional<std::string> synced_at;
  std::optional<std::string> picked_up_at;
  std::string created_at;
  std::string updated_at;
  std::string source{kDefaultOrderSource};
  std::optional<std::int32_t> token_number;
  std::optional<std::string> reservation_id;
  bool sc_refunded = false;
  bool pkg_refunded = false;
  std::optional<std::int32_t> covers;
  // From the order's row of `aggregator_orders` (`platform`,
  // `platform_order_number`); only the order lists fill them.
  std::optional<std::string> aggregator_platform;
  std::optional<std::string> aggregator_order_number;
  std::optional<std::string> shift_id;
  // The billing snapshot: settings copied when the order was created, so a
  // later change of the settings does not alter how this order is charged.
  std::optional<bool> billing_tax_inclusive;
  std::optional<double> billing_liquor_vat_rate;
  std::optional<std::string> billing_service_charge_type;
  std::optional<double> billing_service_charge_percent;
  std::optional<double> billing_service_charge_amount;
  std::optional<bool> billing_apply_sc_dine_in;
  std::optional<bool> billing_apply_sc_takeaway;
  std::optional<bool> billing_apply_sc_delivery;
  std::optional<double> billing_packaging_charge;
  std::optional<bool> billing_apply_pkg_dine_in;
  std::optional<bool> billing_apply_pkg_takeaway;
  std::optional<bool> billing_apply_pkg_delivery;
  std::optional<bool> billing_skip_tax_for_aggregators;
  std::optional<double> billing_default_gst_rate;
  std::optional<std::string> billing_tax_regime;
  std::optional<double> billing_vat_rate;
  std::optional<double> billing_vat_reduced_rate;
  std::optional<double> billing_state_tax_rate;
  std::optional<double> billing_city_tax_rate;
  std::optional<double> billing_county_tax_rate;
  std::optional<double> billing_alcohol_additional_tax_rate;
  std::optional<std::string> business_date;
  bool payment_locked = false;
  // The order's tax invoice: its serial and date (models/orders/invoice_serial.hpp),
  // absent in a copy from a terminal of an older release.
  std::optional<std::string> invoice_serial;
  std::optional<std::string> invoice_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<Order>) {
  using namespace tavolyn::json;
  using O = Order;
  return record<O>(
      "Order", field("id", &O::id).column("id"), field("orderNumber", &O::order_number).column("order_number"),
      field("orderType", &O::order_type).column("order_type"), field("status", &O::status).column("status"),
      field("paymentMode", &O::payment_mode).column("payment_mode"),
      field("tableNumber", &O::table_number).column("table_number"),
      field("customerId", &O::customer_id).column("customer_id"),
      field("customerName", &O::customer_name).column("customer_name"),
      field("customerPhone", &O::customer_phone).column("customer_phone"),
      field("customerGstin", &O::customer_gstin).column("customer_gstin"),
      field("subtotal", &O::subtotal).column("subtotal"), field("taxAmount", &O::tax_amount).column("tax_amount"),
      field("cgstAmount", &O::cgst_amount).column("cgst_amount"),
      field("sgstAmount", &O::sgst_amount).column("sgst_amount"),
      field("discountAmount", &O::discount_amount).column("discount_amount"),
      field("discountType", &O::discount_type).column("discount_type"),
      field("discountReason", &O::discount_reason).column("discount_reason"),
      field("couponId", &O::coupon_id).column("coupon_id"), field("couponCode", &O::coupon_code).column("coupon_code"),
      field("offerDiscountAmount", &O::offer_discount_amount).column("offer_discount_amount"),
      field("offerId", &O::offer_id).column("offer_id"),
      field("loyaltyPointsRedeemed", &O::loyalty_points_redeemed).column("loyalty_points_redeemed"),
      field("loyaltyRedemptionAmount", &O::loyalty_redemption_amount).column("loyalty_redemption_amount"),
      field("loyaltyPointsEarned", &O::loyalty_points_earned).column("loyalty_points_earned"),
      field("loyaltyPointsReversed", &O::loyalty_points_reversed).column("loyalty_points_reversed"),
      field("loyaltyAmountRestored", &O::loyalty_amount_restored).column("loyalty_amount_restored"),
      field("serviceCharge", &O::service_charge).column("service_charge"),
      field("packagingCharge", &O::packaging_charge).column("packaging_charge"),
      field("serviceChargeOverride", &O::service_charge_override).column("service_charge_override"),
      field("serviceChargeOverrideReason", &O::service_charge_override_reason).column("service_charge_override_reason"),
      field("packagingChargeOverride", &O::packaging_charge_override).column("packaging_charge_override"),
      field("packagingChargeOverrideReason", &O::packaging_charge_override_reason)
          .column("packaging_charge_override_reason"),
      field("roundOff", &O::round_off).column("round_off"), field("grandTotal", &O::grand_total).column("grand_total"),
      field("vatAmount", &O::vat_amount).column("vat_amount"),
      field("foodSubtotal", &O::food_subtotal).column("food_subtotal"),
      field("liquorSubtotal", &O::liquor_subtotal).column("liquor_subtotal"),
      field("notes", &O::notes).column("notes"), field("cancelReason", &O::cancel_reason).column("cancel_reason"),
      field("createdBy", &O::created_by).column("created_by"),
      field("terminalId", &O::terminal_id).column("terminal_id"), field("version", &O::version).column("version"),
      field("synced", &O::synced).column("synced"), field("syncedAt", &O::synced_at).column("synced_at"),
      field("pickedUpAt", &O::picked_up_at).column("picked_up_at"),
      field("createdAt", &O::created_at).column("created_at"), field("updatedAt", &O::updated_at).column("updated_at"),
      field("source", &O::source).defaults_to(kDefaultOrderSource).column("source"),
      field("tokenNumber", &O::token_number).column("token_number"),
      field("reservationId", &O::reservation_id).column("reservation_id"),
      field("scRefunded", &O::sc_refunded).column("sc_refunded"),
      field("pkgRefunded", &O::pkg_refunded).column("pkg_refunded"),
      field("covers", &O::covers).skip_if_absent().column("covers"),
      field("aggregatorPlatform", &O::aggregator_platform).skip_if_absent(),
      field("aggregatorOrderNumber", &O::aggregator_order_number).skip_if_absent(),
      field("shiftId", &O::shift_id).skip_if_absent().column("shift_id"),
      field("billingTaxInclusive", &O::billing_tax_inclusive).skip_if_absent().column("billing_tax_inclusive"),
      field("billingLiquorVatRate", &O::billing_liquor_vat_rate).skip_if_absent().column("billing_liquor_vat_rate"),
      field("billingServiceChargeType", &O::billing_service_charge_type)
          .skip_if_absent()
          .column("billing_service_charge_type"),
      field("billingServiceChargePercent", &O::billing_service_charge_percent)
          .skip_if_absent()
          .column("billing_service_charge_percent"),
      field("billingServiceChargeAmount", &O::billing_service_charge_amount)
          .skip_if_absent()
          .column("billing_service_charge_amount"),
      field("billingApplyScDineIn", &O::billing_apply_sc_dine_in).skip_if_absent().column("billing_apply_sc_dine_in"),
      field("billingApplyScTakeaway", &O::billing_apply_sc_takeaway)
          .skip_if_absent()
          .column("billing_apply_sc_takeaway"),
      field("billingApplyScDelivery", &O::billing_apply_sc_delivery)
          .skip_if_absent()
          .column("billing_apply_sc_delivery"),
      field("billingPackagingCharge", &O::billing_packaging_charge)
          .skip_if_absent()
          .column("billing_packaging_charge"),
      field("billingApplyPkgDineIn", &O::billing_apply_pkg_dine_in)
          .skip_if_absent()
          .column("billing_apply_pkg_dine_in"),
      field("billingApplyPkgTakeaway", &O::billing_apply_pkg_takeaway)
          .skip_if_absent()
          .column("billing_apply_pkg_takeaway"),
      field("billingApplyPkgDelivery", &O::billing_apply_pkg_delivery)
          .skip_if_absent()
          .column("billing_apply_pkg_delivery"),
      field("billingSkipTaxForAggregators", &O::billing_skip_tax_for_aggregators)
          .skip_if_absent()
          .column("billing_skip_tax_for_aggregators"),
      field("billingDefaultGstRate", &O::billing_default_gst_rate)
          .skip_if_absent()
          .column("billing_default_gst_rate"),
      field("billingTaxRegime", &O::billing_tax_regime).skip_if_absent().column("billing_tax_regime"),
      field("billingVatRate", &O::billing_vat_rate).skip_if_absent().column("billing_vat_rate"),
      field("billingVatReducedRate", &O::billing_vat_reduced_rate)
          .skip_if_absent()
          .column("billing_vat_reduced_rate"),
      field("billingStateTaxRate", &O::billing_state_tax_rate).skip_if_absent().column("billing_state_tax_rate"),
      field("billingCityTaxRate", &O::billing_city_tax_rate).skip_if_absent().column("billing_city_tax_rate"),
      field("billingCountyTaxRate", &O::billing_county_tax_rate).skip_if_absent().column("billing_county_tax_rate"),
      field("billingAlcoholAdditionalTaxRate", &O::billing_alcohol_additional_tax_rate)
          .skip_if_absent()
          .column("billing_alcohol_additional_tax_rate"),
      field("businessDate", &O::business_date).column("business_date"),
      field("paymentLocked", &O::payment_locked).column("payment_locked"),
      field("invoiceSerial", &O::invoice_serial).skip_if_absent().column("invoice_serial"),
      field("invoiceDate", &O::invoice_date).skip_if_absent().column("invoice_date"));
}

// The input of `create_order`: only `orderType` is required.
struct CreateOrderInput {
  std::string order_type;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
  std::optional<std::int32_t> loyalty_points_to_redeem;
  std::optional<std::string> source;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
  std::optional<std::string> reservation_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreateOrderInput>) {
  using namespace tavolyn::json;
  using I = CreateOrderInput;
  return record<I>("CreateOrderInput", field("orderType", &I::order_type).column("order_type"),
                   field("paymentMode", &I::payment_mode).column("payment_mode"),
                   field("tableNumber", &I::table_number).column("table_number"),
                   field("customerId", &I::customer_id).column("customer_id"),
                   field("customerName", &I::customer_name).column("customer_name"),
                   field("customerPhone", &I::customer_phone).column("customer_phone"),
                   field("customerGstin", &I::customer_gstin).column("customer_gstin"),
                   field("loyaltyPointsToRedeem", &I::loyalty_points_to_redeem).column("loyalty_points_redeemed"),
                   field("source", &I::source).column("source"),
                   field("serviceChargeOverride", &I::service_charge_override).column("service_charge_override"),
                   field("packagingChargeOverride", &I::packaging_charge_override).column("packaging_charge_override"),
                   field("reservationId", &I::reservation_id).column("reservation_id"));
}

// The input of `update_order`: every key optional; absent and null both mean
// "leave the column as it is", so this input cannot clear a column.
struct UpdateOrderInput {
  std::optional<std::string> status;
  std::optional<double> discount_amount;
  std::optional<std::string> discount_reason;
  std::optional<std::string> notes;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
};

template <class = void>
constexpr auto json_record(std::type_identity<UpdateOrderInput>) {
  using namespace tavolyn::json;
  using I = UpdateOrderInput;
  return record<I>("UpdateOrderInput", field("status", &I::status).column("status"),
                   field("discountAmount", &I::discount_amount).column("discount_amount"),
                   field("discountReason", &I::discount_reason).column("discount_reason"),
                   field("notes", &I::notes).column("notes"), field("customerId", &I::customer_id).column("customer_id"),
                   field("customerName", &I::customer_name).column("customer_name"),
                   field("customerPhone", &I::customer_phone).column("customer_phone"),
                   field("customerGstin", &I::customer_gstin).column("customer_gstin"));
}

// One of a customer's orders as `get_customer_orders` lists it.
struct CustomerOrderSummary {
  std::string id;
  std::string order_number;
  std::string order_type;
  double grand_total = 0;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerOrderSummary>) {
  using namespace tavolyn::json;
  using S = CustomerOrderSummary;
  return record<S>("CustomerOrderSummary", field("id", &S::id).column("id"),
                   field("orderNumber", &S::order_number).column("order_number"),
                   field("orderType", &S::order_type).column("order_type"),
                   field("grandTotal", &S::grand_total).column("grand_total"),
                   field("createdAt", &S::created_at).column("created_at"));
}

}  // namespace tavolyn::models
