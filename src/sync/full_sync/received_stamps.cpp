#include "sync/full_sync/received_stamps.hpp"

#include <chrono>
#include <string_view>

#include "common/log.hpp"
#include "db/local_time.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

void note_moved(std::string_view kind, std::string_view id, std::string_view sender, std::string_view now) {
  logger()->info("{} {} from {}: its stamp names no time or one ahead of this terminal's clock; it weighs as {}", kind,
                 id, sender.empty() ? "another terminal" : sender, now);
}

// The stamp of a JSON row (the settings row, a row of the set-up), where it has one as text.
bool bound_row_stamp(json::Value& row, SystemTime now) {
  if (!row.is_object()) return false;
  json::Value* at = row.find("updated_at");
  if (at == nullptr || !at->is_string()) return false;
  std::string stamp = at->as_string();
  if (!bound_received_stamp(stamp, now)) return false;
  *at = json::Value(std::move(stamp));
  return true;
}

std::string row_id(const json::Value& row) {
  const json::Value* id = row.find("id");
  if (id == nullptr) return "(no id)";
  if (id->is_string()) return id->as_string();
  return json::to_json(*id);
}

template <class R>
std::string_view row_key(const R& row) {
  return row.id;
}
// A notice is known by its name on every terminal; its number is the sender's own.
std::string_view row_key(const models::SyncAggregatorEvent& notice) {
  return notice.notice_id ? std::string_view(*notice.notice_id) : std::string_view("(unnamed notice)");
}

}  // namespace

bool bound_received_stamp(std::string& stamp, SystemTime now, NaiveTimes naive) {
  const auto at = db::stamp_instant(naive == NaiveTimes::local ? since_instant_value(stamp) : stamp);
  const auto clock = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  if (at && *at <= clock) return false;
  stamp = format_local_rfc3339(now);
  return true;
}

bool bound_received_stamp(std::optional<std::string>& stamp, SystemTime now, NaiveTimes naive) {
  return stamp && bound_received_stamp(*stamp, now, naive);
}

void bound_received_stamps(FullSyncBundle& rows, SystemTime now) {
  const std::string_view sender = rows.terminal_id;
  const std::string moved_to = format_local_rfc3339(now);
  const auto each = [&](std::string_view kind, auto& list, NaiveTimes naive, auto stamp) {
    for (auto& row : list) {
      if (bound_received_stamp(row.*stamp, now, naive)) note_moved(kind, row_key(row), sender, moved_to);
    }
  };
  // Written with an offset by every writer, or without one as the schema's own (UTC).
  each("Order", rows.orders, NaiveTimes::utc, &models::Order::updated_at);
  each("Customer", rows.customers, NaiveTimes::utc, &models::Customer::updated_at);
  each("User", rows.users, NaiveTimes::utc, &models::SyncUser::updated_at);
  each("Platform notice", rows.aggregator_events, NaiveTimes::utc, &models::SyncAggregatorEvent::last_attempt);
  // Written by their tills' wall clocks, with the zone's offset or without
  // one: weighed as the import weighs them (import_plan.hpp later_instant).
  each("Supplier", rows.suppliers, NaiveTimes::local, &models::SyncSupplier::updated_at);
  each("Purchase order", rows.purchase_orders, NaiveTimes::local, &models::SyncPurchaseOrder::updated_at);
  each("Platform order", rows.aggregator_orders, NaiveTimes::local, &models::AggregatorOrder::updated_at);
  each("Reservation", rows.reservations, NaiveTimes::local, &models::Reservation::updated_at);
  each("Wait-list entry", rows.waitlist, NaiveTimes::local, &models::WaitlistEntry::updated_at);
  each("Shift", rows.shifts, NaiveTimes::local, &models::SyncShift::updated_at);
  each("Settlement", rows.settlement_records, NaiveTimes::local, &models::SyncSettlementRecord::updated_at);
  each("Open bottle", rows.open_bottles, NaiveTimes::local, &models::SyncOpenBottle::updated_at);
  each("Physical count", rows.physical_counts, NaiveTimes::local, &models::SyncPhysicalCount::updated_at);
  each("Food wastage record", rows.food_wastage_records, NaiveTimes::local,
       &models::SyncFoodWastageRecord::updated_at);
  each("Platform reconciliation", rows.aggregator_reconciliations, NaiveTimes::local,
       &models::SyncAggregatorReconciliation::updated_at);
  // A result's one stamp is when it was made, and it decides which copy wins.
  each("Reconciliation result", rows.aggregator_recon_results, NaiveTimes::local,
       &models::SyncAggregatorReconResult::created_at);
  if (rows.settings && bound_row_stamp(rows.settings->value, now)) note_moved("Settings row", "1", sender, moved_to);
  if (!rows.master_data) return;
  for (auto& [table, held] : *rows.master_data) {
    if (!held.value.is_array()) continue;
    for (auto& row : held.value.as_array()) {
      if (bound_row_stamp(row, now)) note_moved("Row of " + table, row_id(row), sender, moved_to);
    }
  }
}

}  // namespace tavolyn::sync::full_sync
