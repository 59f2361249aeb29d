#pragma once
// What the handheld's read routes answer beyond the families' reads: the
// charge settings as the handheld prices by them, the floor's read failures
// as the routes log them, the floor with its lock holders, the snapshot's
// entries and the bearer token of a WebSocket. The rows themselves come from
// the families (menu, special_instructions, tables, orders, kots, devices),
// whose list reads follow models/row_lists.hpp.
//
// Every function runs on the web server's connection, which the caller
// holds (locked, or one of the read pool's), except
// get_table_locks_with_holders, which reads on the pool itself and must be
// called outside any database work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "models/floor/table.hpp"
#include "models/kots/handheld_projections.hpp"
#include "models/orders/handheld_projections.hpp"
#include "models/row_lists.hpp"
#include "web_server/http.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

template <class R>
using Rows = models::ReadableRows<R>;

// ---- settings

// The charge settings a handheld prices an order by; the three order types
// are always offered. Exactly these fields leave the settings row.
struct CaptainSettings {
  std::string restaurant_name;
  bool tax_inclusive = false;
  std::string service_charge_type;
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  bool apply_service_charge_dine_in = false;
  bool apply_service_charge_takeaway = false;
  bool apply_service_charge_delivery = false;
  double packaging_charge = 0;
  bool apply_packaging_charge_dine_in = false;
  bool apply_packaging_charge_takeaway = false;
  bool apply_packaging_charge_delivery = false;
  bool enable_dine_in = true;
  bool enable_takeaway = true;
  bool enable_delivery = true;
};
template <class = void>
constexpr auto json_record(std::type_identity<CaptainSettings>) {
  using namespace tavolyn::json;
  using S = CaptainSettings;
  return record<S>("CaptainSettings", field("restaurantName", &S::restaurant_name).column("restaurant_name"),
                   field("taxInclusive", &S::tax_inclusive).column("tax_inclusive"),
                   field("serviceChargeType", &S::service_charge_type).column("service_charge_type"),
                   field("serviceChargePercent", &S::service_charge_percent).column("service_charge_percent"),
                   field("serviceChargeAmount", &S::service_charge_amount).column("service_charge_amount"),
                   field("applyServiceChargeDineIn", &S::apply_service_charge_dine_in)
                       .column("apply_service_charge_dine_in"),
                   field("applyServiceChargeTakeaway", &S::apply_service_charge_takeaway)
                       .column("apply_service_charge_takeaway"),
                   field("applyServiceChargeDelivery", &S::apply_service_charge_delivery)
                       .column("apply_service_charge_delivery"),
                   field("packagingCharge", &S::packaging_charge).column("packaging_charge"),
                   field("applyPackagingChargeDineIn", &S::apply_packaging_charge_dine_in)
                       .column("apply_packaging_charge_dine_in"),
                   field("applyPackagingChargeTakeaway", &S::apply_packaging_charge_takeaway)
                       .column("apply_packaging_charge_takeaway"),
                   field("applyPackagingChargeDelivery", &S::apply_packaging_charge_delivery)
                       .column("apply_packaging_charge_delivery"),
                   field("enableDineIn", &S::enable_dine_in), field("enableTakeaway", &S::enable_takeaway),
                   field("enableDelivery", &S::enable_delivery));
}
// Fails with the database's text when the row is missing, a column is NULL
// or of another kind, or a flag is no 32-bit integer. A flag is true only
// when it holds 1.
db::DbResult<CaptainSettings> read_captain_settings(db::Connection& conn);

// ---- floor

// The handheld's floor (tables::list_tables_with_running_orders), or
// "Failed to prepare statement: " / "Failed to query tables: " + the
// database's text.
Result<std::vector<models::TableStatusView>> query_captain_tables(db::Connection& conn,
                                                                  const std::optional<std::string>& section,
                                                                  const std::optional<std::string>& status);

// Each table as its JSON object (keys in byte order), with "lockedByUserId"
// and "lockedByName" (null when the name cannot be read) where a waiter
// holds its lock, expired or not. Copies the lock map under the manager
// slot, lets both go, then reads the holders' names on the read pool (once
// per holder). Never fails: no sync manager means no holders.
json::Array get_table_locks_with_holders(WebServerState& state, const std::vector<models::TableStatusView>& tables);

// The token of a WebSocket's "Sec-WebSocket-Protocol" header: the rest of its
// first comma-separated entry (trimmed) that begins with "bearer.".
std::optional<std::string> bearer_token_from_ws_protocol(const Request& req);

// ---- the snapshot (keys of each entry in byte order)

using models::SnapshotKot;
using models::SnapshotOrder;

// orders::list_day_orders, or "Failed to query orders: " + the database's text.
Result<std::vector<SnapshotOrder>> query_snapshot_orders(db::Connection& conn, std::string_view business_date);
// kots::list_day_kots_of_captain, or "Failed to query KOTs: " + the database's text.
Result<std::vector<SnapshotKot>> query_snapshot_kots(db::Connection& conn, std::string_view captain_id,
                                                     std::string_view business_date);

}  // namespace tavolyn::web
