/*
 * Declares the plain structs that carry command arguments from JSON to the purchasing operations.
 * Input records come with a json_record overload that pairs JSON keys with members, and argument
 * structs list their parameters in a kParams tuple; a record can sit inside a parameter, as a
 * single value or a vector. A new member needs an entry in the matching list as well, or it keeps
 * its default. Values are only carried here: ranges, limits and statuses are checked by the
 * operations that receive them.
 */
#pragma once
// Argument records of the commands of Purchasing, suppliers and stock alerts, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// One line to add to a draft order. The tax rate is optional, so a rate of 0 can be told from no
// rate given; quantity and cost start at 0 and are not range-checked here.
struct AddPOItemInput {
  std::string stock_item_id;
  double ordered_quantity = 0;
  double unit_cost = 0;
  std::optional<double> tax_rate;
  std::optional<std::string> notes;
};
// The type_identity argument holds no data; it selects the overload for this record, which is
// found through the record's own namespace. As a template, the body is instantiated only where it
// is used.
template <class = void>
constexpr auto json_record(std::type_identity<AddPOItemInput>) {
  using namespace tavolyn::json;
  // The quoted keys are the outside contract and the member pointers the inside one: a member can
  // be renamed freely, but changing a key breaks callers that send the old one.
  return record<AddPOItemInput>("AddPOItemInput",
      field("stockItemId", &AddPOItemInput::stock_item_id),
      field("orderedQuantity", &AddPOItemInput::ordered_quantity),
      field("unitCost", &AddPOItemInput::unit_cost),
      field("taxRate", &AddPOItemInput::tax_rate),
      field("notes", &AddPOItemInput::notes));
}

// The head of a new order. It carries no lines and no discount: lines come through AddPOItemInput
// and the discount through UpdatePurchaseOrderInput. Dates are plain texts, with no format check
// at this level.
struct CreatePurchaseOrderInput {
  std::string supplier_id;
  std::string order_date;
  std::optional<std::string> expected_date;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreatePurchaseOrderInput>) {
  using namespace tavolyn::json;
  return record<CreatePurchaseOrderInput>("CreatePurchaseOrderInput",
      field("supplierId", &CreatePurchaseOrderInput::supplier_id),
      field("orderDate", &CreatePurchaseOrderInput::order_date),
      field("expectedDate", &CreatePurchaseOrderInput::expected_date),
      field("notes", &CreatePurchaseOrderInput::notes));
}

// The name is the one member that is not optional; create_supplier trims it and refuses an empty
// one.
struct CreateSupplierInput {
  std::string name;
  std::optional<std::string> contact_person;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> gst_number;
  std::optional<std::string> payment_terms;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateSupplierInput>) {
  using namespace tavolyn::json;
  return record<CreateSupplierInput>("CreateSupplierInput",
      field("name", &CreateSupplierInput::name),
      field("contactPerson", &CreateSupplierInput::contact_person),
      field("phone", &CreateSupplierInput::phone),
      field("email", &CreateSupplierInput::email),
      field("address", &CreateSupplierInput::address),
      field("gstNumber", &CreateSupplierInput::gst_number),
      field("paymentTerms", &CreateSupplierInput::payment_terms),
      field("notes", &CreateSupplierInput::notes));
}

// What arrived for one order line. The item id is that of the order line, not of the stock item.
// The quantity is this delivery's amount and is added to what the line already has: with 4
// received before, an entry of 6 makes 10. An entry of 0 is passed over.
struct ReceivePOItemInput {
  std::string item_id;
  double received_quantity = 0;
  std::optional<std::string> batch_number;
  // Copied to the movement, and when not empty also offered as the stock item's earliest expiry
  // date.
  std::optional<std::string> batch_expiry_date;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReceivePOItemInput>) {
  using namespace tavolyn::json;
  return record<ReceivePOItemInput>("ReceivePOItemInput",
      field("itemId", &ReceivePOItemInput::item_id),
      field("receivedQuantity", &ReceivePOItemInput::received_quantity),
      field("batchNumber", &ReceivePOItemInput::batch_number),
      field("batchExpiryDate", &ReceivePOItemInput::batch_expiry_date));
}

// What to take back from one order line. The quantity is given as a positive number and the
// reversal turns the sign itself; an entry of 0 or less is ignored. The reason is stored with that
// line's movement.
struct ReversePOReceiptItemInput {
  std::string po_item_id;
  double quantity = 0;
  std::string reason;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReversePOReceiptItemInput>) {
  using namespace tavolyn::json;
  return record<ReversePOReceiptItemInput>("ReversePOReceiptItemInput",
      field("poItemId", &ReversePOReceiptItemInput::po_item_id),
      field("quantity", &ReversePOReceiptItemInput::quantity),
      field("reason", &ReversePOReceiptItemInput::reason));
}

// A reversal of one or more lines of one order. The PIN is for the check made before
// reverse_po_receipt, which does not read it.
struct ReversePOReceiptInput {
  std::string purchase_order_id;
  std::vector<ReversePOReceiptItemInput> items;
  std::string manager_pin;
  // A retry must send the same key. It is joined to the line id, so key "k1" and line "7" are
  // booked as "k1_rev_7", and a second call with "k1" finds that entry.
  std::string idempotency_key;
};
template <class = void>
constexpr auto json_record(std::type_identity<ReversePOReceiptInput>) {
  using namespace tavolyn::json;
  return record<ReversePOReceiptInput>("ReversePOReceiptInput",
      field("purchaseOrderId", &ReversePOReceiptInput::purchase_order_id),
      field("items", &ReversePOReceiptInput::items),
      field("managerPin", &ReversePOReceiptInput::manager_pin),
      field("idempotencyKey", &ReversePOReceiptInput::idempotency_key));
}

// Every member is optional, so a discount of 0 can be told from a discount that was not sent. The
// supplier and the order date are not among the fields an update can carry.
struct UpdatePurchaseOrderInput {
  std::optional<std::string> expected_date;
  std::optional<std::string> notes;
  std::optional<double> discount_amount;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdatePurchaseOrderInput>) {
  using namespace tavolyn::json;
  return record<UpdatePurchaseOrderInput>("UpdatePurchaseOrderInput",
      field("expectedDate", &UpdatePurchaseOrderInput::expected_date),
      field("notes", &UpdatePurchaseOrderInput::notes),
      field("discountAmount", &UpdatePurchaseOrderInput::discount_amount));
}

// Unlike the create record, the name may be left out here, and the active flag can be set.
struct UpdateSupplierInput {
  std::optional<std::string> name;
  std::optional<std::string> contact_person;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> gst_number;
  std::optional<std::string> payment_terms;
  std::optional<std::string> notes;
  std::optional<bool> is_active;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateSupplierInput>) {
  using namespace tavolyn::json;
  return record<UpdateSupplierInput>("UpdateSupplierInput",
      field("name", &UpdateSupplierInput::name),
      field("contactPerson", &UpdateSupplierInput::contact_person),
      field("phone", &UpdateSupplierInput::phone),
      field("email", &UpdateSupplierInput::email),
      field("address", &UpdateSupplierInput::address),
      field("gstNumber", &UpdateSupplierInput::gst_number),
      field("paymentTerms", &UpdateSupplierInput::payment_terms),
      field("notes", &UpdateSupplierInput::notes),
      field("isActive", &UpdateSupplierInput::is_active));
}

// Parameters, in the order in which they are read.

struct GetSuppliersArgs {
  // The session token comes first in each argument struct here, so it is also the first parameter
  // read.
  std::string token;
  // Three states: true, false and not given.
  std::optional<bool> is_active;
  // The tuple decides the reading order, not the order of the members above.
  static constexpr auto kParams =
      std::tuple{param("token", &GetSuppliersArgs::token), param("isActive", &GetSuppliersArgs::is_active)};
};
using CreateSupplierArgs = TokenInputArgs<CreateSupplierInput>;
using UpdateSupplierArgs = TokenIdInputArgs<UpdateSupplierInput>;

// Two independent filters, handed on as optionals. The status is free text, so an unknown one is
// not refused while the parameters are read.
struct GetPurchaseOrdersArgs {
  std::string token;
  std::optional<std::string> status;
  std::optional<std::string> supplier_id;
  static constexpr auto kParams =
      std::tuple{param("token", &GetPurchaseOrdersArgs::token), param("status", &GetPurchaseOrdersArgs::status),
                 param("supplierId", &GetPurchaseOrdersArgs::supplier_id)};
};
using CreatePurchaseOrderArgs = TokenInputArgs<CreatePurchaseOrderInput>;
using UpdatePurchaseOrderArgs = TokenIdInputArgs<UpdatePurchaseOrderInput>;

// The order id travels beside the line, not inside it, so the same AddPOItemInput fits any order.
struct AddPurchaseOrderItemArgs {
  std::string token;
  std::string po_id;
  AddPOItemInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &AddPurchaseOrderItemArgs::token), param("poId", &AddPurchaseOrderItemArgs::po_id),
                 param("input", &AddPurchaseOrderItemArgs::input)};
};

// Names the line alone; the operation gets no order id and has to find the order from the line.
struct RemovePurchaseOrderItemArgs {
  std::string token;
  std::string item_id;
  static constexpr auto kParams = std::tuple{param("token", &RemovePurchaseOrderItemArgs::token),
                                             param("itemId", &RemovePurchaseOrderItemArgs::item_id)};
};

// The reason may be left out here, unlike in a shortage close.
struct CancelPurchaseOrderArgs {
  std::string token;
  std::string id;
  std::optional<std::string> reason;
  static constexpr auto kParams =
      std::tuple{param("token", &CancelPurchaseOrderArgs::token), param("id", &CancelPurchaseOrderArgs::id),
                 param("reason", &CancelPurchaseOrderArgs::reason)};
};

// The reason is a plain text because close_purchase_order_with_shortage takes one in each call.
struct ClosePurchaseOrderArgs {
  std::string token;
  std::string id;
  std::string reason;
  static constexpr auto kParams =
      std::tuple{param("token", &ClosePurchaseOrderArgs::token), param("id", &ClosePurchaseOrderArgs::id),
                 param("reason", &ClosePurchaseOrderArgs::reason)};
};

// Passed whole to receive_purchase_order. One location serves all entries, so a delivery split
// over two locations needs two calls with different keys.
struct ReceivePurchaseOrderArgs {
  std::string token;
  std::string id;
  std::vector<ReceivePOItemInput> items;
  std::string location_id;
  // Joined to each line id to make the movement key, so it must stay the same on a retry and
  // differ between separate deliveries.
  std::string idempotency_key;
  static constexpr auto kParams =
      std::tuple{param("token", &ReceivePurchaseOrderArgs::token), param("id", &ReceivePurchaseOrderArgs::id),
                 param("items", &ReceivePurchaseOrderArgs::items),
                 param("locationId", &ReceivePurchaseOrderArgs::location_id),
                 param("idempotencyKey", &ReceivePurchaseOrderArgs::idempotency_key)};
};

using ReversePoReceiptArgs = TokenInputArgs<ReversePOReceiptInput>;

// Read and resolved are separate filters, and each can be left out without the other.
struct GetStockAlertsArgs {
  std::string token;
  std::optional<bool> is_read;
  std::optional<bool> is_resolved;
  static constexpr auto kParams =
      std::tuple{param("token", &GetStockAlertsArgs::token), param("isRead", &GetStockAlertsArgs::is_read),
                 param("isResolved", &GetStockAlertsArgs::is_resolved)};
};

// The alert id is needed, while the name of who resolved it may be left out.
struct ResolveAlertArgs {
  std::string token;
  std::string id;
  std::optional<std::string> resolved_by;
  static constexpr auto kParams = std::tuple{param("token", &ResolveAlertArgs::token),
                                             param("id", &ResolveAlertArgs::id),
                                             param("resolvedBy", &ResolveAlertArgs::resolved_by)};
};

// The age is a signed number of days and is passed on without a range check here.
struct CleanupOldAlertsArgs {
  std::string token;
  std::int32_t days_old = 0;
  static constexpr auto kParams =
      std::tuple{param("token", &CleanupOldAlertsArgs::token), param("daysOld", &CleanupOldAlertsArgs::days_old)};
};

}  // namespace tavolyn::commands
