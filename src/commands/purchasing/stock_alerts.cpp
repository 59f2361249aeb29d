/*
 * Serves the stock alert commands by calling the stock store, which does the database work, and
 * turning a store error into an error with the same text. Functions that change one alert by id
 * also treat zero changed rows as an error. The low stock check does more: it asks the store which
 * items need an alert and adds one for each.
 */
#include <fmt/format.h>

#include "commands/purchasing/purchasing.hpp"
#include "commands/stock/stock_store.hpp"

namespace tavolyn::purchasing {

Result<std::vector<models::StockAlert>> get_stock_alerts(db::Connection& conn, const Services&, const Actor&,
                                                         std::optional<bool> is_read,
                                                         std::optional<bool> is_resolved) {
  auto rows = stock::list_alerts(conn, is_read, is_resolved);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::int64_t> get_unread_alert_count(db::Connection& conn, const Services&, const Actor&) {
  auto count = stock::unread_alert_count(conn);
  if (!count) return err(count.error().text());
  return *count;
}

Status mark_alert_read(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto changed = stock::mark_alert_read(conn, id);
  if (!changed) return err(changed.error().text());
  // The store reports an id that matches nothing as zero changed rows, not as an error, so without
  // this test an unknown id would look like success.
  if (*changed == 0) return err("Alert not found");
  return {};
}

Status mark_all_alerts_read(db::Connection& conn, const Services&, const Actor&) {
  // The count is not looked at: having no alert to mark is a success here, unlike in
  // mark_alert_read.
  if (auto changed = stock::mark_all_alerts_read(conn); !changed) return err(changed.error().text());
  return {};
}

Status resolve_alert(db::Connection& conn, const Services& services, const Actor&, std::string_view id,
                     const std::optional<std::string>& resolved_by) {
  auto changed = stock::resolve_alert(conn, id, resolved_by, services.now_text());
  if (!changed) return err(changed.error().text());
  if (*changed == 0) return err("Alert not found");
  return {};
}

Result<std::int32_t> check_low_stock_alerts(db::Connection& conn, const Services& services, const Actor&) {
  auto items = stock::items_needing_low_stock_alert(conn);
  if (!items) return err(items.error().text());
  // Read once before the loop, so the alerts of one run carry the same time.
  const std::string now = services.now_text();
  std::int32_t created = 0;
  for (const auto& item : *items) {
    // The values are set by position, with the minimum before the current stock, while the text
    // names the current stock first. An item Flour with 2.5 in stock and a minimum of 10 gives
    // "Flour is low on stock. Current: 2.50, Minimum: 10.00".
    stock::NewStockAlert alert{item.id,
                               "low_stock",
                               fmt::format("{} is low on stock. Current: {:.2f}, Minimum: {:.2f}", item.name,
                                           item.current_stock, item.minimum_stock),
                               item.minimum_stock,
                               item.current_stock,
                               now};
    if (auto stored = stock::add_stock_alert(conn, alert); !stored) return err(stored.error().text());
    ++created;
  }
  return created;
}

Result<std::int32_t> cleanup_old_alerts(db::Connection& conn, const Services&, const Actor&, std::int32_t days_old) {
  auto deleted = stock::delete_resolved_alerts_older_than(conn, days_old);
  if (!deleted) return err(deleted.error().text());
  return *deleted;
}

}  // namespace tavolyn::purchasing
