#pragma once
// Kitchen order tickets as the back end hands them out (`Kot` with its
// `KotItem` lines) and as full sync carries their rows (`SyncKot`,
// `SyncKotItem`), plus the KOT log rows of full sync.
//
// `KotItem` and `SyncKotItem` share their eleven column keys and key order but
// are not interchangeable: `KotItem` holds `allergens` as a list (left out
// when absent), defaults a missing `cancelledQty` to 0 and adds the line's
// add-on names (no column; left out when there are none); `SyncKotItem`
// carries the column's text as stored, always writes it, and requires
// `cancelledQty`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::models {

struct KotItem {
  std::string id;
  std::string kot_id;
  std::string order_item_id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  std::int32_t cancelled_qty = 0;
  std::optional<std::string> notes;
  std::string status;
  // Absent, empty and a list of tags are three different values: absent is
  // not written, empty is written as [].
  std::optional<std::vector<std::string>> allergens;
  std::string created_at;
  // The names of the add-ons chosen on the order line, in the order they were
  // chosen; absent (and not written) when it has none. Not a column of
  // `kot_items`: read from the order line's add-ons with the KOT.
  std::optional<std::vector<std::string>> addon_names;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotItem>) {
  using namespace tavolyn::json;
  using I = KotItem;
  // `allergens` has no column here: the column holds JSON text, which
  // kot_item_from_row() parses.
  return record<I>("KotItem", field("id", &I::id).column("id"), field("kotId", &I::kot_id).column("kot_id"),
                   field("orderItemId", &I::order_item_id).column("order_item_id"),
                   field("itemName", &I::item_name).column("item_name"),
                   field("variantName", &I::variant_name).column("variant_name"),
                   field("quantity", &I::quantity).column("quantity"),
                   field("cancelledQty", &I::cancelled_qty).defaults_to(0).column("cancelled_qty"),
                   field("notes", &I::notes).column("notes"), field("status", &I::status).column("status"),
                   field("allergens", &I::allergens).skip_if_absent(),
                   field("createdAt", &I::created_at).column("created_at"),
                   // Last and defaulted, so that the eleven column values alone still read.
                   field("addonNames", &I::addon_names).skip_if_absent().defaults_to_empty());
}

struct Kot {
  std::string id;
  std::string order_id;
  std::string kot_number;
  std::string station;
  std::string status;
  std::string priority;
  bool printed = false;
  std::optional<std::string> printed_at;
  std::optional<std::string> terminal_id;
  std::optional<std::string> captain_id;
  std::int32_t version = 1;
  std::string created_at;
  std::optional<std::string> acknowledged_at;
  std::optional<std::string> preparing_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> stock_deducted_at;
  std::vector<KotItem> items;  // the `kot_items` rows of this KOT
  // From the KOT's order (and its `aggregator_orders` row), only where the
  // KOT was read together with it.
  std::optional<std::string> order_type;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> source;
  std::optional<std::string> platform_order_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<Kot>) {
  using namespace tavolyn::json;
  using K = Kot;
  return record<K>("Kot", field("id", &K::id).column("id"), field("orderId", &K::order_id).column("order_id"),
                   field("kotNumber", &K::kot_number).column("kot_number"),
                   field("station", &K::station).column("station"), field("status", &K::status).column("status"),
                   field("priority", &K::priority).column("priority"),
                   field("printed", &K::printed).column("printed"),
                   field("printedAt", &K::printed_at).column("printed_at"),
                   field("terminalId", &K::terminal_id).column("terminal_id"),
                   field("captainId", &K::captain_id).skip_if_absent().column("captain_id"),
                   field("version", &K::version).column("version"),
                   field("createdAt", &K::created_at).column("created_at"),
                   field("acknowledgedAt", &K::acknowledged_at).skip_if_absent().column("acknowledged_at"),
                   field("preparingAt", &K::preparing_at).skip_if_absent().column("preparing_at"),
                   field("readyAt", &K::ready_at).skip_if_absent().column("ready_at"),
                   field("servedAt", &K::served_at).skip_if_absent().column("served_at"),
                   field("completedAt", &K::completed_at).skip_if_absent().column("completed_at"),
                   field("stockDeductedAt", &K::stock_deducted_at).skip_if_absent().column("stock_deducted_at"),
                   field("items", &K::items), field("orderType", &K::order_type).skip_if_absent(),
                   field("tableNumber", &K::table_number).skip_if_absent(),
                   field("customerName", &K::customer_name).skip_if_absent(),
                   field("source", &K::source).skip_if_absent(),
                   field("platformOrderNumber", &K::platform_order_number).skip_if_absent());
}

// ---- rows of full sync ----

struct SyncKot {
  std::string id;
  std::string order_id;
  std::string kot_number;
  std::string station;
  std::string status;
  std::string priority;
  bool printed = false;
  std::optional<std::string> printed_at;
  std::optional<std::string> terminal_id;
  std::optional<std::string> captain_id;
  std::int32_t version = 1;
  std::string created_at;
  std::optional<std::string> acknowledged_at;
  std::optional<std::string> preparing_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> stock_deducted_at;
  std::optional<std::string> business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncKot>) {
  using namespace tavolyn::json;
  using K = SyncKot;
  return record<K>("SyncKot", field("id", &K::id).column("id"), field("orderId", &K::order_id).column("order_id"),
                   field("kotNumber", &K::kot_number).column("kot_number"),
                   field("station", &K::station).column("station"), field("status", &K::status).column("status"),
                   field("priority", &K::priority).column("priority"),
                   field("printed", &K::printed).column("printed"),
                   field("printedAt", &K::printed_at).column("printed_at"),
                   field("terminalId", &K::terminal_id).column("terminal_id"),
                   field("captainId", &K::captain_id).column("captain_id"),
                   field("version", &K::version).column("version"),
                   field("createdAt", &K::created_at).column("created_at"),
                   field("acknowledgedAt", &K::acknowledged_at).column("acknowledged_at"),
                   field("preparingAt", &K::preparing_at).column("preparing_at"),
                   field("readyAt", &K::ready_at).column("ready_at"),
                   field("servedAt", &K::served_at).column("served_at"),
                   field("completedAt", &K::completed_at).column("completed_at"),
                   field("stockDeductedAt", &K::stock_deducted_at).column("stock_deducted_at"),
                   field("businessDate", &K::business_date).column("business_date"));
}

struct SyncKotItem {
  std::string id;
  std::string kot_id;
  std::string order_item_id;
  std::string item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  std::int32_t cancelled_qty = 0;
  std::optional<std::string> notes;
  std::string status;
  std::optional<std::string> allergens;  // the column's JSON text, unparsed
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncKotItem>) {
  using namespace tavolyn::json;
  using I = SyncKotItem;
  return record<I>("SyncKotItem", field("id", &I::id).column("id"), field("kotId", &I::kot_id).column("kot_id"),
                   field("orderItemId", &I::order_item_id).column("order_item_id"),
                   field("itemName", &I::item_name).column("item_name"),
                   field("variantName", &I::variant_name).column("variant_name"),
                   field("quantity", &I::quantity).column("quantity"),
                   field("cancelledQty", &I::cancelled_qty).column("cancelled_qty"),
                   field("notes", &I::notes).column("notes"), field("status", &I::status).column("status"),
                   field("allergens", &I::allergens).column("allergens"),
                   field("createdAt", &I::created_at).column("created_at"));
}

// The select list of `kot_items` for kot_item_from_row(): a NULL `status`
// reads as "pending" and a NULL `cancelled_qty` as 0.
inline constexpr std::string_view KOT_ITEM_COLUMNS =
    "id, kot_id, order_item_id, item_name, variant_name, quantity, COALESCE(cancelled_qty, 0) AS cancelled_qty, "
    "notes, COALESCE(status, 'pending') AS status, allergens, created_at";

// A KOT line from a row selected with KOT_ITEM_COLUMNS. `allergens` that is
// not a JSON array of texts is logged and left absent, so one bad column never
// hides the line from the kitchen.
db::DbResult<KotItem> kot_item_from_row(const db::Row& row);

// The tags of an `allergens` column: absent for NULL and for text that is not
// a JSON array of strings (with a warning in the log).
std::optional<std::vector<std::string>> parse_allergens(const std::optional<std::string>& text);

struct SyncKotStatusChange {
  std::string id;
  std::string kot_id;
  std::string order_id;
  std::string old_status;
  std::string new_status;
  std::optional<std::string> changed_by;
  std::optional<std::string> changed_by_name;
  std::optional<std::string> reason;
  std::optional<std::string> terminal_id;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncKotStatusChange>) {
  using namespace tavolyn::json;
  using C = SyncKotStatusChange;
  return record<C>("SyncKotStatusChange", field("id", &C::id).column("id"),
                   field("kotId", &C::kot_id).column("kot_id"), field("orderId", &C::order_id).column("order_id"),
                   field("oldStatus", &C::old_status).column("old_status"),
                   field("newStatus", &C::new_status).column("new_status"),
                   field("changedBy", &C::changed_by).column("changed_by"),
                   field("changedByName", &C::changed_by_name).column("changed_by_name"),
                   field("reason", &C::reason).column("reason"),
                   field("terminalId", &C::terminal_id).column("terminal_id"),
                   field("createdAt", &C::created_at).column("created_at"));
}

struct SyncKotCancellation {
  std::string id;
  std::string kot_id;
  std::string order_id;
  std::string reason;
  std::optional<std::string> cancelled_by;
  std::optional<std::string> cancelled_by_name;
  std::string auth_level;
  std::int32_t items_cancelled = 0;
  double amount_impact = 0;
  std::optional<std::string> terminal_id;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncKotCancellation>) {
  using namespace tavolyn::json;
  using C = SyncKotCancellation;
  return record<C>("SyncKotCancellation", field("id", &C::id).column("id"),
                   field("kotId", &C::kot_id).column("kot_id"), field("orderId", &C::order_id).column("order_id"),
                   field("reason", &C::reason).column("reason"),
                   field("cancelledBy", &C::cancelled_by).column("cancelled_by"),
                   field("cancelledByName", &C::cancelled_by_name).column("cancelled_by_name"),
                   field("authLevel", &C::auth_level).column("auth_level"),
                   field("itemsCancelled", &C::items_cancelled).column("items_cancelled"),
                   field("amountImpact", &C::amount_impact).column("amount_impact"),
                   field("terminalId", &C::terminal_id).column("terminal_id"),
                   field("createdAt", &C::created_at).column("created_at"));
}

}  // namespace tavolyn::models
