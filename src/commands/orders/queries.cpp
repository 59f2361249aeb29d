/*
 * Answers the read-only questions about orders: one order, its lines with their add-ons, filtered
 * lists, a line's kitchen status and a count of open orders. Each function runs its SQL on the
 * caller's connection, opens no transaction and announces nothing. Where a result needs more than
 * one table, the rows are read first and then filled in, as with add-ons and platform links.
 */
#include <algorithm>

#include "commands/orders/orders.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::orders {
namespace {

constexpr std::int32_t kDefaultListLimit = 100;
constexpr std::int32_t kMaxListLimit = 1000;

// The statuses a caller may filter by. Any other is refused with an error that names these, so a
// misspelt filter is not mistaken for an empty list.
const std::vector<std::string_view> kListableStatuses = {"active", "held", "completed", "cancelled", "paid"};

// Orders carry their creation time in the text form of whichever command made
// them, so the lists order them by instant, not by text.
const std::string kListAll =
    "SELECT " + kOrderColumns + " FROM orders ORDER BY julianday(created_at) DESC, created_at DESC LIMIT ?1";
// The status takes ?1 here and the limit moves to ?2, while in kListAll the limit is ?1; the
// arguments in list_orders follow that order.
const std::string kListByStatus = "SELECT " + kOrderColumns +
                                  " FROM orders WHERE status = ?1 ORDER BY julianday(created_at) DESC, "
                                  "created_at DESC LIMIT ?2";

// The furthest KOT that carries the line: completed, ready, preparing,
// pending, then anything else.
constexpr const char* kItemKotStatus =
    "SELECT k.status FROM kots k JOIN kot_items ki ON ki.kot_id = k.id WHERE ki.order_item_id = ?1 "
    "ORDER BY CASE k.status WHEN 'completed' THEN 4 WHEN 'ready' THEN 3 WHEN 'preparing' THEN 2 "
    "WHEN 'pending' THEN 1 ELSE 0 END DESC LIMIT 1";

}  // namespace

Result<Order> get_order(db::Connection& conn, const Services&, const Actor&, std::string_view order_id) {
  return fetch_order(conn, order_id);
}

Result<std::vector<OrderItemView>> get_order_items(db::Connection& conn, const Services&, const Actor&,
                                                   std::string_view order_id) {
  // Static, so the text is put together on the first call and reused afterwards.
  static const std::string sql = "SELECT " + kOrderItemViewColumns + " FROM order_items WHERE order_id = ?1";
  auto lines = TRY(conn.query_map(sql, models::RowReader<OrderItemView>{}, order_id));
  // The ids are gathered first so that the add-ons of all lines come from one call instead of one
  // per line.
  std::vector<std::string> ids;
  for (const auto& line : lines) ids.push_back(line.id);
  auto addons = TRY(query_line_addons(conn, ids));
  for (auto& line : lines) {
    auto found = addons.find(line.id);
    // A line without add-ons has no entry in the map and is still returned.
    if (found == addons.end()) continue;
    for (const auto& addon : found->second) {
      // Both lists grow together, so addon_ids[i] and addon_names[i] describe the same add-on;
      // skipping one push would shift the names after it.
      line.addon_ids.push_back(addon.addon_id);
      line.addon_names.push_back(addon.addon_name);
    }
  }
  return lines;
}

Result<std::vector<Order>> list_orders(db::Connection& conn, const Services&, const Actor&,
                                       const std::optional<std::string>& status, std::optional<std::int32_t> limit) {
  // A limit of 0 or -5 becomes 1, 5000 becomes 1000, and none gives 100. The lower bound matters
  // because SQLite reads a negative LIMIT as no limit.
  std::int32_t rows = limit ? std::clamp(*limit, 1, kMaxListLimit) : kDefaultListLimit;
  std::vector<Order> orders;
  if (status) {
    if (std::find(kListableStatuses.begin(), kListableStatuses.end(), *status) == kListableStatuses.end()) {
      return err("Invalid status: " + *status + ". Must be one of: " + quoted_list(kListableStatuses));
    }
    orders = TRY(query_orders(conn, kListByStatus, *status, rows));
  } else {
    orders = TRY(query_orders(conn, kListAll, rows));
  }
  // Runs after both branches, so filtered and unfiltered lists are treated alike.
  attach_platform_links(conn, orders);
  return orders;
}

Result<std::optional<std::string>> get_item_kot_status(db::Connection& conn, const Services&, const Actor&,
                                                       std::string_view order_item_id) {
  // The value_or folds a failed query into the same empty answer as a line that is on no KOT, so
  // callers can't tell the two apart.
  return conn.query_optional<std::string>(kItemKotStatus, order_item_id).value_or(std::nullopt);
}

// The orders that a change of the billing settings would reach: those still
// taking changes (a paid order takes none) that miss a copy of a setting and so
// read it from the settings when their totals are next worked out.
Result<std::int32_t> get_open_order_count(db::Connection& conn, const Services&, const Actor&) {
  // One NULL among the copies is enough to count an open order, and an order with every copy
  // filled is left out. A new billing setting copied onto orders needs its own IS NULL test here.
  auto count = conn.query_one<std::int32_t>(
      "SELECT COUNT(*) FROM orders WHERE status IN ('active', 'held') AND (billing_tax_inclusive IS NULL OR "
      "billing_liquor_vat_rate IS NULL OR billing_service_charge_type IS NULL OR billing_service_charge_percent IS NULL "
      "OR billing_service_charge_amount IS NULL OR billing_apply_sc_dine_in IS NULL OR billing_apply_sc_takeaway IS NULL "
      "OR billing_apply_sc_delivery IS NULL OR billing_packaging_charge IS NULL OR billing_apply_pkg_dine_in IS NULL OR "
      "billing_apply_pkg_takeaway IS NULL OR billing_apply_pkg_delivery IS NULL OR billing_skip_tax_for_aggregators IS "
      "NULL OR billing_default_gst_rate IS NULL OR billing_tax_regime IS NULL OR billing_vat_rate IS NULL OR "
      "billing_vat_reduced_rate IS NULL OR billing_state_tax_rate IS NULL OR billing_city_tax_rate IS NULL OR "
      "billing_county_tax_rate IS NULL OR billing_alcohol_additional_tax_rate IS NULL)");
  if (!count) return err("Failed to count open orders: " + count.error().text());
  return *count;
}

}  // namespace tavolyn::orders
