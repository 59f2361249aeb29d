#pragma once
// Log rows of an order that full sync carries one table row each: order
// cancellations, discounts, coupon and offer usage, the applied offer and the
// add-ons of a line. Every key is written (null for a NULL column) and none
// has a default, but a cancellation's credit note, which later releases added.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

struct SyncOrderCancellation {
  std::string id;
  std::string order_id;
  std::optional<std::string> order_item_id;  // null for a whole order and for a refunded charge
  std::optional<std::string> item_name;
  std::optional<std::int32_t> original_qty;
  std::int32_t cancelled_qty = 0;
  std::string cancel_type;
  std::string reason;
  std::optional<std::string> cancelled_by;
  std::optional<std::string> cancelled_by_name;
  std::string auth_level;
  double amount_impact = 0;
  std::string created_at;
  // The credit note a refund's row belongs to; left out where none, and
  // absent from a terminal whose release does not name it.
  std::optional<std::string> credit_note_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncOrderCancellation>) {
  using namespace tavolyn::json;
  using C = SyncOrderCancellation;
  return record<C>("SyncOrderCancellation", field("id", &C::id).column("id"),
                   field("orderId", &C::order_id).column("order_id"),
                   field("orderItemId", &C::order_item_id).column("order_item_id"),
                   field("itemName", &C::item_name).column("item_name"),
                   field("originalQty", &C::original_qty).column("original_qty"),
                   field("cancelledQty", &C::cancelled_qty).column("cancelled_qty"),
                   field("cancelType", &C::cancel_type).column("cancel_type"),
                   field("reason", &C::reason).column("reason"),
                   field("cancelledBy", &C::cancelled_by).column("cancelled_by"),
                   field("cancelledByName", &C::cancelled_by_name).column("cancelled_by_name"),
                   field("authLevel", &C::auth_level).column("auth_level"),
                   field("amountImpact", &C::amount_impact).column("amount_impact"),
                   field("createdAt", &C::created_at).column("created_at"),
                   field("creditNoteId", &C::credit_note_id).skip_if_absent().column("credit_note_id"));
}

// A row of `discount_logs` without `required_approval`, `terminal_id` and
// `created_by`, which a row stored from the record takes from their defaults.
struct SyncDiscountLog {
  std::string id;
  std::string order_id;
  std::optional<std::string> order_item_id;  // null for a discount on the whole order
  std::string discount_type;
  double discount_value = 0;
  double discount_amount = 0;
  std::optional<std::string> reason_id;
  std::optional<std::string> reason_text;
  std::optional<std::string> coupon_id;
  bool approved_by_pin = false;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncDiscountLog>) {
  using namespace tavolyn::json;
  using D = SyncDiscountLog;
  return record<D>("SyncDiscountLog", field("id", &D::id).column("id"),
                   field("orderId", &D::order_id).column("order_id"),
                   field("orderItemId", &D::order_item_id).column("order_item_id"),
                   field("discountType", &D::discount_type).column("discount_type"),
                   field("discountValue", &D::discount_value).column("discount_value"),
                   field("discountAmount", &D::discount_amount).column("discount_amount"),
                   field("reasonId", &D::reason_id).column("reason_id"),
                   field("reasonText", &D::reason_text).column("reason_text"),
                   field("couponId", &D::coupon_id).column("coupon_id"),
                   field("approvedByPin", &D::approved_by_pin).column("approved_by_pin"),
                   field("createdAt", &D::created_at).column("created_at"));
}

struct SyncCouponUsage {
  std::string id;
  std::string coupon_id;
  std::string order_id;
  std::optional<std::string> customer_phone;
  double discount_applied = 0;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncCouponUsage>) {
  using namespace tavolyn::json;
  using U = SyncCouponUsage;
  return record<U>("SyncCouponUsage", field("id", &U::id).column("id"),
                   field("couponId", &U::coupon_id).column("coupon_id"),
                   field("orderId", &U::order_id).column("order_id"),
                   field("customerPhone", &U::customer_phone).column("customer_phone"),
                   field("discountApplied", &U::discount_applied).column("discount_applied"),
                   field("createdAt", &U::created_at).column("created_at"));
}

struct SyncOfferUsage {
  std::string id;
  std::string offer_id;
  std::string order_id;
  std::optional<std::string> customer_phone;
  double discount_applied = 0;
  std::optional<std::string> items_affected;  // JSON text of order item ids, carried unparsed
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncOfferUsage>) {
  using namespace tavolyn::json;
  using U = SyncOfferUsage;
  return record<U>("SyncOfferUsage", field("id", &U::id).column("id"),
                   field("offerId", &U::offer_id).column("offer_id"),
                   field("orderId", &U::order_id).column("order_id"),
                   field("customerPhone", &U::customer_phone).column("customer_phone"),
                   field("discountApplied", &U::discount_applied).column("discount_applied"),
                   field("itemsAffected", &U::items_affected).column("items_affected"),
                   field("createdAt", &U::created_at).column("created_at"));
}

struct SyncOrderOffer {
  std::string id;
  std::string order_id;
  std::string offer_id;
  std::string offer_name;
  double discount_amount = 0;
  bool applied_automatically = false;
  std::optional<std::string> items_affected;  // JSON text of order item ids, carried unparsed
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncOrderOffer>) {
  using namespace tavolyn::json;
  using O = SyncOrderOffer;
  return record<O>("SyncOrderOffer", field("id", &O::id).column("id"),
                   field("orderId", &O::order_id).column("order_id"),
                   field("offerId", &O::offer_id).column("offer_id"),
                   field("offerName", &O::offer_name).column("offer_name"),
                   field("discountAmount", &O::discount_amount).column("discount_amount"),
                   field("appliedAutomatically", &O::applied_automatically).column("applied_automatically"),
                   field("itemsAffected", &O::items_affected).column("items_affected"),
                   field("createdAt", &O::created_at).column("created_at"));
}

struct SyncOrderItemAddon {
  std::string id;
  std::string order_item_id;
  std::string addon_id;
  std::string addon_name;
  double price = 0;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncOrderItemAddon>) {
  using namespace tavolyn::json;
  using A = SyncOrderItemAddon;
  return record<A>("SyncOrderItemAddon", field("id", &A::id).column("id"),
                   field("orderItemId", &A::order_item_id).column("order_item_id"),
                   field("addonId", &A::addon_id).column("addon_id"),
                   field("addonName", &A::addon_name).column("addon_name"), field("price", &A::price).column("price"),
                   field("createdAt", &A::created_at).column("created_at"));
}

}  // namespace tavolyn::models
