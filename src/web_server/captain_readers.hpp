#pragma once
// What the handheld's read routes read: the menu with its liquor rule, the
// instruction chips, the charge settings, the floor with its lock holders,
// the other signed-in handhelds, the day's snapshot of orders and KOTs, and
// the caller's own profile with the two writes a handheld may make to it.
//
// List readers step through the rows of one select in its order and leave
// out a row that does not read as its record (a NULL where a value is
// required, a value of another kind) without a word; a failure while
// stepping ends the list there. Only a statement that cannot be prepared,
// bound or started fails a list (ReadFailure says which).
//
// Every function runs on the web server's connection, which the caller
// holds (locked, or one of the read pool's), except
// get_table_locks_with_holders, which reads on the pool itself and must be
// called outside any database work. Statements go through the
// connection's statement cache.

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
#include "models/menu/menu.hpp"
#include "models/menu/options.hpp"
#include "web_server/http.hpp"
#include "web_server/state.hpp"

namespace tavolyn::tables {
struct SectionSummary;
}

namespace tavolyn::web {

// Why a list could not be read: its statement did not prepare, or it did
// not bind or start. `text` is the database's.
struct ReadFailure {
  bool prepare = false;
  std::string text;
};
template <class R>
using Rows = Result<std::vector<R>, ReadFailure>;

// ---- menu

// Active categories by display order, then name; subcategories and liquor
// categories among them, flat.
Rows<models::Category> list_captain_categories(db::Connection& conn);
// Available items by display order, then name. Without a category: every
// item of an existing category, except those of a category named "liquor"
// (the whole name, ASCII letters of any case) or of a child of one. With
// one: the items of that category and of its direct children, liquor or not.
Rows<models::MenuItem> list_captain_menu_items(db::Connection& conn, const std::optional<std::string>& category_id);
// At most kCaptainSearchLimit available items outside the liquor categories
// whose name or short name holds `query` literally ("%", "_" and "\" match
// only themselves; ASCII letters in any case), by name.
inline constexpr int kCaptainSearchLimit = 50;
Rows<models::MenuItem> search_captain_menu_items(db::Connection& conn, std::string_view query);
// `query` as a LIKE pattern with "\" as its escape character: "%" + text + "%".
std::string like_contains_pattern(std::string_view query);
// Active variants of the item by display order, then name.
Rows<models::ItemVariant> list_item_variants(db::Connection& conn, std::string_view item_id);
// Active add-ons of the item: ungrouped first, then by group, then by name.
Rows<models::ItemAddon> list_item_addons(db::Connection& conn, std::string_view item_id);
// Active chips by sort order alone.
Rows<models::SpecialInstruction> list_active_special_instructions(db::Connection& conn);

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
// or of another kind. A flag is true only when it holds 1.
db::DbResult<CaptainSettings> read_captain_settings(db::Connection& conn);

// ---- floor

Rows<tables::SectionSummary> summarize_table_sections(db::Connection& conn);

// The table's number, the key of its lock; the database's error (no row included).
db::DbResult<std::string> read_table_number(db::Connection& conn, std::string_view table_id);

// The handheld's floor: every table (of `section`, of `status`, when given)
// with its running order's number and total, and whether the order must be
// paid again ("partially_paid", or "active" with a payment taken back), by
// section, then number, as text. "Failed to prepare statement: " / "Failed
// to query tables: " + the database's text.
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

// ---- the signed-in handhelds

struct ActiveCaptain {
  std::string display_name;
  std::string role;
  std::string user_id;
};
constexpr auto json_record(std::type_identity<ActiveCaptain>) {
  using namespace tavolyn::json;
  using A = ActiveCaptain;
  return record<A>("ActiveCaptain", field("displayName", &A::display_name).column("display_name"),
                   field("role", &A::role).column("role"), field("userId", &A::user_id).column("id"));
}
// Every active user but `caller_id` with a live handheld session, once, by
// display name.
Rows<ActiveCaptain> list_active_captains(db::Connection& conn, std::string_view caller_id, SystemTime now);

// ---- the snapshot (keys of each entry in byte order)

struct SnapshotOrder {
  std::string created_at;
  std::optional<std::string> customer_name;
  double grand_total = 0;
  std::string id;
  std::string order_number;
  std::string order_type;
  std::string status;
  std::optional<std::string> table_number;
};
constexpr auto json_record(std::type_identity<SnapshotOrder>) {
  using namespace tavolyn::json;
  using O = SnapshotOrder;
  return record<O>("SnapshotOrder", field("createdAt", &O::created_at).column("created_at"),
                   field("customerName", &O::customer_name).column("customer_name"),
                   field("grandTotal", &O::grand_total).column("grand_total"), field("id", &O::id).column("id"),
                   field("orderNumber", &O::order_number).column("order_number"),
                   field("orderType", &O::order_type).column("order_type"),
                   field("status", &O::status).column("status"),
                   field("tableNumber", &O::table_number).column("table_number"));
}
struct SnapshotKot {
  std::optional<std::string> captain_id;
  std::string id;
  std::string kot_number;
  std::string order_id;
  std::optional<std::string> order_number;
  std::string priority;
  std::string station;
  std::string status;
  std::optional<std::string> table_number;
};
constexpr auto json_record(std::type_identity<SnapshotKot>) {
  using namespace tavolyn::json;
  using K = SnapshotKot;
  return record<K>("SnapshotKot", field("captainId", &K::captain_id).column("captain_id"),
                   field("id", &K::id).column("id"), field("kotNumber", &K::kot_number).column("kot_number"),
                   field("orderId", &K::order_id).column("order_id"),
                   field("orderNumber", &K::order_number).column("order_number"),
                   field("priority", &K::priority).column("priority"), field("station", &K::station).column("station"),
                   field("status", &K::status).column("status"),
                   field("tableNumber", &K::table_number).column("table_number"));
}
// The business day's "active" and "paid" orders of everyone, newest first.
// "Failed to query orders: " + the database's text.
Result<std::vector<SnapshotOrder>> query_snapshot_orders(db::Connection& conn, std::string_view business_date);
// At most kSnapshotKotLimit of the waiter's KOTs of the day that are not
// cancelled, newest first. "Failed to query KOTs: " + the database's text.
inline constexpr int kSnapshotKotLimit = 50;
Result<std::vector<SnapshotKot>> query_snapshot_kots(db::Connection& conn, std::string_view captain_id,
                                                     std::string_view business_date);

}  // namespace tavolyn::web
