#include "sync/full_sync/import.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "common/random.hpp"
#include "db/error_kinds.hpp"
#include "db/local_time.hpp"
#include "db/own_schema.hpp"
#include "db/temp_tables.hpp"
#include "models/row.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "records/table_state.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import_plan.hpp"
#include "sync/full_sync/result_checks.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::sync::full_sync {

namespace {
thread_local int owners_required_depth = 0;
}  // namespace

OwnersRequired::OwnersRequired() { ++owners_required_depth; }
OwnersRequired::~OwnersRequired() { --owners_required_depth; }
bool owners_required() { return owners_required_depth > 0; }
namespace {

using namespace import_plan;

// Settings columns that a bundle never writes, beside the terminal-only set
// that a bundle never carries: the restaurant's identity stays this
// installation's own.
constexpr std::string_view kImportLocalOnlySettings[] = {
    "id",          "terminal_id",     "terminal_name",   "restaurant_uid",    "printer_bill",
    "printer_kot", "printer_counter", "bill_paper_width", "kot_paper_width",  "counter_paper_width",
    "cloud_api_key", "cloud_api_url", "cloud_full_sync_done", "cloud_settings_hash", "cloud_master_data_hash",
    "cloud_last_successful_sync_at", "cloud_backfill_watermark", "audit_key_seed", "audit_hmac_key_backup",
    "encryption_key_source", "setup_completed", "last_successful_lan_sync_date", "last_backup_at",
    "last_backup_error", "backup_consecutive_failures"};

bool never_imported_setting(std::string_view column) {
  for (std::string_view name : kImportLocalOnlySettings) {
    if (name == column) return true;
  }
  return is_local_only_setting(column);
}

// ---- users and role permissions ----

std::string quoted_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The guard of a row of the set-up that the primary's copy rewrites: its
// `updated_at` weighed with `op` against the stored row's as instants (the
// set-up's stamps without an offset are the schema's own, UTC; its commands
// write one). A stored row without a stamp takes the copy.
std::string set_up_copy_is_later(std::string_view table, std::string_view op) {
  const std::string stored = quoted_name(table) + ".\"updated_at\"";
  return "(" + stored + " IS NULL OR " + db::weigh_stamps("excluded.\"updated_at\"", op, stored) + ")";
}

// ---- what was held when a catch-up was asked for (HeldWhenAsked) ----

using AskedRows = std::map<std::string, std::string, std::less<>>;

// Whether stamp `a` is later than `b`, as instants where both read as one
// (db::weigh_stamps' rule), else as text.
bool later_stamp(std::string_view a, std::string_view b) {
  const auto x = db::stamp_instant(a);
  const auto y = db::stamp_instant(b);
  if (x && y) return *x > *y;
  return a > b;
}

// The row `id` as it stands here now (`held`: its stamp, none when it is
// not held) was written since the catch-up was asked for: made since, or
// its stamp moved.
bool written_since_asked(const AskedRows& asked, std::string_view id, const std::optional<std::string>& held) {
  if (!held) return false;
  const auto then = asked.find(id);
  return then == asked.end() || then->second != *held;
}

// The row stays as it is here against the copy's (stamped `copy`, none when
// the copy gives none): written since the catch-up was asked for, and newer
// than the copy, which was read before it.
bool held_stays_against_copy(const AskedRows& asked, std::string_view id, const std::optional<std::string>& held,
                             const std::optional<std::string>& copy) {
  return written_since_asked(asked, id, held) && !held->empty() && (!copy || later_stamp(*held, *copy));
}

// Held when the catch-up was asked for and gone now: deleted since, by a
// change newer than the copy, which must not bring it back.
bool deleted_since_asked(const AskedRows& asked, std::string_view id, const std::optional<std::string>& held) {
  return !held && asked.contains(id);
}

const AskedRows* asked_rows_of(const HeldWhenAsked* asked, std::string_view table) {
  static const AskedRows none;
  if (asked == nullptr) return nullptr;
  const auto at = asked->rows.find(table);
  return at == asked->rows.end() ? &none : &at->second;
}

// A row's id and stamp as a catch-up notes them (held_stamps).
struct HeldStamp {
  std::string id;
  std::string updated_at;
};
constexpr auto json_record(std::type_identity<HeldStamp>) {
  using R = HeldStamp;
  return json::record<R>("HeldStamp", models::column("id", &R::id), models::column("updated_at", &R::updated_at));
}

// Each row of `table` by id, with its `updated_at` ("" for none, and for
// every row of a table that keeps none).
db::DbResult<AskedRows> held_stamps(db::Connection& conn, std::string_view table) {
  AskedRows out;
  const bool stamped = TRY(conn.query_one<std::int64_t>(
                           "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = 'updated_at'", table)) > 0;
  auto rows = TRY(conn.query_map("SELECT CAST(id AS TEXT) AS id, " +
                                     std::string(stamped ? "COALESCE(CAST(updated_at AS TEXT), '')" : "''") +
                                     " AS updated_at FROM " + quoted_name(table) + " WHERE id IS NOT NULL",
                                 models::RowReader<HeldStamp>{}));
  for (auto& row : rows) out.insert_or_assign(std::move(row.id), std::move(row.updated_at));
  return out;
}

std::optional<std::string> stamp_of_copy(const json::Value& row) {
  const json::Value* at = row.is_object() ? row.find("updated_at") : nullptr;
  if (at == nullptr || !at->is_string()) return std::nullopt;
  return at->as_string();
}

constexpr std::string_view kUserColumns[] = {"id",         "username",      "display_name", "role",
                                             "email",      "phone",         "is_active",    "last_login_at",
                                             "created_by", "created_at",    "updated_at",   "must_change_password",
                                             "role_id",    "alert_sound_enabled"};

Status import_users(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats) {
  static const auto binder = models::ColumnBinder<models::SyncUser>::for_columns(kUserColumns);
  // Credentials are this terminal's own: a new user has none until one is
  // set here, and a stored user's are never touched.
  static const std::string sql =
      "INSERT INTO users (id, username, display_name, role, email, phone, is_active, last_login_at, created_by, "
      "created_at, updated_at, must_change_password, role_id, alert_sound_enabled, password_hash, pin) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, '', NULL) "
      "ON CONFLICT(id) DO UPDATE SET username = excluded.username, display_name = excluded.display_name, "
      "role = excluded.role, email = excluded.email, phone = excluded.phone, is_active = excluded.is_active, "
      "last_login_at = excluded.last_login_at, created_by = excluded.created_by, updated_at = excluded.updated_at, "
      "must_change_password = excluded.must_change_password, role_id = excluded.role_id, "
      "alert_sound_enabled = excluded.alert_sound_enabled WHERE " + set_up_copy_is_later("users", ">");
  for (const auto& user : bundle.users) {
    db::DbResult<int> changed = models::write_record(conn, sql, binder, user);
    if (changed) {
      stats.users += static_cast<std::uint64_t>(*changed);
      continue;
    }
    const std::string& cause = changed.error().text();
    // The id's own conflict is the upsert's; the only other unique rule is the username.
    if (db::is_unique_violation(changed.error())) {
      logger()->warn("Skipping user {} (username '{}' already taken by a different ID)", user.id, user.username);
      continue;
    }
    const std::string message = failure_text("user", user.id, cause);
    if (is_foreign_key_error(changed.error())) {
      logger()->warn("{}", message);
      continue;
    }
    return err(message);
  }
  return {};
}

// A role's grant as the catch-up notes it (held_grants).
struct HeldGrant {
  std::string role_id;
  std::string permission_id;
};
constexpr auto json_record(std::type_identity<HeldGrant>) {
  using R = HeldGrant;
  return json::record<R>("HeldGrant", models::column("role_id", &R::role_id),
                         models::column("permission_id", &R::permission_id));
}

// Every role's grants held here, as (role_id, permission_id).
Result<std::set<std::pair<std::string, std::string>>> held_grants(db::Connection& conn) {
  auto rows = conn.query_map("SELECT role_id, permission_id FROM role_permissions_v2", models::RowReader<HeldGrant>{});
  if (!rows) return err("Failed to read role_permissions_v2: " + rows.error().text());
  std::set<std::pair<std::string, std::string>> out;
  for (auto& grant : *rows) out.emplace(std::move(grant.role_id), std::move(grant.permission_id));
  return out;
}

// A grant has no stamp: the copy's grants are the primary's, but for one
// made here since the catch-up was asked for (kept) or taken away since
// (not given back), by the rule of HeldWhenAsked.
Status import_role_permissions(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats,
                               const HeldWhenAsked* asked) {
  if (bundle.role_permissions.empty()) return {};
  std::set<std::pair<std::string, std::string>> held;
  if (asked != nullptr) held = TRY(held_grants(conn));
  std::set<std::pair<std::string, std::string>> copied;
  for (const auto& grant : bundle.role_permissions) copied.emplace(grant.role_id, grant.permission_id);
  if (asked == nullptr) {
    if (auto cleared = conn.execute("DELETE FROM role_permissions_v2"); !cleared) {
      return err("Failed to clear role_permissions_v2: " + cleared.error().text());
    }
  } else {
    for (const auto& grant : held) {
      if (copied.contains(grant) || !asked->grants.contains(grant)) continue;
      if (auto gone = conn.execute("DELETE FROM role_permissions_v2 WHERE role_id = ?1 AND permission_id = ?2",
                                   grant.first, grant.second);
          !gone) {
        return err("Failed to clear role_permissions_v2: " + gone.error().text());
      }
    }
  }
  for (const auto& grant : bundle.role_permissions) {
    if (asked != nullptr) {
      const std::pair<std::string, std::string> key{grant.role_id, grant.permission_id};
      if (held.contains(key) || asked->grants.contains(key)) continue;
    }
    auto inserted = conn.execute(
        "INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES (?1, ?2, ?3)", grant.role_id,
        grant.permission_id, grant.created_at);
    if (!inserted) {
      const std::string message = "Failed to import role_permission: " + inserted.error().text();
      // A grant of a role or permission that this terminal does not know.
      if (is_foreign_key_error(inserted.error())) {
        logger()->warn("{}", message);
        continue;
      }
      return err(message);
    }
    stats.role_permissions += static_cast<std::uint64_t>(*inserted);
  }
  return {};
}

// ---- settings ----

db::DbResult<void> bind_json(db::Statement& stmt, int index, const json::Value& value) {
  if (value.is_null()) return stmt.bind(index, db::Null{});
  if (value.is_bool()) return stmt.bind(index, value.as_bool() ? 1 : 0);
  if (value.is_string()) return stmt.bind(index, value.as_string());
  if (value.kind() == json::Value::Kind::Int) return stmt.bind(index, value.as_int());
  if (value.kind() == json::Value::Kind::UInt) {
    // Above the signed range: the nearest double.
    if (value.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return stmt.bind(index, static_cast<std::int64_t>(value.as_uint()));
    }
    return stmt.bind(index, static_cast<double>(value.as_uint()));
  }
  if (value.is_float()) return stmt.bind(index, value.as_float());
  return stmt.bind(index, db::Null{});
}

db::DbResult<void> bind_setting(db::Statement& stmt, const json::Value& value) { return bind_json(stmt, 1, value); }

// ---- the primary's master tables ----

// The columns of a table that describe what happens in the room, not how it
// is set up: each terminal keeps its own, moved by the live table changes
// (which also move the row's stamp).
bool live_state_column(std::string_view table, std::string_view column) {
  if (table != "tables") return false;
  for (std::string_view c : {"status", "current_order_id", "occupied_at", "notes", "covers", "updated_at"}) {
    if (c == column) return true;
  }
  return false;
}

struct LocalColumns {
  std::set<std::string, std::less<>> names;
  std::vector<std::string> key;  // the primary key's columns, in key order
};

// A column as pragma_table_info lists it: its place in the primary key, 0 when none.
struct PragmaColumn {
  std::string name;
  std::int64_t pk = 0;
};
constexpr auto json_record(std::type_identity<PragmaColumn>) {
  return json::record<PragmaColumn>("PragmaColumn", models::column("name", &PragmaColumn::name),
                                   models::column("pk", &PragmaColumn::pk));
}

db::DbResult<LocalColumns> local_columns(db::Connection& conn, std::string_view table) {
  LocalColumns out;
  auto stmt = TRY(conn.prepare("SELECT name, pk FROM pragma_table_info(?1) ORDER BY pk"));
  TRY(stmt.bind_all(table));
  models::RowReader<PragmaColumn> read;
  for (;;) {
    if (!TRY(stmt.step())) break;
    PragmaColumn column = TRY(read(stmt.row()));
    if (column.pk > 0) out.key.push_back(column.name);
    out.names.insert(std::move(column.name));
  }
  return out;
}

// One row: inserted, or its stored row updated in the row's other columns
// when the row's stamp is not older than the stored one's (a pull read
// before a live change must not take it back).
db::DbResult<int> upsert_master_row(db::Connection& conn, std::string_view table, const LocalColumns& local,
                                    const json::Object& row, bool by_stamp) {
  std::vector<const json::Member*> values;
  std::string columns, marks, updates;
  bool stamped = false;
  for (const auto& m : row) {
    if (!local.names.contains(m.key) || live_state_column(table, m.key)) continue;
    if (std::any_of(values.begin(), values.end(), [&](const json::Member* v) { return v->key == m.key; })) continue;
    values.push_back(&m);
    if (!columns.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += quoted_name(m.key);
    marks += "?" + std::to_string(values.size());
    stamped = stamped || (m.key == "updated_at" && m.value.is_string());
    if (std::find(local.key.begin(), local.key.end(), m.key) != local.key.end()) continue;
    if (!updates.empty()) updates += ", ";
    updates += quoted_name(m.key) + " = excluded." + quoted_name(m.key);
  }
  if (values.empty()) return 0;
  std::string target;
  for (const auto& k : local.key) {
    if (!target.empty()) target += ", ";
    target += quoted_name(k);
  }
  // The names are ones the local table itself reported, byte for byte.
  std::string sql = "INSERT INTO " + quoted_name(table) + " (" + columns + ") VALUES (" + marks + ") ON CONFLICT(" +
                    target + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
  if (by_stamp && stamped && !updates.empty()) {
    sql += " WHERE " + set_up_copy_is_later(table, ">=");
  }
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(bind_json(stmt, static_cast<int>(i) + 1, values[i]->value));
  TRY(stmt.step());
  return conn.changes();
}

Status import_settings(db::Connection& conn, const FullSyncBundle& bundle, ImportStats& stats,
                       const HeldWhenAsked* asked) {
  if (!bundle.settings || !bundle.settings->value.is_object()) return {};
  if (const AskedRows* then = asked_rows_of(asked, "settings")) {
    auto held = conn.query_optional<std::string>("SELECT COALESCE(updated_at, '') FROM settings WHERE id = 1");
    if (!held) return err("Failed to read the settings row's stamp: " + held.error().text());
    if (*held && held_stays_against_copy(*then, "1", *held, stamp_of_copy(bundle.settings->value))) {
      logger()->info("Full sync: the settings held here changed after the catch-up was asked for and are newer than "
                     "its copy; they stay");
      return {};
    }
  }
  auto schema = conn.prepare("PRAGMA table_info(settings)");
  if (!schema) return err("Failed to query settings schema: " + schema.error().text());
  if (schema->parameter_count() != 0) {
    return err("Failed to read settings schema: statement expects " + std::to_string(schema->parameter_count()) +
               " parameters");
  }
  const auto names = collect_text_column(*schema, "name");
  const std::set<std::string, std::less<>> local(names.begin(), names.end());
  // Sorted by key, the last of a repeated key standing, as the bundle holds it.
  std::map<std::string_view, const json::Value*> members;
  for (const auto& m : bundle.settings->value.as_object()) members[m.key] = &m.value;
  for (const auto& [key, value] : members) {
    if (never_imported_setting(key)) continue;
    if (!local.contains(key)) {
      logger()->debug("import_settings: skipping unknown column '{}'", key);
      continue;
    }
    if (value->is_array() || value->is_object()) {
      logger()->debug("import_settings: skipping non-scalar column '{}'", key);
      continue;
    }
    // The name is one the local table itself reported, byte for byte.
    auto updated = [&]() -> db::DbResult<void> {
      auto stmt = TRY(conn.prepare("UPDATE settings SET \"" + std::string(key) + "\" = ?1 WHERE id = 1"));
      TRY(bind_setting(stmt, *value));
      TRY(stmt.step());
      return {};
    }();
    if (!updated) {
      logger()->debug("import_settings: failed to update column '{}': {}", key, updated.error().text());
      continue;
    }
    stats.settings_updated = true;
  }
  return {};
}

std::vector<Piece> plan_pieces(ImportState& state) {
  ImportState* const run = &state;
  std::vector<Piece> pieces;
  pieces.push_back(whole([run](db::Connection& conn) { return import_users(conn, run->bundle, run->stats); }));
  pieces.push_back(whole([run](db::Connection& conn) {
    return import_role_permissions(conn, run->bundle, run->stats, run->held_when_asked);
  }));
  pieces.push_back(whole([run](db::Connection& conn) {
    return import_settings(conn, run->bundle, run->stats, run->held_when_asked);
  }));
  plan_sales(state, pieces);
  plan_ledgers(state, pieces);
  plan_back_office(state, pieces);
  return pieces;
}

// The pieces in order, and which comes next.
class ImportPlan {
 public:
  ImportPlan(const FullSyncBundle& bundle, ImportStats& stats, ChangedOrders* changed, Carried carried,
             std::vector<std::string> written_with = {})
      : state_(bundle, stats, changed, carried, std::move(written_with)), pieces_(plan_pieces(state_)) {
    skip_empty();
  }
  ImportPlan(const ImportPlan&) = delete;
  ImportPlan& operator=(const ImportPlan&) = delete;

  bool done() const { return piece_ == pieces_.size(); }

  // The next record of a list, or the next whole step.
  Status step(db::Connection& conn) {
    if (done()) return {};
    TRY(pieces_[piece_].apply(conn, index_));
    if (++index_ == pieces_[piece_].count) {
      ++piece_;
      index_ = 0;
      skip_empty();
    }
    return {};
  }

  Status run_all(db::Connection& conn) {
    while (!done()) TRY(step(conn));
    return {};
  }

  // A push the primary judges as it came (ImportState::judged).
  ImportPlan& judged() {
    state_.judged = true;
    return *this;
  }
  // A pull from a primary of an earlier release (SlicedImport).
  ImportPlan& own_refused_moves_stay(bool stay) {
    state_.own_refused_moves_stay = stay;
    return *this;
  }
  ImportPlan& held_when_asked(const HeldWhenAsked* asked) {
    state_.held_when_asked = asked;
    return *this;
  }
  ImportPlan& refund_round_offs_from_copy(bool take) {
    state_.refund_round_offs_from_copy = take;
    return *this;
  }

 private:
  void skip_empty() {
    while (piece_ < pieces_.size() && pieces_[piece_].count == 0) ++piece_;
  }

  ImportState state_;
  std::vector<Piece> pieces_;
  std::size_t piece_ = 0;
  std::size_t index_ = 0;
};

// The connection that a sliced import began on is still the shared one: a
// restore parks it and opens another, which holds none of its marks.
constexpr std::string_view kRunMarks = "CREATE TEMP TABLE IF NOT EXISTS full_sync_import_runs (mark TEXT PRIMARY KEY)";

// The orders whose rows a sliced import under way writes, by its run's mark.
constexpr std::string_view kRunOrders =
    "CREATE TEMP TABLE IF NOT EXISTS full_sync_import_orders (order_id TEXT NOT NULL, mark TEXT NOT NULL, "
    "PRIMARY KEY (order_id, mark)) WITHOUT ROWID";

// Every order that a row of `bundle` belongs to, as a JSON list: read
// before the import takes the connection, since a year's rows take longer
// than a slice to go through.
std::string orders_of(const FullSyncBundle& bundle) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> ids;
  auto add = [&](const auto& rows, auto order_of) {
    for (const auto& row : rows) {
      const std::string& id = order_of(row);
      if (seen.insert(id).second) ids.push_back(id);
    }
  };
  add(bundle.orders, [](const auto& r) -> const std::string& { return r.id; });
  add(bundle.order_items, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.order_tax_breakdowns, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.payments, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.payment_refunds, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.kots, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.order_cancellations, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.kot_cancellations, [](const auto& r) -> const std::string& { return r.order_id; });
  add(bundle.credit_notes, [](const auto& r) -> const std::string& { return r.original_order_id; });
  return json::to_json(ids);
}

// The orders of `ids` whose rows are all in once the slice under way
// commits: from then on another terminal's change of them no longer waits.
// In the slice's transaction, so that a slice rolled back keeps them marked.
Status unmark_whole(db::Connection& conn, const std::string& mark, const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  auto unmarked = conn.execute(
      "DELETE FROM temp.full_sync_import_orders WHERE mark = ?1 AND order_id IN (SELECT value FROM json_each(?2))",
      mark, json::to_json(ids));
  if (!unmarked) return err("Failed to import the orders: " + unmarked.error().text());
  return {};
}

Status mark_run(db::Connection& conn, const std::string& mark, const std::string& orders) {
  auto made = conn.execute_batch(std::string(kRunMarks) + ";" + std::string(kRunOrders));
  if (!made) return err("Failed to start import transaction: " + made.error().text());
  auto tx = conn.transaction();
  if (!tx) return err("Failed to start import transaction: " + tx.error().text());
  auto marked = conn.execute("INSERT INTO temp.full_sync_import_runs (mark) VALUES (?1)", mark);
  if (!marked) return err("Failed to start import transaction: " + marked.error().text());
  auto named = conn.execute(
      "INSERT OR IGNORE INTO temp.full_sync_import_orders (order_id, mark) SELECT value, ?2 FROM json_each(?1)",
      orders, mark);
  if (!named) return err("Failed to start import transaction: " + named.error().text());
  if (auto committed = tx->commit(); !committed) {
    return err("Failed to start import transaction: " + committed.error().text());
  }
  return {};
}

// Of a pull that says how far its copy holds the log: the orders it
// brings that no row here held when it began, by its run's mark; and, once
// the whole copy is in, those of them now held, with how far the copy held
// each origin's changes (pulled_whole).
constexpr std::string_view kFreshOrders =
    "CREATE TEMP TABLE IF NOT EXISTS full_sync_fresh_orders (order_id TEXT NOT NULL, mark TEXT NOT NULL, "
    "PRIMARY KEY (order_id, mark)) WITHOUT ROWID";
constexpr std::string_view kPulledTables =
    "CREATE TEMP TABLE IF NOT EXISTS full_sync_pulled_orders (order_id TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE TEMP TABLE IF NOT EXISTS full_sync_pulled_through (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL) "
    "WITHOUT ROWID";

// In the same hold of the connection as the run's marks: from then on no
// change of these orders applies until the import ends.
Status mark_fresh(db::Connection& conn, const std::string& mark, const std::string& orders) {
  if (auto made = conn.execute_batch(kFreshOrders); !made) {
    return err("Failed to start import transaction: " + made.error().text());
  }
  auto fresh = conn.execute(
      "INSERT OR IGNORE INTO temp.full_sync_fresh_orders (order_id, mark) SELECT j.value, ?2 FROM json_each(?1) j "
      "WHERE NOT EXISTS (SELECT 1 FROM orders o WHERE o.id = j.value)",
      orders, mark);
  if (!fresh) return err("Failed to start import transaction: " + fresh.error().text());
  return {};
}

// The last whole pull's word, in place of the one before.
db::DbResult<void> note_pulled(db::Connection& conn, const std::string& mark,
                               const std::map<std::string, std::uint64_t, std::less<>>& through) {
  TRY(conn.execute_batch(kPulledTables));
  auto tx = TRY(conn.transaction());
  TRY(conn.execute("DELETE FROM temp.full_sync_pulled_orders"));
  TRY(conn.execute("DELETE FROM temp.full_sync_pulled_through"));
  TRY(conn.execute("INSERT INTO temp.full_sync_pulled_orders (order_id) SELECT f.order_id FROM "
                   "temp.full_sync_fresh_orders f WHERE f.mark = ?1 AND EXISTS (SELECT 1 FROM orders o "
                   "WHERE o.id = f.order_id)",
                   mark));
  for (const auto& [origin, seq] : through) {
    TRY(conn.execute("INSERT INTO temp.full_sync_pulled_through (origin, seq) VALUES (?1, ?2)", origin,
                     static_cast<std::int64_t>(seq)));
  }
  TRY(tx.commit());
  return {};
}

// A slice's commit need not wait for the disk: with the log, a commit
// without it can be lost to a power cut but never leaves the file broken,
// and a lost slice only moves rows forward that the next bundle brings
// again. The till's own commits, between the slices, keep waiting for it,
// and the first of them makes every slice before it durable with it.
// The level is set outside the slice's transaction (SQLite refuses it
// inside) and put back however the slice ends.
class SliceWithoutSync {
 public:
  explicit SliceWithoutSync(db::Connection& conn) : conn_(conn) {
    auto usual = conn_.query_one<std::int64_t>("PRAGMA synchronous");
    if (usual && *usual > 1 && conn_.execute_batch("PRAGMA synchronous = NORMAL")) usual_ = *usual;
  }
  ~SliceWithoutSync() {
    // A pragma takes no bound value; this one is the connection's own level.
    if (usual_) (void)conn_.execute_batch("PRAGMA synchronous = " + std::to_string(*usual_));
  }
  SliceWithoutSync(const SliceWithoutSync&) = delete;
  SliceWithoutSync& operator=(const SliceWithoutSync&) = delete;

 private:
  db::Connection& conn_;
  std::optional<std::int64_t> usual_;
};

// What a year's import asks of SQLite that a till's day does not. Its
// slices dirty far more pages than the default cache of 2 MB holds, so
// they spilled to the log in the middle of a slice; the cache grows to
// kImportCacheKib for the import and shrinks back after it (also when the
// import fails; a connection replaced in between is closed with its
// setting). The log is copied into the file by the database's copier,
// beside the slices and with no lock held (see db::Database); the import
// only asks for a copy once the log has passed `log_pages`, and once it has
// passed `log_bound` copies it itself before its next slice, with no lock
// held, so that SQLite can start the log afresh: a slice's commit then
// never finds the log past the point where a commit copies it itself.
inline constexpr int kImportCacheKib = 64 * 1024;
static_assert(kImportLogBound * 2 <= db::LogCopyLimits{}.commit_frames,
              "a slice's commit must find the log short of where a commit copies it");

class ImportTuning {
 public:
  ImportTuning(db::Database& db, const SlicedImport& options)
      : db_(db), log_pages_(options.log_pages), log_bound_(options.log_bound) {}
  ImportTuning(const ImportTuning&) = delete;
  ImportTuning& operator=(const ImportTuning&) = delete;

  // On the shared connection, before the first slice.
  void apply(db::Connection& conn) {
    auto cache = conn.query_one<std::int64_t>("PRAGMA cache_size");
    if (!cache) return;
    if (!conn.execute_batch("PRAGMA cache_size = " + std::to_string(-kImportCacheKib))) return;
    usual_cache_ = *cache;
  }

  // On the shared connection, after the last slice or a failed one.
  void restore(db::Connection& conn) {
    // A pragma takes no bound value; this is the connection's own level.
    if (usual_cache_) (void)conn.execute_batch("PRAGMA cache_size = " + std::to_string(*usual_cache_));
    usual_cache_.reset();
  }

  // After a slice, with no lock held.
  void after_slice() {
    const int frames = db_.log_frames();
    if (frames >= log_bound_) {
      db_.copy_log();
    } else if (frames >= log_pages_) {
      db_.request_log_copy();
    }
  }

  // All of the log, so that the file alone holds what the import wrote.
  void copy_all() { db_.copy_log(); }

 private:
  db::Database& db_;
  int log_pages_;
  int log_bound_;
  std::optional<std::int64_t> usual_cache_;
};

// ---- a fresh terminal's first import: the big tables' indexes set aside ----

// A fresh terminal's first pull writes a year into empty tables. Kept up
// row by row, their secondary indexes cost more than the rows themselves
// (an order enters some twenty of them, each at its own place); made again
// from the whole tables at the end, they cost a fraction of that. So when
// every one of these tables is empty at the start and the bundle brings at
// least SlicedImport::rebuild_indexes_from of their rows, the indexes that
// may go are dropped in the first slice and made again, one per slice,
// after the last. What stays: every UNIQUE index (a rule the import obeys
// as it writes), the primary keys, and for each foreign-key column that no
// whole UNIQUE index leads with the narrowest index that leads with it (the
// import's own lookups of a row's dependants, such as a line's order being
// billed again), and every index a read names (db::kIndexesNamedByReads),
// which the tills' reads meanwhile could not run without. Each dropped index is listed in kSetAsideTable in the
// transaction that drops it and struck off in the one that makes it again,
// so that an import that ends in between leaves it to the next opening,
// which makes it again (db/migrations.cpp).
constexpr std::string_view kBulkTables[] = {"orders",    "order_items", "kots",
                                            "kot_items", "payments",    "order_tax_breakdown"};
constexpr std::string_view kSetAsideTable = db::kIndexesSetAsideTable;

std::uint64_t bulk_rows(const FullSyncBundle& b) {
  return b.orders.size() + b.order_items.size() + b.kots.size() + b.kot_items.size() + b.payments.size() +
         b.order_tax_breakdowns.size();
}

struct SetAsideIndex {
  std::string name;
  std::string sql;
};

// An index as indexes_that_may_go lists them: its first column (none for an
// expression) and how many it has.
struct ListedIndex {
  std::string name;
  std::string sql;
  std::optional<std::string> first_column;
  std::int64_t column_count = 0;
};
constexpr auto json_record(std::type_identity<ListedIndex>) {
  using R = ListedIndex;
  return json::record<R>("ListedIndex", models::column("name", &R::name), models::column("sql", &R::sql),
                         models::column("first_column", &R::first_column),
                         models::column("column_count", &R::column_count));
}

// The indexes of `table` that may go, by the rule above.
db::DbResult<std::vector<SetAsideIndex>> indexes_that_may_go(db::Connection& conn, std::string_view table) {
  const auto keys = TRY(conn.query_column<std::string>("SELECT \"from\" FROM pragma_foreign_key_list(?1)", table));
  struct Candidate {
    SetAsideIndex index;
    std::optional<std::string> first;  // none for an expression
    std::int64_t columns = 0;
  };
  std::vector<Candidate> candidates;
  auto stmt = TRY(conn.prepare(
      "SELECT il.name AS name, m.sql AS sql, (SELECT name FROM pragma_index_info(il.name) WHERE seqno = 0) AS "
      "first_column, (SELECT COUNT(*) FROM pragma_index_info(il.name)) AS column_count "
      "FROM pragma_index_list(?1) il JOIN sqlite_master m ON m.type = 'index' AND m.name = il.name "
      "WHERE il.origin = 'c' AND il.\"unique\" = 0 AND m.sql IS NOT NULL ORDER BY il.name"));
  TRY(stmt.bind_all(table));
  models::RowReader<ListedIndex> read;
  for (;;) {
    if (!TRY(stmt.step())) break;
    ListedIndex listed = TRY(read(stmt.row()));
    Candidate c;
    c.index.name = std::move(listed.name);
    c.index.sql = std::move(listed.sql);
    c.first = std::move(listed.first_column);
    c.columns = listed.column_count;
    candidates.push_back(std::move(c));
  }
  // A whole UNIQUE index that leads with a key serves its lookups already:
  // the tax rows' (order, component) rule, say, for their order.
  const auto led = TRY(conn.query_column<std::optional<std::string>>(
      "SELECT (SELECT name FROM pragma_index_info(il.name) WHERE seqno = 0) FROM pragma_index_list(?1) il "
      "WHERE il.\"unique\" = 1 AND il.partial = 0",
      table));
  const std::set<std::optional<std::string>> led_by_unique(led.begin(), led.end());
  std::set<std::string> stays;
  for (const auto& key : keys) {
    if (led_by_unique.contains(key)) continue;
    const Candidate* narrowest = nullptr;
    for (const auto& c : candidates) {
      if (c.first == key && (narrowest == nullptr || c.columns < narrowest->columns)) narrowest = &c;
    }
    if (narrowest != nullptr) stays.insert(narrowest->index.name);
  }
  std::vector<SetAsideIndex> out;
  const auto named_by_a_read = [](const std::string& name) {
    return std::find(std::begin(db::kIndexesNamedByReads), std::end(db::kIndexesNamedByReads), name) !=
           std::end(db::kIndexesNamedByReads);
  };
  for (auto& c : candidates) {
    if (!stays.contains(c.index.name) && !named_by_a_read(c.index.name)) out.push_back(std::move(c.index));
  }
  return out;
}

// Inside the first slice's transaction: the indexes dropped and listed, or
// none when the terminal holds rows of its own or the bundle brings fewer
// than `from` rows of the big tables (`bulk`).
Result<std::vector<SetAsideIndex>> set_indexes_aside(db::Connection& conn, std::uint64_t bulk, std::uint64_t from) {
  std::vector<SetAsideIndex> dropped;
  if (bulk < from) return dropped;
  const auto failed = [](const db::DbError& e) { return err("Failed to set the indexes aside: " + e.text()); };
  for (std::string_view table : kBulkTables) {
    // The table names are this file's own.
    auto held = conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM " + std::string(table) + ")");
    if (!held) return failed(held.error());
    if (*held != 0) return dropped;
  }
  if (auto made = conn.execute_batch(std::string(kSetAsideTable)); !made) return failed(made.error());
  for (std::string_view table : kBulkTables) {
    auto indexes = indexes_that_may_go(conn, table);
    if (!indexes) return failed(indexes.error());
    for (auto& index : *indexes) {
      auto listed = conn.execute("INSERT INTO full_sync_dropped_indexes (name, sql) VALUES (?1, ?2)", index.name,
                                 index.sql);
      if (!listed) return failed(listed.error());
      // The name is one SQLite itself reported.
      auto gone = conn.execute_batch("DROP INDEX \"" + index.name + "\"");
      if (!gone) return failed(gone.error());
      dropped.push_back(std::move(index));
    }
  }
  return dropped;
}

// Inside a transaction of its own: `index` made again and struck off.
Status make_index_again(db::Connection& conn, const SetAsideIndex& index) {
  if (auto made = conn.execute_batch(index.sql); !made) {
    return err("Failed to make index " + index.name + " again: " + made.error().text());
  }
  if (auto struck = conn.execute("DELETE FROM full_sync_dropped_indexes WHERE name = ?1", index.name); !struck) {
    return err("Failed to make index " + index.name + " again: " + struck.error().text());
  }
  return {};
}

bool still_marked(db::Connection& conn, const std::string& mark) {
  if (!db::has_temp_table(conn, "full_sync_import_runs")) return false;
  auto found = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM temp.full_sync_import_runs WHERE mark = ?1", mark);
  return found && *found > 0;
}

}  // namespace

Result<bool> pulled_whole(db::Connection& conn, std::string_view origin, std::uint64_t seq,
                          const std::vector<std::string>& order_ids) {
  if (order_ids.empty() || !db::has_temp_table(conn, "full_sync_pulled_through")) return false;
  auto through =
      conn.query_optional<std::int64_t>("SELECT seq FROM temp.full_sync_pulled_through WHERE origin = ?1", origin);
  if (!through) return err(through.error().text());
  if (!*through || static_cast<std::uint64_t>(**through) < seq) return false;
  for (const auto& id : order_ids) {
    auto taken = conn.query_one<std::int64_t>(
        "SELECT EXISTS (SELECT 1 FROM temp.full_sync_pulled_orders WHERE order_id = ?1)", id);
    if (!taken) return err(taken.error().text());
    if (*taken == 0) return false;
  }
  return true;
}

Result<bool> order_being_imported(db::Connection& conn, std::string_view order_id) {
  if (!db::has_temp_table(conn, "full_sync_import_orders")) return false;
  auto held = conn.query_one<std::int64_t>(
      "SELECT EXISTS (SELECT 1 FROM temp.full_sync_import_orders WHERE order_id = ?1)", order_id);
  if (!held) return err(held.error().text());
  return *held != 0;
}

std::vector<std::string> collect_text_column(db::Statement& rows, std::string_view column) {
  std::vector<std::string> texts;
  int place = -1;
  for (;;) {
    auto has_row = rows.step();
    if (!has_row || !*has_row) break;
    db::Row row = rows.row();
    for (int c = 0; place < 0 && c < row.column_count(); ++c) {
      if (row.column_name_view(c) == column) place = c;
    }
    if (place < 0) break;
    if (auto text = row.get<std::string>(place)) texts.push_back(std::move(*text));
  }
  (void)rows.reset();
  return texts;
}

std::vector<std::string> collect_cancelled_kot_ids(const std::vector<models::SyncKot>& kots) {
  std::vector<std::string> ids;
  for (const auto& kot : kots) {
    if (kot.status == "cancelled") ids.push_back(kot.id);
  }
  return ids;
}

Result<ImportStats> import_full_sync_bundle(db::Connection& conn, const FullSyncBundle& bundle,
                                           ChangedOrders* changed) {
  // Another terminal's rows: no change of this terminal's to log.
  const db::ReceivedWrites received(conn);
  auto transaction = conn.immediate_transaction();
  if (!transaction) return err("Failed to start import transaction: " + transaction.error().text());
  ImportStats stats;
  ImportPlan plan(bundle, stats, changed, Carried::whole_copy);
  TRY(plan.run_all(conn));
  if (auto committed = transaction->commit(); !committed) {
    return err("Failed to commit import transaction: " + committed.error().text());
  }
  return stats;
}

Result<ImportStats> import_bundle_in_transaction(db::Connection& conn, const FullSyncBundle& bundle,
                                                Carried carried, std::vector<std::string> written_with) {
  const db::ReceivedWrites received(conn);
  ImportStats stats;
  ImportPlan plan(bundle, stats, nullptr, carried, std::move(written_with));
  TRY(plan.run_all(conn));
  return stats;
}

namespace {

// What a sliced import needs of its whole bundle beside its plan, read
// before a judged import deals the rows out to its groups: the orders it
// marks as being written, and how many rows of the big tables it brings
// (whether a fresh terminal's indexes are set aside).
struct WholeBundle {
  std::string orders;  // orders_of
  std::uint64_t bulk = 0;
};
WholeBundle whole_of(const FullSyncBundle& bundle) { return {orders_of(bundle), bulk_rows(bundle)}; }

// Whether `plan` asks for its slice to end after the step it took.
template <class Plan>
bool ends_slice(Plan& plan) {
  if constexpr (requires { plan.ends_slice(); }) {
    return plan.ends_slice();
  } else {
    return false;
  }
}

// The slices of `plan`: an ImportPlan, or a JudgedPlan. A JudgedPlan may
// end a slice early, and may ask for a slice that failed, rolled back
// whole, to be taken again.
template <class Plan>
Status run_in_slices(db::Database& db, const WholeBundle& bundle, const SlicedImport& options, Plan& plan) {
  const std::string mark = new_uuid_v4();
  const std::string& orders = bundle.orders;
  ImportTuning tuning(db, options);
  // The connection as it was before the import, when it is still the one
  // the import began on; a pull taken whole leaves its word on the orders it
  // brought new in the same hold of the connection as its marks go, so that
  // the first of their changes to apply finds it.
  const auto finish = [&](bool whole = false) {
    (void)db.run([&](db::LockedConnection& locked) -> Status {
      if (still_marked(*locked, mark)) {
        tuning.restore(*locked);
        if (options.pulled_through) {
          if (whole) {
            if (auto noted = note_pulled(*locked, mark, *options.pulled_through); !noted) {
              logger()->warn("The pull's orders are merged again as their changes come: {}", noted.error().text());
            }
          }
          (void)locked->execute("DELETE FROM temp.full_sync_fresh_orders WHERE mark = ?1", mark);
        }
        (void)locked->execute("DELETE FROM temp.full_sync_import_orders WHERE mark = ?1", mark);
        (void)locked->execute("DELETE FROM temp.full_sync_import_runs WHERE mark = ?1", mark);
      }
      return {};
    });
  };
  // A transaction of its own on the shared connection, when it is still the
  // one the import began on.
  const auto slice_of = [&](auto&& work) -> Status {
    return db.run([&](db::LockedConnection& locked) -> Status {
      db::Connection& conn = *locked;
      if (!still_marked(conn, mark)) return err(std::string(kImportStoppedByReplacement));
      const SliceWithoutSync unsynced(conn);
      const db::ReceivedWrites received(conn);
      auto transaction = conn.immediate_transaction();
      if (!transaction) return err("Failed to start import transaction: " + transaction.error().text());
      TRY(work(conn));
      if (auto committed = transaction->commit(); !committed) {
        return err("Failed to commit import transaction: " + committed.error().text());
      }
      return {};
    });
  };
  // The indexes set aside, made again one per slice: after the last slice,
  // and also after a failed one, so that the till's reads find them.
  std::vector<SetAsideIndex> set_aside;
  const auto make_indexes_again = [&]() -> Status {
    for (; !set_aside.empty(); set_aside.pop_back()) {
      TRY(slice_of([&](db::Connection& conn) { return make_index_again(conn, set_aside.back()); }));
    }
    return {};
  };
  const auto ended = [&](const std::string& why) -> Status {
    logger()->warn("Import ended after its committed slices: {}", why);
    if (why != kImportStoppedByReplacement) {
      if (auto made = make_indexes_again(); !made) {
        logger()->warn("Indexes left to the next opening: {}", made.error());
      }
      tuning.copy_all();
    }
    finish();
    return err(why);
  };
  bool first = true;
  while (!plan.done()) {
    std::vector<SetAsideIndex> dropped;
    Status slice = [&]() -> Status {
      if (first) {
        Status marked = db.run([&](db::LockedConnection& locked) -> Status {
          TRY(mark_run(*locked, mark, orders));
          if (options.pulled_through) TRY(mark_fresh(*locked, mark, orders));
          tuning.apply(*locked);
          return {};
        });
        if (!marked) return marked;
      }
      return slice_of([&](db::Connection& conn) -> Status {
        if (first) dropped = TRY(set_indexes_aside(conn, bundle.bulk, options.rebuild_indexes_from));
        const auto until = std::chrono::steady_clock::now() + options.slice;
        do {
          TRY(plan.step(conn));
        } while (!plan.done() && !ends_slice(plan) && std::chrono::steady_clock::now() < until);
        if constexpr (requires { plan.end_slice(); }) plan.end_slice();
        if constexpr (requires { plan.take_whole_in_slice(); }) {
          TRY(unmark_whole(conn, mark, plan.take_whole_in_slice()));
        }
        return {};
      });
    }();
    first = false;
    if (!slice) {
      if constexpr (requires { plan.take_slice_again(slice.error()); }) {
        if (plan.take_slice_again(slice.error())) continue;
      }
      return ended(slice.error());
    }
    set_aside.insert(set_aside.end(), dropped.begin(), dropped.end());
    tuning.after_slice();
    if (options.after_slice) options.after_slice();
  }
  // A fresh terminal has just taken its whole history: its days are kept
  // now, before the first report, while no till of its own is at work.
  const bool fresh_terminal = !set_aside.empty();
  if (auto made = make_indexes_again(); !made) return ended(made.error());
  tuning.copy_all();
  finish(true);
  if (fresh_terminal && options.keep_history) options.keep_history(db);
  return {};
}

}  // namespace

Result<ImportStats> import_bundle_in_slices(db::Database& db, const FullSyncBundle& bundle,
                                            const SlicedImport& options) {
  ImportStats stats;
  ImportPlan plan(bundle, stats, options.changed, Carried::whole_copy);
  plan.own_refused_moves_stay(options.own_refused_moves_stay);
  plan.held_when_asked(options.held_when_asked ? &*options.held_when_asked : nullptr);
  plan.refund_round_offs_from_copy(options.refund_round_offs_from_copy);
  TRY(run_in_slices(db, whole_of(bundle), options, plan));
  return stats;
}

namespace {

void add_stats(ImportStats& into, const ImportStats& from) {
  json::for_each_field(json::record_spec<ImportStats>.fields, [&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::value_type;
    if constexpr (std::is_same_v<T, bool>) {
      into.*(field.member) = into.*(field.member) || from.*(field.member);
    } else {
      into.*(field.member) += from.*(field.member);
    }
  });
}

// A push's plan: what hangs on no order first, record by record (the
// owners of orders among it), in slices of its own; then each group of
// orders whole in one step, so that no slice ends between an order's rows.
// What a group leaves of the orders it changed is judged as soon as it is
// in (result_checks.hpp). A group goes in on the slice's transaction alone:
// a savepoint of its own would copy aside every page it writes, a cost
// near that of the writes. When one is refused, the slice is rolled back
// whole and taken again, that group within a savepoint of its own, and,
// when it is refused there too, its orders one at a time; an order refused
// alone is undone with all that hangs on it, and its refusal kept. What a
// slice took and refused counts once it commits.
class JudgedPlan {
 public:
  JudgedPlan(OrderGroups groups, ImportStats& stats, ChangedOrders* changed, std::vector<std::string>& refused,
             std::string sender)
      : groups_(std::move(groups)),
        rest_(groups_.rest, stats, changed, Carried::whole_copy),
        stats_(stats),
        changed_(changed),
        refused_(refused),
        sender_(std::move(sender)) {
    rest_.judged();
  }
  JudgedPlan(const JudgedPlan&) = delete;
  JudgedPlan& operator=(const JudgedPlan&) = delete;

  bool done() const { return rest_.done() && next_ == groups_.groups.size(); }

  Status step(db::Connection& conn) {
    if (!rest_.done()) {
      TRY(rest_.step(conn));
      // The groups start a slice of their own: one taken again holds
      // nothing else.
      end_slice_ = rest_.done();
      return {};
    }
    if (done()) return {};
    if (!in_slice_) {
      in_slice_ = true;
      slice_first_ = next_;
    }
    const std::size_t at = next_++;
    if (alone_.contains(at)) return apply_alone(conn, groups_.groups[at], groups_.orders[at], groups_.customers[at]);
    Taken taken = TRY(take(conn, groups_.groups[at], groups_.orders[at]));
    if (!taken.judged) {
      alone_.insert(at);
      return err(std::string(kTakeSliceAgain));
    }
    hold(taken.stats, taken.changed);
    return {};
  }

  bool ends_slice() { return std::exchange(end_slice_, false); }

  // Before the slice's commit: what its groups took and refused is kept.
  void end_slice() {
    if (in_slice_) {
      for (std::size_t at = slice_first_; at < next_; ++at) {
        whole_.insert(whole_.end(), groups_.orders[at].begin(), groups_.orders[at].end());
      }
    }
    in_slice_ = false;
    add_stats(stats_, held_.stats);
    if (changed_ != nullptr) changed_->insert(held_.changed.begin(), held_.changed.end());
    for (auto& why : held_.refused) {
      logger()->warn("Push from {}: {}", sender_, why);
      refused_.push_back(std::move(why));
    }
    held_ = {};
  }

  // The orders of the groups the slice went through, all their rows in
  // (or, refused, all undone) once it commits: no later slice writes them.
  std::vector<std::string> take_whole_in_slice() { return std::exchange(whole_, {}); }

  // After a slice rolled back whole: whether it goes again, its refused
  // group alone.
  bool take_slice_again(const std::string& why) {
    if (why != kTakeSliceAgain) return false;
    in_slice_ = false;
    next_ = slice_first_;
    held_ = {};
    return true;
  }

 private:
  static constexpr std::string_view kTakeSliceAgain = "A group of the push was refused: its slice goes again";

  // A group's rows applied, and the judgement of what they leave of the
  // orders they changed (an order whose rows changed nothing here stands as
  // it stood).
  struct Taken {
    ImportStats stats;
    ChangedOrders changed;
    Status judged;
  };
  Result<Taken> take(db::Connection& conn, const FullSyncBundle& group, const std::vector<std::string>& orders) {
    const NotedOrders noted = TRY(note_orders(conn, std::set<std::string>(orders.begin(), orders.end())));
    const NotedLedgers ledgers = TRY(note_ledgers(conn, group));
    Taken taken;
    {
      ImportPlan plan(group, taken.stats, &taken.changed, Carried::whole_copy);
      TRY(plan.judged().run_all(conn));
    }
    NotedOrders touched;
    for (const auto& [id, was] : noted) {
      if (taken.changed.contains(id)) touched.emplace(id, was);
    }
    taken.judged = judge_orders(conn, touched);
    if (taken.judged) taken.judged = judge_ledgers(conn, ledgers);
    if (!taken.judged && !taken.judged.error().starts_with("Refused ")) return err(taken.judged.error());
    return taken;
  }

  void hold(const ImportStats& stats, const ChangedOrders& changed) {
    add_stats(held_.stats, stats);
    held_.changed.insert(changed.begin(), changed.end());
  }

  // A group within a savepoint of its own: held, or undone and its orders
  // (and the customers whose ledger rows name no order) taken one at a time.
  Status apply_alone(db::Connection& conn, const FullSyncBundle& group, const std::vector<std::string>& orders,
                     const std::vector<std::string>& customers) {
    auto trial = conn.savepoint("judged_orders");
    if (!trial) return err("Failed to start import transaction: " + trial.error().text());
    const Taken taken = TRY(take(conn, group, orders));
    if (taken.judged) {
      if (auto kept = trial->commit(); !kept) return err("Failed to import the orders: " + kept.error().text());
      hold(taken.stats, taken.changed);
      return {};
    }
    if (auto undone = trial->rollback(); !undone) return err("Failed to undo the orders: " + undone.error().text());
    if (orders.size() + customers.size() > 1) {
      // Orders that a moved line or ticket joins go as one: a group that
      // deals out whole again is refused whole.
      OrderGroups alone = TRY(split_by_order(conn, group, 1));
      if (alone.groups.size() > 1) {
        for (std::size_t i = 0; i < alone.groups.size(); ++i) {
          TRY(apply_alone(conn, alone.groups[i], alone.orders[i], alone.customers[i]));
        }
        return {};
      }
    }
    held_.refused.push_back(taken.judged.error());
    return {};
  }

  OrderGroups groups_;
  ImportPlan rest_;
  ImportStats& stats_;
  ChangedOrders* changed_;
  std::vector<std::string>& refused_;
  std::string sender_;
  std::size_t next_ = 0;
  // The slice under way: from which group, what its groups took and
  // refused, and whether it ends after the last step of what hangs on no
  // order. The groups refused once, taken alone from then on.
  bool in_slice_ = false;
  std::size_t slice_first_ = 0;
  struct Held {
    ImportStats stats;
    ChangedOrders changed;
    std::vector<std::string> refused;
  } held_;
  bool end_slice_ = false;
  std::set<std::size_t> alone_;
  std::vector<std::string> whole_;
};

}  // namespace

void name_the_sender_on_payments(FullSyncBundle& rows) {
  for (auto& p : rows.payments) {
    if (!p.terminal_id) p.terminal_id = rows.terminal_id;
  }
}

Result<ImportStats> import_judged_in_slices(db::Database& db, FullSyncBundle bundle, const SlicedImport& options,
                                            std::vector<std::string>& refused) {
  name_the_sender_on_payments(bundle);
  bound_received_stamps(bundle, std::chrono::system_clock::now());
  const WholeBundle whole = whole_of(bundle);
  const std::string sender = bundle.terminal_id;
  auto groups = split_by_order(db, std::move(bundle), kJudgedGroupOrders);
  if (!groups) return err(groups.error());
  ImportStats stats;
  JudgedPlan plan(std::move(groups).value(), stats, options.changed, refused, sender);
  TRY(run_in_slices(db, whole, options, plan));
  return stats;
}

namespace {

// Deletes the rows of `table` (keyed by "id") that the primary's whole copy
// lacks, as its commands delete a role or a table of the floor plan outright.
// A row that something here still points at (a user's role, a reservation's
// table) or a table seated here is kept; of a catch-up's copy (`asked`), so
// is a row written here since it was asked for. The number deleted.
std::uint64_t drop_rows_the_primary_lacks(db::Connection& conn, std::string_view table, const json::Array& rows,
                                          const AskedRows* asked, const AskedRows& held) {
  std::set<std::string, std::less<>> kept;
  for (const auto& row : rows) {
    const json::Value* id = row.is_object() ? row.find("id") : nullptr;
    if (id != nullptr && id->is_string()) kept.insert(id->as_string());
  }
  const std::string sql = "DELETE FROM " + quoted_name(table) + " WHERE id = ?1" +
                          (table == "tables" ? " AND status <> 'occupied'" : "");
  std::uint64_t dropped = 0;
  for (const auto& [id, stamp] : held) {
    if (kept.contains(id)) continue;
    if (asked != nullptr && written_since_asked(*asked, id, stamp)) {
      logger()->info("Keeping {} row {}: made or changed here since the catch-up was asked for, after its copy",
                     table, id);
      continue;
    }
    auto deleted = conn.execute(sql, id);
    if (!deleted) {
      logger()->warn("Keeping {} row {} that the primary no longer holds: {}", table, id, deleted.error().text());
      continue;
    }
    dropped += static_cast<std::uint64_t>(*deleted);
  }
  return dropped;
}

}  // namespace

Result<HeldWhenAsked> read_held_when_asked(db::Connection& conn) {
  HeldWhenAsked out;
  for (std::string_view table : kSetUpTables) {
    auto local = local_columns(conn, table);
    if (!local || !local->names.contains("id")) continue;
    auto rows = held_stamps(conn, table);
    if (!rows) return err("Failed to read what " + std::string(table) + " holds: " + rows.error().text());
    out.rows.emplace(std::string(table), std::move(*rows));
  }
  auto settings = conn.query_optional<std::string>("SELECT COALESCE(updated_at, '') FROM settings WHERE id = 1");
  if (!settings) return err("Failed to read the settings row's stamp: " + settings.error().text());
  if (*settings) out.rows["settings"].emplace("1", **settings);
  out.grants = TRY(held_grants(conn));
  return out;
}

std::uint64_t apply_master_tables(db::Connection& conn, const std::map<std::string, SortedJson>& master,
                                  const HeldWhenAsked* asked) {
  const db::ReceivedWrites received(conn);
  std::uint64_t written = 0;
  // Owners first: the fixed order of the master tables puts categories
  // before their items and roles before their grants.
  for (std::string_view table : kSetUpTables) {
    auto rows = master.find(std::string(table));
    if (rows == master.end() || !rows->second.value.is_array()) continue;
    auto local = local_columns(conn, table);
    if (!local || local->key.empty()) {
      logger()->debug("apply_master_tables: skipping table {} (not held here with a key)", table);
      continue;
    }
    const AskedRows* then = asked_rows_of(asked, table);
    AskedRows held;
    if (then != nullptr || table == "roles" || table == "tables") {
      auto read = held_stamps(conn, table);
      if (!read) {
        logger()->warn("Skipping the primary's {}: failed to read what is held here: {}", table, read.error().text());
        continue;
      }
      held = std::move(*read);
    }
    for (const auto& row : rows->second.value.as_array()) {
      if (!row.is_object()) continue;
      if (then != nullptr) {
        const json::Value* id = row.find("id");
        if (id != nullptr && id->is_string()) {
          const auto at = held.find(id->as_string());
          const std::optional<std::string> stamp =
              at == held.end() ? std::nullopt : std::optional<std::string>(at->second);
          if (deleted_since_asked(*then, id->as_string(), stamp)) {
            logger()->info("Not taking {} row {} again: deleted here since the catch-up was asked for", table,
                           id->as_string());
            continue;
          }
          if (held_stays_against_copy(*then, id->as_string(), stamp, stamp_of_copy(row))) continue;
        }
      }
      auto changed = upsert_master_row(conn, table, *local, row.as_object(), then == nullptr);
      if (!changed) {
        logger()->warn("Skipping {} row from the primary: {}", table, changed.error().text());
        continue;
      }
      written += static_cast<std::uint64_t>(*changed);
    }
    // The menu's rows are switched off, never deleted; these two are.
    if (table == "roles" || table == "tables") {
      written += drop_rows_the_primary_lacks(conn, table, rows->second.value.as_array(), then, held);
    }
  }
  return written;
}

Result<bool> remove_cancelled_line(db::Connection& conn, std::string_view order_id, std::string_view line_id) {
  const auto failed = [&](const db::DbError& e) -> Result<bool> {
    return err("Failed to remove cancelled line " + std::string(line_id) + ": " + e.text());
  };
  auto mine = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM order_items WHERE id = ?1 AND order_id = ?2", line_id,
                                           order_id);
  if (!mine) return failed(mine.error());
  if (*mine == 0) return false;
  auto tickets = conn.query_column<std::string>("SELECT DISTINCT kot_id FROM kot_items WHERE order_item_id = ?1",
                                                line_id);
  if (!tickets) return failed(tickets.error());
  if (auto gone = orders::delete_line_addons(conn, line_id); !gone) return failed(gone.error());
  if (auto gone = kots::delete_kot_lines_of_order_item(conn, line_id); !gone) return failed(gone.error());
  if (auto gone = orders::delete_line(conn, line_id); !gone) return failed(gone.error());
  for (const auto& kot : *tickets) {
    auto empty = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM kots k WHERE k.id = ?1 AND k.status NOT IN ('completed', 'cancelled') AND NOT EXISTS "
        "(SELECT 1 FROM kot_items ki WHERE ki.kot_id = k.id AND ki.quantity > 0)",
        kot);
    if (!empty) return failed(empty.error());
    if (*empty == 0) continue;
    if (auto cancelled = kots::cancel_kot(conn, kot); !cancelled) return failed(cancelled.error());
    logger()->info("KOT {} of order {} holds nothing since line {} was cancelled: cancelled with it", kot, order_id,
                   line_id);
  }
  return true;
}

Status rebill_keeping_stamp(db::Connection& conn, std::string_view order_id, SystemTime now) {
  auto stamp = conn.query_one<std::optional<std::string>>("SELECT updated_at FROM orders WHERE id = ?1", order_id);
  if (!stamp) return err(stamp.error().text());
  TRY(orders::recalculate_order_totals_in_tx(conn, order_id, now));
  if (auto kept = orders::restore_stamp(conn, order_id, *stamp); !kept) {
    return err(kept.error().text());
  }
  return {};
}

namespace {

// A table taken that runs no order, and the one open order naming it.
struct LoneOpenOrder {
  std::string table_id;
  std::string table_number;
  std::string order_id;
};
constexpr auto json_record(std::type_identity<LoneOpenOrder>) {
  using R = LoneOpenOrder;
  return json::record<R>("LoneOpenOrder", models::column("table_id", &R::table_id),
                         models::column("table_number", &R::table_number), models::column("order_id", &R::order_id));
}

}  // namespace

Result<std::vector<std::string>> mend_tables_of_open_orders(db::Connection& conn) {
  const db::ReceivedWrites received(conn);
  // A table names only an open order, whatever its stamp says of the order's close.
  std::vector<std::string> pointed = TRY(free_tables_of_closed_orders(conn));
  // Each of these reads leads from the open orders, through their status:
  // led from the tables, which never get statistics, the planner read every
  // order each table ever held to find its open ones.
  auto lone = conn.query_map(
      "SELECT t.id AS table_id, t.table_number AS table_number, MIN(o.id) AS order_id FROM orders o CROSS JOIN "
      "tables t ON t.table_number = o.table_number WHERE o.status IN ('active', 'held', 'partially_paid') "
      "AND t.status = 'occupied' AND t.current_order_id IS NULL GROUP BY t.id HAVING COUNT(*) = 1",
      models::RowReader<LoneOpenOrder>{});
  if (!lone) return err("Failed to read the tables of open orders: " + lone.error().text());
  for (const auto& l : *lone) {
    auto attached = commands::table_state::attach_arrived_order(conn, l.table_id, l.order_id);
    if (!attached) return err("Failed to seat order " + l.order_id + ": " + attached.error().text());
    if (*attached == 0) continue;
    logger()->info("Table {} runs order {}, which it had named none for", l.table_number, l.order_id);
    pointed.push_back(l.table_number);
  }
  // The order each table runs, by its key (as free_tables_of_closed_orders
  // reads it): in a join the planner filled a Bloom filter from every order.
  auto elsewhere = conn.query_map(
      "SELECT DISTINCT order_id, table_number, '' AS table_id FROM (SELECT t.current_order_id AS order_id, "
      "t.table_number AS runs_at, (SELECT o.table_number FROM orders o WHERE o.id = t.current_order_id AND "
      "o.status IN ('active', 'held', 'partially_paid')) AS table_number FROM tables t WHERE t.current_order_id IS "
      "NOT NULL) WHERE table_number IS NOT NULL AND table_number <> runs_at ORDER BY order_id",
      models::RowReader<LoneOpenOrder>{});
  if (!elsewhere) return err("Failed to read the orders run at other tables: " + elsewhere.error().text());
  for (const auto& e : *elsewhere) {
    if (TRY(follow_order_to_its_table(conn, e.order_id))) pointed.push_back(e.table_number);
  }
  // An open order that no table runs, alone at a table free since before it
  // was last written: the table's word went before this till joined the
  // change log, and a pull brings orders, not the floor's live state. A
  // table freed since, or of no known stamp, stays free.
  auto unseated = conn.query_map(
      "SELECT t.id AS table_id, t.table_number AS table_number, MIN(o.id) AS order_id FROM orders o CROSS JOIN "
      "tables t ON t.table_number = o.table_number WHERE o.status IN ('active', 'held', 'partially_paid') "
      "AND t.status = 'available' AND t.current_order_id IS NULL AND t.updated_at IS NOT NULL AND NOT EXISTS "
      "(SELECT 1 FROM tables r WHERE r.current_order_id = o.id) GROUP BY t.id HAVING COUNT(*) = 1",
      models::RowReader<LoneOpenOrder>{});
  if (!unseated) return err("Failed to read the open orders no table runs: " + unseated.error().text());
  for (const auto& u : *unseated) {
    const std::string stamp =
        TRY(conn.query_one<std::string>("SELECT updated_at FROM orders WHERE id = ?1", u.order_id));
    if (TRY(commands::table_state::seat_order_a_move_brought(conn, u.table_id, u.order_id, stamp)) == 0) continue;
    logger()->info("Table {} runs order {}, which no table ran", u.table_number, u.order_id);
    pointed.push_back(u.table_number);
  }
  for (auto& number : TRY(free_tables_merges_left(conn))) pointed.push_back(std::move(number));
  return pointed;
}

Result<std::vector<std::string>> mend_open_bills(db::Connection& conn, SystemTime now) {
  // A mend of what came from elsewhere, as the import's re-billing: no
  // change of this terminal's, and logged as none.
  const db::ReceivedWrites received(conn);
  auto open = conn.query_column<std::string>(
      "SELECT o.id FROM orders o WHERE o.status IN ('active', 'held', 'partially_paid') ORDER BY o.id");
  if (!open) return err("Failed to read the open orders: " + open.error().text());
  std::vector<std::string> mended;
  for (const auto& id : *open) {
    const auto fault = TRY(orders::held_bill_fault(conn, id));
    if (!fault) continue;
    logger()->info("Order {}: {}; billed again from its lines", id, *fault);
    TRY(rebill_keeping_stamp(conn, id, now));
    mended.push_back(id);
  }
  return mended;
}

Result<std::int64_t> mend_points_off_their_ledgers(db::Connection& conn) {
  const db::ReceivedWrites received(conn);
  auto mended = conn.execute(
      "UPDATE customers SET loyalty_points = s.points FROM customer_ledger_sums s WHERE s.customer_id = customers.id "
      "AND customers.loyalty_points IS NOT s.points");
  if (!mended) return err("Failed to mend the customers' points: " + mended.error().text());
  return std::int64_t{*mended};
}

}  // namespace tavolyn::sync::full_sync

