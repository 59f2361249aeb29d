#include "sync/change_capture.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "common/time.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/received_stamps.hpp"
#include "sync/log_keeper.hpp"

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

// The customers' ledgers, whose rows written travel in one entry of their
// own with the customers they name, after the orders' entries: a charge or
// an earn is judged against its order's bill, which the receiver then holds.
constexpr std::string_view kCreditRows = "credit_transactions";
constexpr std::string_view kPointsRows = "loyalty_transactions";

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
      // The live state of a table travels as its own entry (kTableStateSql).
      {"tables", "tables", {"status", "current_order_id", "occupied_at", "notes", "covers", "updated_at"}},
  };
  return tables;
}

// A table's live state: the columns that move as the room does (a party
// seated, moved, merged away, gone), which travel from every terminal, as a
// table_status_changed entry of the table's whole state, noted under
// "table_state" with the status it had first in `former`.
constexpr const char* kTableStateSql =
    "CREATE TEMP TRIGGER IF NOT EXISTS tvc_table_state_u AFTER UPDATE OF status, current_order_id, occupied_at, "
    "covers, notes ON main.tables WHEN tavolyn_capturing() AND (NEW.status IS NOT OLD.status OR "
    "NEW.current_order_id IS NOT OLD.current_order_id OR NEW.occupied_at IS NOT OLD.occupied_at OR "
    "NEW.covers IS NOT OLD.covers OR NEW.notes IS NOT OLD.notes) BEGIN INSERT OR REPLACE INTO change_capture "
    "(tbl, id, op, owner, m0, m1, m2, former) VALUES ('table_state', NEW.id, 'w', NULL, NULL, NULL, NULL, "
    "COALESCE((SELECT former FROM change_capture WHERE tbl = 'table_state' AND id = NEW.id), OLD.status)); END;";
constexpr std::string_view kTableState = "table_state";

// `m0`..`m2`: of a row that travels by its changed columns (kByColumns),
// the columns its statements changed, bit i%62 of m(i/62) for the column at
// place i of the table (all bits set for a row inserted); NULL for every
// other row. `former`: of a line or KOT that the transaction moved to
// another order, the order it was under first (kMovedTables).
constexpr const char* kTempTables =
    "CREATE TEMP TABLE IF NOT EXISTS change_capture (tbl TEXT NOT NULL, id TEXT NOT NULL, op TEXT NOT NULL, "
    "owner TEXT, m0 INTEGER, m1 INTEGER, m2 INTEGER, former TEXT, PRIMARY KEY (tbl, id));"
    "CREATE TEMP TABLE IF NOT EXISTS change_notes (n INTEGER PRIMARY KEY, payload TEXT NOT NULL, "
    "passed_on INTEGER NOT NULL DEFAULT 0);";

// The change masks of a row: 62 columns to a mask, three masks.
constexpr std::size_t kMaskBits = 62;
constexpr std::size_t kMasks = 3;
using ColumnMasks = std::array<std::int64_t, kMasks>;

// The rows that a change may move from one order to another (merge_tables,
// split_table).
constexpr std::array<std::string_view, 2> kMovedTables{"order_items", "kots"};

// The rows that a change rewrites where they stand, and that travel as the
// columns it changed: an order's own row and its tax rows (every line
// recomputes both), and its lines (a ticket moves their statuses).
constexpr std::array<std::string_view, 3> kByColumns{"orders", "order_items", "order_tax_breakdown"};

// The name under which the log knows a row's version (SyncLog::is_own_row).
std::string row_key(std::string_view table, std::string_view id) { return std::string(table) + "/" + std::string(id); }

// The capture of one connection: what its triggers and hooks share.
struct Capture {
  std::shared_ptr<SyncLog> log;
  SealedChanges sent;
  db::CommitHooks* hooks = nullptr;  // the connection's, which own this capture
  bool noted = false;                // a trigger noted a row since the last seal
  std::vector<SyncMessage> sealed;   // by the last seal, for its commit
  std::vector<std::string> sealed_rows;  // the rows (row_key) the last seal's entries carried by columns or whole
  // For each field of the order's record and of its tax row's, in their
  // order: the place in the table of the column it mirrors (-1 for none).
  std::vector<int> order_places;
  std::vector<int> line_places;
  std::vector<int> tax_places;
};

// The triggers' condition: true while the connection writes its own
// changes; it also tells the seal that something was noted. With a table
// and a row's id (a row of kByColumns), a row written while the connection
// writes another terminal's change is no longer this terminal's version
// (SyncLog::note_foreign_row).
void capturing(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* capture = static_cast<Capture*>(sqlite3_user_data(ctx));
  const bool on = capture->hooks == nullptr || capture->hooks->paused == 0;
  if (on) capture->noted = true;
  if (!on && argc == 2 && capture->log) {
    const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* id = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (table != nullptr && id != nullptr) capture->log->note_foreign_row(row_key(table, id));
  }
  sqlite3_result_int(ctx, on ? 1 : 0);
}

// For each field of R's record: the place among `columns` of the column it
// mirrors, or -1.
template <class R>
std::vector<int> field_places(const std::vector<std::string>& columns) {
  std::vector<int> places;
  json::for_each_field(json::Codec<R>::spec.fields, [&](const auto& f) {
    auto at = std::find(columns.begin(), columns.end(), f.column_name);
    places.push_back(f.column_name.empty() || at == columns.end() ? -1 : static_cast<int>(at - columns.begin()));
  });
  return places;
}

// The fields of `row` whose columns `changed` names (but `skipped`), by
// their keys. A value absent is written as null, the record's leaving it
// out or not: it cleared the column.
template <class R>
void changed_fields(json::Object& out, const R& row, const ColumnMasks& changed, const std::vector<int>& places,
                    std::string_view skipped) {
  std::size_t field = 0;
  json::for_each_field(json::Codec<R>::spec.fields, [&](const auto& f) {
    const int place = field < places.size() ? places[field] : -1;
    ++field;
    if (place < 0 || static_cast<std::size_t>(place) >= kMaskBits * kMasks || f.key == skipped) return;
    if (((changed[static_cast<std::size_t>(place) / kMaskBits] >> (place % kMaskBits)) & 1) == 0) return;
    out.push_back(json::Member{std::string(f.key), json::to_value(row.*(f.member))});
  });
}


std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The masks an update of a row of `table` adds, over NEW and OLD: each
// column's bit set when its value changed; every bit when the table has more
// columns than the masks hold.
std::array<std::string, kMasks> update_masks(std::string_view table, const std::vector<std::string>& columns) {
  std::array<std::string, kMasks> out;
  if (columns.size() > kMaskBits * kMasks) {
    out.fill("-1");
    return out;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string& m = out[i / kMaskBits];
    if (!m.empty()) m += " | ";
    const std::string c = quoted_name(columns[i]);
    m += "((NEW." + c + " IS NOT OLD." + c + ") << " + std::to_string(i % kMaskBits) + ")";
  }
  for (std::size_t k = 0; k < kMasks; ++k) {
    if (out[k].empty()) out[k] = "0";
    out[k] = "(" + out[k] + ") | COALESCE((SELECT m" + std::to_string(k) + " FROM change_capture WHERE tbl = '" +
             std::string(table) + "' AND id = NEW.id), 0)";
  }
  return out;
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
// the update trigger to those columns. With `masks` (a table of
// kByColumns), each also notes which of its columns changed, and its rows'
// writes while the connection writes another terminal's change are told to
// the log. With `moves` (a table of kMovedTables), an update that gives a
// row another owner notes the owner it had first.
std::string triggers_for(std::string_view table, std::string_view id_of, std::string_view owner_of,
                         const std::vector<std::string>& update_of,
                         const std::optional<std::array<std::string, kMasks>>& masks = std::nullopt,
                         bool moves = false) {
  std::string out;
  auto one = [&](std::string_view event, std::string_view alias, std::string_view op) {
    const std::string name = "tvc_" + std::string(table) + "_" + std::string(op == "d" ? "d" : event.substr(0, 1));
    const std::string id = replace_all(std::string(id_of), "X.", std::string(alias) + ".");
    const std::string owner = replace_all(std::string(owner_of), "X.", std::string(alias) + ".");
    std::string row = "'" + std::string(table) + "', " + id + ", '" + std::string(op) + "', " + owner;
    for (std::size_t k = 0; k < kMasks; ++k) {
      if (!masks || op == "d") {
        row += ", NULL";
      } else {
        row += ", " + (event == "INSERT" ? std::string("-1") : (*masks)[k]);
      }
    }
    if (moves && event.starts_with("UPDATE")) {
      const std::string before = replace_all(std::string(owner_of), "X.", "OLD.");
      row += ", COALESCE((SELECT former FROM change_capture WHERE tbl = '" + std::string(table) + "' AND id = " + id +
             "), CASE WHEN " + before + " IS NOT " + owner + " THEN " + before + " END)";
    } else {
      row += ", NULL";
    }
    const std::string when =
        masks ? "tavolyn_capturing('" + std::string(table) + "', " + id + ")" : "tavolyn_capturing()";
    out += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + " AFTER " + std::string(event) + " ON main." +
           std::string(table) + " WHEN " + when + " BEGIN INSERT OR REPLACE INTO change_capture " +
           "(tbl, id, op, owner, m0, m1, m2, former) VALUES (" + row + "); END;";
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

Result<std::string> capture_sql(db::Connection& conn, Capture& capture) {
  std::string sql = kTempTables;
  std::map<std::string_view, std::vector<std::string>> by_columns;
  for (auto t : kByColumns) by_columns[t] = TRY(columns_of(conn, t));
  capture.order_places = field_places<models::Order>(by_columns["orders"]);
  capture.line_places = field_places<models::OrderItem>(by_columns["order_items"]);
  capture.tax_places = field_places<models::OrderTaxBreakdown>(by_columns["order_tax_breakdown"]);
  for (const auto& t : kOrderTables) {
    auto masked = by_columns.find(t.table);
    const bool moves = std::find(kMovedTables.begin(), kMovedTables.end(), t.table) != kMovedTables.end();
    sql += masked == by_columns.end()
               ? triggers_for(t.table, "X.id", t.order_of, {}, std::nullopt, moves)
               : triggers_for(t.table, "X.id", t.order_of, {}, update_masks(t.table, masked->second), moves);
  }
  for (auto t : kRowTables) sql += triggers_for(t, "X.id", "NULL", {});
  for (auto t : {kCreditRows, kPointsRows}) sql += triggers_for(t, "X.id", "NULL", {});
  for (const auto& t : set_up_tables()) {
    std::vector<std::string> watched;
    if (!t.not_set_up.empty()) {
      for (auto& c : TRY(columns_of(conn, t.table))) {
        if (std::find(t.not_set_up.begin(), t.not_set_up.end(), c) == t.not_set_up.end()) watched.push_back(c);
      }
    }
    sql += triggers_for(t.table, "''", "NULL", watched);
  }
  return sql + kTableStateSql;
}

// A noted row as the seal reads it.
struct NotedRow {
  std::string tbl;
  std::string id;
  std::string op;
  std::optional<std::string> owner;
  std::optional<std::int64_t> m0, m1, m2;
  std::optional<std::string> former;
};
constexpr auto json_record(std::type_identity<NotedRow>) {
  using R = NotedRow;
  return json::record<R>("NotedRow", models::column("tbl", &R::tbl), models::column("id", &R::id),
                         models::column("op", &R::op), models::column("owner", &R::owner),
                         models::column("m0", &R::m0), models::column("m1", &R::m1), models::column("m2", &R::m2),
                         models::column("former", &R::former));
}

// An entry noted for the commit, and whether it passes on another
// terminal's rows rather than this one's.
struct ChangeNote {
  std::string payload;
  bool passed_on = false;
};
constexpr auto json_record(std::type_identity<ChangeNote>) {
  return json::record<ChangeNote>("ChangeNote", models::column("payload", &ChangeNote::payload),
                                  models::column("passed_on", &ChangeNote::passed_on));
}

struct OrderNote {
  full_sync::OrderChanges rows;
  std::vector<std::string> removed;
  std::vector<std::string> removed_tax_rows;
  ColumnMasks changed{};  // of its own row, when written
  std::map<std::string, ColumnMasks, std::less<>> lines_changed;  // of its lines written, by id
  std::map<std::string, ColumnMasks, std::less<>> tax_changed;    // of its tax rows written, by id
};

// The masks a noted row carries; one noted without them counts as written whole.
ColumnMasks masks_of(const NotedRow& r) {
  return ColumnMasks{r.m0.value_or(-1), r.m1.value_or(-1), r.m2.value_or(-1)};
}

void add_masks(ColumnMasks& into, const ColumnMasks& more) {
  for (std::size_t k = 0; k < kMasks; ++k) into[k] |= more[k];
}

void note_order_row(OrderNote& o, const NotedRow& r) {
  const bool written = r.op == "w";
  auto& c = o.rows;
  const std::string_view t = r.tbl;
  if (t == "orders") {
    if (written) {
      c.top = c.tax_rows = true;
      add_masks(o.changed, masks_of(r));
    }
  } else if (t == "order_items") {
    (written ? c.lines : o.removed).push_back(r.id);
    c.line_cancellations = true;
    if (written) add_masks(o.lines_changed[r.id], masks_of(r));
  } else if (t == "order_item_addons") {
    if (written) c.addons.push_back(r.id);
  } else if (t == "order_tax_breakdown") {
    c.tax_rows = true;
    if (written) {
      add_masks(o.tax_changed[r.id], masks_of(r));
    } else {
      o.removed_tax_rows.push_back(r.id);
    }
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

bool whole_row(const ColumnMasks& changed) {
  return std::all_of(changed.begin(), changed.end(), [](std::int64_t m) { return m == -1; });
}

Result<std::optional<OrderRecordsEvent>> order_entry(db::Connection& conn, const Capture& capture,
                                                     std::string_view origin, const std::string& order_id,
                                                     const OrderNote& note) {
  OrderRecordsEvent e =
      order_records_of(order_id, TRY(full_sync::export_order_changes(conn, origin, order_id, note.rows)));
  e.removed_item_ids = note.removed;
  e.removed_tax_row_ids = note.removed_tax_rows;
  if (!e.orders.empty()) e.billed_digest = TRY(billed_digest(conn, order_id));
  // Where every terminal that applied this one's entries holds the row the
  // change was made on (its own last entry of the row carried it), the
  // columns it changed are enough.
  auto by_columns = [&](std::string_view table, std::string_view id, const ColumnMasks& changed) {
    return !whole_row(changed) && capture.log && capture.log->is_own_row(row_key(table, id));
  };
  if (!e.orders.empty() && by_columns("orders", order_id, note.changed)) {
    const models::Order& order = e.orders.front();
    json::Object columns;
    changed_fields(columns, order, note.changed, capture.order_places, "updatedAt");
    columns.push_back(json::Member{"updatedAt", json::Value(order.updated_at)});
    e.order_columns = json::Value(std::move(columns));
    e.orders.clear();
  }
  // The rows of a list that go by their changed columns, each with its id,
  // out of the list; a row this change did not write (of the tax rows, all
  // of which travel) named by its id alone.
  auto take_by_columns = [&](auto& rows, std::string_view table, const auto& noted, const std::vector<int>& places,
                             std::optional<json::Value>& into) {
    json::Array taken;
    std::erase_if(rows, [&](const auto& row) {
      auto at = noted.find(row.id);
      const ColumnMasks changed = at == noted.end() ? ColumnMasks{} : at->second;
      if (!by_columns(table, row.id, changed)) return false;
      json::Object columns{json::Member{"id", json::Value(row.id)}};
      changed_fields(columns, row, changed, places, "id");
      taken.push_back(json::Value(std::move(columns)));
      return true;
    });
    if (!taken.empty()) into = json::Value(std::move(taken));
  };
  take_by_columns(e.order_items, "order_items", note.lines_changed, capture.line_places, e.line_columns);
  take_by_columns(e.order_tax_breakdowns, "order_tax_breakdown", note.tax_changed, capture.tax_places,
                  e.tax_row_columns);
  const bool empty = e.orders.empty() && e.order_items.empty() && e.order_item_addons.empty() &&
                     e.order_tax_breakdowns.empty() && e.payments.empty() && e.payment_refunds.empty() &&
                     e.kots.empty() && e.kot_items.empty() && e.payment_refund_tax_breakdowns.empty() &&
                     e.credit_notes.empty() && e.order_cancellations.empty() && e.kot_cancellations.empty() &&
                     e.removed_item_ids.empty() && e.removed_tax_row_ids.empty();
  if (empty && !e.order_columns && !e.line_columns && !e.tax_row_columns) return std::optional<OrderRecordsEvent>{};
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

// A table's live state as a row.
struct LiveTable {
  std::string id;
  std::string table_number;
  std::string status;
  std::optional<std::string> current_order_id;
  std::optional<std::int64_t> covers;
  std::optional<std::string> notes;
  std::optional<std::string> occupied_at;
  std::optional<std::string> updated_at;
};
constexpr auto json_record(std::type_identity<LiveTable>) {
  using R = LiveTable;
  return json::record<R>("LiveTable", models::column("id", &R::id), models::column("table_number", &R::table_number),
                         models::column("status", &R::status), models::column("current_order_id", &R::current_order_id),
                         models::column("covers", &R::covers), models::column("notes", &R::notes),
                         models::column("occupied_at", &R::occupied_at), models::column("updated_at", &R::updated_at));
}

// The entry of a table whose live state the transaction changed: the whole
// state as it stands now; none for a table gone meanwhile.
Result<std::optional<TableStatusChangedEvent>> table_state_entry(db::Connection& conn, const NotedRow& noted) {
  auto rows = conn.query_map(
      "SELECT id, table_number, status, current_order_id, covers, notes, occupied_at, updated_at FROM tables "
      "WHERE id = ?1",
      models::RowReader<LiveTable>{}, noted.id);
  if (!rows) return err(rows.error().text());
  if (rows->empty()) return std::optional<TableStatusChangedEvent>{};
  LiveTable& t = rows->front();
  TableStatusChangedEvent e{t.id, t.table_number, noted.former.value_or(t.status), t.status, t.current_order_id};
  e.covers = t.covers;
  e.notes = t.notes;
  e.occupied_at = t.occupied_at;
  e.updated_at = t.updated_at;
  return std::optional<TableStatusChangedEvent>(std::move(e));
}

struct Identity {
  std::string terminal_id;
  std::optional<std::string> role;
};
constexpr auto json_record(std::type_identity<Identity>) {
  using R = Identity;
  return json::record<R>("Identity", models::column("terminal_id", &R::terminal_id), models::column("role", &R::role));
}

// The rows of kByColumns that `entry` carries, whole or by their columns:
// once it commits, they are as this terminal's entry has them everywhere.
void note_rows_carried(std::vector<std::string>& rows, const OrderRecordsEvent& entry) {
  for (const auto& left : entry.moved_from) note_rows_carried(rows, left);
  if (!entry.orders.empty() || entry.order_columns) rows.push_back(row_key("orders", entry.order_id));
  auto by_id = [&](std::string_view table, const std::optional<json::Value>& columns) {
    if (!columns || !columns->is_array()) return;
    for (const auto& row : columns->as_array()) {
      if (const json::Value* id = row.find("id"); id != nullptr && id->is_string()) {
        rows.push_back(row_key(table, id->as_string()));
      }
    }
  };
  for (const auto& line : entry.order_items) rows.push_back(row_key("order_items", line.id));
  by_id("order_items", entry.line_columns);
  for (const auto& tax : entry.order_tax_breakdowns) rows.push_back(row_key("order_tax_breakdown", tax.id));
  by_id("order_tax_breakdown", entry.tax_row_columns);
}

// Turns what was noted into numbered entries, written in the transaction
// open on `conn`, and keeps them for the commit's `after`.
db::DbResult<void> seal(db::Connection& conn, Capture& capture) {
  capture.sealed.clear();
  capture.sealed_rows.clear();
  if (!capture.noted) {
    auto notes = TRY(conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM temp.change_notes)"));
    if (notes == 0) return {};
  }
  capture.noted = false;
  auto rows = TRY(conn.query_map("SELECT tbl, id, op, owner, m0, m1, m2, former FROM temp.change_capture ORDER BY rowid",
                                 models::RowReader<NotedRow>{}));
  auto notes = TRY(conn.query_map("SELECT payload, passed_on FROM temp.change_notes ORDER BY n",
                                  models::RowReader<ChangeNote>{}));
  if (rows.empty() && notes.empty()) return {};
  auto fail = [](const std::string& text) { return db::DbError::other("Failed to log the change: " + text); };

  auto who = conn.query_map("SELECT terminal_id, role FROM terminal_config WHERE id = 1", models::RowReader<Identity>{});
  const std::string origin = who && !who->empty() && !who->front().terminal_id.empty() ? who->front().terminal_id : "T1";
  const bool authority = who && !who->empty() && who->front().role == std::optional<std::string>("primary");

  std::map<std::string, OrderNote> orders;
  std::vector<std::string> order_sequence;
  std::vector<std::string> named;
  // The orders that lines or KOTs moved between go in one entry, that of an
  // order they moved to, the others as its moved_from: a receiver takes
  // every bill of the move with it. Each order points towards that order.
  std::map<std::string, std::string> moved_into;
  const auto carrier = [&](std::string id) {
    for (auto next = moved_into.find(id); next != moved_into.end(); next = moved_into.find(id)) id = next->second;
    return id;
  };
  const auto note_order = [&](const std::string& id) -> OrderNote& {
    auto [at, fresh] = orders.try_emplace(id);
    if (fresh) order_sequence.push_back(id);
    return at->second;
  };
  std::vector<NotedRow> tables;
  full_sync::LedgerRowIds ledger_rows;
  for (const auto& r : rows) {
    if (r.tbl == kTableState) {
      tables.push_back(r);
      continue;
    }
    if (r.tbl == kCreditRows || r.tbl == kPointsRows) {
      // A ledger row is never taken back by another terminal: its deletion
      // (this terminal's housekeeping) travels to no one.
      if (r.op == "w") (r.tbl == kCreditRows ? ledger_rows.credit : ledger_rows.points).push_back(r.id);
      continue;
    }
    const bool of_order = std::any_of(kOrderTables.begin(), kOrderTables.end(),
                                      [&](const OrderTable& t) { return t.table == r.tbl; });
    if (of_order) {
      if (!r.owner || r.owner->empty()) continue;  // an owner gone with the row
      note_order_row(note_order(*r.owner), r);
      if (r.op == "w" && r.former && !r.former->empty() && *r.former != *r.owner) {
        (void)note_order(*r.former);
        const std::string to = carrier(*r.owner), from = carrier(*r.former);
        if (from != to) moved_into.emplace(from, to);
      }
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

  // The customers the ledger rows name go with them, once: a customer's
  // row taken before its new ledger rows would be taken with its figures,
  // which the rows then move again.
  std::optional<full_sync::FullSyncBundle> ledgers;
  if (!ledger_rows.credit.empty() || !ledger_rows.points.empty()) {
    auto read = full_sync::export_ledger_rows(conn, ledger_rows);
    if (!read) return err(fail(read.error()));
    ledgers = std::move(read).value();
    for (const auto& c : ledgers->customers) std::erase(named, row_key("customers", c.id));
  }
  std::vector<SyncPayload> payloads;
  if (!named.empty()) {
    auto entry = records_entry(conn, origin, named, authority);
    if (!entry) return err(fail(entry.error()));
    if (*entry) payloads.emplace_back(std::move(**entry));
  }
  for (const auto& id : order_sequence) {
    if (carrier(id) != id) continue;
    auto entry = order_entry(conn, capture, origin, id, orders.at(id));
    if (!entry) return err(fail(entry.error()));
    std::vector<OrderRecordsEvent> moved_from;
    for (const auto& other : order_sequence) {
      if (other == id || carrier(other) != id) continue;
      auto left = order_entry(conn, capture, origin, other, orders.at(other));
      if (!left) return err(fail(left.error()));
      if (*left) moved_from.push_back(std::move(**left));
    }
    if (!*entry && moved_from.empty()) continue;
    OrderRecordsEvent e = *entry ? std::move(**entry) : OrderRecordsEvent{};
    e.order_id = id;
    e.moved_from = std::move(moved_from);
    // A terminal of an earlier release knows no moved_from and cannot move
    // a row (older_peer.hpp): each order the move left gets an entry of its
    // own before the move's, naming the order and the one its rows moved to
    // and carrying nothing else, which such a terminal is sent as that
    // order's copy without the moved rows. A terminal of this release takes
    // the rows with the move's entry that follows.
    for (const auto& from : e.moved_from) {
      OrderRecordsEvent note;
      note.order_id = from.order_id;
      note.moved_to = id;
      payloads.emplace_back(std::move(note));
    }
    payloads.emplace_back(std::move(e));
  }
  // After the orders: a table names its order, which a receiver then holds.
  for (const auto& t : tables) {
    auto state = table_state_entry(conn, t);
    if (!state) return err(fail(state.error()));
    if (*state) payloads.emplace_back(std::move(**state));
  }
  if (ledgers) {
    if (auto entry = ledger_rows_entry(*ledgers)) payloads.emplace_back(std::move(*entry));
  }
  // Where this terminal's own version of a row goes out; another's passed on does not make it so.
  std::vector<bool> own_version(payloads.size(), true);
  for (const auto& note : notes) {
    auto payload = json::from_json<SyncPayload>(note.payload);
    if (!payload) return err(fail(payload.error()));
    payloads.push_back(std::move(payload).value());
    own_version.push_back(!note.passed_on);
  }
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    SyncPayload& payload = payloads[i];
    if (const auto* order = std::get_if<OrderRecordsEvent>(&payload); order != nullptr && own_version[i]) {
      note_rows_carried(capture.sealed_rows, *order);
    }
    SyncMessage message = new_sync_message(origin, std::move(payload));
    message.seq = TRY(capture.log->take_number(conn, origin));
    TRY(capture.log->write_own_entry(conn, message, authority));
    capture.sealed.push_back(std::move(message));
  }
  TRY(conn.execute("DELETE FROM temp.change_capture"));
  if (!notes.empty()) TRY(conn.execute("DELETE FROM temp.change_notes"));
  return {};
}

// The connection's commit, sealed: found again through the connection's
// hooks by what its receivers do (capture_of).
struct Seal {
  std::shared_ptr<Capture> capture;
  db::DbResult<void> operator()(db::Connection& conn) const { return seal(conn, *capture); }
};

const Capture* capture_of(db::Connection& conn) {
  const auto& hooks = conn.commit_hooks();
  if (!hooks) return nullptr;
  const auto* sealing = hooks->before.target<Seal>();
  return sealing != nullptr ? sealing->capture.get() : nullptr;
}

}  // namespace

std::optional<RecordsChangedEvent> ledger_rows_entry(const full_sync::FullSyncBundle& rows) {
  std::vector<std::string> changed;
  if (!rows.customers.empty()) changed.emplace_back("customers");
  if (!rows.credit_transactions.empty()) changed.emplace_back(kCreditRows);
  if (!rows.loyalty_transactions.empty()) changed.emplace_back(kPointsRows);
  if (changed.empty()) return std::nullopt;
  return RecordsChangedEvent{std::move(changed), json::to_json(rows)};
}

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

namespace {

Result<std::optional<models::Order>> held_order(db::Connection& conn, std::string_view order_id) {
  full_sync::OrderChanges top;
  top.top = true;
  auto held = TRY(full_sync::export_order_changes(conn, "", order_id, top));
  if (held.orders.empty()) return std::optional<models::Order>{};
  return std::optional<models::Order>(std::move(held.orders.front()));
}

// The row as a tree without its stamp: what two copies of it are compared by.
json::Value without_stamp(const models::Order& order) {
  json::Value tree = json::to_value(order);
  std::erase_if(tree.as_object(), [](const json::Member& m) { return m.key == "updatedAt"; });
  return tree;
}

}  // namespace

namespace {

// `row` with the members of `columns` laid over it (an "id" among them left
// as the row has it).
template <class R>
Result<R> laid_over(const R& row, const json::Value& columns) {
  if (!columns.is_object()) return err(std::string("not an object"));
  json::Value tree = json::to_value(row);
  for (const json::Member& changed : columns.as_object()) {
    if (changed.key == "id") continue;
    if (json::Value* at = tree.find(changed.key)) {
      *at = changed.value;
    } else {
      tree.as_object().push_back(changed);
    }
  }
  return json::from_value<R>(tree, json::TreePolicy::SyncPayload);
}

}  // namespace

namespace {

// Each row of `columns` (its "id" and changed columns) laid over the row of
// that id among `held`, into `into`; true when one of them is not held here.
template <class R>
Result<bool> lay_over_held(const json::Value& columns, const std::vector<R>& held, json::CompactRows<R>& into,
                           std::string_view what) {
  if (!columns.is_array()) return err("Failed to read the " + std::string(what) + "' changed columns: not a list");
  bool missing = false;
  for (const json::Value& row : columns.as_array()) {
    const json::Value* id = row.find("id");
    auto at = std::find_if(held.begin(), held.end(),
                           [&](const R& h) { return id != nullptr && id->is_string() && h.id == id->as_string(); });
    if (at == held.end()) {
      missing = true;
      continue;
    }
    auto laid = laid_over(*at, row);
    if (!laid) return err("Failed to read the " + std::string(what) + "' changed columns: " + laid.error());
    into.push_back(std::move(laid).value());
  }
  return missing;
}

// The lines `lines` names as held here: of `order_id`, or, for a line the
// change moved into it, of the order that holds it here still.
Result<std::vector<models::OrderItem>> held_lines(db::Connection& conn, const std::string& order_id,
                                                  full_sync::OrderChanges lines) {
  auto held = TRY(full_sync::export_order_changes(conn, "", order_id, lines)).order_items;
  std::erase_if(lines.lines, [&](const std::string& id) {
    return std::any_of(held.begin(), held.end(), [&](const models::OrderItem& h) { return h.id == id; });
  });
  if (lines.lines.empty()) return std::vector<models::OrderItem>(held.begin(), held.end());
  auto elsewhere = conn.query_column<std::string>(
      "SELECT DISTINCT order_id FROM order_items WHERE id IN (SELECT value FROM json_each(?1))",
      json::to_json(lines.lines));
  if (!elsewhere) return err("Failed to read the lines' changed columns: " + elsewhere.error().text());
  std::vector<models::OrderItem> out(held.begin(), held.end());
  for (const auto& other : *elsewhere) {
    auto moved = TRY(full_sync::export_order_changes(conn, "", other, lines)).order_items;
    out.insert(out.end(), moved.begin(), moved.end());
  }
  return out;
}

}  // namespace

Result<WholeRows> whole_rows_of(db::Connection& conn, const OrderRecordsEvent& copy) {
  WholeRows out{copy, false, {}};
  OrderRecordsEvent& rows = out.rows;
  rows.order_columns.reset();
  rows.line_columns.reset();
  rows.tax_row_columns.reset();
  if (copy.order_columns) {
    auto held = TRY(held_order(conn, copy.order_id));
    if (!held) return err("FOREIGN KEY constraint failed: order " + copy.order_id + " is not held here yet");
    auto laid = laid_over(*held, *copy.order_columns);
    if (!laid) return err("Failed to read the order's changed columns: " + laid.error());
    rows.orders.assign(1, std::move(laid).value());
  }
  if (copy.line_columns) {
    full_sync::OrderChanges lines;
    if (copy.line_columns->is_array()) {
      for (const auto& line : copy.line_columns->as_array()) {
        if (const json::Value* id = line.find("id"); id != nullptr && id->is_string()) lines.lines.push_back(id->as_string());
      }
    }
    const auto held = TRY(held_lines(conn, copy.order_id, lines));
    // A line not held here any more went with a cancellation, and never comes back.
    (void)TRY(lay_over_held(*copy.line_columns, held, rows.order_items, "lines"));
  }
  if (copy.tax_row_columns) {
    full_sync::OrderChanges taxes;
    taxes.tax_rows = true;
    const auto held = TRY(full_sync::export_order_changes(conn, "", copy.order_id, taxes)).order_tax_breakdowns;
    out.incomplete = TRY(lay_over_held(*copy.tax_row_columns, held, rows.order_tax_breakdowns, "tax rows"));
  }
  // Weighed as it will be written: a stamp ahead of this terminal's clock
  // weighs as the moment it came, whether it came whole or as a column.
  const auto now = std::chrono::system_clock::now();
  for (auto& order : rows.orders) {
    if (full_sync::bound_received_stamp(order.updated_at, now)) {
      logger()->info("Order {}: its copy's stamp names a time ahead of this terminal's clock; it weighs as {}",
                     order.id, order.updated_at);
    }
  }
  rows.moved_from.clear();
  for (const auto& left : copy.moved_from) out.moved_from.push_back(TRY(whole_rows_of(conn, left)));
  return out;
}

Status answer_an_older_copy(db::Connection& conn, const models::Order& copy) {
  const Capture* capture = capture_of(conn);
  if (capture == nullptr || !capture->log || !capture->log->is_own_row(row_key("orders", copy.id))) return {};
  auto held = TRY(held_order(conn, copy.id));
  if (!held || without_stamp(*held) == without_stamp(copy)) return {};
  // An order merged away takes no copy anywhere (orders::merge_received_order):
  // its row going again would only stamp it anew here.
  if (held->status == "cancelled" && held->cancel_reason &&
      held->cancel_reason->starts_with(orders::kMergedIntoPrefix)) {
    return {};
  }
  // Only a copy older than the row held: one newer that could not be taken
  // (an owner of it not held here) is no change of this terminal's.
  auto older = conn.query_one<std::int64_t>(
      "SELECT COALESCE(stamp_instant(?1) < stamp_instant(?2), ?1 < ?2)", copy.updated_at, held->updated_at);
  if (!older) return err(older.error().text());
  if (*older == 0) return {};
  // Stamped anew: a terminal that laid this one's columns over a row of its
  // own takes the whole row over it, whatever the status it holds; at the
  // same stamp it would keep a status further along.
  const std::string stamp = format_local_rfc3339(std::chrono::system_clock::now());
  if (auto restamped = orders::restamp(conn, copy.id, stamp); !restamped) return err(restamped.error().text());
  full_sync::OrderChanges whole;
  whole.top = whole.tax_rows = true;
  OrderRecordsEvent entry = order_records_of(copy.id, TRY(full_sync::export_order_changes(conn, "", copy.id, whole)));
  entry.billed_digest = TRY(billed_digest(conn, copy.id));
  logger()->info("Order {} was changed here after the copy of {} that came: its row goes again whole", copy.id,
                 copy.updated_at);
  return log_with_commit(conn, entry);
}

Status install_change_capture(db::Connection& conn, std::shared_ptr<SyncLog> log, SealedChanges sent) {
  auto fail = [](const std::string& cause) { return err("Failed to set up the change capture: " + cause); };
  auto hooks = std::make_shared<db::CommitHooks>();
  auto capture = std::make_shared<Capture>();
  capture->log = std::move(log);
  capture->sent = std::move(sent);
  capture->hooks = hooks.get();
  for (int args : {0, 2}) {
    if (sqlite3_create_function_v2(conn.raw(), "tavolyn_capturing", args, SQLITE_UTF8, capture.get(), capturing,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(sqlite3_errmsg(conn.raw()));
    }
  }
  // A connection made anew may stand on a file made anew (a restore): no
  // row of it is known to be this terminal's version yet.
  if (capture->log) capture->log->forget_own_rows();
  // What the capture notes lives in memory, never in a temporary file: it
  // is written at every change and read back at every commit. Set only when
  // it differs, since a change of it drops the connection's temporary tables.
  auto store = conn.query_one<std::int64_t>("PRAGMA temp_store");
  if (!store) return fail(store.error().text());
  if (*store != 2) {
    if (auto set = conn.execute_batch("PRAGMA temp_store = MEMORY"); !set) return fail(set.error().text());
  }
  auto sql = capture_sql(conn, *capture);
  if (!sql) return fail(sql.error());
  if (auto made = conn.execute_batch(*sql); !made) return fail(made.error().text());
  hooks->before = Seal{capture};
  hooks->after = [capture](db::Connection&) {
    if (capture->log) capture->log->note_own_rows(std::exchange(capture->sealed_rows, {}));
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

Result<std::shared_ptr<SyncLog>> plug_change_log(SyncManagerSlot& slot, std::shared_ptr<db::Database> db,
                                                 OwnEntriesTold told) {
  auto log = std::make_shared<SyncLog>(db);
  // An older release's numbering now, before anything is numbered; its
  // entries and every prune follow on the keeper's thread, so that the
  // start never waits for them.
  const auto older = db->path().parent_path() / "sync_log.db";
  if (auto numbered = log->take_older_numbering(older); !numbered) logger()->warn("{}", numbered.error());
  SealedChanges sent = slot.logged_sink();
  if (told) {
    sent = [told = std::move(told), posted = std::move(sent)](std::vector<SyncMessage> entries) {
      told(entries);
      posted(std::move(entries));
    };
  }
  TRY(capture_changes(*db, log, sent));
  slot.set_change_log(log, [log, sent](db::Database& other) { return capture_changes(other, log, sent); });
  slot.keep_alive(std::make_shared<LogKeeper>(log, older));
  return log;
}

Status log_with_commit(db::Connection& conn, const SyncPayload& payload, LoggedRows rows) {
  if (!conn.commit_hooks()) return {};
  auto noted = conn.execute("INSERT INTO temp.change_notes (payload, passed_on) VALUES (?1, ?2)",
                            serialize_sync_payload(payload), std::int64_t{rows == LoggedRows::passed_on ? 1 : 0});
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

// `value` as SQLite's "%!.15g" writes it, when that is its shortest text
// that reads back (std::to_chars): a number of 15 significant digits at most
// that %g writes without an exponent (0.0001 up to below 10^15), which
// rounding to 15 digits leaves as it is. Most figures of a bill are such
// numbers (prices, rates, whole paise), and this is a fraction of the cost
// of SQLite's formatting and the reading back. False for any other number.
bool append_short_real(std::string& out, double value) {
  const double size = std::fabs(value);
  if (value == 0) {
    if (std::signbit(value)) return false;
    out += "0.0";
    return true;
  }
  if (!(size >= 1e-4 && size < 1e15)) return false;
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return false;
  int digits = 0;
  bool significant = false, point = false;
  for (const char* p = buf; p < written.ptr; ++p) {
    if (*p == '.') {
      point = true;
    } else if (*p != '-') {
      significant = significant || *p != '0';
      if (significant) ++digits;
    }
  }
  if (digits > 15) return false;
  out.append(buf, written.ptr);
  // "%!.15g" keeps one decimal of a whole number.
  if (!point) out += ".0";
  return true;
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
      if (append_short_real(out, value)) return;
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

// The columns of the billed rows, read as they are stored: a line's id and
// figures, then an add-on's id, line and price.
constexpr const char* kBilledLines =
    "SELECT id, quantity, unit_price, tax_rate, discount_percent, discount_amount, is_comp, total_price, is_liquor, "
    "status FROM order_items WHERE order_id = ?1";
constexpr const char* kBilledAddons =
    "SELECT a.id, a.order_item_id, a.price FROM order_item_addons a JOIN order_items i ON i.id = a.order_item_id "
    "WHERE i.order_id = ?1";

// Each of the rows a terminal bills `order_id` from, its key and figures
// handed to `take` as they are read: written from the stored values as
// SQL's `'line:' || id` and `quote(quantity) || '|' || ...` would write
// them, whose formatting of every figure was most of what reading them cost
// an order's change. A key of NULL is empty, and so are the figures of an
// add-on whose line is NULL.
template <class Take>
Status each_billed_row(db::Connection& conn, std::string_view order_id, Take&& take) {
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
      take(key, figures);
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
  return each(kBilledAddons, [&](sqlite3_stmt* row) {
    key = "addon:";
    if (!append_as_text(key, row, 0)) key.clear();
    if (append_as_text(figures, row, 1)) {
      figures += '|';
      append_quoted(figures, row, 2);
    }
  });
}

}  // namespace

Result<BilledRows> billed_rows(db::Connection& conn, std::string_view order_id) {
  BilledRows out;
  TRY(each_billed_row(conn, order_id, [&](const std::string& key, const std::string& figures) {
    out.emplace(key, figures);
  }));
  return out;
}

std::string billed_digest_of(const BilledRows& rows) {
  std::uint64_t sum = 0;
  for (const auto& [key, figures] : rows) sum += row_hash(key, figures);
  return digest_text(sum, rows.size());
}

Result<std::string> billed_digest(db::Connection& conn, std::string_view order_id) {
  // Hashed as they are read (a sum of each row's hash, which no order of
  // the rows changes), so that no map is built.
  std::uint64_t sum = 0;
  std::size_t rows = 0;
  TRY(each_billed_row(conn, order_id, [&](const std::string& key, const std::string& figures) {
    sum += row_hash(key, figures);
    ++rows;
  }));
  return digest_text(sum, rows);
}

}  // namespace tavolyn::sync
