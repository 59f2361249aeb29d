/*
 * Pairs plain structs with compile-time descriptions of their JSON shape, so one list of fields
 * serves both the reading of a database row and the writing of an answer. Each struct has a
 * json_record overload chosen by a std::type_identity tag, which argument-dependent lookup finds
 * through the struct's namespace. A field that names a column can be filled from a query row; one
 * without must be set by code. The purchase order's fields are kept as shared constants, because
 * the order alone and the order with its lines both list them.
 */
#pragma once
// The purchasing and alert records as the commands answer them: a supplier,
// a purchase order with and without its lines, one line, the outcome of a
// receipt reversal and one stock alert. Flags are JSON booleans here (the
// `Sync` rows of inventory.hpp carry the tables' 0/1).
//
// Fields marked with a column are read from the row by that column's name
// (models/row.hpp); the queries that feed them name their computed columns
// (supplier_name, total_ordered, ...) to match. The flags are read from
// "(x = 1) AS ..._flag" columns, since only a stored 1 counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// Optional members are those a supplier may lack. None of their fields uses skip_if_absent, so an
// absent one still goes out under its key, as null.
struct Supplier {
  std::string id;
  std::string name;
  std::optional<std::string> contact_person;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> gst_number;
  std::optional<std::string> payment_terms;
  std::optional<std::string> notes;
  // The default applies to a Supplier built in code; a row read through json_record takes its
  // value from active_flag instead.
  bool is_active = true;  // only a stored 1 reads as active
  std::string created_at;
  std::string updated_at;
};

// The tag argument carries only the type, so no Supplier has to exist to get its description. The
// defaulted template parameter lets callers name no template argument.
template <class = void>
constexpr auto json_record(std::type_identity<Supplier>) {
  using namespace tavolyn::json;
  using R = Supplier;
  // The key, the member and the column are three separate names: isActive is fed by active_flag,
  // not by a column called is_active. A query has to select (is_active = 1) under that alias; a
  // stored 2 then compares as 0 and reads as inactive.
  return record<R>("Supplier",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("contactPerson", &R::contact_person).column("contact_person"),
      field("phone", &R::phone).column("phone"),
      field("email", &R::email).column("email"),
      field("address", &R::address).column("address"),
      field("gstNumber", &R::gst_number).column("gst_number"),
      field("paymentTerms", &R::payment_terms).column("payment_terms"),
      field("notes", &R::notes).column("notes"),
      field("isActive", &R::is_active).column("active_flag"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One order without its lines. Nothing here ties the amounts, sums and counts to each other: each
// is read from its own column, so code that changes one in memory has to bring the others into
// line itself.
struct PurchaseOrder {
  std::string id;
  std::string po_number;
  std::string supplier_id;
  std::optional<std::string> supplier_name;
  // A plain string, so nothing in this record rejects a value outside the list.
  std::string status;  // "draft", "submitted", "partial", "received", "cancelled"
  std::string order_date;
  std::optional<std::string> expected_date;
  std::optional<std::string> received_date;
  // Amounts are binary doubles, so compare computed ones with a tolerance: 0.1 + 0.2 is not
  // exactly 0.3.
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double total = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
  // These add up quantities across lines whatever their units: 10 kg and 5 bottles would give 15,
  // a number without meaning. Check line_unit before showing them.
  double total_ordered = 0;
  double total_received = 0;
  double shortage_amount = 0;
  // The quantity sums mean something only while every line counts in one
  // unit: that unit, or nothing when the lines differ; the lines, and how
  // many of them are fully received, for an order whose units differ.
  std::optional<std::string> line_unit;
  // For an order of three lines in mixed units with two fully received, line_unit is none,
  // line_count is 3 and lines_received is 2, which still tells the progress.
  std::int32_t line_count = 0;
  std::int32_t lines_received = 0;
};

// One line of an order. The name and unit of the stock item are optional while its id is not, so a
// line can be answered even when only the id is known. total_cost is carried as its own value and
// is not recomputed here from quantity, unit_cost or tax_rate.
struct PurchaseOrderItem {
  std::string id;
  std::string purchase_order_id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::optional<std::string> stock_item_unit;
  double ordered_quantity = 0;
  double received_quantity = 0;
  double unit_cost = 0;
  double tax_rate = 0;
  double total_cost = 0;
  std::optional<std::string> notes;
};

// Inherits the order's members, so the JSON stays flat with the lines beside them under one extra
// key. Copying a detail into a PurchaseOrder slices the lines off.
struct PurchaseOrderDetail : PurchaseOrder {
  std::vector<PurchaseOrderItem> items;
};

namespace detail::purchase_order_fields {
using C = PurchaseOrder;
using namespace json;
// The member pointers belong to PurchaseOrder, and C++ converts a pointer to a base member into
// one for a derived class, so the same constants serve PurchaseOrderDetail. Changing a key or
// column here changes both records at once.
inline constexpr auto id = field("id", &C::id).column("id");
inline constexpr auto po_number = field("poNumber", &C::po_number).column("po_number");
inline constexpr auto supplier_id = field("supplierId", &C::supplier_id).column("supplier_id");
inline constexpr auto supplier_name = field("supplierName", &C::supplier_name).column("supplier_name");
inline constexpr auto status = field("status", &C::status).column("status");
inline constexpr auto order_date = field("orderDate", &C::order_date).column("order_date");
inline constexpr auto expected_date = field("expectedDate", &C::expected_date).column("expected_date");
inline constexpr auto received_date = field("receivedDate", &C::received_date).column("received_date");
inline constexpr auto subtotal = field("subtotal", &C::subtotal).column("subtotal");
inline constexpr auto tax_amount = field("taxAmount", &C::tax_amount).column("tax_amount");
inline constexpr auto discount_amount = field("discountAmount", &C::discount_amount).column("discount_amount");
inline constexpr auto total = field("total", &C::total).column("total");
inline constexpr auto notes = field("notes", &C::notes).column("notes");
inline constexpr auto created_by = field("createdBy", &C::created_by).column("created_by");
inline constexpr auto terminal_id = field("terminalId", &C::terminal_id).column("terminal_id");
inline constexpr auto created_at = field("createdAt", &C::created_at).column("created_at");
inline constexpr auto updated_at = field("updatedAt", &C::updated_at).column("updated_at");
inline constexpr auto total_ordered = field("totalOrdered", &C::total_ordered).column("total_ordered");
inline constexpr auto total_received = field("totalReceived", &C::total_received).column("total_received");
inline constexpr auto shortage_amount = field("shortageAmount", &C::shortage_amount).column("shortage_amount");
inline constexpr auto line_unit = field("lineUnit", &C::line_unit).column("line_unit");
inline constexpr auto line_count = field("lineCount", &C::line_count).column("line_count");
inline constexpr auto lines_received = field("linesReceived", &C::lines_received).column("lines_received");
}  // namespace detail::purchase_order_fields

// The using-directive makes the bare names below mean the shared field constants, not members of
// the struct.
template <class = void>
constexpr auto json_record(std::type_identity<PurchaseOrder>) {
  using namespace detail::purchase_order_fields;
  // A new order field needs a constant above and an entry both here and in the PurchaseOrderDetail
  // list; nothing in this code checks that the two lists agree.
  return json::record<PurchaseOrder>("PurchaseOrder", id, po_number, supplier_id, supplier_name, status, order_date,
      expected_date, received_date, subtotal, tax_amount, discount_amount, total, notes, created_by, terminal_id,
      created_at, updated_at, total_ordered, total_received, shortage_amount, line_unit, line_count, lines_received);
}

template <class = void>
constexpr auto json_record(std::type_identity<PurchaseOrderItem>) {
  using namespace tavolyn::json;
  using R = PurchaseOrderItem;
  return record<R>("PurchaseOrderItem",
      field("id", &R::id).column("id"),
      field("purchaseOrderId", &R::purchase_order_id).column("purchase_order_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("stockItemUnit", &R::stock_item_unit).column("stock_item_unit"),
      field("orderedQuantity", &R::ordered_quantity).column("ordered_quantity"),
      field("receivedQuantity", &R::received_quantity).column("received_quantity"),
      field("unitCost", &R::unit_cost).column("unit_cost"),
      field("taxRate", &R::tax_rate).column("tax_rate"),
      field("totalCost", &R::total_cost).column("total_cost"),
      field("notes", &R::notes).column("notes"));
}

// Needed although the struct derives from PurchaseOrder: type_identity of the derived type is
// unrelated to that of the base, so the base's overload would not accept it.
template <class = void>
constexpr auto json_record(std::type_identity<PurchaseOrderDetail>) {
  using namespace detail::purchase_order_fields;
  using R = PurchaseOrderDetail;
  // The field for items names no column, since one order row cannot hold a list. The lines have to
  // be read separately and put in before the detail is answered; otherwise it shows an empty list.
  return json::record<R>("PurchaseOrderDetail", id, po_number, supplier_id, supplier_name, status, order_date,
      expected_date, received_date, subtotal, tax_amount, discount_amount, total, notes, created_by, terminal_id,
      created_at, updated_at, total_ordered, total_received, shortage_amount, line_unit, line_count, lines_received,
      json::field("items", &R::items));
}

// Left at its defaults this reports zero lines and zero quantity reversed, not an absent result.
struct ReversePOReceiptResult {
  std::int32_t items_reversed = 0;
  double total_quantity_reversed = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ReversePOReceiptResult>) {
  using namespace tavolyn::json;
  using R = ReversePOReceiptResult;
  // Neither field has a column: the values are set by the code that does the reversal, not read
  // from a row.
  return record<R>("ReversePOReceiptResult",
      field("itemsReversed", &R::items_reversed),
      field("totalQuantityReversed", &R::total_quantity_reversed));
}

// The resolved flag and the two resolved_ members are independent here, so code that resolves an
// alert in memory must set them together.
struct StockAlert {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::string alert_type;  // "low_stock", "low_stock_location", "expiry_warning", "stock_drift", "auto_reorder"
  std::string message;
  // Optional so that an alert without a threshold or a measured value is told apart from one whose
  // number is truly 0.
  std::optional<double> threshold_value;
  std::optional<double> current_value;
  bool is_read = false;      // only a stored 1 reads as read
  bool is_resolved = false;  // likewise
  std::optional<std::string> resolved_at;
  std::optional<std::string> resolved_by;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockAlert>) {
  using namespace tavolyn::json;
  using R = StockAlert;
  // isRead and isResolved take the computed read_flag and resolved_flag, so a query that selects
  // the raw is_read and is_resolved does not supply the names these fields look for.
  return record<R>("StockAlert",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("alertType", &R::alert_type).column("alert_type"),
      field("message", &R::message).column("message"),
      field("thresholdValue", &R::threshold_value).column("threshold_value"),
      field("currentValue", &R::current_value).column("current_value"),
      field("isRead", &R::is_read).column("read_flag"),
      field("isResolved", &R::is_resolved).column("resolved_flag"),
      field("resolvedAt", &R::resolved_at).column("resolved_at"),
      field("resolvedBy", &R::resolved_by).column("resolved_by"),
      field("createdAt", &R::created_at).column("created_at"));
}

}  // namespace tavolyn::models
