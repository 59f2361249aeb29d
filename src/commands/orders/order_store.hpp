#pragma once
// The reading side of the order tables: the one column list through which
// every order query selects an `Order`, the line lists, and the single-order
// and single-line lookups that the order, cancellation, refund and charge
// commands share.
//
// Every function runs on the caller's connection, inside whatever lock and
// transaction the caller holds, and sees that transaction's changes. A row
// that cannot be read fails as a whole; no partial record is returned.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/kots/kot.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::orders {

using models::Order;
using models::OrderItem;
using models::OrderItemView;

// The order column list, for "SELECT " + kOrderColumns + " FROM orders ...".
// NULL discounts, loyalty figures, VAT and subtotals read as 0; `source` reads
// as "pos" and `version` as 1 whenever they cannot be read; `synced` is true
// only for 1, the refund flags and `payment_locked` for anything but 0 (false
// for NULL or another kind). `covers` is not read: the record leaves it absent
// on this path. The aggregator fields are filled by the lists that need them.
extern const std::string kOrderColumns;

// The order-item column list of `get_order_items`: `is_comp` true only for 1,
// NULL `refunded_qty` as 0; a NULL discount, status or time fails the row.
extern const std::string kOrderItemViewColumns;

// One order by id. "Order not found: " + the database's text ("Query returned
// no rows" for an id that matches no order); a statement that cannot be
// prepared gives the database's text alone.
Result<Order> fetch_order(db::Connection& conn, std::string_view order_id);

// One line by id with the columns of OrderItem (NULL discounts, flags and
// refunded quantity as 0). "Order item not found: " + the database's text.
Result<OrderItem> fetch_order_item(db::Connection& conn, std::string_view order_item_id);

// The orders of a query that selects kOrderColumns; the first row that cannot
// be read fails the list with the database's text.
template <class... Args>
db::DbResult<std::vector<Order>> query_orders(db::Connection& conn, std::string_view sql, const Args&... args);

// The delivery platform of an order and the platform's display number, from
// the first `aggregator_orders` row of the order; nothing when there is no
// such row or it cannot be read.
struct PlatformLink {
  std::string platform;
  std::optional<std::string> platform_order_number;
};
std::optional<PlatformLink> platform_link(db::Connection& conn, std::string_view order_id);

// Fills the two aggregator fields of each order not taken at a terminal.
void attach_platform_links(db::Connection& conn, std::vector<Order>& orders);

// The add-ons chosen on the given lines (one read for all of them). Lines
// without add-ons, and ids that name no line, have no entry.
db::DbResult<models::AddonsByLine> query_line_addons(db::Connection& conn,
                                                     const std::vector<std::string>& order_item_ids);

// Fills `addon_names` of each KOT line from the add-ons of its order line;
// lines whose order line has none keep them absent.
db::DbResult<void> attach_addon_names(db::Connection& conn, const std::vector<models::KotItem*>& lines);

}  // namespace tavolyn::orders

#include "models/row.hpp"

namespace tavolyn::orders {

template <class... Args>
db::DbResult<std::vector<Order>> query_orders(db::Connection& conn, std::string_view sql, const Args&... args) {
  return conn.query_map(sql, models::RowReader<Order>{}, args...);
}

}  // namespace tavolyn::orders
