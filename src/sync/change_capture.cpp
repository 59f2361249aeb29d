#include "sync/change_capture.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

// How a written row is told to belong to an order: the SQL of its order's
// id from the trigger's row (X stands for NEW or OLD).
struct OrderTable {
  std::string_view table;
  std::string_view order_of;
};
constexpr std::array<OrderTable, 14> kOrderTables{{
    {"orders", "X.id"},
    {"order_items", "X.order_id"},
    {"order_item_addons", "(SELECT order_id FROM main.order_items WHERE id = X.order_item_id)"},
    {"order_tax_breakdown", "X.order_id"},
    {"payments", "X.order_id"},
    {"payment_refunds", "X.order_id"},
    {"payment_refund_tax_breakdown", "(SELECT order_id FROM main.payment_refunds WHERE id = X.payment_refund_id)"},
    {"kots", "X.order_id"},
    {"kot_items", "(SELECT order_id FROM main.kots WHERE id = X.kot_id)"},
    {"credit_notes", "X.original_order_id"},
    {"credit_note_items", "(SELECT original_order_id FROM main.credit_notes WHERE id = X.credit_note_id)"},
    {"credit_note_tax_breakdown", "(SELECT original_order_id FROM main.credit_notes WHERE id = X.credit_note_id)"},
    {"order_cancellations", "X.order_id"},
    {"kot_cancellations", "X.order_id"},
}};

// A table whose rows travel one by one under "<table>/<id>".
constexpr std::array<std::string_view, 3> kRowTables{"cash_entries", "shifts", "customers"};

// A table of the set-up, which travels whole under its name (from the
// primary only), with the columns whose change is none of the set-up's.
struct SetUpTable {
  std::string_view table;
  std::string_view name;  // as the receiver knows it
  std::vector<std::string_view> not_set_up;
};
const std::vector<SetUpTable>& set_up_tables() {
  static const std::vector<SetUpTable> tables{
      {"settings", "settings", {}},
      {"users", "users", {"last_login_at", "version", "synced", "updated_at", "requires_manager_unlock"}},
      {"role_permissions_v2", "role_permissions", {}},
      {"roles", "roles", {}},
      {"categories", "categories", {}},
      {"menu_items", "menu_items", {}},
      {"item_variants", "item_variants", {}},
      {"item_addons", "item_addons", {}},
      // The live state of a table travels as table changes.
      {"tables", "tables", {"status", "current_order_id", "occupied_at", "notes", "covers", "updated_at"}},
  };
  return tables;
}

constexpr const char* kTempTables =
    "CREATE TEMP TABLE IF NOT EXISTS change_capture (tbl TEXT NOT NULL, id TEXT NOT NULL, op TEXT NOT NULL, "
    "owner TEXT, PRIMARY KEY (tbl, id));"
    "CREATE TEMP TABLE IF NOT EXISTS change_notes (n INTEGER PRIMARY KEY, payload TEXT NOT NULL);";

// The capture of one connection: what its triggers and hooks share.
struct Capture {
  std::shared_ptr<SyncLog> log;
  SealedChanges sent;
  db::CommitHooks* hooks = nullptr;  // the connection's, which own this capture
  bool noted = false;                // a trigger noted a row since the last seal
  std::vector<SyncMessage> sealed;   // by the last seal, for its commit
};

// The triggers' condition: true while the connection writes its own
// changes; it also tells the seal that something was noted.
void capturing(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* capture = static_cast<Capture*>(sqlite3_user_data(ctx));
  const bool on = capture->hooks == nullptr || capture->hooks->paused == 0;
  if (on) capture->noted = true;
  sqlite3_result_int(ctx, on ? 1 : 0);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Result<std::vector<std::string>> columns_of(db::Connection& conn, std::string_view table) {
  auto names = conn.query_column<std::string>("SELECT name FROM pragma_table_info(?1)", table);
  if (!names) return err(names.error().text());
  return std::move(names).value();
}

// The three triggers of one table: what each notes under `tbl`, the row's
// id (SQL over X) and its owner (SQL over X, or NULL); `update_of` limits
// the update trigger to those columns.
std::string triggers_for(std::string_view table, std::string_view id_of, std::string_view owner_of,
                         const std::vector<std::string>& update_of) {
  std::string out;
  auto one = [&](std::string_view event, std::string_view alias, std::string_view op) {
    const std::string name = "tvc_" + std::string(table) + "_" + std::string(op == "d" ? "d" : event.substr(0, 1));
    std::string row = "'" + std::string(table) + "', " + replace_all(std::string(id_of), "X.", std::string(alias) + ".") +
                      ", '" + std::string(op) + "', " + replace_all(std::string(owner_of), "X.", std::string(alias) + ".");
    out += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + " AFTER " + std::string(event) + " ON main." +
           std::string(table) + " WHEN tavolyn_capturing() BEGIN INSERT OR REPLACE INTO change_capture " +
           "(tbl, id, op, owner) VALUES (" + row + "); END;";
  };
  one("INSERT", "NEW", "w");
  if (update_of.empty()) {
    one("UPDATE", "NEW", "w");
  } else {
    std::string event = "UPDATE OF ";
    for (std::size_t i = 0; i < update_of.size(); ++i) event += (i ? ", " : "") + update_of[i];
    one(event, "NEW", "w");
  }
  one("DELETE", "OLD", "d");
  return out;
}

Result<std::string> capture_sql(db::Connection& conn) {
  std::string sql = kTempTables;
  for (const auto& t : kOrderTables) sql += triggers_for(t.table, "X.id", t.order_of, {});
  for (auto t : kRowTables) sql += triggers_for(t, "X.id", "NULL", {});
  for (const auto& t : set_up_tables()) {
    std::vector<std::string> watched;
    if (!t.not_set_up.empty()) {
      for (auto& c : TRY(columns_of(conn, t.table))) {
        if (std::find(t.not_set_up.begin(), t.not_set_up.end(), c) == t.not_set_up.end()) watched.push_back(c);
      }
    }
    sql += triggers_for(t.table, "''", "NULL", watched);
  }
  return sql;
}

// A noted row as the seal reads it.
struct NotedRow {
  std::string tbl;
  std::string id;
  std::string op;
  std::optional<std::string> owner;
};
constexpr auto json_record(std::type_identity<NotedRow>) {
  using R = NotedRow;
  return json::record<R>("NotedRow", models::column("tbl", &R::tbl), models::column("id", &R::id),
                         models::column("op", &R::op), models::column("owner", &R::owner));
}

struct OrderNote {
  full_sync::OrderChanges rows;
  std::vector<std::string> removed;
};

void note_order_row(OrderNote& o, const NotedRow& r) {
  const bool written = r.op == "w";
  auto& c = o.rows;
  const std::string_view t = r.tbl;
  if (t == "orders") {
    if (written) c.top = c.tax_rows = true;
  } else if (t == "order_items") {
    (written ? c.lines : o.removed).push_back(r.id);
    c.line_cancellations = true;
  } else if (t == "order_item_addons") {
    if (written) c.addons.push_back(r.id);
  } else if (t == "order_tax_breakdown") {
    c.tax_rows = true;
  } else if (t == "payments") {
    if (written) c.payments.push_back(r.id);
  } else if (t == "payment_refunds") {
    if (written) c.refunds.push_back(r.id);
  } else if (t == "payment_refund_tax_breakdown") {
    c.refund_tax_rows = true;
  } else if (t == "kots") {
    if (written) c.kots.push_back(r.id);
  } else if (t == "kot_items") {
    if (written) c.kot_lines.push_back(r.id);
  } else if (t == "credit_notes" || t == "credit_note_items" || t == "credit_note_tax_breakdown") {
    c.credit_notes = true;
  } else if (t == "order_cancellations") {
    c.line_cancellations = true;
  } else if (t == "kot_cancellations") {
    c.kot_cancellations = true;
  }
}

Result<std::optional<OrderRecordsEvent>> order_entry(db::Connection& conn, std::string_view origin,
                                                     const std::string& order_id, const OrderNote& note) {
  OrderRecordsEvent e =
      order_records_of(order_id, TRY(full_sync::export_order_changes(conn, origin, order_id, note.rows)));
  e.removed_item_ids = note.removed;
  if (!e.orders.empty()) e.billed_digest = TRY(billed_digest(conn, order_id));
  const bool empty = e.orders.empty() && e.order_items.empty() && e.order_item_addons.empty() &&
                     e.order_tax_breakdowns.empty() && e.payments.empty() && e.payment_refunds.empty() &&
                     e.kots.empty() && e.kot_items.empty() && e.payment_refund_tax_breakdowns.empty() &&
                     e.credit_notes.empty() && e.order_cancellations.empty() && e.kot_cancellations.empty() &&
                     e.removed_item_ids.empty();
  if (empty) return std::optional<OrderRecordsEvent>{};
  return std::optional<OrderRecordsEvent>(std::move(e));
}

Result<std::optional<RecordsChangedEvent>> records_entry(db::Connection& conn, std::string_view origin,
                                                         std::vector<std::string> changed, bool authority) {
  auto bundle = TRY(full_sync::export_named_records(conn, origin, changed, authority));
  // Nothing of it is this terminal's to send (a client's own edit of the
  // set-up, a row already gone): no entry at all.
  if (bundle.cash_entries.empty() && bundle.shifts.empty() && bundle.customers.empty() && !bundle.settings &&
      bundle.users.empty() &&
      bundle.role_permissions.empty() && !bundle.master_data) {
    return std::optional<RecordsChangedEvent>{};
  }
  return std::optional<RecordsChangedEvent>(RecordsChangedEvent{std::move(changed), json::to_json(bundle)});
}

struct Identity {
  std::string terminal_id;
  std::optional<std::string> role;
};
constexpr auto json_record(std::type_identity<Identity>) {
  using R = Identity;
  return json::record<R>("Identity", models::column("terminal_id", &R::terminal_id), models::column("role", &R::role));
}

// Turns what was noted into numbered entries, written in the transaction
// open on `conn`, and keeps them for the commit's `after`.
db::DbResult<void> seal(db::Connection& conn, Capture& capture) {
  capture.sealed.clear();
  if (!capture.noted) {
    auto notes = TRY(conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM temp.change_notes)"));
    if (notes == 0) return {};
  }
  capture.noted = false;
  auto rows = TRY(conn.query_map("SELECT tbl, id, op, owner FROM temp.change_capture ORDER BY rowid",
                                 models::RowReader<NotedRow>{}));
  auto notes = TRY(conn.query_column<std::string>("SELECT payload FROM temp.change_notes ORDER BY n"));
  if (rows.empty() && notes.empty()) return {};
  auto fail = [](const std::string& text) { return db::DbError::other("Failed to log the change: " + text); };

  auto who = conn.query_map("SELECT terminal_id, role FROM terminal_config WHERE id = 1", models::RowReader<Identity>{});
  const std::string origin = who && !who->empty() && !who->front().terminal_id.empty() ? who->front().terminal_id : "T1";
  const bool authority = who && !who->empty() && who->front().role == std::optional<std::string>("primary");

  std::map<std::string, OrderNote> orders;
  std::vector<std::string> order_sequence;
  std::vector<std::string> named;
  for (const auto& r : rows) {
    const bool of_order = std::any_of(kOrderTables.begin(), kOrderTables.end(),
                                      [&](const OrderTable& t) { return t.table == r.tbl; });
    if (of_order) {
      if (!r.owner || r.owner->empty()) continue;  // an owner gone with the row
      auto [at, fresh] = orders.try_emplace(*r.owner);
      if (fresh) order_sequence.push_back(*r.owner);
      note_order_row(at->second, r);
      continue;
    }
    std::string name;
    if (std::find(kRowTables.begin(), kRowTables.end(), r.tbl) != kRowTables.end()) {
      if (r.op != "w") continue;
      name = r.tbl + "/" + r.id;
    } else {
      for (const auto& t : set_up_tables()) {
        if (t.table == r.tbl) name = std::string(t.name);
      }
    }
    if (!name.empty() && std::find(named.begin(), named.end(), name) == named.end()) named.push_back(name);
  }

  std::vector<SyncPayload> payloads;
  if (!named.empty()) {
    auto entry = records_entry(conn, origin, named, authority);
    if (!entry) return err(fail(entry.error()));
    if (*entry) payloads.emplace_back(std::move(**entry));
  }
  for (const auto& id : order_sequence) {
    auto entry = order_entry(conn, origin, id, orders.at(id));
    if (!entry) return err(fail(entry.error()));
    if (*entry) payloads.emplace_back(std::move(**entry));
  }
  for (const auto& text : notes) {
    auto payload = json::from_json<SyncPayload>(text);
    if (!payload) return err(fail(payload.error()));
    payloads.push_back(std::move(payload).value());
  }
  for (auto& payload : payloads) {
    SyncMessage message = new_sync_message(origin, std::move(payload));
    message.seq = TRY(capture.log->take_number(conn, origin));
    TRY(capture.log->write_own_entry(conn, message));
    capture.sealed.push_back(std::move(message));
  }
  TRY(conn.execute("DELETE FROM temp.change_capture"));
  if (!notes.empty()) TRY(conn.execute("DELETE FROM temp.change_notes"));
  return {};
}

}  // namespace

OrderRecordsEvent order_records_of(std::string order_id, full_sync::FullSyncBundle&& bundle) {
  OrderRecordsEvent e;
  e.order_id = std::move(order_id);
  e.orders = std::move(bundle.orders);
  e.order_items = std::move(bundle.order_items);
  e.order_item_addons = std::move(bundle.order_item_addons);
  e.order_tax_breakdowns = std::move(bundle.order_tax_breakdowns);
  e.payments = std::move(bundle.payments);
  e.payment_refunds = std::move(bundle.payment_refunds);
  e.kots = std::move(bundle.kots);
  e.kot_items = std::move(bundle.kot_items);
  e.payment_refund_tax_breakdowns = std::move(bundle.payment_refund_tax_breakdowns);
  e.credit_notes = std::move(bundle.credit_notes);
  e.credit_note_items = std::move(bundle.credit_note_items);
  e.credit_note_tax_breakdowns = std::move(bundle.credit_note_tax_breakdowns);
  e.order_cancellations = std::move(bundle.order_cancellations);
  e.kot_cancellations = std::move(bundle.kot_cancellations);
  return e;
}

Status install_change_capture(db::Connection& conn, std::shared_ptr<SyncLog> log, SealedChanges sent) {
  auto fail = [](const std::string& cause) { return err("Failed to set up the change capture: " + cause); };
  auto hooks = std::make_shared<db::CommitHooks>();
  auto capture = std::make_shared<Capture>();
  capture->log = std::move(log);
  capture->sent = std::move(sent);
  capture->hooks = hooks.get();
  if (sqlite3_create_function_v2(conn.raw(), "tavolyn_capturing", 0, SQLITE_UTF8, capture.get(),
                                 capturing, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(sqlite3_errmsg(conn.raw()));
  }
  // What the capture notes lives in memory, never in a temporary file: it
  // is written at every change and read back at every commit. Set only when
  // it differs, since a change of it drops the connection's temporary tables.
  auto store = conn.query_one<std::int64_t>("PRAGMA temp_store");
  if (!store) return fail(store.error().text());
  if (*store != 2) {
    if (auto set = conn.execute_batch("PRAGMA temp_store = MEMORY"); !set) return fail(set.error().text());
  }
  auto sql = capture_sql(conn);
  if (!sql) return fail(sql.error());
  if (auto made = conn.execute_batch(*sql); !made) return fail(made.error().text());
  hooks->before = [capture](db::Connection& c) { return seal(c, *capture); };
  hooks->after = [capture](db::Connection&) {
    if (capture->sealed.empty()) return;
    auto sealed = std::exchange(capture->sealed, {});
    if (capture->sent) capture->sent(std::move(sealed));
  };
  hooks->idle = [capture](db::Connection& c) {
    if (!capture->noted) return;
    if (auto flushed = flush_outside_transactions(c); !flushed) {
      logger()->error("Failed to log changes written outside a transaction: {}", flushed.error());
    }
  };
  conn.set_commit_hooks(std::move(hooks));
  return {};
}

Status capture_changes(db::Database& db, std::shared_ptr<SyncLog> log, SealedChanges sent) {
  return db.set_connection_setup([log = std::move(log), sent = std::move(sent)](db::Connection& conn) {
    return install_change_capture(conn, log, sent);
  });
}

Result<std::shared_ptr<SyncLog>> plug_change_log(SyncManagerSlot& slot, std::shared_ptr<db::Database> db) {
  auto log = std::make_shared<SyncLog>(db);
  if (auto older = log->import_older_file(db->path().parent_path() / "sync_log.db"); !older) {
    logger()->warn("{}", older.error());
  }
  (void)log->prune();
  SealedChanges sent = slot.logged_sink();
  TRY(capture_changes(*db, log, sent));
  slot.set_change_log(log, [log, sent](db::Database& other) { return capture_changes(other, log, sent); });
  return log;
}

Status log_with_commit(db::Connection& conn, const SyncPayload& payload) {
  if (!conn.commit_hooks()) return {};
  auto noted = conn.execute("INSERT INTO temp.change_notes (payload) VALUES (?1)", serialize_sync_payload(payload));
  if (!noted) return err(noted.error().text());
  if (conn.in_transaction()) return {};
  return flush_outside_transactions(conn);
}

Status flush_outside_transactions(db::Connection& conn) {
  if (!conn.commit_hooks() || conn.in_transaction()) return {};
  auto pending = conn.query_one<std::int64_t>(
      "SELECT (SELECT COUNT(*) FROM temp.change_capture) + (SELECT COUNT(*) FROM temp.change_notes)");
  if (!pending) return err(pending.error().text());
  if (*pending == 0) return {};
  auto tables = conn.query_column<std::string>("SELECT DISTINCT tbl FROM temp.change_capture ORDER BY tbl");
  if (tables && !tables->empty()) {
    std::string list;
    for (const auto& t : *tables) list += (list.empty() ? "" : ", ") + t;
    logger()->warn("Rows of {} were written outside a transaction: logged after their commit", list);
  }
  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  if (auto done = tx->commit(); !done) return err(done.error().text());
  return {};
}

namespace {

// One of the billed rows as billed_rows selects it.
struct BilledRow {
  std::string key;
  std::string figures;
};
constexpr auto json_record(std::type_identity<BilledRow>) {
  using R = BilledRow;
  return json::record<R>("BilledRow", models::column("key", &R::key), models::column("figures", &R::figures));
}

constexpr const char* kBilledRows =
    "SELECT 'line:' || id AS key, quote(quantity) || '|' || quote(unit_price) || '|' || quote(tax_rate) || '|' || "
    "quote(discount_percent) || '|' || quote(discount_amount) || '|' || quote(is_comp) || '|' || "
    "quote(total_price) || '|' || quote(is_liquor) || '|' || quote(status) AS figures FROM order_items "
    "WHERE order_id = ?1 UNION ALL SELECT 'addon:' || a.id, a.order_item_id || '|' || quote(a.price) "
    "FROM order_item_addons a JOIN order_items i ON i.id = a.order_item_id WHERE i.order_id = ?1";

}  // namespace

Result<BilledRows> billed_rows(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(kBilledRows, models::RowReader<BilledRow>{}, order_id);
  if (!rows) return err(rows.error().text());
  BilledRows out;
  for (auto& row : *rows) out.emplace(std::move(row.key), std::move(row.figures));
  return out;
}

namespace {

// FNV-1a of a key and its figures, as one row adds it to the digest.
std::uint64_t row_hash(std::string_view key, std::string_view figures) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::string_view part : {key, std::string_view("\n"), figures}) {
    for (unsigned char ch : part) {
      h ^= ch;
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::string digest_text(std::uint64_t sum, std::size_t rows) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, sum >>= 4) out[static_cast<std::size_t>(i)] = kHex[sum & 0xf];
  return std::to_string(rows) + "-" + out;
}

// Column `i` of the row as SQL's `||` turns it into text (nothing for NULL,
// which makes the whole concatenation NULL).
bool append_as_text(std::string& out, sqlite3_stmt* row, int i) {
  switch (sqlite3_column_type(row, i)) {
    case SQLITE_NULL:
      return false;
    case SQLITE_FLOAT: {
      char buf[64];
      sqlite3_snprintf(sizeof buf, buf, "%!.15g", sqlite3_column_double(row, i));
      out += buf;
      return true;
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
      if (p != nullptr) out.append(p, static_cast<std::size_t>(sqlite3_column_bytes(row, i)));
      return true;
    }
  }
}

// Column `i` of the row as SQL's quote() writes it: a number in 15 digits, or
// in 21 when 15 do not read back as the same number, text in single quotes,
// NULL. Had two terminals' texts of one figure differed, each would take the
// other's copy of a bill for stale and bill it again.
void append_quoted(std::string& out, sqlite3_stmt* row, int i) {
  switch (sqlite3_column_type(row, i)) {
    case SQLITE_NULL:
      out += "NULL";
      return;
    case SQLITE_INTEGER:
      out += std::to_string(sqlite3_column_int64(row, i));
      return;
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(row, i);
      char buf[64];
      sqlite3_snprintf(sizeof buf, buf, "%!.15g", value);
      // Read back whatever the process's locale says of decimal points.
      double back = 0;
      const auto read = std::from_chars(buf, buf + std::strlen(buf), back);
      if (read.ec != std::errc() || back != value) sqlite3_snprintf(sizeof buf, buf, "%!.20e", value);
      out += buf;
      return;
    }
    case SQLITE_BLOB: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(row, i));
      const int n = sqlite3_column_bytes(row, i);
      out += "X'";
      for (int k = 0; k < n; ++k) {
        out += kHex[p[k] >> 4];
        out += kHex[p[k] & 0xf];
      }
      out += '\'';
      return;
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
      const std::string_view text(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(row, i)));
      out += '\'';
      for (char ch : text) {
        if (ch == '\'') out += '\'';
        out += ch;
      }
      out += '\'';
      return;
    }
  }
}

// The columns billed_rows quotes, read as they are stored: a line's id and
// figures, then an add-on's id, line and price.
constexpr const char* kBilledLines =
    "SELECT id, quantity, unit_price, tax_rate, discount_percent, discount_amount, is_comp, total_price, is_liquor, "
    "status FROM order_items WHERE order_id = ?1";
constexpr const char* kBilledAddons =
    "SELECT a.id, a.order_item_id, a.price FROM order_item_addons a JOIN order_items i ON i.id = a.order_item_id "
    "WHERE i.order_id = ?1";

}  // namespace

std::string billed_digest_of(const BilledRows& rows) {
  std::uint64_t sum = 0;
  for (const auto& [key, figures] : rows) sum += row_hash(key, figures);
  return digest_text(sum, rows.size());
}

Result<std::string> billed_digest(db::Connection& conn, std::string_view order_id) {
  // The same keys and figures as billed_rows, written here from the stored
  // values rather than by SQL's quote() and `||`, whose formatting of every
  // figure was most of what the digest cost an order's change; hashed as
  // they are read (a sum of each row's hash, which no order of the rows
  // changes), so that no map is built.
  std::uint64_t sum = 0;
  std::size_t rows = 0;
  std::string key, figures;
  auto each = [&](const char* sql, auto&& write) -> Status {
    auto stmt = conn.prepare_cached(sql);
    if (!stmt) return err(stmt.error().text());
    if (auto bound = stmt->bind_all(order_id); !bound) return err(bound.error().text());
    for (;;) {
      auto more = stmt->step();
      if (!more) return err(more.error().text());
      if (!*more) return {};
      key.clear();
      figures.clear();
      write(stmt->raw());
      sum += row_hash(key, figures);
      ++rows;
    }
  };
  TRY(each(kBilledLines, [&](sqlite3_stmt* row) {
    key = "line:";
    if (!append_as_text(key, row, 0)) key.clear();
    for (int i = 1; i <= 9; ++i) {
      if (i > 1) figures += '|';
      append_quoted(figures, row, i);
    }
  }));
  TRY(each(kBilledAddons, [&](sqlite3_stmt* row) {
    key = "addon:";
    if (!append_as_text(key, row, 0)) key.clear();
    if (append_as_text(figures, row, 1)) {
      figures += '|';
      append_quoted(figures, row, 2);
    }
  }));
  return digest_text(sum, rows);
}

}  // namespace tavolyn::sync
