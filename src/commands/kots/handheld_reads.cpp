/*
 * Reads KOTs for captains' lists and the kitchen displays. The shared SELECT heads are put
 * together once as static strings, and the readers append their own WHERE, order and limit.
 * Captains' KOTs take the order's fields from the joined row and their lines from a second query;
 * display rows come back without lines. Display lists are paged: next_after of one page goes back
 * in as after for the next, and its absence means the end.
 */
#include "commands/kots/handheld_reads.hpp"

#include <algorithm>

#include "commands/kots/kots.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"

namespace tavolyn::kots {

// The aliases o and ao come from kKotOrderJoins, so a statement using these columns needs those
// joins. The text ends in a space so that FROM can follow directly.
const std::string& kot_with_order_columns() {
  static const std::string columns =
      "SELECT " + std::string(KOT_COLUMNS) +
      ", o.order_type, o.table_number, o.customer_name, o.source, ao.platform_order_number ";
  return columns;
}

const std::string& kot_with_order_select() {
  static const std::string select = kot_with_order_columns() + "FROM kots k" + kKotOrderJoins + " ";
  return select;
}

namespace {

// A KOT and its order's fields, read from the same row.
struct KotWithOrder {
  models::Kot kot;
  models::OrderKitchenHeader order;
};
constexpr auto json_record(std::type_identity<KotWithOrder>) {
  return json::record<KotWithOrder>("KotWithOrder", models::same_row("kot", &KotWithOrder::kot),
                                    models::same_row("order", &KotWithOrder::order));
}

models::Kot joined(KotWithOrder&& read) {
  models::Kot kot = std::move(read.kot);
  kot.order_type = std::move(read.order.order_type);
  kot.table_number = std::move(read.order.table_number);
  kot.customer_name = std::move(read.order.customer_name);
  kot.source = std::move(read.order.source);
  kot.platform_order_number = std::move(read.order.platform_order_number);
  return kot;
}

// The KOT's lines; a list that cannot be read leaves it without them.
void fill_lines(db::Connection& conn, models::Kot& kot) {
  auto lines = fetch_kot_items(conn, kot.id);
  if (lines) kot.items = std::move(lines).value();
}

}  // namespace

// Fills no lines, as a row callback has no connection to read them with; whoever needs them must
// fetch them afterwards.
db::DbResult<models::Kot> kot_with_order_from_row(const db::Row& row) {
  return joined(TRY(models::from_row<KotWithOrder>(row)));
}

Result<models::Kot> fetch_kot_with_order(db::Connection& conn, std::string_view kot_id) {
  static const std::string sql = kot_with_order_select() + "WHERE k.id = ?1";
  auto kot = conn.query_row(sql, kot_with_order_from_row, kot_id);
  if (!kot) return err("KOT not found: " + kot.error().text());
  fill_lines(conn, *kot);
  return std::move(kot).value();
}

models::ReadableRows<models::Kot> list_captain_kots(db::Connection& conn, std::string_view captain_id,
                                                    const std::optional<std::string>& status, std::int64_t limit) {
  static const std::string kAll = kot_with_order_select() + "WHERE k.captain_id = ?1 ORDER BY k.created_at DESC LIMIT ?2";
  // The limit is ?3 here and ?2 without a status, so binds must grow in the order captain, status,
  // limit, and the same test on status must pick the text.
  static const std::string kOfStatus =
      kot_with_order_select() + "WHERE k.captain_id = ?1 AND k.status = ?2 ORDER BY k.created_at DESC LIMIT ?3";
  std::vector<db::Value> binds{std::string(captain_id)};
  if (status) binds.emplace_back(*status);
  binds.emplace_back(limit);
  auto rows = TRY(models::read_readable_rows<KotWithOrder>(conn, status ? kOfStatus : kAll, binds));
  std::vector<models::Kot> kots;
  kots.reserve(rows.size());
  for (auto& row : rows) kots.push_back(joined(std::move(row)));
  // A list whose lines cannot be read goes without them, as one ticket does.
  (void)fill_kots_items(conn, kots);
  return kots;
}

// Standing means not cancelled; every other status counts. count_standing_kots repeats the
// condition, and the two must change together to agree.
db::DbResult<std::vector<std::string>> standing_kot_ids(db::Connection& conn, std::string_view order_id) {
  return conn.query_column<std::string>(
      "SELECT id FROM kots WHERE order_id = ?1 AND status != 'cancelled' ORDER BY created_at DESC", order_id);
}

db::DbResult<std::int64_t> count_standing_kots(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int64_t>("SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status != 'cancelled'",
                                      order_id);
}

db::DbResult<models::KotHeader> read_kot_header(db::Connection& conn, std::string_view kot_id) {
  return conn.query_row("SELECT status, station, order_id, captain_id, kot_number FROM kots WHERE id = ?1",
                        models::RowReader<models::KotHeader>{}, kot_id);
}

db::DbResult<std::string> kot_number_of_line(db::Connection& conn, std::string_view order_item_id) {
  return conn.query_one<std::string>(
      "SELECT k.kot_number FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1 LIMIT 1",
      order_item_id);
}

// A KOT without a business date is placed by the first ten characters of created_at, so
// YYYY-MM-DDTHH:MM:SS counts for YYYY-MM-DD. The LEFT JOIN keeps a KOT whose order row is missing,
// with table and order number null. Past kSnapshotKotLimit the oldest drop out.
models::ReadableRows<models::SnapshotKot> list_day_kots_of_captain(db::Connection& conn, std::string_view captain_id,
                                                                   std::string_view business_date) {
  return models::read_readable_rows<models::SnapshotKot>(
      conn,
      "SELECT k.id AS id, k.order_id AS order_id, k.kot_number AS kot_number, k.station AS station, "
      "k.status AS status, k.priority AS priority, k.captain_id AS captain_id, o.table_number AS table_number, "
      "o.order_number AS order_number FROM kots k LEFT JOIN orders o ON k.order_id = o.id "
      "WHERE k.captain_id = ?1 AND k.status != 'cancelled' "
      "AND COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10)) = ?2 ORDER BY k.created_at DESC LIMIT " +
          std::to_string(kSnapshotKotLimit),
      {std::string(captain_id), std::string(business_date)});
}

// ---------------------------------------------------------------- the kitchen displays

const std::string& kds_kot_columns() {
  static const std::string columns =
      "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, k.priority, k.printed, k.printed_at, "
      "k.terminal_id, k.version, k.created_at, k.acknowledged_at, k.preparing_at, k.ready_at, k.served_at, "
      "k.completed_at, k.stock_deducted_at, o.order_type, o.table_number, o.customer_name, k.captain_id, o.source, "
      "ao.platform_order_number ";
  return columns;
}

const std::string& kds_kot_select() {
  static const std::string select = kds_kot_columns() + "FROM kots k" + kKotOrderJoins;
  return select;
}

namespace {

db::DbResult<std::vector<models::KdsKotRow>> read_kds_rows(db::Statement& stmt) {
  std::vector<models::KdsKotRow> out;
  models::RowReader<models::KdsKotRow> reader;
  while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
  return out;
}

db::DbResult<std::vector<models::KdsKotRow>> read_kds_kots(db::Connection& conn, const std::string& sql,
                                                           const std::vector<db::Value>& binds) {
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
  return read_kds_rows(stmt);
}

// The one row of `sql` for `id`; nothing when it is missing or cannot be read.
template <class R>
std::optional<R> find_one(db::Connection& conn, const std::string& sql, std::string_view id) {
  auto row = conn.query_row(sql, models::RowReader<R>{}, id);
  if (!row) return std::nullopt;
  return std::move(row).value();
}

// A page of the KOTs `sql` reads, its values bound as `binds` says: one more
// than a page is asked for (LIMIT kKdsPageTickets + 1), to know whether
// another page follows, and the next page starts after the last one kept.
db::DbResult<KdsKotPage> listed_page(db::Connection& conn, const std::string& sql, const std::vector<db::Value>& binds) {
  KdsKotPage page{TRY(read_kds_kots(conn, sql, binds)), std::nullopt};
  // If a page held 3 tickets, 4 would be asked for. With 4 read, the last is dropped and the third
  // one's id becomes next_after; with 3 or fewer nothing follows. The dropped ticket comes first
  // on the next page.
  if (static_cast<std::int64_t>(page.kots.size()) > kKdsPageTickets) {
    page.kots.pop_back();
    page.next_after = page.kots.back().id;
  }
  return page;
}

// A statement's text and the values it binds, in order.
struct Bound {
  std::vector<db::Value> values;
  // Stores the value and answers its placeholder in one step, so the first call gives ?1 and the
  // second ?2, and text and values cannot drift apart.
  std::string operator()(db::Value value) {
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
  }
};

// The board's page: one open ticket more than the page holds is asked for,
// to know whether another page follows.
db::DbResult<KdsKotPage> board_page(db::Connection& conn, const KdsKotFilter& filter) {
  auto stmt = TRY(
      prepare_board(conn, kds_kot_columns(), {filter.station, filter.after, kKdsPageTickets + 1, filter.statuses}));
  KdsKotPage page{TRY(read_kds_rows(stmt)), std::nullopt};
  auto& kots = page.kots;
  const auto open = std::count_if(kots.begin(), kots.end(), [](const auto& k) { return is_open_on_board(k.status); });
  if (open <= kKdsPageTickets) return page;
  auto last_open = std::find_if(kots.rbegin(), kots.rend(), [](const auto& k) { return is_open_on_board(k.status); });
  // A reverse iterator's base lies one past its element, so next comes before base to erase the
  // ticket itself. With a page of 1 and the rows open A, closed B, open C, C goes, B stays and
  // next_after is A.
  kots.erase(std::next(last_open).base());
  // Searched anew because the erase has invalidated the iterator. An open ticket is still there,
  // since more than a page of them were counted.
  last_open = std::find_if(kots.rbegin(), kots.rend(), [](const auto& k) { return is_open_on_board(k.status); });
  page.next_after = last_open->id;
  return page;
}

}  // namespace

db::DbResult<KdsKotPage> list_kds_kots(db::Connection& conn, const KdsKotFilter& filter) {
  // A station alone also goes to the board, and filter.statuses is looked at only there.
  if (!filter.order_id && !filter.status) return board_page(conn, filter);
  std::string sql = kds_kot_select();
  Bound bound;
  // Column names come from this list and values are bound, so no text of the filter enters the
  // SQL. An order and a status give WHERE k.order_id = ?1 AND k.status = ?2, then the limit as ?3
  // when there is no after.
  for (auto [column, value] : {std::pair{"k.order_id", &filter.order_id}, {"k.station", &filter.station},
                               {"k.status", &filter.status}}) {
    if (!*value) continue;
    sql += bound.values.empty() ? " WHERE " : " AND ";
    sql += std::string(column) + " = " + bound(**value);
  }
  // AND needs no test: without an order or a status the board would have answered. The id breaks
  // ties between equal times, so neighbours at a page's edge are neither skipped nor repeated. If
  // the ticket named by after is gone, the comparison is null and the page empty.
  if (filter.after) {
    sql += " AND (k.created_at, k.id) < (SELECT created_at, id FROM kots WHERE id = " + bound(*filter.after) + ")";
  }
  sql += " ORDER BY k.created_at DESC, k.id DESC LIMIT " + bound(kKdsPageTickets + 1);
  return listed_page(conn, sql, bound.values);
}

// Along the partial index of the ready tickets, put in order there: their
// number is what waits at the pass, whatever the history. Ready times are
// weighed as instants (a till writes its local time, a handheld UTC).
db::DbResult<KdsKotPage> list_ready_kots(db::Connection& conn, const std::optional<std::string>& station,
                                         const std::optional<std::string>& after) {
  std::string sql = kds_kot_select() + " WHERE k.status = 'ready'";
  Bound bound;
  if (station) sql += " AND k.station = " + bound(*station);
  if (after) {
    // The list runs forward in time, hence > where list_kds_kots uses <. A missing or unreadable
    // ready time becomes 0 and sorts first; as null it could not be compared. 12:00+02:00 and
    // 10:00Z are one instant, and the id then decides. A ticket no longer ready marks no place,
    // and the page comes back empty.
    sql += " AND (COALESCE(julianday(k.ready_at), 0), k.id) > (SELECT COALESCE(julianday(ready_at), 0), id FROM kots "
           "WHERE id = " + bound(*after) + " AND status = 'ready')";
  }
  // Must stay the same expression as in the comparison above, or pages would overlap or leave
  // gaps.
  sql += " ORDER BY COALESCE(julianday(k.ready_at), 0), k.id LIMIT " + bound(kKdsPageTickets + 1);
  return listed_page(conn, sql, bound.values);
}

std::optional<models::KdsKotRow> find_kds_kot(db::Connection& conn, std::string_view kot_id) {
  // Finds a KOT in any status, cancelled ones included.
  static const std::string sql = kds_kot_select() + " WHERE k.id = ?1";
  return find_one<models::KdsKotRow>(conn, sql, kot_id);
}

}  // namespace tavolyn::kots
