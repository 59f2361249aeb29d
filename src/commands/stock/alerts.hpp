#pragma once
// The stock checks that fill the stock-alert inbox, run by whoever has just
// changed stock, on that caller's connection, lock and transaction:
//
//   check_low_stock_and_reorder   after an item's stock went down (stock out,
//                                 adjustment, KOT deduction, KOT-cancel wastage)
//   check_location_low_stock      after an item's stock at a location went down
//   check_expiry_alerts_for_items after stock arrived, at start-up, on request
//   find_stock_drift              at start-up and for verify_stock_consistency
//   raise_stock_drift_alerts      start-up: one "stock_drift" alert per item
//
// Every alert goes through insert_stock_alert (stock_store.hpp), so an item
// holds at most one unresolved alert of each type. The switch
// `low_stock_alert_enabled` (default on) silences the low-stock, per-location
// and expiry alerts; an item's `alerts_enabled` (default on) silences its own.
// A settings read that fails counts as on. None emits an event or a sync
// message.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::stock {

// Raises "low_stock" when current_stock < minimum_stock and, with automatic
// reordering on and a supplier set, drafts (or extends) the supplier's
// "[AUTO-REORDER]" purchase order inside the savepoint "auto_reorder" and
// raises "auto_reorder". A failed reorder is rolled back to the savepoint and
// logged; only a failed item read, alert insert or savepoint is an error.
Status check_low_stock_and_reorder(db::Connection& conn, std::string_view stock_item_id, std::string_view now);

// Raises "low_stock_location" when the item's quantity at the location is
// below that location's minimum (a minimum of 0 never alerts), unless an
// unresolved one of the item already names the location. Only a failed
// insert is an error.
Status check_location_low_stock(db::Connection& conn, std::string_view stock_item_id, std::string_view location_id,
                                std::string_view now);

// One "expiry_warning" per active item in stock whose expiry date falls at
// most `days` days after today (local date); answers how many were added.
// Only a failed selection is an error.
Result<int> check_expiry_alerts_for_items(db::Connection& conn, std::int64_t days, std::string_view now);

// The active items whose stock differs by more than 0.001 from what their
// locations hold (sealed bottles plus open bottles for liquor). Read-only.
Result<std::vector<models::StockDriftRow>> find_stock_drift(db::Connection& conn);

// One "stock_drift" alert per row, its message "<name>: aggregate=<stock>,
// locations=<sum>, drift=<difference>" (two decimals each). Failed inserts
// are skipped; answers how many were stored.
int raise_stock_drift_alerts(db::Connection& conn, const std::vector<models::StockDriftRow>& drift,
                             std::string_view now);

// The expiry window of the settings, 7 days when unset or unreadable.
std::int64_t expiry_alert_days(db::Connection& conn);

}  // namespace tavolyn::stock
