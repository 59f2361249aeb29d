#pragma once
// Writes of `purchase_orders`, `purchase_order_items` and the "po_number"
// counter, as named operations. Only the automatic reorder of low stock uses
// them so far (commands/stock/alerts.hpp); the purchase-order commands will
// add theirs here. Every function runs on the caller's connection, inside
// the caller's lock and transaction or savepoint, and answers the database's
// error. Timestamps and dates are the caller's.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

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

// The order's number and its supplier's name; empty texts when unreadable.
std::string po_number_of(db::Connection& conn, std::string_view order_id);
std::string supplier_name_of(db::Connection& conn, std::string_view supplier_id);

}  // namespace tavolyn::purchasing
