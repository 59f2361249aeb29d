/*
 * Builds the SELECT lists for orders and lines and runs the lookups that turn rows into records
 * through models::RowReader. The two single-record fetches put their own prefix before a database
 * error, the platform lookup turns an error into an absent value, and the add-on functions pass it
 * on unchanged. Add-ons are read for a whole set of lines at once and grouped by order line, and
 * attach_addon_names copies the names from those groups onto KOT lines.
 */
#include "commands/orders/order_store.hpp"

#include "json/json.hpp"

namespace tavolyn::orders {
namespace {

// A column whose reading falls back to a constant whenever it does not hold
// an integer that fits 32 bits.
#define INT_OR(column, fallback)                                                                      \
  "CASE WHEN typeof(" column ") = 'integer' AND " column " BETWEEN -2147483648 AND 2147483647 THEN " column \
  " ELSE " fallback " END AS " column
// A flag that is true for any integer but 0 and false whenever it cannot be read.
#define FLAG_NONZERO(column) "CASE WHEN typeof(" column ") = 'integer' THEN " column " != 0 ELSE 0 END AS " column

}  // namespace

// COALESCE replaces NULL alone, whereas the typeof guards also catch a value of the wrong kind: a
// `version` stored as text, or as 3000000000, reads as 1 instead of failing the row. Each computed
// expression is aliased back to its column's name. The string is initialized at run time, so a
// statement built from it in another source file belongs in a function-local static, as in
// fetch_order, not in a namespace-scope initializer that might run first.
const std::string kOrderColumns =
    "id, order_number, order_type, status, payment_mode, table_number, customer_id, customer_name, "
    "customer_phone, customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, "
    "COALESCE(discount_amount, 0) AS discount_amount, discount_type, discount_reason, coupon_id, coupon_code, "
    "COALESCE(offer_discount_amount, 0) AS offer_discount_amount, offer_id, "
    "COALESCE(loyalty_points_redeemed, 0) AS loyalty_points_redeemed, "
    "COALESCE(loyalty_redemption_amount, 0) AS loyalty_redemption_amount, "
    "COALESCE(loyalty_points_earned, 0) AS loyalty_points_earned, "
    "COALESCE(loyalty_points_reversed, 0) AS loyalty_points_reversed, "
    "COALESCE(loyalty_amount_restored, 0) AS loyalty_amount_restored, service_charge, packaging_charge, round_off, "
    "grand_total, notes, cancel_reason, created_by, terminal_id, " INT_OR("version", "1") ", "
    "(synced = 1) AS synced, synced_at, picked_up_at, created_at, updated_at, "
    "CASE WHEN typeof(source) = 'text' THEN source ELSE 'pos' END AS source, token_number, reservation_id, "
    "COALESCE(vat_amount, 0) AS vat_amount, COALESCE(food_subtotal, 0) AS food_subtotal, "
    "COALESCE(liquor_subtotal, 0) AS liquor_subtotal, " FLAG_NONZERO("sc_refunded") ", " FLAG_NONZERO("pkg_refunded") ", "
    "billing_tax_inclusive, billing_liquor_vat_rate, billing_service_charge_type, billing_service_charge_percent, "
    "billing_service_charge_amount, billing_apply_sc_dine_in, billing_apply_sc_takeaway, billing_apply_sc_delivery, "
    "billing_packaging_charge, billing_apply_pkg_dine_in, billing_apply_pkg_takeaway, billing_apply_pkg_delivery, "
    "billing_skip_tax_for_aggregators, billing_default_gst_rate, billing_tax_regime, billing_vat_rate, "
    "billing_vat_reduced_rate, billing_state_tax_rate, billing_city_tax_rate, billing_county_tax_rate, "
    "billing_alcohol_additional_tax_rate, service_charge_override, service_charge_override_reason, "
    "packaging_charge_override, packaging_charge_override_reason, shift_id, business_date, "
    FLAG_NONZERO("payment_locked") ", NULL AS covers";

// COALESCE sits inside the comparison because NULL = 1 is NULL in SQL, not false: a NULL `is_comp`
// becomes 0 = 1 and reads as 0, and a stored 2 also reads as 0.
const std::string kOrderItemViewColumns =
    "id, order_id, item_id, item_name, variant_id, variant_name, quantity, unit_price, tax_rate, discount_percent, "
    "discount_amount, (COALESCE(is_comp, 0) = 1) AS is_comp, comp_reason, total_price, notes, "
    "COALESCE(refunded_qty, 0) AS refunded_qty, status, created_at";

#undef INT_OR
#undef FLAG_NONZERO

Result<Order> fetch_order(db::Connection& conn, std::string_view order_id) {
  static const std::string sql = "SELECT " + kOrderColumns + " FROM orders WHERE id = ?1";
  auto stmt = TRY(conn.prepare_cached(sql));
  // The lambda gathers bind, step and read errors into one result, so they share the prefix added
  // below. That prefix therefore does not prove the order is missing: a row that exists but cannot
  // be read gets it too.
  auto read = [&]() -> db::DbResult<Order> {
    TRY(stmt.bind_all(order_id));
    if (!TRY(stmt.step())) return err(db::DbError::no_rows());
    return models::RowReader<Order>{}(stmt.row());
  }();
  if (!read) return err("Order not found: " + read.error().text());
  return std::move(read).value();
}

Result<OrderItem> fetch_order_item(db::Connection& conn, std::string_view order_item_id) {
  static const std::string sql =
      "SELECT " + std::string(models::ORDER_ITEM_COLUMNS) + " FROM order_items WHERE id = ?1";
  // Every error query_row returns gets the same prefix, whatever its cause.
  auto item = conn.query_row(sql, models::RowReader<OrderItem>{}, order_item_id);
  if (!item) return err("Order item not found: " + item.error().text());
  return std::move(item).value();
}

std::optional<PlatformLink> platform_link(db::Connection& conn, std::string_view order_id) {
  auto link = conn.query_row(
      "SELECT platform, platform_order_number FROM aggregator_orders WHERE order_id = ?1 LIMIT 1",
      [](const db::Row& row) -> db::DbResult<PlatformLink> {
        // A NULL platform fails the read and so gives no link at all; a NULL display number only
        // leaves that field empty.
        return PlatformLink{TRY(row.get<std::string>(0)), TRY(row.get<std::optional<std::string>>(1))};
      },
      order_id);
  if (!link) return std::nullopt;
  return std::move(link).value();
}

void attach_platform_links(db::Connection& conn, std::vector<Order>& orders) {
  for (auto& order : orders) {
    // Skipping these orders saves a query, since each remaining order costs one lookup of its own.
    if (order.source == models::kDefaultOrderSource) continue;
    if (auto link = platform_link(conn, order.id)) {
      order.aggregator_platform = std::move(link->platform);
      order.aggregator_order_number = std::move(link->platform_order_number);
    }
  }
}

db::DbResult<models::AddonsByLine> query_line_addons(db::Connection& conn,
                                                     const std::vector<std::string>& order_item_ids) {
  models::AddonsByLine out;
  if (order_item_ids.empty()) return out;
  // The ids travel as one JSON array, so that every list shares one prepared statement.
  static constexpr std::string_view sql =
      "SELECT order_item_id, addon_id, addon_name, price FROM order_item_addons "
      "WHERE order_item_id IN (SELECT value FROM json_each(?1)) ORDER BY rowid";
  // IN tests membership, so an id given twice does not double its add-ons. The rowid order carries
  // over into each line's list, because rows are appended as they arrive.
  auto rows = TRY(conn.query_map(sql, models::RowReader<models::OrderItemAddon>{}, json::to_json(order_item_ids)));
  for (auto& row : rows) {
    // The key is copied out first because the row, with its `order_item_id`, is then moved into
    // the list.
    std::string line = row.order_item_id;
    out[line].push_back(std::move(row));
  }
  return out;
}

db::DbResult<void> attach_addon_names(db::Connection& conn, const std::vector<models::KotItem*>& lines) {
  std::vector<std::string> ids;
  ids.reserve(lines.size());
  for (const auto* line : lines) ids.push_back(line->order_item_id);
  // An error returns here, before any line has been changed.
  auto addons = TRY(query_line_addons(conn, ids));
  for (auto* line : lines) {
    auto found = addons.find(line->order_item_id);
    if (found == addons.end()) continue;
    std::vector<std::string> names;
    // Names are copied, not moved, since several KOT lines may share one order line: with lines
    // for A, B and A, both A lines get the full list.
    for (const auto& addon : found->second) names.push_back(addon.addon_name);
    line->addon_names = std::move(names);
  }
  return {};
}

}  // namespace tavolyn::orders
