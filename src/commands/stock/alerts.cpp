/*
 * Turns stock levels, expiry dates and location totals into rows of the stock-alert inbox. The
 * low-stock, location and expiry checks ask the settings switch first, then read with SQL into
 * small private records, and hand a finished message to insert_stock_alert. The item check goes on
 * to reorder, which works inside a savepoint so that its failure leaves the alert in place. Drift
 * takes two calls: find_stock_drift selects the rows and raise_stock_drift_alerts stores them. All
 * of it runs on the connection passed in, and nothing here begins or commits the caller's
 * transaction.
 */
#include "commands/stock/alerts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "commands/purchasing/purchase_order_store.hpp"
#include "commands/stock/stock_store.hpp"
#include "commands/stock/stock_texts.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::stock {
namespace {

// A failed read and a missing row both end in a default-constructed record; a field left unset
// there takes the value_or fallback at its place of use.
models::StockAlertSettings alert_settings(db::Connection& conn) {
  auto s = models::find_settings<models::StockAlertSettings>(conn);
  if (s && *s) return **s;
  return {};
}

// Unset counts as 1. A stored value other than 1, be it 0 or 2, switches the alerts off.
bool alerts_switched_on(const models::StockAlertSettings& s) { return s.low_stock_alert_enabled.value_or(1) == 1; }

// Shared by the check and by reorder. Reorder does not look at alerts_enabled, so its SELECT
// supplies a literal 1 to fill the column.
struct LowStockRead {
  std::string name;
  double current_stock = 0;
  double minimum_stock = 0;
  std::int64_t alerts_enabled = 1;
  std::optional<std::string> supplier_id;
  double cost_per_unit = 0;
};
// The column names here must match the names and aliases of both SELECTs that read this record.
constexpr auto json_record(std::type_identity<LowStockRead>) {
  using models::column;
  using R = LowStockRead;
  return json::record<R>("LowStockRead", column("name", &R::name), column("current_stock", &R::current_stock),
                         column("minimum_stock", &R::minimum_stock), column("alerts_enabled", &R::alerts_enabled),
                         column("supplier_id", &R::supplier_id), column("cost_per_unit", &R::cost_per_unit));
}

// The reorder of steps inside the savepoint: a failure text, or nothing.
Status reorder(db::Connection& conn, std::string_view item_id, const models::StockAlertSettings& settings,
               std::string_view now) {
  // Automatic reordering is opt-in: an unset switch counts as 0, whereas the alert switch counts
  // as 1.
  if (settings.auto_reorder_enabled.value_or(0) != 1) return {};
  auto item = conn.query_row(
      "SELECT name, current_stock, minimum_stock, 1 AS alerts_enabled, supplier_id, cost_per_unit FROM stock_items "
      "WHERE id = ?1",
      models::RowReader<LowStockRead>{}, item_id);
  // Each error text returned from here on makes the caller roll back the savepoint, so a
  // half-built order does not stay behind.
  if (!item) return err(item.error().text());
  // An item without a supplier is no failure: there is nobody to order from, and the low-stock
  // alert has already been raised.
  if (!item->supplier_id || item->supplier_id->empty()) return {};
  const std::string& supplier = *item->supplier_id;
  double multiplier = settings.reorder_quantity_multiplier.value_or(2.0);
  // Orders up to the multiplied minimum. With minimum 10, stock 4 and multiplier 2 the quantity is
  // 10 * 2 - 4 = 16. With minimum 10, stock 8 and multiplier 0.5 it would be -3, which is raised
  // to 0 and orders nothing.
  double quantity = std::max(item->minimum_stock * multiplier - item->current_stock, 0.0);
  if (quantity == 0) return {};
  auto draft = purchasing::find_auto_draft(conn, supplier);
  if (!draft) return err(draft.error().text());
  // The first ten characters of an ISO-style time text are its date, so "2025-03-14 09:30:00"
  // gives "2025-03-14".
  std::string today(now.substr(0, 10));
  std::string order_id;
  // An open draft of the supplier is extended instead of starting a second one. If the item is
  // already on it, the step ends here: the quantity is not topped up and no further "auto_reorder"
  // alert is tried.
  if (*draft) {
    order_id = **draft;
    if (purchasing::order_has_item(conn, order_id, item_id)) return {};
  } else {
    // The counter is advanced on the same connection, inside the savepoint, so a later failure
    // takes back the number together with the draft.
    std::int64_t number = TRY(purchasing::advance_po_counter(conn));
    order_id = new_uuid_v4();
    auto inserted = purchasing::insert_auto_draft(
        conn, {order_id, purchasing::po_number_text(number), supplier, today,
               std::string(purchasing::kAutoReorderMarker) + " Auto-generated on " + today, std::string(now)});
    if (!inserted) return err(inserted.error().text());
  }
  // The line carries the item's cost as read above, not a price asked of the supplier.
  auto line = purchasing::add_order_line(
      conn, {order_id, std::string(item_id), quantity, item->cost_per_unit, std::string(now)});
  if (!line) return err(line.error().text());
  (void)insert_stock_alert(conn, {std::string(item_id), "auto_reorder",
                                  "Auto-generated " + purchasing::po_number_of(conn, order_id) + " for " +
                                      purchasing::supplier_name_of(conn, supplier) + " (" + item->name +
                                      ") \u2014 review and submit",
                                  std::nullopt, std::nullopt, std::string(now)});
  // The outcome of the alert insert is dropped, so the order line stands even when that alert
  // could not be stored.
  return {};
}

struct LocationLevel {
  double quantity = 0;
  double minimum_stock = 0;
};
constexpr auto json_record(std::type_identity<LocationLevel>) {
  using models::column;
  return json::record<LocationLevel>("LocationLevel", column("quantity", &LocationLevel::quantity),
                                     column("minimum_stock", &LocationLevel::minimum_stock));
}

// The date stays the stored text, since it goes into the message as it is.
struct ExpiringItem {
  std::string id;
  std::string name;
  std::string expiry_date;
};
constexpr auto json_record(std::type_identity<ExpiringItem>) {
  using models::column;
  return json::record<ExpiringItem>("ExpiringItem", column("id", &ExpiringItem::id),
                                    column("name", &ExpiringItem::name),
                                    column("expiry_date", &ExpiringItem::expiry_date));
}

}  // namespace

Status check_low_stock_and_reorder(db::Connection& conn, std::string_view stock_item_id, std::string_view now) {
  auto settings = alert_settings(conn);
  if (!alerts_switched_on(settings)) return {};
  auto item = conn.query_row(
      "SELECT name, current_stock, minimum_stock, COALESCE(alerts_enabled, 1) AS alerts_enabled, supplier_id, "
      "cost_per_unit FROM stock_items WHERE id = ?1",
      models::RowReader<LowStockRead>{}, stock_item_id);
  if (!item) return err(item.error().text());
  // The comparison is strict: stock equal to the minimum raises nothing, so with a minimum of 5
  // the alert starts below 5. An item with its own alerts off is not reordered either.
  if (item->alerts_enabled != 1 || !(item->current_stock < item->minimum_stock)) return {};
  auto raised = insert_stock_alert(
      conn, {std::string(stock_item_id), "low_stock",
             item->name + " is running low. Current: " + two_decimals(item->current_stock) +
                 ", Minimum: " + two_decimals(item->minimum_stock),
             item->minimum_stock, item->current_stock, std::string(now)});
  // Only a failure stops here. The stored-or-not answer is not looked at, so reordering is still
  // tried while an earlier alert of the item is open.
  if (!raised) return err(raised.error().text());

  // Opened after the alert insert on purpose: a rollback to this point undoes the reorder but not
  // the alert.
  auto savepoint = conn.savepoint("auto_reorder");
  if (!savepoint) return err(savepoint.error().text());
  auto reordered = reorder(conn, stock_item_id, settings, now);
  // True also when reorder found nothing to do; the savepoint is then released without changes.
  if (reordered) {
    (void)savepoint->commit();
  } else {
    (void)savepoint->rollback();
    log::get("tavolyn_lib::commands::inventory")
        ->warn("Auto-reorder PO generation failed for {}: {} (alert still created)", stock_item_id,
               reordered.error());
  }
  // A failed reorder still answers success, so it does not make the caller give up its own stock
  // change.
  return {};
}

Status check_location_low_stock(db::Connection& conn, std::string_view stock_item_id, std::string_view location_id,
                                std::string_view now) {
  if (!alerts_switched_on(alert_settings(conn))) return {};
  auto enabled = conn.query_one<std::int64_t>("SELECT COALESCE(alerts_enabled, 1) FROM stock_items WHERE id = ?1",
                                              stock_item_id);
  // Only a value that was read and is not 1 silences the item; a failed read lets the check go on.
  if (enabled && *enabled != 1) return {};
  auto level = conn.query_row(
      "SELECT quantity, minimum_stock FROM location_stock WHERE stock_item_id = ?1 AND location_id = ?2",
      models::RowReader<LocationLevel>{}, stock_item_id, location_id);
  // Without a readable stock row for this item and location there is no level to compare, which is
  // not treated as an error.
  if (!level) return {};
  // Quantity 2 with minimum 5 alerts; quantity -1 with minimum 0 does not, because the minimum
  // must be above 0.
  if (!(level->quantity < level->minimum_stock && level->minimum_stock > 0)) return {};
  // The fallback names keep the alert coming when a name cannot be read.
  std::string item_name =
      conn.query_one<std::string>("SELECT name FROM stock_items WHERE id = ?1", stock_item_id).value_or("Unknown item");
  std::string location_name =
      conn.query_one<std::string>("SELECT name FROM storage_locations WHERE id = ?1", location_id)
          .value_or("Unknown location");
  // The location is recognised by its name in the message text, so the message built below must
  // keep containing location_name, or this search stops finding earlier alerts.
  auto open = conn.query_optional<std::int64_t>(
      "SELECT 1 FROM stock_alerts WHERE stock_item_id = ?1 AND alert_type = 'low_stock_location' AND is_resolved = 0 "
      "AND message LIKE ?2",
      stock_item_id, "%" + location_name + "%");
  // A failed search counts as nothing found, and the insert is tried.
  if (open && *open) return {};
  auto raised = insert_stock_alert(
      conn, {std::string(stock_item_id), "low_stock_location",
             item_name + " is running low at " + location_name + ". Current: " + two_decimals(level->quantity) +
                 ", Minimum: " + two_decimals(level->minimum_stock),
             level->minimum_stock, level->quantity, std::string(now)});
  if (!raised) return err(raised.error().text());
  return {};
}

Result<int> check_expiry_alerts_for_items(db::Connection& conn, std::int64_t days, std::string_view now) {
  if (!alerts_switched_on(alert_settings(conn))) return 0;
  // There is no lower bound, so items already expired are selected too. With 7 days on 2025-03-10
  // the last matching date is 2025-03-17. Text that SQLite cannot read as a date gives NULL and
  // drops out. The window follows SQLite's own clock; the `now` argument only goes into the alert.
  auto stmt = conn.prepare_cached(
      "SELECT id, name, expiry_date FROM stock_items WHERE is_active = 1 AND expiry_date IS NOT NULL AND "
      "expiry_date != '' AND DATE(expiry_date) <= DATE('now', 'localtime', '+' || ?1 || ' days') AND "
      "current_stock > 0 AND COALESCE(alerts_enabled, 1) = 1");
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind(1, days); !bound) return err(bound.error().text());
  // All rows are collected before the first insert, so no alert is written while the selection is
  // still being stepped.
  std::vector<ExpiringItem> items;
  while (true) {
    auto more = stmt->step();
    if (!more) return err(more.error().text());
    if (!*more) break;
    // A row that cannot be read into the record is skipped, whereas a failed step ends the whole
    // check.
    if (auto item = models::RowReader<ExpiringItem>{}(stmt->row())) items.push_back(std::move(item).value());
  }
  int added = 0;
  for (const auto& item : items) {
    auto raised = insert_stock_alert(conn, {item.id, "expiry_warning", item.name + " expires on " + item.expiry_date,
                                            std::nullopt, std::nullopt, std::string(now)});
    // Neither a failed insert nor one that stored nothing new is counted.
    if (raised && *raised) ++added;
  }
  return added;
}

// Drift is positive when the item's total exceeds its locations. A liquor item with stock 10, 8
// bottles in locations and 1 open has location_total 9 and drift 1. The LEFT JOIN keeps items
// without location rows, whose whole stock then shows as drift. The tolerance keeps floating-point
// remainders out.
Result<std::vector<models::StockDriftRow>> find_stock_drift(db::Connection& conn) {
  // For liquor the locations hold sealed bottles; the open ones are counted
  // on the item, so both sides of the comparison count whole bottles.
  auto stmt = conn.prepare_cached(
      "SELECT s.id, s.name, s.current_stock, COALESCE(SUM(ls.quantity), 0) + CASE WHEN s.is_liquor = 1 THEN "
      "COALESCE(s.current_open_bottles, 0) ELSE 0 END AS location_total, s.current_stock - (COALESCE(SUM(ls.quantity), "
      "0) + CASE WHEN s.is_liquor = 1 THEN COALESCE(s.current_open_bottles, 0) ELSE 0 END) AS drift FROM stock_items s "
      "LEFT JOIN location_stock ls ON ls.stock_item_id = s.id WHERE s.is_active = 1 GROUP BY s.id HAVING ABS(drift) > "
      "0.001");
  if (!stmt) return err(stmt.error().text());
  std::vector<models::StockDriftRow> rows;
  while (true) {
    auto more = stmt->step();
    if (!more) return err(more.error().text());
    if (!*more) break;
    if (auto row = models::RowReader<models::StockDriftRow>{}(stmt->row())) rows.push_back(std::move(row).value());
  }
  return rows;
}

int raise_stock_drift_alerts(db::Connection& conn, const std::vector<models::StockDriftRow>& drift,
                             std::string_view now) {
  int stored = 0;
  for (const auto& d : drift) {
    // The two numbers after the message fill the fields where low-stock alerts put the minimum and
    // the current stock: here the item's total, then the locations' sum.
    auto raised = insert_stock_alert(
        conn, {d.stock_item_id, "stock_drift",
               d.stock_item_name + ": aggregate=" + two_decimals(d.aggregate_stock) +
                   ", locations=" + two_decimals(d.location_total) + ", drift=" + two_decimals(d.drift),
               d.aggregate_stock, d.location_total, std::string(now)});
    if (raised && *raised) ++stored;
  }
  return stored;
}

std::int64_t expiry_alert_days(db::Connection& conn) {
  auto s = models::find_settings<models::ExpiryAlertSettings>(conn);
  // A stored 0 is returned as 0; the fallback of 7 is for an unset or unreadable value.
  if (s && *s && (*s)->expiry_alert_days) return *(*s)->expiry_alert_days;
  return 7;
}

}  // namespace tavolyn::stock
