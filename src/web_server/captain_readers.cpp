#include "web_server/captain_readers.hpp"

#include <map>
#include <set>

#include "commands/menu/menu_store.hpp"
#include "commands/special_instructions/special_instructions.hpp"
#include "commands/tables/tables.hpp"
#include "commands/users/user_store.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "sync/manager_slot.hpp"
#include "web_server/captain_auth.hpp"

namespace tavolyn::web {

namespace {

// Binds `binds` in order to the cached statement `sql` and reads every row
// that reads as R (see the header's list rule).
template <class R>
Rows<R> read_rows(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& binds = {}) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return err(ReadFailure{true, stmt.error().text()});
  for (std::size_t i = 0; i < binds.size(); ++i) {
    if (auto bound = stmt->bind(static_cast<int>(i + 1), binds[i]); !bound) {
      return err(ReadFailure{false, bound.error().text()});
    }
  }
  if (static_cast<std::size_t>(stmt->parameter_count()) != binds.size()) {
    return err(ReadFailure{false, "wrong number of parameters to bind"});
  }
  std::vector<R> out;
  models::RowReader<R> reader;
  bool first = true;
  while (true) {
    auto more = stmt->step();
    if (!more) {
      if (first) return err(ReadFailure{false, more.error().text()});
      break;
    }
    first = false;
    if (!*more) break;
    if (auto row = reader(stmt->row())) out.push_back(std::move(row).value());
  }
  return out;
}

// The categories whose items the plain list and the search leave out: one
// named "liquor" (ASCII case aside), and every child of one.
constexpr const char* kOutsideLiquor =
    "category_id IN (SELECT c.id FROM categories c LEFT JOIN categories p ON p.id = c.parent_id "
    "WHERE LOWER(c.name) <> 'liquor' AND (p.id IS NULL OR LOWER(p.name) <> 'liquor'))";

// A flag that reads as true only for 1 and fails the row when NULL or no integer.
#define TAVOLYN_FLAG(c) \
  "CASE WHEN typeof(" c ") = 'integer' AND " c " BETWEEN -2147483648 AND 2147483647 THEN " c " = 1 END AS " c

const std::string kSettingsSelect =
    "SELECT restaurant_name, " TAVOLYN_FLAG("tax_inclusive") ", service_charge_type, service_charge_percent, "
    "service_charge_amount, " TAVOLYN_FLAG("apply_service_charge_dine_in") ", "
    TAVOLYN_FLAG("apply_service_charge_takeaway") ", " TAVOLYN_FLAG("apply_service_charge_delivery") ", "
    "packaging_charge, " TAVOLYN_FLAG("apply_packaging_charge_dine_in") ", "
    TAVOLYN_FLAG("apply_packaging_charge_takeaway") ", " TAVOLYN_FLAG("apply_packaging_charge_delivery")
    " FROM settings WHERE id = 1";

#undef TAVOLYN_FLAG

const std::string kCaptainTablesSelect =
    "SELECT t.id AS id, t.table_number AS table_number, t.section AS section, t.capacity AS capacity, "
    "t.status AS status, t.current_order_id AS current_order_id, t.occupied_at AS occupied_at, t.notes AS notes, "
    "t.covers AS covers, t.created_at AS created_at, t.updated_at AS updated_at, o.order_number AS order_number, "
    "o.grand_total AS order_total, "
    "CASE WHEN o.status = 'partially_paid' OR (o.status = 'active' AND EXISTS("
    "SELECT 1 FROM payments WHERE order_id = o.id AND status = 'cancelled')) THEN 1 ELSE 0 END AS needs_repayment "
    "FROM tables t LEFT JOIN orders o ON t.current_order_id = o.id WHERE 1=1";

}  // namespace

// ---------------------------------------------------------------- menu

Rows<models::Category> list_captain_categories(db::Connection& conn) {
  return read_rows<models::Category>(conn, menu::kCategorySelect + "WHERE is_active = 1 ORDER BY display_order, name");
}

Rows<models::MenuItem> list_captain_menu_items(db::Connection& conn, const std::optional<std::string>& category_id) {
  if (category_id) {
    return read_rows<models::MenuItem>(
        conn,
        menu::kMenuItemSelect +
            "WHERE is_available = 1 AND (category_id = ?1 OR category_id IN "
            "(SELECT id FROM categories WHERE parent_id = ?1)) ORDER BY display_order, name",
        {*category_id});
  }
  return read_rows<models::MenuItem>(conn, menu::kMenuItemSelect + "WHERE is_available = 1 AND " + kOutsideLiquor +
                                               " ORDER BY display_order, name");
}

std::string like_contains_pattern(std::string_view query) {
  std::string out = "%";
  for (char c : query) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out + "%";
}

Rows<models::MenuItem> search_captain_menu_items(db::Connection& conn, std::string_view query) {
  return read_rows<models::MenuItem>(
      conn,
      menu::kMenuItemSelect + "WHERE is_available = 1 AND " + kOutsideLiquor +
          " AND (name LIKE ?1 ESCAPE '\\' OR short_name LIKE ?1 ESCAPE '\\') ORDER BY name LIMIT " +
          std::to_string(kCaptainSearchLimit),
      {like_contains_pattern(query)});
}

Rows<models::ItemVariant> list_item_variants(db::Connection& conn, std::string_view item_id) {
  return read_rows<models::ItemVariant>(
      conn, menu::kVariantSelect + "WHERE item_id = ?1 AND is_active = 1 ORDER BY display_order, name",
      {std::string(item_id)});
}

Rows<models::ItemAddon> list_item_addons(db::Connection& conn, std::string_view item_id) {
  return read_rows<models::ItemAddon>(
      conn, menu::kAddonSelect + "WHERE item_id = ?1 AND is_active = 1 ORDER BY addon_group, name",
      {std::string(item_id)});
}

Rows<models::SpecialInstruction> list_active_special_instructions(db::Connection& conn) {
  return read_rows<models::SpecialInstruction>(
      conn, std::string(special_instructions::kInstructionSelect) + "WHERE is_active = 1 ORDER BY sort_order ASC");
}

// ---------------------------------------------------------------- settings

db::DbResult<CaptainSettings> read_captain_settings(db::Connection& conn) {
  return conn.query_row(kSettingsSelect, models::RowReader<CaptainSettings>{});
}

// ---------------------------------------------------------------- floor

Rows<tables::SectionSummary> summarize_table_sections(db::Connection& conn) {
  return read_rows<tables::SectionSummary>(conn, tables::kSectionSummarySelect);
}

db::DbResult<std::string> read_table_number(db::Connection& conn, std::string_view table_id) {
  return conn.query_one<std::string>("SELECT table_number FROM tables WHERE id = ?1", table_id);
}

Result<std::vector<models::TableStatusView>> query_captain_tables(db::Connection& conn,
                                                                  const std::optional<std::string>& section,
                                                                  const std::optional<std::string>& status) {
  std::string sql = kCaptainTablesSelect;
  std::vector<db::Value> binds;
  if (section) {
    binds.emplace_back(*section);
    sql += " AND t.section = ?" + std::to_string(binds.size());
  }
  if (status) {
    binds.emplace_back(*status);
    sql += " AND t.status = ?" + std::to_string(binds.size());
  }
  sql += " ORDER BY t.section, t.table_number";
  auto rows = read_rows<models::TableStatusView>(conn, sql, binds);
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
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  std::string_view rest = *value;
  while (true) {
    auto comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    auto first = entry.find_first_not_of(" \t");
    auto last = entry.find_last_not_of(" \t");
    entry = first == std::string_view::npos ? std::string_view() : entry.substr(first, last - first + 1);
    if (entry.starts_with("bearer.")) return std::string(entry.substr(7));
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

// ---------------------------------------------------------------- handhelds

Rows<ActiveCaptain> list_active_captains(db::Connection& conn, std::string_view caller_id, SystemTime now) {
  return read_rows<ActiveCaptain>(
      conn,
      "SELECT DISTINCT u.id AS id, u.display_name AS display_name, u.role AS role FROM users u "
      "JOIN captain_sessions s ON s.user_id = u.id WHERE s.is_active = 1 "
      "AND julianday(s.expires_at) > julianday(?2) AND u.is_active = 1 AND u.id != ?1 ORDER BY u.display_name",
      {std::string(caller_id), captain_time_text(now)});
}

// ---------------------------------------------------------------- snapshot

Result<std::vector<SnapshotOrder>> query_snapshot_orders(db::Connection& conn, std::string_view business_date) {
  auto rows = read_rows<SnapshotOrder>(
      conn,
      "SELECT id, order_number, order_type, status, table_number, customer_name, grand_total, created_at "
      // The day's own orders by the business-date index ("+" keeps the
      // planner off the status index, which holds every paid order of the year).
      "FROM orders WHERE +status IN ('active', 'paid') "
      "AND (business_date = ?1 OR (business_date IS NULL AND SUBSTR(created_at, 1, 10) = ?1)) "
      "ORDER BY created_at DESC",
      {std::string(business_date)});
  if (!rows) return err("Failed to query orders: " + rows.error().text);
  return std::move(rows).value();
}

Result<std::vector<SnapshotKot>> query_snapshot_kots(db::Connection& conn, std::string_view captain_id,
                                                     std::string_view business_date) {
  auto rows = read_rows<SnapshotKot>(
      conn,
      "SELECT k.id AS id, k.order_id AS order_id, k.kot_number AS kot_number, k.station AS station, "
      "k.status AS status, k.priority AS priority, k.captain_id AS captain_id, o.table_number AS table_number, "
      "o.order_number AS order_number FROM kots k LEFT JOIN orders o ON k.order_id = o.id "
      "WHERE k.captain_id = ?1 AND k.status != 'cancelled' "
      "AND COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10)) = ?2 ORDER BY k.created_at DESC LIMIT " +
          std::to_string(kSnapshotKotLimit),
      {std::string(captain_id), std::string(business_date)});
  if (!rows) return err("Failed to query KOTs: " + rows.error().text);
  return std::move(rows).value();
}

}  // namespace tavolyn::web
