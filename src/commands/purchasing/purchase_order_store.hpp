#pragma once
// The one file that writes `suppliers`, `purchase_orders`,
// `purchase_order_items` and the "po_number" counter, as named operations:
// the purchasing commands, the pull of the primary's purchasing data and the
// automatic reorder of low stock (commands/stock/alerts.hpp) write through
// it. Every function runs on the caller's connection, inside the caller's
// lock and transaction or savepoint, and answers the database's error.
// Timestamps and dates are the caller's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/purchasing/purchasing_args.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/inventory.hpp"
#include "models/inventory/purchasing.hpp"

namespace tavolyn::purchasing {

// The marker that the notes of every automatically drafted order begin with.
inline constexpr std::string_view kAutoReorderMarker = "[AUTO-REORDER]";

// "PO-" + the value with at least six digits (42 gives PO-000042).
std::string po_number_text(std::int64_t value);

// The newest draft of the supplier whose notes carry the marker.
db::DbResult<std::optional<std::string>> find_auto_draft(db::Connection& conn, std::string_view supplier_id);
// Whether the order already has a line for the stock item (a failed count reads as no).
bool order_has_item(db::Connection& conn, std::string_view order_id, std::string_view stock_item_id);
// Moves the "po_number" counter past every stored number and answers its
// value (1 when it cannot be read). "Failed to update PO counter: " + cause.
Result<std::int64_t> advance_po_counter(db::Connection& conn);
// The same move alone, and the counter's value as stored.
Status raise_po_counter(db::Connection& conn);
db::DbResult<std::int64_t> po_counter_value(db::Connection& conn);

struct NewAutoDraft {
  std::string id;
  std::string po_number;
  std::string supplier_id;
  std::string order_date;  // "%Y-%m-%d"
  std::string notes;
  std::string created_at;
};
db::DbResult<void> insert_auto_draft(db::Connection& conn, const NewAutoDraft& draft);

struct NewOrderLine {
  std::string order_id;
  std::string stock_item_id;
  double ordered_quantity = 0;
  double unit_cost = 0;
  std::string created_at;
};
// The line (tax 0, nothing received), then the order's subtotal and total
// raised by its cost; a failure of that second update is not reported.
db::DbResult<void> add_order_line(db::Connection& conn, const NewOrderLine& line);

// The "Query returned no rows" of a one-row read that found none.
inline bool is_no_row(const db::DbError& e) { return e.code == 0 && e.message == db::DbError::no_rows().message; }

// The order's number and its supplier's name; empty texts when unreadable.
std::string po_number_of(db::Connection& conn, std::string_view order_id);
std::string supplier_name_of(db::Connection& conn, std::string_view supplier_id);

// ---- suppliers ----------------------------------------------------------------

db::DbResult<models::Supplier> load_supplier(db::Connection& conn, std::string_view id);
// Ordered by name, byte by byte; `active` filters on is_active = 1 or 0.
db::DbResult<std::vector<models::Supplier>> list_suppliers(db::Connection& conn, std::optional<bool> active);

// The fields of a supplier, texts already trimmed; an absent optional
// field is stored as NULL (insert) or left as it is (update). The flag is
// read by the update only.
using SupplierFields = commands::UpdateSupplierInput;
db::DbResult<void> insert_supplier(db::Connection& conn, std::string_view id, const SupplierFields& f,
                                   std::string_view now);
// Each present field (and the flag) replaces the stored one; updated_at
// always moves. Answers the rows changed.
db::DbResult<int> update_supplier_row(db::Connection& conn, std::string_view id, const SupplierFields& f,
                                      std::string_view now);
db::DbResult<int> deactivate_supplier(db::Connection& conn, std::string_view id, std::string_view now);
// Whether an active stock item names the supplier (a failed read counts as no).
bool supplier_has_active_items(db::Connection& conn, std::string_view supplier_id);

// ---- purchase orders ----------------------------------------------------------

db::DbResult<models::PurchaseOrder> load_order(db::Connection& conn, std::string_view id);
// Newest created_at first; each filter present is an exact match.
db::DbResult<std::vector<models::PurchaseOrder>> list_orders(db::Connection& conn,
                                                             const std::optional<std::string>& status,
                                                             const std::optional<std::string>& supplier_id);
// The order's lines in the order of their ids.
db::DbResult<std::vector<models::PurchaseOrderItem>> order_lines(db::Connection& conn, std::string_view order_id);
db::DbResult<std::string> order_status(db::Connection& conn, std::string_view id);

struct NewOrder {
  std::string id;
  std::string po_number;
  std::string supplier_id;
  std::string order_date;
  std::optional<std::string> expected_date;
  std::optional<std::string> notes;
  std::string created_by;
  std::string terminal_id;
  std::string created_at;
};
db::DbResult<void> insert_order(db::Connection& conn, const NewOrder& order);
// updated_at = now, and each present value replaces its column.
db::DbResult<void> update_order_header(db::Connection& conn, std::string_view id,
                                       const std::optional<std::string>& expected_date,
                                       const std::optional<std::string>& notes, std::string_view now);
db::DbResult<void> set_order_discount(db::Connection& conn, std::string_view id, double discount,
                                      std::string_view now);

// What the lines of an order add up to, before tax and in tax.
struct LineSums {
  double value = 0;
  double tax = 0;
};
LineSums line_sums(db::Connection& conn, std::string_view order_id);  // zeros when unreadable
// The quantities ordered and received over the order's lines; zeros when unreadable.
struct QuantitySums {
  double ordered = 0;
  double received = 0;
};
QuantitySums quantity_sums(db::Connection& conn, std::string_view order_id);
// subtotal, tax and total from the lines and the stored discount (never below 0).
db::DbResult<void> recalculate_totals(db::Connection& conn, std::string_view order_id, std::string_view now);

// The order's lines, then the order.
db::DbResult<void> delete_order(db::Connection& conn, std::string_view id);
db::DbResult<void> set_order_status(db::Connection& conn, std::string_view id, std::string_view status,
                                    std::string_view now);
// status 'cancelled' with the suffix appended to the notes after one space.
db::DbResult<void> cancel_order(db::Connection& conn, std::string_view id, std::string_view suffix,
                                std::string_view now);
// status and updated_at; received_date = now when given, else kept.
db::DbResult<void> set_receipt_status(db::Connection& conn, std::string_view id, std::string_view status,
                                      const std::optional<std::string>& received_date, std::string_view now);
// The status a reversal leaves; "submitted" also clears received_date.
db::DbResult<void> set_reversal_status(db::Connection& conn, std::string_view id, std::string_view status,
                                       std::string_view now);
// status 'received', received_date = now, the shortage and the note appended.
db::DbResult<void> close_order_short(db::Connection& conn, std::string_view id, double shortage,
                                     std::string_view note, std::string_view now);

struct NewLine {
  std::string id;
  std::string order_id;
  std::string stock_item_id;
  double ordered_quantity = 0;
  double unit_cost = 0;
  double tax_rate = 0;
  double total_cost = 0;
  std::optional<std::string> notes;
};
db::DbResult<void> insert_line(db::Connection& conn, const NewLine& line);
db::DbResult<void> delete_line(db::Connection& conn, std::string_view line_id);
// received_quantity += delta (negative for a reversal).
db::DbResult<void> move_line_received(db::Connection& conn, std::string_view line_id, double delta);

// ---- rows pulled from the primary ------------------------------------------------

// Each inserts the row, or on a clash of id merges it: suppliers and orders
// take the incoming columns only when the incoming updated_at is the later
// instant; a line always takes the incoming figures but keeps the larger
// received quantity. Number, supplier, dates and creator of an order and
// the order and item of a line never change on a clash.
db::DbResult<void> merge_pulled_supplier(db::Connection& conn, const models::SyncSupplier& row);
db::DbResult<void> merge_pulled_order(db::Connection& conn, const models::SyncPurchaseOrder& row);
db::DbResult<void> merge_pulled_line(db::Connection& conn, const models::SyncPurchaseOrderItem& row);

}  // namespace tavolyn::purchasing
