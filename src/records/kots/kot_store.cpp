#include "records/kots/kot_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <type_traits>
#include <unordered_map>

#include "common/random.hpp"
#include "common/time.hpp"
#include "db/number_series.hpp"
#include "db/temp_tables.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/kots/projections.hpp"
#include "models/record_binding.hpp"
#include "records/kots/kot_rules.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::kots {
namespace {

const std::string kKotById = "SELECT " + std::string(KOT_COLUMNS) + " FROM kots k WHERE k.id = ?1";

// What a write handed no clock stamps: the one form of the KOT's other
// times (local RFC 3339 with its fraction and offset), never SQLite's
// whole-second local text beside them.
std::string stamp_now() { return format_local_rfc3339(std::chrono::system_clock::now()); }

}  // namespace

db::DbResult<models::Kot> kot_from_row(const db::Row& row) { return models::from_row<models::Kot>(row); }

std::optional<int> kot_status_index(std::string_view status) {
  auto at = std::find(kKotStatuses.begin(), kKotStatuses.end(), status);
  if (at == kKotStatuses.end()) return std::nullopt;
  return static_cast<int>(at - kKotStatuses.begin());
}

std::string quoted_list(std::span<const std::string_view> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += values[i];
    out += '"';
  }
  return out + "]";
}

std::optional<std::string> allergen_tags(const AllergenFlags& f) {
  const std::pair<const std::optional<std::int64_t>*, const char*> flags[] = {
      {&f.nuts, "nuts"}, {&f.gluten, "gluten"}, {&f.dairy, "dairy"},   {&f.shellfish, "shellfish"},
      {&f.eggs, "eggs"}, {&f.soy, "soy"},       {&f.sesame, "sesame"}, {&f.vegan, "vegan"}};
  std::vector<std::string> tags;
  for (const auto& [flag, tag] : flags) {
    if (*flag == 1) tags.emplace_back(tag);
  }
  if (tags.empty()) return std::nullopt;
  return json::to_json(tags);
}

Result<std::vector<std::vector<models::KotItem>>> fetch_kots_items(db::Connection& conn,
                                                                   std::span<const std::string> kot_ids,
                                                                   UnreadableLine unreadable) {
  std::vector<std::vector<models::KotItem>> lists(kot_ids.size());
  if (kot_ids.empty()) return lists;
  // The ids travel as one JSON array, so that a list of any length shares one
  // prepared statement and each id is one lookup in the tickets' index,
  // which hands each ticket's lines over in the order stored.
  static const std::string sql = "SELECT " + std::string(models::KOT_ITEM_COLUMNS) +
                                 " FROM kot_items WHERE kot_id IN (SELECT value FROM json_each(?1)) "
                                 "ORDER BY kot_id, rowid";
  std::unordered_map<std::string_view, std::size_t> first_of;
  first_of.reserve(kot_ids.size());
  std::string ids = "[";
  for (std::size_t i = 0; i < kot_ids.size(); ++i) {
    if (i > 0) ids += ',';
    json::write_string(ids, kot_ids[i]);
    first_of.emplace(kot_ids[i], i);
  }
  ids += ']';
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(ids));
  std::size_t count = 0;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row) {
      if (unreadable == UnreadableLine::skipped) break;
      (void)stmt.reset();
      return err("Failed to parse KOT items: " + has_row.error().text());
    }
    if (!*has_row) break;
    auto item = models::kot_item_from_row(stmt.row());
    if (!item) {
      if (unreadable == UnreadableLine::skipped) continue;
      (void)stmt.reset();
      return err("Failed to parse KOT items: " + item.error().text());
    }
    auto at = first_of.find(item->kot_id);
    if (at == first_of.end()) continue;
    lists[at->second].push_back(std::move(item).value());
    ++count;
  }
  (void)stmt.reset();
  std::vector<models::KotItem*> lines;
  lines.reserve(count);
  const auto earlier = [](const models::KotItem& a, const models::KotItem& b) { return a.created_at < b.created_at; };
  for (auto& list : lists) {
    // A ticket's lines are mostly sent at one moment; stable, so that lines
    // of one moment stay in the order stored.
    if (!std::is_sorted(list.begin(), list.end(), earlier)) std::stable_sort(list.begin(), list.end(), earlier);
    for (auto& line : list) lines.push_back(&line);
  }
  if (auto named = orders::attach_addon_names(conn, lines); !named && unreadable == UnreadableLine::fails) {
    return err(named.error().text());
  }
  for (std::size_t i = 0; i < kot_ids.size(); ++i) {
    if (std::size_t first = first_of.at(kot_ids[i]); first != i) lists[i] = lists[first];
  }
  return lists;
}

Result<std::vector<models::KotItem>> fetch_kot_items(db::Connection& conn, std::string_view kot_id,
                                                     UnreadableLine unreadable) {
  const std::string id(kot_id);
  auto lists = TRY(fetch_kots_items(conn, std::span<const std::string>(&id, 1), unreadable));
  return std::move(lists.front());
}

Status fill_kots_items(db::Connection& conn, std::span<models::Kot> kots, UnreadableLine unreadable) {
  std::vector<std::string> ids;
  ids.reserve(kots.size());
  for (const auto& kot : kots) ids.push_back(kot.id);
  auto lists = TRY(fetch_kots_items(conn, ids, unreadable));
  for (std::size_t i = 0; i < kots.size(); ++i) kots[i].items = std::move(lists[i]);
  return {};
}

Result<models::KotItem> fetch_kot_line(db::Connection& conn, std::string_view kot_item_id) {
  static const std::string sql = "SELECT " + std::string(models::KOT_ITEM_COLUMNS) + " FROM kot_items WHERE id = ?1";
  auto item = conn.query_row(sql, models::kot_item_from_row, kot_item_id);
  if (!item) return err(item.error().text());
  TRY(orders::attach_addon_names(conn, {&*item}));
  return std::move(item).value();
}

Result<models::Kot> fetch_kot(db::Connection& conn, std::string_view kot_id) {
  auto stmt = TRY(conn.prepare_cached(kKotById));
  TRY(stmt.bind_all(kot_id));
  auto has_row = stmt.step();
  if (!has_row) return err("KOT not found: " + has_row.error().text());
  if (!*has_row) return err("KOT not found: " + db::DbError::no_rows().text());
  auto read = kot_from_row(stmt.row());
  if (!read) return err("KOT not found: " + read.error().text());
  models::Kot kot = std::move(read).value();
  (void)stmt.reset();
  kot.items = TRY(fetch_kot_items(conn, kot.id));
  return kot;
}

Result<std::string> next_kot_number(db::Connection& conn, std::string_view business_date) {
  std::string terminal = db::get_terminal_id_or_default(conn);
  if (auto waits = db::numbering_waits(conn, terminal, std::chrono::system_clock::now())) return err(std::move(*waits));
  // A life after a restore draws from a series of its own (db::series_mark).
  const std::string mark = db::series_mark(conn, terminal);
  std::string counter_id = "kot_number_" + terminal + (mark.empty() ? "" : "-" + mark);
  std::string prefix = "K-" + terminal + "-" + mark;
  // The floor spans every business date: a new day never hands out a number
  // the table already holds for this terminal. A number of the prefix and
  // its digits, the form every terminal writes, is found at once through
  // idx_kots_number_run (letters compared as LIKE compares them, whatever
  // their case); one of any other form through idx_kots_number_odd, which
  // holds only those, by the digits it begins with after the prefix. The
  // prefix is matched as written: its '_' and '%' are no wildcards.
  std::string pattern;
  for (char ch : prefix) {
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  pattern += '%';
  std::int64_t lowest = 1;
  auto floor = conn.query_one<std::int64_t>(
      "SELECT MAX(COALESCE((SELECT MAX(CAST(SUBSTR(kot_number, LENGTH(RTRIM(kot_number, '0123456789')) + 1) "
      "AS INTEGER)) FROM kots WHERE LOWER(RTRIM(kot_number, '0123456789')) = LOWER(?1)), 0), "
      "COALESCE((SELECT MAX(CAST(SUBSTR(kot_number, LENGTH(?1) + 1) AS INTEGER)) FROM kots "
      "WHERE RTRIM(kot_number, '0123456789') NOT GLOB '*-' AND kot_number LIKE ?2 ESCAPE '\\'), 0))",
      prefix, pattern);
  if (floor) lowest = *floor + 1;
  TRY(conn.execute(
      "INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily, last_reset_date) "
      "VALUES (?1, ?2, 0, 1, ?3)",
      counter_id, "K-" + terminal + mark, business_date));
  auto counter = conn.query_row("SELECT last_reset_date, current_value FROM counters WHERE id = ?1",
                                models::RowReader<models::KotCounter>{}, counter_id);
  if (!counter) return err(counter.error().text());
  auto row = std::move(counter).value();
  std::int64_t value = 0;
  if (!row.last_reset_date || *row.last_reset_date != business_date) {
    value = std::max<std::int64_t>(lowest, 1);
    TRY(conn.execute("UPDATE counters SET current_value = ?1, last_reset_date = ?2 WHERE id = ?3", value,
                     business_date, counter_id));
  } else {
    value = std::max(row.current_value + 1, lowest);
    TRY(conn.execute("UPDATE counters SET current_value = ?1 WHERE id = ?2", value, counter_id));
  }
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(value));
  return prefix + digits;
}

std::optional<std::string> terminal_id_or_null(db::Connection& conn) { return db::read_terminal_id(conn); }

std::optional<std::string> order_table_number(db::Connection& conn, std::string_view order_id) {
  auto table = conn.query_one<std::optional<std::string>>("SELECT table_number FROM orders WHERE id = ?1", order_id);
  if (!table) return std::nullopt;
  return *table;
}

void append_history(db::Connection& conn, const HistoryRow& r) {
  (void)conn.execute(
      "INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, changed_by, changed_by_name, "
      "reason, terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      new_uuid_v4(), r.kot_id, r.order_id, r.old_status, r.new_status, r.changed_by, r.changed_by_name, r.reason,
      r.terminal_id, r.created_at);
}

db::DbResult<int> complete_ready_kots(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute("UPDATE kots SET status = 'completed', completed_at = ?2 WHERE order_id = ?1 AND status = 'ready'",
                      order_id, at);
}

db::DbResult<int> complete_served_kots(db::Connection& conn, std::string_view order_id, std::string_view at) {
  return conn.execute(
      "UPDATE kots SET status = 'completed', completed_at = ?1 WHERE order_id = ?2 AND status IN ('ready', 'served')",
      at, order_id);
}

db::DbResult<int> mark_kot_printed(db::Connection& conn, std::string_view kot_id, std::string_view at) {
  return conn.execute("UPDATE kots SET printed = 1, printed_at = ?1 WHERE id = ?2 AND printed = 0", at, kot_id);
}

db::DbResult<int> shrink_kot_line(db::Connection& conn, std::string_view kot_item_id, std::int32_t quantity) {
  return conn.execute("UPDATE kot_items SET quantity = quantity - ?2, cancelled_qty = cancelled_qty + ?2 WHERE id = ?1",
                      kot_item_id, quantity);
}

db::DbResult<int> delete_kot_lines_of_order_item(db::Connection& conn, std::string_view order_item_id) {
  return conn.execute("DELETE FROM kot_items WHERE order_item_id = ?1", order_item_id);
}

db::DbResult<int> move_order_kots(db::Connection& conn, std::string_view from_order_id, std::string_view to_order_id) {
  return conn.execute("UPDATE kots SET order_id = ?1 WHERE order_id = ?2", to_order_id, from_order_id);
}

db::DbResult<int> move_kot(db::Connection& conn, std::string_view kot_id, std::string_view to_order_id) {
  return conn.execute("UPDATE kots SET order_id = ?1 WHERE id = ?2", to_order_id, kot_id);
}

db::DbResult<int> insert_kot(db::Connection& conn, const NewKot& k) {
  return conn.execute(
      "INSERT INTO kots (id, order_id, kot_number, station, status, created_at, business_date, terminal_id, "
      "captain_id) VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6, ?7, ?8)",
      k.id, k.order_id, k.kot_number, k.station, k.at, k.business_date, k.terminal_id, k.captain_id);
}

db::DbResult<int> insert_kot_line(db::Connection& conn, const NewKotLine& l) {
  return conn.execute(
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, "
      "allergens, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending', ?8, ?9)",
      l.id, l.kot_id, l.order_item_id, l.item_name, l.variant_name, l.quantity, l.notes, l.allergens, l.at);
}

namespace {

// The stage's own time column; none for "pending".
const char* stage_update(std::string_view status) {
  if (status == "acknowledged") return "UPDATE kots SET status = ?1, acknowledged_at = ?2 WHERE id = ?3";
  if (status == "preparing") return "UPDATE kots SET status = ?1, preparing_at = ?2 WHERE id = ?3";
  if (status == "ready") return "UPDATE kots SET status = ?1, ready_at = ?2 WHERE id = ?3";
  if (status == "served") return "UPDATE kots SET status = ?1, served_at = ?2 WHERE id = ?3";
  if (status == "completed") return "UPDATE kots SET status = ?1, completed_at = ?2 WHERE id = ?3";
  return nullptr;
}

}  // namespace

db::DbResult<int> set_kot_status(db::Connection& conn, std::string_view kot_id, std::string_view status,
                                 std::string_view at) {
  if (const char* sql = stage_update(status)) return conn.execute(sql, status, at, kot_id);
  return conn.execute("UPDATE kots SET status = ?1 WHERE id = ?2", status, kot_id);
}

db::DbResult<int> complete_kot(db::Connection& conn, std::string_view kot_id, std::string_view at,
                               std::optional<std::string_view> only_from) {
  if (only_from) {
    return conn.execute("UPDATE kots SET status = 'completed', completed_at = ?1 WHERE id = ?2 AND status = ?3", at,
                        kot_id, *only_from);
  }
  return conn.execute("UPDATE kots SET status = 'completed', completed_at = ?1 WHERE id = ?2", at, kot_id);
}

db::DbResult<int> mark_kot_ready_if_lines_done(db::Connection& conn, std::string_view kot_id, std::string_view at) {
  return conn.execute(
      "UPDATE kots SET status = 'ready', ready_at = ?1 WHERE id = ?2 AND status = 'preparing' AND "
      "NOT EXISTS (SELECT 1 FROM kot_items WHERE kot_id = ?2 AND COALESCE(status, 'pending') != "
      "'completed')",
      at, kot_id);
}

db::DbResult<int> cancel_kot(db::Connection& conn, std::string_view kot_id) {
  return conn.execute("UPDATE kots SET status = 'cancelled' WHERE id = ?1", kot_id);
}

db::DbResult<int> cancel_order_kots(db::Connection& conn, std::string_view order_id, Withdrawal which) {
  return conn.execute(
      which == Withdrawal::Unfinished
          ? "UPDATE kots SET status = 'cancelled' WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled')"
          : "UPDATE kots SET status = 'cancelled' WHERE order_id = ?1 AND status IN ('pending', 'acknowledged')",
      order_id);
}

db::DbResult<int> set_kot_priority(db::Connection& conn, std::string_view kot_id, std::string_view priority) {
  return conn.execute("UPDATE kots SET priority = ?1 WHERE id = ?2", priority, kot_id);
}

db::DbResult<int> claim_stock_deduction(db::Connection& conn, std::string_view kot_id,
                                        std::optional<std::string_view> at) {
  if (!at) {
    return conn.execute("UPDATE kots SET stock_deducted_at = ?2 WHERE id = ?1 AND stock_deducted_at IS NULL", kot_id,
                        stamp_now());
  }
  return conn.execute("UPDATE kots SET stock_deducted_at = ?1 WHERE id = ?2 AND stock_deducted_at IS NULL", *at,
                      kot_id);
}

db::DbResult<int> release_stock_claim(db::Connection& conn, std::string_view kot_id) {
  return conn.execute("UPDATE kots SET stock_deducted_at = NULL WHERE id = ?1", kot_id);
}

db::DbResult<int> set_kot_line_status(db::Connection& conn, std::string_view kot_id, std::string_view kot_item_id,
                                      std::string_view status) {
  return conn.execute("UPDATE kot_items SET status = ?1 WHERE id = ?2 AND kot_id = ?3", status, kot_item_id, kot_id);
}

db::DbResult<int> delete_kot_lines(db::Connection& conn, std::string_view kot_id) {
  return conn.execute("DELETE FROM kot_items WHERE kot_id = ?1", kot_id);
}

void append_cancellation(db::Connection& conn, const KotCancellationRow& r) {
  (void)conn.execute(
      "INSERT INTO kot_cancellations (id, kot_id, order_id, reason, cancelled_by, cancelled_by_name, auth_level, "
      "items_cancelled, amount_impact, terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      new_uuid_v4(), r.kot_id, r.order_id, r.reason, r.cancelled_by, r.cancelled_by_name, r.auth_level,
      r.items_cancelled, r.amount_impact, r.terminal_id, r.created_at);
}

// ---- Copies received from another terminal ----

namespace {

constexpr std::string_view kReceivedKotColumns[] = {
    "id",         "order_id",        "kot_number",      "station",  "status",    "priority",     "printed",
    "printed_at", "terminal_id",     "captain_id",      "version",  "created_at", "acknowledged_at",
    "preparing_at", "ready_at",      "served_at",       "completed_at", "stock_deducted_at", "business_date"};
constexpr std::string_view kReceivedKotLineColumns[] = {"id",       "kot_id", "order_item_id", "item_name",
                                                        "variant_name", "quantity", "cancelled_qty", "notes",
                                                        "status",   "allergens", "created_at"};

// The time column that a status stamps, or none.
std::optional<std::string_view> stage_time_column(std::string_view status) {
  if (status == "acknowledged") return "acknowledged_at";
  if (status == "preparing") return "preparing_at";
  if (status == "ready") return "ready_at";
  if (status == "served") return "served_at";
  if (status == "completed") return "completed_at";
  return std::nullopt;
}

}  // namespace

std::string kot_status_rank_sql(std::string_view operand) {
  std::string o(operand);
  return "CASE " + o +
         " WHEN 'pending' THEN 0 WHEN 'acknowledged' THEN 1 WHEN 'preparing' THEN 2 WHEN 'ready' THEN 3 "
         "WHEN 'served' THEN 4 WHEN 'completed' THEN 5 WHEN 'cancelled' THEN 99 ELSE -1 END";
}

namespace {

// What a received copy may change of a stored KOT, after the VALUES.
const std::string& received_kot_rule() {
  static const std::string rule =
      " ON CONFLICT(id) DO UPDATE SET status = excluded.status, printed = MAX(kots.printed, excluded.printed), "
      "printed_at = COALESCE(excluded.printed_at, kots.printed_at), version = MAX(kots.version, excluded.version), "
      "acknowledged_at = COALESCE(excluded.acknowledged_at, kots.acknowledged_at), "
      "preparing_at = COALESCE(excluded.preparing_at, kots.preparing_at), "
      "ready_at = COALESCE(excluded.ready_at, kots.ready_at), "
      "served_at = COALESCE(excluded.served_at, kots.served_at), "
      "completed_at = COALESCE(excluded.completed_at, kots.completed_at), "
      "stock_deducted_at = COALESCE(excluded.stock_deducted_at, kots.stock_deducted_at), "
      "business_date = COALESCE(excluded.business_date, kots.business_date) WHERE (" +
      kot_status_rank_sql("excluded.status") + ") > (" + kot_status_rank_sql("kots.status") + ")";
  return rule;
}

// What a received copy may change of a stored KOT line, after the VALUES.
constexpr std::string_view kReceivedKotLineRule =
    " ON CONFLICT(id) DO UPDATE SET cancelled_qty = MAX(kot_items.cancelled_qty, excluded.cancelled_qty), "
    "status = CASE WHEN excluded.status = 'completed' THEN 'completed' ELSE kot_items.status END "
    "WHERE excluded.cancelled_qty > kot_items.cancelled_qty "
    "OR (excluded.status = 'completed' AND kot_items.status != 'completed')";

}  // namespace

db::DbResult<int> merge_received_kot(db::Connection& conn, const models::SyncKot& kot) {
  static const auto binder = models::ColumnBinder<models::SyncKot>::for_columns(kReceivedKotColumns);
  static const std::string sql = models::insert_head("INSERT", "kots", kReceivedKotColumns) + received_kot_rule();
  return models::write_record(conn, sql, binder, kot);
}

db::DbResult<int> merge_received_kots(db::Connection& conn,
                                      std::span<const models::SyncKot, models::kRowsPerWrite> kots) {
  static const auto binder = models::ColumnBinder<models::SyncKot>::for_columns(kReceivedKotColumns);
  static const std::string sql =
      models::insert_head("INSERT", "kots", kReceivedKotColumns, models::kRowsPerWrite) + received_kot_rule();
  return models::write_records(conn, sql, binder, std::span<const models::SyncKot>(kots));
}

namespace {

db::DbResult<int> write_received_kot_line(db::Connection& conn, const models::SyncKotItem& line) {
  static const auto binder = models::ColumnBinder<models::SyncKotItem>::for_columns(kReceivedKotLineColumns);
  static const std::string sql =
      models::insert_head("INSERT", "kot_items", kReceivedKotLineColumns) + std::string(kReceivedKotLineRule);
  return models::write_record(conn, sql, binder, line);
}

// The tickets that gave a line up to another (`kept_by`, the ticket that
// kept it), with the kitchen's stage each stood at and whether the
// primary's placement of every line it gave up is known (`settled`), until
// cancel_tickets_left_empty has weighed them: on the connection, so that
// they roll back with the writes that gave the lines up.
constexpr std::string_view kGivenUp =
    "CREATE TEMP TABLE IF NOT EXISTS kots_given_up (kot_id TEXT PRIMARY KEY, kept_by TEXT, stage TEXT, "
    "settled INTEGER NOT NULL) WITHOUT ROWID";

db::DbResult<void> note_given_up(db::Connection& conn, std::string_view kot_id, std::string_view kept_by,
                                 bool settled) {
  TRY(conn.execute_batch(std::string(kGivenUp)));
  // A ticket the copy that brought the placement cancelled already stood
  // at the furthest stage its stamps name.
  TRY(conn.execute(
      "INSERT INTO temp.kots_given_up (kot_id, kept_by, stage, settled) SELECT ?1, ?2, CASE WHEN status <> "
      "'cancelled' THEN status WHEN served_at IS NOT NULL THEN 'served' WHEN ready_at IS NOT NULL THEN 'ready' "
      "WHEN preparing_at IS NOT NULL THEN 'preparing' WHEN acknowledged_at IS NOT NULL THEN 'acknowledged' "
      "ELSE 'pending' END, ?3 FROM kots WHERE id = ?1 "
      "ON CONFLICT(kot_id) DO UPDATE SET settled = MIN(settled, excluded.settled)",
      kot_id, kept_by, std::int64_t{settled ? 1 : 0}));
  return {};
}

// Where the primary placed a line two tickets carried, until
// tickets_placed_here hands it to the change log: the order, the ticket
// line that kept it and the ticket that gave it up.
constexpr std::string_view kPlaced =
    "CREATE TEMP TABLE IF NOT EXISTS kot_lines_placed (order_id TEXT NOT NULL, kept_line TEXT NOT NULL, "
    "kept_kot TEXT NOT NULL, given_up_kot TEXT NOT NULL, PRIMARY KEY (kept_line, given_up_kot)) WITHOUT ROWID";

db::DbResult<void> note_placed(db::Connection& conn, std::string_view order_id, std::string_view kept_line,
                               std::string_view kept_kot, std::string_view given_up_kot) {
  TRY(conn.execute_batch(std::string(kPlaced)));
  TRY(conn.execute("INSERT OR IGNORE INTO temp.kot_lines_placed (order_id, kept_line, kept_kot, given_up_kot) "
                   "VALUES (?1, ?2, ?3, ?4)",
                   order_id, kept_line, kept_kot, given_up_kot));
  return {};
}

// A ticket line as the placement of a line carried twice weighs it: the
// line, and its ticket's terminal and creation.
struct HeldTicketLine {
  std::string id;
  std::string kot_id;
  std::string terminal;
  std::string kot_created_at;
  std::int32_t cancelled_qty = 0;
};
constexpr auto json_record(std::type_identity<HeldTicketLine>) {
  using R = HeldTicketLine;
  return json::record<R>("HeldTicketLine", models::column("id", &R::id), models::column("kot_id", &R::kot_id),
                         models::column("terminal", &R::terminal),
                         models::column("kot_created_at", &R::kot_created_at),
                         models::column("cancelled_qty", &R::cancelled_qty));
}

// Who weighs in where two tickets meet on a line: the primary (this
// terminal on the primary, the one its link names on a client), whether
// this terminal is it, and the order the line is of with its till.
struct MeetingRow {
  std::string primary;
  std::int64_t here = 0;  // this terminal is the primary
  std::string order_id;
  std::string order_till;
};
constexpr auto json_record(std::type_identity<MeetingRow>) {
  using R = MeetingRow;
  return json::record<R>("MeetingRow", models::column("primary_id", &R::primary), models::column("here", &R::here),
                         models::column("order_id", &R::order_id), models::column("order_till", &R::order_till));
}

// `line` refused by the unique index of order lines (`refused`): the order
// line is carried by another ticket line here, and one of the two keeps it.
db::DbResult<int> place_line_carried_twice(db::Connection& conn, const models::SyncKotItem& line,
                                           std::string_view sender, db::DbError refused) {
  // Only two tickets of the order line's own order meet here: a till sends
  // a line on a ticket of its order alone, so a ticket of another order
  // naming it takes nothing.
  static const std::string held_sql =
      "SELECT ki.id, ki.kot_id, COALESCE(k.terminal_id, '') AS terminal, k.created_at AS kot_created_at, "
      "ki.cancelled_qty FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
      "JOIN order_items i ON i.id = ki.order_item_id AND i.order_id = k.order_id "
      "WHERE ki.order_item_id = ?1 AND ki.id IS NOT ?2 AND k.order_id = (SELECT order_id FROM kots WHERE id = ?3)";
  const auto held = TRY(conn.query_map(held_sql, models::RowReader<HeldTicketLine>{}, line.order_item_id, line.id,
                                       line.kot_id));
  // The received ticket as it stands here, its copy merged.
  static const std::string received_sql =
      "SELECT ?2 AS id, k.id AS kot_id, COALESCE(k.terminal_id, '') AS terminal, k.created_at AS kot_created_at, "
      "?3 AS cancelled_qty FROM kots k WHERE k.id = ?1";
  const auto received = TRY(conn.query_map(received_sql, models::RowReader<HeldTicketLine>{}, line.kot_id, line.id,
                                           line.cancelled_qty));
  // Not a line carried twice: the refusal stands.
  if (received.empty()) return err(std::move(refused));
  if (held.empty()) {
    // The order line is carried by a ticket that stayed under the order it
    // was sent on while the line moved on (a merge that moved the line
    // alone): a ticket of the line's order now, received, takes it from no
    // ticket, as a till's create_kot passes over a line already sent.
    const auto carrier = TRY(conn.query_optional<std::string>(
        "SELECT ki.kot_id FROM kot_items ki JOIN order_items i ON i.id = ki.order_item_id JOIN kots k "
        "ON k.order_id = i.order_id WHERE ki.order_item_id = ?1 AND k.id = ?2",
        line.order_item_id, line.kot_id));
    // Else not a line carried twice: the refusal stands.
    if (!carrier) return err(std::move(refused));
    TRY(note_given_up(conn, line.kot_id, *carrier, true));
    return 0;
  }
  const HeldTicketLine& other = held.front();
  const auto meeting = TRY(conn.query_map(
      "SELECT COALESCE(CASE WHEN c.role = 'primary' THEN c.terminal_id ELSE c.primary_terminal_id END, '') "
      "AS primary_id, COALESCE(c.role = 'primary', 0) AS here, COALESCE(i.order_id, '') AS order_id, "
      "COALESCE(o.terminal_id, '') AS order_till FROM (SELECT 1) LEFT JOIN terminal_config c ON c.id = 1 "
      "LEFT JOIN order_items i ON i.id = ?1 LEFT JOIN orders o ON o.id = i.order_id",
      models::RowReader<MeetingRow>{}, line.order_item_id));
  const MeetingRow where = meeting.empty() ? MeetingRow{} : meeting.front();
  const bool here_primary = where.here != 0;
  // What a client holds of the primary's own copy is the primary's
  // placement; on the primary, what it holds is.
  const bool primarys = !here_primary && !where.primary.empty() && sender == where.primary;
  const TicketLine held_line{other.kot_id, other.terminal, other.kot_created_at, other.id, true, false};
  const TicketLine brought{received.front().kot_id, received.front().terminal, received.front().kot_created_at,
                           received.front().id, false, primarys};
  const bool held_keeps = keeps_line_over(held_line, brought, {where.primary, where.order_till});
  const HeldTicketLine& kept = held_keeps ? other : received.front();
  const HeldTicketLine& gave_up = held_keeps ? received.front() : other;
  // The ticket that gave its line up is a duplicate once the primary's
  // placement of its lines is known: on the primary, which orders the
  // tickets; on a client, where each went by the primary's copy or to the
  // primary's own ticket, which keeps it everywhere. Else the client waits
  // for the primary's copy, which may hand the line back to that ticket:
  // cancelled here, it would stay cancelled (no copy takes a ticket's
  // status back).
  TRY(note_given_up(conn, gave_up.kot_id, kept.kot_id,
                    here_primary || primarys || (!where.primary.empty() && kept.terminal == where.primary)));
  // The primary's placement goes to every terminal as a copy of its own
  // (tickets_placed_here): a client that met the two tickets the other way
  // round then follows it.
  if (here_primary) TRY(note_placed(conn, where.order_id, kept.id, kept.kot_id, gave_up.kot_id));
  // The units cancelled of either go with the line kept: the order line
  // lost them, whichever till cancelled them. Its kitchen status stays the
  // kept ticket's own: a copy's kitchen marks are laid on its lines by id
  // after they are merged, so a mark taken over from the other ticket would
  // stand on one terminal and be undone on another.
  if (held_keeps) {
    return conn.execute("UPDATE kot_items SET cancelled_qty = ?2 WHERE id = ?1 AND ?2 > cancelled_qty", other.id,
                        line.cancelled_qty);
  }
  models::SyncKotItem written = line;
  written.cancelled_qty = std::max(line.cancelled_qty, other.cancelled_qty);
  TRY(delete_kot_line(conn, other.id));
  return write_received_kot_line(conn, written);
}

// A ticket this terminal made, cancelled here as the duplicate of
// `kept_by`: its status history says why, as the till's own word to its
// kitchen and to every till it travels to.
struct DuplicateOfOwn {
  std::string kot_id;
  std::string order_id;
  std::string stage;
  std::string kept_number;
};
constexpr auto json_record(std::type_identity<DuplicateOfOwn>) {
  using R = DuplicateOfOwn;
  return json::record<R>("DuplicateOfOwn", models::column("kot_id", &R::kot_id),
                         models::column("order_id", &R::order_id), models::column("stage", &R::stage),
                         models::column("kept_number", &R::kept_number));
}

struct PlacedRow {
  std::string order_id;
  std::string kept_line;
  std::string kept_kot;
  std::string given_up_kot;
};
constexpr auto json_record(std::type_identity<PlacedRow>) {
  using R = PlacedRow;
  return json::record<R>("PlacedRow", models::column("order_id", &R::order_id),
                         models::column("kept_line", &R::kept_line), models::column("kept_kot", &R::kept_kot),
                         models::column("given_up_kot", &R::given_up_kot));
}

}  // namespace

db::DbResult<int> merge_received_kot_line(db::Connection& conn, const models::SyncKotItem& line,
                                          std::string_view sender) {
  auto written = write_received_kot_line(conn, line);
  if (written || written.error().extended_code != SQLITE_CONSTRAINT_UNIQUE) return written;
  return place_line_carried_twice(conn, line, sender, std::move(written).error());
}

db::DbResult<std::vector<std::string>> cancel_tickets_left_empty(db::Connection& conn) {
  const bool noted = db::has_temp_table(conn, "kots_given_up");
  if (!noted) return std::vector<std::string>{};
  auto orders = TRY(conn.query_column<std::string>(
      "UPDATE kots SET status = 'cancelled' WHERE id IN (SELECT kot_id FROM temp.kots_given_up WHERE settled) "
      "AND status NOT IN ('completed', 'cancelled') "
      "AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.kot_id = kots.id AND ki.quantity > 0) "
      "RETURNING order_id"));
  // Its own duplicates, however they came to be cancelled here (by this
  // rule, or by the primary's copy that brought their lines' placement).
  const auto own = TRY(conn.query_map(
      "SELECT k.id AS kot_id, k.order_id, COALESCE(g.stage, 'pending') AS stage, "
      "COALESCE(kept.kot_number, g.kept_by) AS kept_number FROM temp.kots_given_up g JOIN kots k ON k.id = g.kot_id "
      "LEFT JOIN kots kept ON kept.id = g.kept_by "
      "WHERE g.settled AND k.status = 'cancelled' "
      "AND k.terminal_id = (SELECT terminal_id FROM terminal_config WHERE id = 1) "
      "AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.kot_id = k.id AND ki.quantity > 0) "
      "AND NOT EXISTS (SELECT 1 FROM kot_status_changes h WHERE h.kot_id = k.id AND h.new_status = 'cancelled')",
      models::RowReader<DuplicateOfOwn>{}));
  if (!own.empty()) {
    const std::string at = stamp_now();
    const std::optional<std::string> terminal = terminal_id_or_null(conn);
    for (const auto& d : own) {
      append_history(conn, {d.kot_id, d.order_id, d.stage, "cancelled", "system", "Sync",
                            "Duplicate of " + d.kept_number + ", which carries its lines", terminal, at});
    }
  }
  TRY(conn.execute("DELETE FROM temp.kots_given_up"));
  return orders;
}

db::DbResult<std::vector<TicketsPlaced>> tickets_placed_here(db::Connection& conn) {
  std::vector<TicketsPlaced> out;
  const bool noted = db::has_temp_table(conn, "kot_lines_placed");
  if (!noted) return out;
  const auto rows = TRY(conn.query_map(
      "SELECT order_id, kept_line, kept_kot, given_up_kot FROM temp.kot_lines_placed ORDER BY order_id, kept_line",
      models::RowReader<PlacedRow>{}));
  for (const auto& r : rows) {
    if (out.empty() || out.back().order_id != r.order_id) out.push_back({r.order_id, {}, {}});
    TicketsPlaced& of = out.back();
    for (const std::string* kot : {&r.kept_kot, &r.given_up_kot}) {
      if (std::find(of.kots.begin(), of.kots.end(), *kot) == of.kots.end()) of.kots.push_back(*kot);
    }
    if (std::find(of.kept_lines.begin(), of.kept_lines.end(), r.kept_line) == of.kept_lines.end()) {
      of.kept_lines.push_back(r.kept_line);
    }
  }
  TRY(conn.execute("DELETE FROM temp.kot_lines_placed"));
  return out;
}

db::DbResult<int> merge_received_kot_lines(db::Connection& conn,
                                           std::span<const models::SyncKotItem, models::kRowsPerWrite> lines) {
  static const auto binder = models::ColumnBinder<models::SyncKotItem>::for_columns(kReceivedKotLineColumns);
  static const std::string sql =
      models::insert_head("INSERT", "kot_items", kReceivedKotLineColumns, models::kRowsPerWrite) +
      std::string(kReceivedKotLineRule);
  return models::write_records(conn, sql, binder, std::span<const models::SyncKotItem>(lines));
}

db::DbResult<std::vector<std::string>> kot_line_ids(db::Connection& conn, std::string_view kot_id) {
  auto stmt = TRY(conn.prepare_cached("SELECT id FROM kot_items WHERE kot_id = ?1"));
  TRY(stmt.bind_all(kot_id));
  std::vector<std::string> ids;
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row || !*has_row) break;
    if (auto id = db::first_column<std::string>(stmt.row())) ids.push_back(std::move(*id));
  }
  (void)stmt.reset();
  return ids;
}

db::DbResult<int> delete_kot_line(db::Connection& conn, std::string_view kot_item_id) {
  return conn.execute("DELETE FROM kot_items WHERE id = ?1", kot_item_id);
}

db::DbResult<int> upsert_announced_kot(db::Connection& conn, const models::Kot& kot) {
  return conn.execute(
      "INSERT INTO kots (id, order_id, kot_number, station, status, priority, printed, printed_at, terminal_id, "
      "captain_id, version, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
      "ON CONFLICT(id) DO UPDATE SET "
      "terminal_id = COALESCE(excluded.terminal_id, kots.terminal_id), "
      "captain_id = COALESCE(excluded.captain_id, kots.captain_id), "
      "version = COALESCE(excluded.version, kots.version), "
      "priority = COALESCE(excluded.priority, kots.priority), "
      "printed_at = COALESCE(excluded.printed_at, kots.printed_at), "
      "printed = excluded.printed",
      kot.id, kot.order_id, kot.kot_number, kot.station, kot.status, kot.priority, kot.printed ? 1 : 0,
      kot.printed_at, kot.terminal_id, kot.captain_id, kot.version, kot.created_at);
}

db::DbResult<int> fill_business_date_from_order(db::Connection& conn, std::string_view kot_id,
                                                std::string_view order_id) {
  return conn.execute(
      "UPDATE kots SET business_date = (SELECT COALESCE(business_date, SUBSTR(created_at, 1, 10)) FROM orders "
      "WHERE id = ?1) WHERE id = ?2 AND business_date IS NULL",
      order_id, kot_id);
}

db::DbResult<int> insert_announced_kot_line(db::Connection& conn, const models::KotItem& line,
                                            const std::optional<std::string>& allergens) {
  return conn.execute(
      "INSERT OR IGNORE INTO kot_items (id, kot_id, order_item_id, item_name, variant_name, quantity, "
      "cancelled_qty, notes, status, allergens, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      line.id, line.kot_id, line.order_item_id, line.item_name, line.variant_name, line.quantity,
      line.cancelled_qty, line.notes, line.status, allergens, line.created_at);
}

db::DbResult<int> advance_status_from_peer(db::Connection& conn, std::string_view kot_id, std::string_view status) {
  auto column = stage_time_column(status);
  const std::string further = " WHERE id = ?2 AND (" + kot_status_rank_sql("status") + ") < (" +
                              kot_status_rank_sql("?1") + ")";
  if (!column) return conn.execute("UPDATE kots SET status = ?1" + further, status, kot_id);
  return conn.execute("UPDATE kots SET status = ?1, " + std::string(*column) + " = ?3" + further, status, kot_id,
                      stamp_now());
}

db::DbResult<int> insert_stand_in_kot(db::Connection& conn, const StandInKot& kot) {
  auto column = stage_time_column(kot.status);
  const std::string names = column ? ", " + std::string(*column) : std::string();
  const std::string values = column ? std::string(", ?6") : std::string();
  return conn.execute("INSERT OR IGNORE INTO kots (id, order_id, kot_number, station, status, created_at" + names +
                          ")\nVALUES (?1, ?2, ?3, ?4, ?5, ?6" + values + ")",
                      kot.id, kot.order_id, kot.kot_number, kot.station, kot.status, stamp_now());
}

}  // namespace tavolyn::kots
