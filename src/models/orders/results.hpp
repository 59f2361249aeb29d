/*
 * Plain aggregates carry the figures of a cancellation or refund, and next to each one a constexpr
 * json_record overload ties its members to camelCase JSON keys. The overloads take a
 * std::type_identity of the struct, so a codec can ask for the description of a type without
 * having an object of it. Two of the structs, PartialRefundInput and the PartialRefundItem entries
 * it holds, describe what a command receives; the others describe what commands give back. Nothing
 * here computes or checks a value: whoever fills a struct must keep its amounts, flags and lists
 * consistent.
 */
#pragma once
// What the order and line cancellation and the refund commands return. Only
// written, every key every time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/money/credit_note.hpp"
#include "models/money/payment.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::models {

// An aggregate without constructors, so code that initialises it by position depends on the member
// order. A member added in the middle shifts the later initialisers; adding at the end does not.
struct CancelOrderResult {
  Order order;
  std::int32_t kots_cancelled = 0;
  bool table_released = false;
  bool required_pin = false;
  bool wastage_recorded = false;
  std::int32_t payments_cancelled = 0;
  // Test it before dereferencing: reading an empty optional with * or -> is undefined behaviour.
  std::optional<CreditNote> credit_note;  // null when no credit note was issued
  std::vector<PaymentRefund> payment_refunds;
};

// The defaulted template parameter lets callers leave it out, and the body, with its deduced
// return type, is instantiated only when the description is first needed.
template <class = void>
constexpr auto json_record(std::type_identity<CancelOrderResult>) {
  using namespace tavolyn::json;
  using R = CancelOrderResult;
  // Keys are literals, independent of the member names: renaming a member leaves the JSON
  // unchanged, while a new member stays out of it until a field is added here. The using-directive
  // above is confined to the function body, so including this header does not spill the json names
  // into other code.
  return record<R>("CancelOrderResult", field("order", &R::order), field("kotsCancelled", &R::kots_cancelled),
                   field("tableReleased", &R::table_released), field("requiredPin", &R::required_pin),
                   field("wastageRecorded", &R::wastage_recorded),
                   field("paymentsCancelled", &R::payments_cancelled), field("creditNote", &R::credit_note),
                   field("paymentRefunds", &R::payment_refunds));
}

struct CancelOrderItemResult {
  Order order;
  std::string order_item_id;
  // Starts as an empty string, which is neither of the two values, so the code that builds the
  // result has to set it.
  std::string cancel_type;  // "full_item" or "partial_qty"
  std::int32_t cancelled_qty = 0;
  std::int32_t remaining_qty = 0;
  double amount_impact = 0;
  bool required_pin = false;
  bool wastage_recorded = false;
  bool order_cancelled = false;
  bool table_released = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<CancelOrderItemResult>) {
  using namespace tavolyn::json;
  using R = CancelOrderItemResult;
  // Keys follow the rule of camel_case_key in record_binding.hpp: in "order_item_id" each
  // underscore is dropped and the letter after it raised, giving "orderItemId".
  return record<R>("CancelOrderItemResult", field("order", &R::order), field("orderItemId", &R::order_item_id),
                   field("cancelType", &R::cancel_type), field("cancelledQty", &R::cancelled_qty),
                   field("remainingQty", &R::remaining_qty), field("amountImpact", &R::amount_impact),
                   field("requiredPin", &R::required_pin), field("wastageRecorded", &R::wastage_recorded),
                   field("orderCancelled", &R::order_cancelled), field("tableReleased", &R::table_released));
}

// The result of `refund_order`.
struct RefundOrderResult {
  Order order;
  std::int32_t payments_cancelled = 0;
  double refund_amount = 0;
  bool table_released = false;
  bool wastage_recorded = false;
  std::optional<CreditNote> credit_note;  // null when no credit note was issued
  std::vector<PaymentRefund> payment_refunds;
};

template <class = void>
constexpr auto json_record(std::type_identity<RefundOrderResult>) {
  using namespace tavolyn::json;
  using R = RefundOrderResult;
  return record<R>("RefundOrderResult", field("order", &R::order), field("paymentsCancelled", &R::payments_cancelled),
                   field("refundAmount", &R::refund_amount), field("tableReleased", &R::table_released),
                   field("wastageRecorded", &R::wastage_recorded), field("creditNote", &R::credit_note),
                   field("paymentRefunds", &R::payment_refunds));
}

// One line given back by `partial_refund_order`.
struct RefundedItem {
  std::string order_item_id;
  std::string item_name;
  // Null and an empty string are different values here; only null means that no variant name is
  // present.
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  double subtotal = 0;
  double tax_amount = 0;
  // Stored, not derived on reading: with a subtotal of 200 and a tax_amount of 10 the filler must
  // write 210 itself, and changing one of the parts later leaves this as it was.
  double total = 0;  // subtotal plus tax_amount
  bool is_liquor = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<RefundedItem>) {
  using namespace tavolyn::json;
  using I = RefundedItem;
  // Every member is a text, number, boolean or optional text, the kinds that ColumnBinder can
  // bind. The results above hold an Order, which it refuses.
  return record<I>("RefundedItem", field("orderItemId", &I::order_item_id), field("itemName", &I::item_name),
                   field("variantName", &I::variant_name), field("quantity", &I::quantity),
                   field("unitPrice", &I::unit_price), field("taxRate", &I::tax_rate), field("subtotal", &I::subtotal),
                   field("taxAmount", &I::tax_amount), field("total", &I::total), field("isLiquor", &I::is_liquor));
}

struct PartialRefundItem {
  std::string order_item_id;
  // Unsigned 16-bit, so it holds 0 to 65535 and no negative count; each such value fits the 32-bit
  // quantity of RefundedItem without loss.
  std::uint16_t quantity = 0;  // 0 reads; the command refuses it
};

template <class = void>
constexpr auto json_record(std::type_identity<PartialRefundItem>) {
  using namespace tavolyn::json;
  using I = PartialRefundItem;
  return record<I>("PartialRefundItem", field("orderItemId", &I::order_item_id), field("quantity", &I::quantity));
}

// The input of `partial_refund_order`.
struct PartialRefundInput {
  std::string reason;
  std::string manager_pin;
  std::vector<PartialRefundItem> items;
  std::optional<std::string> reason_code;         // null stands for "01"
  // Test the value, not just presence: an optional holding false still converts to true in a
  // condition. Using value_or(false) gives false for both null and false, and true only for true.
  std::optional<bool> refund_service_charge;      // null counts as false
  std::optional<bool> refund_packaging_charge;    // null counts as false
  std::optional<std::string> refund_method;       // null: each payment by its own method
};

template <class = void>
constexpr auto json_record(std::type_identity<PartialRefundInput>) {
  using namespace tavolyn::json;
  using I = PartialRefundInput;
  return record<I>("PartialRefundInput", field("reason", &I::reason), field("managerPin", &I::manager_pin),
                   field("items", &I::items), field("reasonCode", &I::reason_code),
                   field("refundServiceCharge", &I::refund_service_charge),
                   field("refundPackagingCharge", &I::refund_packaging_charge),
                   field("refundMethod", &I::refund_method));
}

// The result of `partial_refund_order`.
struct PartialRefundResult {
  Order order;
  double refund_amount = 0;
  std::string refund_type;
  // A plain member, unlike the optional in the other results, so it has no null state and a
  // default-constructed result already contains a CreditNote object.
  CreditNote credit_note;  // always issued by a partial refund
  std::vector<RefundedItem> refunded_items;  // one per input line, in its order
  std::vector<PaymentRefund> payment_refunds;
  bool wastage_recorded = false;
  double refunded_service_charge = 0;
  double refunded_packaging_charge = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PartialRefundResult>) {
  using namespace tavolyn::json;
  using R = PartialRefundResult;
  return record<R>("PartialRefundResult", field("order", &R::order), field("refundAmount", &R::refund_amount),
                   field("refundType", &R::refund_type), field("creditNote", &R::credit_note),
                   field("refundedItems", &R::refunded_items), field("paymentRefunds", &R::payment_refunds),
                   field("wastageRecorded", &R::wastage_recorded),
                   field("refundedServiceCharge", &R::refunded_service_charge),
                   field("refundedPackagingCharge", &R::refunded_packaging_charge));
}

// The result of `preview_refund`: what the refund asked would give back
// (its credit note's total) and, refund by refund, what each method would
// pay back, as the refund itself then pays them.
struct RefundPreview {
  // A double, so sums of decimal fractions may be off in the last digits (0.1 + 0.2 is not exactly
  // 0.3). Compare it with a refund's amount within a tolerance, not with ==.
  double refund_amount = 0;
  // The same element type as in the refund results, so a previewed list can be set against the
  // actual one entry by entry.
  std::vector<PaymentRefund> payment_refunds;
};

template <class = void>
constexpr auto json_record(std::type_identity<RefundPreview>) {
  using namespace tavolyn::json;
  using R = RefundPreview;
  return record<R>("RefundPreview", field("refundAmount", &R::refund_amount),
                   field("paymentRefunds", &R::payment_refunds));
}

}  // namespace tavolyn::models
