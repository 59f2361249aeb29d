#pragma once
// The order, payment, credit and user events of sync messages. Each record is
// declared once; its payload form, plain form and array form all derive from
// the declaration (json/record.hpp). `kType` is the payload's "type" value and
// `kAlternative` the name that log lines use ("Failed to ... OrderCreated").
//
// Keys are written in declaration order; an empty optional value is written
// as null. Floats are written in their shortest form with a fraction (250.0)
// and read from any JSON number; a value that is not finite is written as
// null and then refused by the reader of a required float.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace tavolyn::sync {

// An order has been opened. "createdAt" is the order's created_at text as
// stored (local RFC 3339 with its offset); "tableLockId" is always null from
// this system's senders.
struct OrderCreatedEvent {
  static constexpr std::string_view kType = "order_created";
  static constexpr std::string_view kAlternative = "OrderCreated";
  std::string order_id;
  std::string order_number;
  std::string order_type;
  std::string status;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> table_lock_id;
  double grand_total = 0;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderCreatedEvent>) {
  using namespace tavolyn::json;
  using E = OrderCreatedEvent;
  return record<E>("OrderCreatedEvent", field("orderId", &E::order_id), field("orderNumber", &E::order_number),
                   field("orderType", &E::order_type), field("status", &E::status),
                   field("tableNumber", &E::table_number), field("customerName", &E::customer_name),
                   field("tableLockId", &E::table_lock_id), field("grandTotal", &E::grand_total),
                   field("createdAt", &E::created_at));
}

// An order's lines, totals, discounts, offer, coupon, charges, details or
// pick-up changed. Only update_order fills the three optional values.
struct OrderUpdatedEvent {
  static constexpr std::string_view kType = "order_updated";
  static constexpr std::string_view kAlternative = "OrderUpdated";
  std::string order_id;
  std::vector<std::string> changed_fields;
  std::optional<std::string> status;
  std::optional<double> grand_total;
  std::optional<std::string> table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderUpdatedEvent>) {
  using namespace tavolyn::json;
  using E = OrderUpdatedEvent;
  return record<E>("OrderUpdatedEvent", field("orderId", &E::order_id), field("changedFields", &E::changed_fields),
                   field("status", &E::status), field("grandTotal", &E::grand_total),
                   field("tableNumber", &E::table_number));
}

struct OrderStatusChangedEvent {
  static constexpr std::string_view kType = "order_status_changed";
  static constexpr std::string_view kAlternative = "OrderStatusChanged";
  std::string order_id;
  std::string old_status;
  std::string new_status;
  std::optional<std::string> reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderStatusChangedEvent>) {
  using namespace tavolyn::json;
  using E = OrderStatusChangedEvent;
  return record<E>("OrderStatusChangedEvent", field("orderId", &E::order_id), field("oldStatus", &E::old_status),
                   field("newStatus", &E::new_status), field("reason", &E::reason));
}

// A line has been added; "itemId" is the menu item's id, not the line's.
struct OrderItemAddedEvent {
  static constexpr std::string_view kType = "order_item_added";
  static constexpr std::string_view kAlternative = "OrderItemAdded";
  std::string order_id;
  std::string item_id;
  std::string item_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderItemAddedEvent>) {
  using namespace tavolyn::json;
  using E = OrderItemAddedEvent;
  return record<E>("OrderItemAddedEvent", field("orderId", &E::order_id), field("itemId", &E::item_id),
                   field("itemName", &E::item_name), field("quantity", &E::quantity),
                   field("unitPrice", &E::unit_price));
}

struct PaymentCreatedEvent {
  static constexpr std::string_view kType = "payment_created";
  static constexpr std::string_view kAlternative = "PaymentCreated";
  std::string payment_id;
  std::string order_id;
  double amount = 0;
  std::string payment_method;
  bool order_completed = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentCreatedEvent>) {
  using namespace tavolyn::json;
  using E = PaymentCreatedEvent;
  return record<E>("PaymentCreatedEvent", field("paymentId", &E::payment_id), field("orderId", &E::order_id),
                   field("amount", &E::amount), field("paymentMethod", &E::payment_method),
                   field("orderCompleted", &E::order_completed));
}

struct PaymentCancelledEvent {
  static constexpr std::string_view kType = "payment_cancelled";
  static constexpr std::string_view kAlternative = "PaymentCancelled";
  std::string payment_id;
  std::string order_id;
  std::optional<std::string> reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentCancelledEvent>) {
  using namespace tavolyn::json;
  using E = PaymentCancelledEvent;
  return record<E>("PaymentCancelledEvent", field("paymentId", &E::payment_id), field("orderId", &E::order_id),
                   field("reason", &E::reason));
}

struct CreditChargedEvent {
  static constexpr std::string_view kType = "credit_charged";
  static constexpr std::string_view kAlternative = "CreditCharged";
  std::string customer_id;
  std::string order_id;
  double amount = 0;
  double balance_after = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditChargedEvent>) {
  using namespace tavolyn::json;
  using E = CreditChargedEvent;
  return record<E>("CreditChargedEvent", field("customerId", &E::customer_id), field("orderId", &E::order_id),
                   field("amount", &E::amount), field("balanceAfter", &E::balance_after));
}

struct CreditPaymentRecordedEvent {
  static constexpr std::string_view kType = "credit_payment_recorded";
  static constexpr std::string_view kAlternative = "CreditPaymentRecorded";
  std::string customer_id;
  double amount = 0;
  double balance_after = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditPaymentRecordedEvent>) {
  using namespace tavolyn::json;
  using E = CreditPaymentRecordedEvent;
  return record<E>("CreditPaymentRecordedEvent", field("customerId", &E::customer_id), field("amount", &E::amount),
                   field("balanceAfter", &E::balance_after));
}

// A user was created, changed or deactivated. Never carries a secret: a
// changed password or PIN is announced by "changeType" alone. "updatedAt" is
// the text the command wrote into the user's updated_at.
struct UserChangedEvent {
  static constexpr std::string_view kType = "user_changed";
  static constexpr std::string_view kAlternative = "UserChanged";
  std::string user_id;
  std::string username;
  std::string display_name;
  std::string role;
  std::string change_type;
  bool is_active = false;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<UserChangedEvent>) {
  using namespace tavolyn::json;
  using E = UserChangedEvent;
  return record<E>("UserChangedEvent", field("userId", &E::user_id), field("username", &E::username),
                   field("displayName", &E::display_name), field("role", &E::role),
                   field("changeType", &E::change_type), field("isActive", &E::is_active),
                   field("updatedAt", &E::updated_at));
}

}  // namespace tavolyn::sync
