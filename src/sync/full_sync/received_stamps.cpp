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

}  // namespace

bool bound_received_stamp(std::string& stamp, SystemTime now) {
  const auto at = db::stamp_instant(stamp);
  const auto clock = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  if (at && *at <= clock) return false;
  stamp = format_local_rfc3339(now);
  return true;
}

bool bound_received_stamp(std::optional<std::string>& stamp, SystemTime now) {
  return stamp && bound_received_stamp(*stamp, now);
}

void bound_received_stamps(FullSyncBundle& rows, SystemTime now) {
  const std::string_view sender = rows.terminal_id;
  const auto each = [&](std::string_view kind, auto& list) {
    for (auto& row : list) {
      if (bound_received_stamp(row.updated_at, now)) note_moved(kind, row.id, sender, row.updated_at);
    }
  };
  each("Order", rows.orders);
  each("Customer", rows.customers);
  each("User", rows.users);
  if (rows.settings && bound_row_stamp(rows.settings->value, now)) {
    note_moved("Settings row", "1", sender, format_local_rfc3339(now));
  }
  if (!rows.master_data) return;
  for (auto& [table, held] : *rows.master_data) {
    if (!held.value.is_array()) continue;
    for (auto& row : held.value.as_array()) {
      if (bound_row_stamp(row, now)) note_moved("Row of " + table, row_id(row), sender, format_local_rfc3339(now));
    }
  }
}

}  // namespace tavolyn::sync::full_sync
