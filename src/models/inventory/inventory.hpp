/*
 * Pairs one flat struct per table row with a json_record overload that gives each member its JSON
 * key and its column. The structs hold values only and neither check nor calculate anything. Rows
 * refer to one another through id strings: order lines name their purchase order, count lines
 * their count, and movements, alerts and wastage their stock item. A receiver therefore has to
 * join the lists itself and decide what to do when an id has no match. A change to a key alters
 * the wire form, while a change to a column affects reading rows by name.
 */
#pragma once
// The inventory rows that the full-sync bundle carries: suppliers, stock items,
// the stock ledger and alerts, purchase orders, physical counts and food wastage.
// Their JSON forms are the wire form of the full-sync bundle's lists; the
// names of the columns let the exports read each row by column name.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One `suppliers` row; `isActive` travels as the number 0 or 1.
struct SyncSupplier {
  std::string id;
  std::string name;
  // The contact details may be absent. An empty optional and an optional that holds an empty
  // string compare as different, so code that compares two supplier rows must not treat them as
  // one.
  std::optional<std::string> contact_person;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::optional<std::string> gst_number;
  std::optional<std::string> payment_terms;
  std::optional<std::string> notes;
  // An integer keeps the wire value a number: 1 goes out as 1 and not as true, which a bool member
  // would change. The default of 0 leaves a supplier built in code inactive until the flag is set.
  std::int32_t is_active = 0;
  std::string created_at;
  std::string updated_at;
};

// The defaulted template parameter lets callers pass just the tag. It also makes the function a
// template, so its deduced return type is worked out when a use needs it.
template <class = void>
constexpr auto json_record(std::type_identity<SyncSupplier>) {
  using namespace tavolyn::json;
  using R = SyncSupplier;
  // A new column needs both a member in the struct and a field in this list. A member without a
  // field still compiles but is not part of the record, so its value would be missing from the
  // JSON with no error.
  return record<R>("SyncSupplier",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("contactPerson", &R::contact_person).column("contact_person"),
      field("phone", &R::phone).column("phone"),
      field("email", &R::email).column("email"),
      field("address", &R::address).column("address"),
      field("gstNumber", &R::gst_number).column("gst_number"),
      field("paymentTerms", &R::payment_terms).column("payment_terms"),
      field("notes", &R::notes).column("notes"),
      field("isActive", &R::is_active).column("is_active"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `stock_items` row; `isActive` and `isLiquor` travel as the numbers 0 or 1.
struct SyncStockItem {
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  // The stock figures and the cost below carry no unit of their own and mean something only
  // together with this one. Changing the unit without converting them would change the amounts
  // they stand for.
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  double cost_per_unit = 0;
  // Refers to a SyncSupplier by its id and does not embed it. An item can have no supplier, so a
  // lookup has to allow for an empty value as well as for an id that is not found.
  std::optional<std::string> supplier_id;
  std::optional<std::string> expiry_date;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  std::int32_t is_active = 0;
  std::int32_t is_liquor = 0;
  // The bottle members are optional because they have no meaning for an item that is not liquor.
  // The struct does not tie them to is_liquor, so a flag of 1 does not prove that a size or a peg
  // is present, and each needs its own test.
  std::optional<std::int32_t> bottle_size_ml;
  std::optional<std::int32_t> default_peg_ml;
  std::optional<std::int32_t> current_open_bottles;
  // A double, while the open bottles are a whole number, so a value such as 2.5 can be held here.
  // Converting it to an integer would drop the half bottle.
  std::optional<double> current_sealed_bottles;
  std::optional<double> alcohol_percentage;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncStockItem>) {
  using namespace tavolyn::json;
  using R = SyncStockItem;
  // The two flags and the bottle figures keep their number types on the wire. Turning a member
  // into another type changes what a receiver parses, even if the key stays the same.
  return record<R>("SyncStockItem",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("sku", &R::sku).column("sku"),
      field("unit", &R::unit).column("unit"),
      field("currentStock", &R::current_stock).column("current_stock"),
      field("minimumStock", &R::minimum_stock).column("minimum_stock"),
      field("costPerUnit", &R::cost_per_unit).column("cost_per_unit"),
      field("supplierId", &R::supplier_id).column("supplier_id"),
      field("expiryDate", &R::expiry_date).column("expiry_date"),
      field("storageLocation", &R::storage_location).column("storage_location"),
      field("notes", &R::notes).column("notes"),
      field("isActive", &R::is_active).column("is_active"),
      field("isLiquor", &R::is_liquor).column("is_liquor"),
      field("bottleSizeMl", &R::bottle_size_ml).column("bottle_size_ml"),
      field("defaultPegMl", &R::default_peg_ml).column("default_peg_ml"),
      field("currentOpenBottles", &R::current_open_bottles).column("current_open_bottles"),
      field("currentSealedBottles", &R::current_sealed_bottles).column("current_sealed_bottles"),
      field("alcoholPercentage", &R::alcohol_percentage).column("alcohol_percentage"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `stock_movements` row, an entry of the stock ledger.
struct SyncStockMovement {
  std::string id;
  // Required, unlike the references further down, since a ledger entry has no meaning without the
  // item whose stock it concerns.
  std::string stock_item_id;
  std::string movement_type;
  double quantity = 0;
  // An empty cost says that none was recorded, which differs from a cost of 0. Replacing it with 0
  // would make the goods look free in a valuation.
  std::optional<double> unit_cost;
  // Works as a pair with reference_id: the type says which kind of record the id belongs to. The
  // struct lets one be set without the other, so code that follows the reference has to test both.
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  // The two outlets are independent optionals, so an entry can name one side, both or neither.
  std::optional<std::string> from_outlet;
  std::optional<std::string> to_outlet;
  std::optional<std::string> location_id;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> permit_number;
  std::optional<std::string> invoice_number;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  // Kept apart from created_at, so that a movement can be booked to one business day and written
  // on another date. Grouping by created_at could put such an entry on the wrong day.
  std::optional<std::string> business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncStockMovement>) {
  using namespace tavolyn::json;
  using R = SyncStockMovement;
  // The optional members are listed like the others, so the record itself makes no difference
  // between a required and an optional key. That difference comes from the type of the member.
  return record<R>("SyncStockMovement",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("movementType", &R::movement_type).column("movement_type"),
      field("quantity", &R::quantity).column("quantity"),
      field("unitCost", &R::unit_cost).column("unit_cost"),
      field("referenceType", &R::reference_type).column("reference_type"),
      field("referenceId", &R::reference_id).column("reference_id"),
      field("fromOutlet", &R::from_outlet).column("from_outlet"),
      field("toOutlet", &R::to_outlet).column("to_outlet"),
      field("locationId", &R::location_id).column("location_id"),
      field("reason", &R::reason).column("reason"),
      field("notes", &R::notes).column("notes"),
      field("permitNumber", &R::permit_number).column("permit_number"),
      field("invoiceNumber", &R::invoice_number).column("invoice_number"),
      field("createdBy", &R::created_by).column("created_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("createdAt", &R::created_at).column("created_at"),
      field("businessDate", &R::business_date).column("business_date"));
}

// One `stock_alerts` row; `isRead` and `isResolved` travel as the numbers 0 or 1.
struct SyncStockAlert {
  std::string id;
  std::string stock_item_id;
  std::string alert_type;
  std::string message;
  // Empty means that no figure was stored with the alert, while 0 is a real threshold, for example
  // for an item that has run out.
  std::optional<double> threshold_value;
  std::optional<double> current_value;
  std::int32_t is_read = 0;
  // Setting this flag does not fill resolved_at or resolved_by. Code that marks an alert as
  // resolved in this struct has to set the three together, or the row would contradict itself.
  std::int32_t is_resolved = 0;
  std::optional<std::string> resolved_at;
  std::optional<std::string> resolved_by;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncStockAlert>) {
  using namespace tavolyn::json;
  using R = SyncStockAlert;
  // Both flags are sent as numbers, so an unread alert carries isRead as 0. A receiver that tests
  // for the value false by strict comparison would not match it.
  return record<R>("SyncStockAlert",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("alertType", &R::alert_type).column("alert_type"),
      field("message", &R::message).column("message"),
      field("thresholdValue", &R::threshold_value).column("threshold_value"),
      field("currentValue", &R::current_value).column("current_value"),
      field("isRead", &R::is_read).column("is_read"),
      field("isResolved", &R::is_resolved).column("is_resolved"),
      field("resolvedAt", &R::resolved_at).column("resolved_at"),
      field("resolvedBy", &R::resolved_by).column("resolved_by"),
      field("createdAt", &R::created_at).column("created_at"));
}

// One `purchase_orders` row.
struct SyncPurchaseOrder {
  std::string id;
  std::string po_number;
  // An order must name its supplier, so this is a plain string, whereas a stock item's supplier_id
  // is optional.
  std::string supplier_id;
  std::string status;
  std::string order_date;
  std::optional<std::string> expected_date;
  std::optional<std::string> received_date;
  // The amounts are doubles, which cannot hold most decimal fractions exactly: 0.1 plus 0.2 does
  // not equal 0.3. Compare sums with a small tolerance instead of testing for equality.
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  // Stored and not derived, so changing the tax or the discount leaves the total as it was until
  // it is written again.
  double total = 0;
  // Empty means that no shortage figure is recorded, which is different from a recorded shortage
  // of 0.
  std::optional<double> shortage_amount;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncPurchaseOrder>) {
  using namespace tavolyn::json;
  using R = SyncPurchaseOrder;
  // The lines of the order are not nested here. They travel as SyncPurchaseOrderItem rows, so this
  // record alone does not show what was ordered.
  return record<R>("SyncPurchaseOrder",
      field("id", &R::id).column("id"),
      field("poNumber", &R::po_number).column("po_number"),
      field("supplierId", &R::supplier_id).column("supplier_id"),
      field("status", &R::status).column("status"),
      field("orderDate", &R::order_date).column("order_date"),
      field("expectedDate", &R::expected_date).column("expected_date"),
      field("receivedDate", &R::received_date).column("received_date"),
      field("subtotal", &R::subtotal).column("subtotal"),
      field("taxAmount", &R::tax_amount).column("tax_amount"),
      field("discountAmount", &R::discount_amount).column("discount_amount"),
      field("total", &R::total).column("total"),
      field("shortageAmount", &R::shortage_amount).column("shortage_amount"),
      field("notes", &R::notes).column("notes"),
      field("createdBy", &R::created_by).column("created_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `purchase_order_items` row, a line of a purchase order.
struct SyncPurchaseOrderItem {
  std::string id;
  // Links the line to the id of its SyncPurchaseOrder. Nothing in the struct ensures that the
  // order is present, so a receiver should expect that a lookup may fail.
  std::string purchase_order_id;
  std::string stock_item_id;
  // Ordered and received are held side by side so that a part delivery can be seen: 10 ordered and
  // 6 received leaves 4 outstanding. A line built in code starts with nothing received.
  double ordered_quantity = 0;
  double received_quantity = 0;
  double unit_cost = 0;
  double tax_rate = 0;
  // Held as its own value beside the quantity, unit cost and tax rate, so a change to one of those
  // does not update it.
  double total_cost = 0;
  std::optional<std::string> notes;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncPurchaseOrderItem>) {
  using namespace tavolyn::json;
  using R = SyncPurchaseOrderItem;
  // The line's own id and purchaseOrderId are separate keys. Lines are grouped by the second one,
  // as the first identifies just the line.
  return record<R>("SyncPurchaseOrderItem",
      field("id", &R::id).column("id"),
      field("purchaseOrderId", &R::purchase_order_id).column("purchase_order_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("orderedQuantity", &R::ordered_quantity).column("ordered_quantity"),
      field("receivedQuantity", &R::received_quantity).column("received_quantity"),
      field("unitCost", &R::unit_cost).column("unit_cost"),
      field("taxRate", &R::tax_rate).column("tax_rate"),
      field("totalCost", &R::total_cost).column("total_cost"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"));
}

// One `physical_counts` row.
struct SyncPhysicalCount {
  std::string id;
  std::string count_date;
  std::string count_time;
  // The row carries just the location's id. The display name that PhysicalCount holds in
  // location_name is not sent, so a receiver has to find it by this id.
  std::string location_id;
  std::string status;
  std::string counted_by;
  std::optional<std::string> completed_at;
  std::optional<std::string> notes;
  std::string created_at;
  // Optional here but a plain string in PhysicalCount, so copying from this struct to that one
  // needs a rule for the empty case.
  std::optional<std::string> updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncPhysicalCount>) {
  using namespace tavolyn::json;
  using R = SyncPhysicalCount;
  // The record covers the head of a count. Its lines are separate SyncPhysicalCountItem rows,
  // unlike PhysicalCount, which nests them under items.
  return record<R>("SyncPhysicalCount",
      field("id", &R::id).column("id"),
      field("countDate", &R::count_date).column("count_date"),
      field("countTime", &R::count_time).column("count_time"),
      field("locationId", &R::location_id).column("location_id"),
      field("status", &R::status).column("status"),
      field("countedBy", &R::counted_by).column("counted_by"),
      field("completedAt", &R::completed_at).column("completed_at"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `physical_count_items` row, a line of a physical count.
struct SyncPhysicalCountItem {
  std::string id;
  std::string physical_count_id;
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::string count_type;
  // A whole number of bottles that starts at 0, so the value alone does not show whether sealed
  // bottles were counted. Read it together with count_type.
  std::int32_t sealed_count = 0;
  std::optional<std::int32_t> tenths_level;
  // The actual amount and both variance figures can be empty while theoretical_ml is a plain
  // number. Treating an empty amount as 0 would turn a missing count into a loss of the whole
  // theoretical amount.
  std::optional<double> actual_ml;
  double theoretical_ml = 0;
  std::optional<double> variance_ml;
  std::optional<double> variance_value;
  std::optional<std::string> notes;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncPhysicalCountItem>) {
  using namespace tavolyn::json;
  using R = SyncPhysicalCountItem;
  // Has the same keys as PhysicalCountItem except stockItemName, so the item's name has to be
  // looked up through stockItemId.
  return record<R>("SyncPhysicalCountItem",
      field("id", &R::id).column("id"),
      field("physicalCountId", &R::physical_count_id).column("physical_count_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("openBottleId", &R::open_bottle_id).column("open_bottle_id"),
      field("countType", &R::count_type).column("count_type"),
      field("sealedCount", &R::sealed_count).column("sealed_count"),
      field("tenthsLevel", &R::tenths_level).column("tenths_level"),
      field("actualMl", &R::actual_ml).column("actual_ml"),
      field("theoreticalMl", &R::theoretical_ml).column("theoretical_ml"),
      field("varianceMl", &R::variance_ml).column("variance_ml"),
      field("varianceValue", &R::variance_value).column("variance_value"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"));
}

// One `food_wastage_records` row.
struct SyncFoodWastageRecord {
  std::string id;
  std::string stock_item_id;
  std::string location_id;
  std::string category_id;
  double quantity = 0;
  // The record names its own unit, so the quantity can be read without looking up the stock item.
  std::string unit;
  double estimated_value = 0;
  std::string reason;
  std::string status;
  // Approval and rejection have separate members, and the struct allows both groups, one or
  // neither to be filled. Code that changes the status has to set the matching group and clear the
  // other to keep the record consistent.
  std::optional<std::string> approved_by;
  std::optional<std::string> approval_at;
  std::optional<std::string> rejected_reason;
  std::optional<std::string> rejected_by;
  std::optional<std::string> rejected_at;
  std::string recorded_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> notes;
  std::optional<std::string> photo_path;
  // Optional, so a report by business day has to decide where a record without one belongs.
  std::optional<std::string> business_date;
  std::string created_at;
  std::optional<std::string> updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncFoodWastageRecord>) {
  using namespace tavolyn::json;
  using R = SyncFoodWastageRecord;
  // The approval time is spelt approvalAt and approval_at, not after the pattern of approvedBy.
  // Both strings are matched by name, so correcting the spelling in one place would break the
  // match with the receiver or the table.
  return record<R>("SyncFoodWastageRecord",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("locationId", &R::location_id).column("location_id"),
      field("categoryId", &R::category_id).column("category_id"),
      field("quantity", &R::quantity).column("quantity"),
      field("unit", &R::unit).column("unit"),
      field("estimatedValue", &R::estimated_value).column("estimated_value"),
      field("reason", &R::reason).column("reason"),
      field("status", &R::status).column("status"),
      field("approvedBy", &R::approved_by).column("approved_by"),
      field("approvalAt", &R::approval_at).column("approval_at"),
      field("rejectedReason", &R::rejected_reason).column("rejected_reason"),
      field("rejectedBy", &R::rejected_by).column("rejected_by"),
      field("rejectedAt", &R::rejected_at).column("rejected_at"),
      field("recordedBy", &R::recorded_by).column("recorded_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("notes", &R::notes).column("notes"),
      field("photoPath", &R::photo_path).column("photo_path"),
      field("businessDate", &R::business_date).column("business_date"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

}  // namespace tavolyn::models
