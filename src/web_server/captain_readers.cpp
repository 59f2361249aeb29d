/*
 * Turns the families' rows into what the handheld's read routes send: integer flags become
 * booleans, store errors become one line of text, and tables gain their lock holders. Most
 * functions are a single store call with its error reworded, on a connection passed in by the
 * caller. The table-lock function takes the server state instead, since it visits the manager slot
 * first and the read pool after it. The WebSocket token parser works on the request alone.
 */
#include "web_server/captain_readers.hpp"

#include <map>
#include <set>

#include "commands/kots/handheld_reads.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/tables/handheld_reads.hpp"
#include "commands/users/user_store.hpp"
#include "json/json.hpp"
#include "models/settings/handheld_projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::web {

// ---------------------------------------------------------------- settings

db::DbResult<CaptainSettings> read_captain_settings(db::Connection& conn) {
  auto s = TRY(models::read_settings<models::HandheldChargeSettings>(conn));
  // The enable_ flags are not set below, so their defaults of true are what the handheld receives.
  CaptainSettings out;
  out.restaurant_name = std::move(s.restaurant_name);
  out.tax_inclusive = s.tax_inclusive == 1;
  out.service_charge_type = std::move(s.service_charge_type);
  out.service_charge_percent = s.service_charge_percent;
  out.service_charge_amount = s.service_charge_amount;
  out.apply_service_charge_dine_in = s.apply_service_charge_dine_in == 1;
  out.apply_service_charge_takeaway = s.apply_service_charge_takeaway == 1;
  out.apply_service_charge_delivery = s.apply_service_charge_delivery == 1;
  out.packaging_charge = s.packaging_charge;
  out.apply_packaging_charge_dine_in = s.apply_packaging_charge_dine_in == 1;
  out.apply_packaging_charge_takeaway = s.apply_packaging_charge_takeaway == 1;
  out.apply_packaging_charge_delivery = s.apply_packaging_charge_delivery == 1;
  return out;
}

// ---------------------------------------------------------------- floor

Result<std::vector<models::TableStatusView>> query_captain_tables(db::Connection& conn,
                                                                  const std::optional<std::string>& section,
                                                                  const std::optional<std::string>& status) {
  auto rows = tables::list_tables_with_running_orders(conn, section, status);
  if (!rows) {
    return err((rows.error().prepare ? "Failed to prepare statement: " : "Failed to query tables: ") +
               rows.error().text);
  }
  return std::move(rows).value();
}

json::Array get_table_locks_with_holders(WebServerState& state, const std::vector<models::TableStatusView>& tables) {
  std::map<std::string, std::string, std::less<>> holders;  // table number -> waiter's user id
  if (state.services.sync_slot != nullptr) {
    auto locks = state.services.sync_slot->with_manager([](sync::SyncManager* manager) {
      return manager != nullptr ? manager->table_locks()->all_table_locks() : std::vector<sync::TableLock>{};
    });
    for (auto& lock : locks) {
      // A lock without a user id is left out, so its table shows no holder keys. The lock's
      // table_id is later compared with table_number, so it has to carry the number and not the
      // row id.
      if (lock.captain_user_id) holders.emplace(lock.table_id, *lock.captain_user_id);
    }
  }
  std::map<std::string, std::optional<std::string>, std::less<>> names;
  if (!holders.empty()) {
    std::set<std::string, std::less<>> users;
    for (const auto& [table, user] : holders) users.insert(user);
    (void)state.db->read([&](db::Connection& conn) -> Status {
      for (const auto& user : users) {
        auto summary = users::user_summary_by_id(conn, user);
        // An unreadable name is kept as nullopt. If the whole pool read fails, names stays empty;
        // both cases end as a null lockedByName, which is why the read's status can be dropped.
        names.emplace(user, summary ? std::optional<std::string>(summary->display_name) : std::nullopt);
      }
      return {};
    });
  }
  json::Array out;
  out.reserve(tables.size());
  for (const auto& table : tables) {
    json::Value object = json::to_value(table);
    if (!object.is_object()) object = json::Object{};
    if (auto held = holders.find(table.table_number); held != holders.end()) {
      auto name = names.find(held->second);
      object.as_object().push_back({"lockedByUserId", held->second});
      object.as_object().push_back(
          {"lockedByName", name != names.end() && name->second ? json::Value(*name->second) : json::Value()});
      // The two keys were appended at the end, so the byte order has to be restored.
      json::sort_keys(object);
    }
    out.push_back(std::move(object));
  }
  return out;
}

std::optional<std::string> bearer_token_from_ws_protocol(const Request& req) {
  auto value = first_header(req, "Sec-WebSocket-Protocol");
  if (!value) return std::nullopt;
  for (unsigned char c : *value) {
    // One control character other than tab, or one byte above 0x7E, refuses the whole header, even
    // if a good entry stands before it.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  std::string_view rest = *value;
  while (true) {
    auto comma = rest.find(',');
    // Without a further comma the count is npos, and the entry is all that remains.
    std::string_view entry = rest.substr(0, comma);
    auto first = entry.find_first_not_of(" \t");
    auto last = entry.find_last_not_of(" \t");
    entry = first == std::string_view::npos ? std::string_view() : entry.substr(first, last - first + 1);
    // "chat, bearer.abc" skips the first entry and gives "abc" from the second. The prefix is
    // seven characters long and case-sensitive; a bare "bearer." gives an empty string, not
    // nullopt.
    if (entry.starts_with("bearer.")) return std::string(entry.substr(7));
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

// ---------------------------------------------------------------- snapshot

Result<std::vector<SnapshotOrder>> query_snapshot_orders(db::Connection& conn, std::string_view business_date) {
  auto rows = orders::list_day_orders(conn, business_date);
  if (!rows) return err("Failed to query orders: " + rows.error().text);
  return std::move(rows).value();
}

Result<std::vector<SnapshotKot>> query_snapshot_kots(db::Connection& conn, std::string_view captain_id,
                                                     std::string_view business_date) {
  // Only the tickets are narrowed to one captain; the orders above are asked for by business date
  // alone.
  auto rows = kots::list_day_kots_of_captain(conn, captain_id, business_date);
  if (!rows) return err("Failed to query KOTs: " + rows.error().text);
  return std::move(rows).value();
}

}  // namespace tavolyn::web
