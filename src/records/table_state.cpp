/*
 * Moves rows of the tables table between available, reserved and occupied, and keeps the order,
 * times, covers and notes of a table in step with its status. Many writes carry their precondition
 * in the WHERE clause, so a count of 0 means that the table was not in a state that allowed the
 * change. States from other terminals are applied by id, then by table number; further functions
 * attach an order that arrives later, judge whether the table can run it, and put a table back on
 * the first order seated there. Those repairs leave updated_at alone, while changes of state stamp
 * it.
 */
#include "records/table_state.hpp"

#include "models/floor/projections.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::commands {

// With an empty table_number the second condition is true for every row, so all tables of the
// order are listed; a number narrows the list to that table.
std::vector<FreedTable> tables_running_order(db::Connection& conn, std::string_view order_id,
                                             std::string_view table_number) {
  auto rows = conn.query_map(
      "SELECT id, table_number FROM tables WHERE current_order_id = ?1 AND (COALESCE(?2, '') = '' OR table_number = ?2) "
      "ORDER BY table_number",
      models::RowReader<models::TableNumber>{}, order_id, table_number);
  std::vector<FreedTable> out;
  // A failed read and an order without a table both come back as an empty list.
  if (!rows) return out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back({std::move(row.id), std::move(row.table_number)});
  return out;
}

}  // namespace tavolyn::commands

namespace tavolyn::commands::table_state {

namespace {
// What a free table holds: nothing of the party that left.
constexpr std::string_view kFree =
    "UPDATE tables SET status = 'available', current_order_id = NULL, occupied_at = NULL, covers = NULL, "
    "notes = NULL, updated_at = ?1 ";

// An order `o` that a table may run: one still to be settled.
constexpr std::string_view kOpenOrder = "o.status IN ('active', 'held', 'partially_paid')";

// Of the open orders seated at a table, the one it runs.
const std::string kFirstSeated =
    "(SELECT f.id FROM orders f WHERE f.table_number = tables.table_number AND f.order_type = 'dine_in' AND "
    "f.status IN ('active', 'held', 'partially_paid') ORDER BY " + tavolyn::orders::seated_first_order_by("f") +
    " LIMIT 1)";
// A taken table that runs an open order seated there goes back on the
// first order seated there, its stamp kept; the table is named after it.
const std::string kOnFirstOrder =
    "UPDATE tables SET current_order_id = " + kFirstSeated + " WHERE status != 'available' AND EXISTS "
    "(SELECT 1 FROM orders o WHERE o.id = tables.current_order_id AND o.table_number = tables.table_number AND "
    "o.order_type = 'dine_in' AND " + std::string(kOpenOrder) + ") AND current_order_id IS NOT " + kFirstSeated +
    " AND ";

// A table and the stamp it is freed under (free_tables_of_closed_orders).
struct TableAtStamp {
  std::string id;
  std::string table_number;
  std::string updated_at;
};
constexpr auto json_record(std::type_identity<TableAtStamp>) {
  using R = TableAtStamp;
  return json::record<R>("TableAtStamp", models::column("id", &R::id), models::column("table_number", &R::table_number),
                         models::column("updated_at", &R::updated_at));
}

// A table as judge_received_table weighs it, and the order it names.
struct TableRun {
  std::string table_number;
  std::string status;
  std::optional<std::string> current_order_id;
};
constexpr auto json_record(std::type_identity<TableRun>) {
  using R = TableRun;
  return json::record<R>("TableRun", models::column("table_number", &R::table_number),
                         models::column("status", &R::status),
                         models::column("current_order_id", &R::current_order_id));
}
struct RunOrder {
  std::string order_number;
  std::string status;
  std::optional<std::string> table_number;
};
constexpr auto json_record(std::type_identity<RunOrder>) {
  using R = RunOrder;
  return json::record<R>("RunOrder", models::column("order_number", &R::order_number),
                         models::column("status", &R::status), models::column("table_number", &R::table_number));
}
}  // namespace

// The tables are listed before the UPDATE because it clears current_order_id, the column they are
// found by; listed afterwards, none would be left. Both statements share one condition, so list
// and write agree as long as nothing else writes in between.
db::DbResult<std::vector<FreedTable>> free_order_tables(db::Connection& conn, std::string_view order_id,
                                                        std::string_view now, std::string_view table_number) {
  auto tables = tables_running_order(conn, order_id, table_number);
  TRY(conn.execute(std::string(kFree) + "WHERE current_order_id = ?2 AND (COALESCE(?3, '') = '' OR table_number = ?3)", now,
                   order_id, table_number));
  return tables;
}

// Does not look at the order's status: that the order is paid is for the caller to know.
db::DbResult<std::vector<FreedTable>> free_tables_of_paid_order(db::Connection& conn, std::string_view order_id,
                                                                std::string_view now) {
  return free_order_tables(conn, order_id, now);
}

// Clears the table whatever its status or order. The stamp need not be the present moment:
// free_tables_of_closed_orders passes one it worked out from stored stamps.
db::DbResult<int> free_table(db::Connection& conn, std::string_view table_id, std::string_view now) {
  return conn.execute(std::string(kFree) + "WHERE id = ?2", now, table_id);
}

// Overwrites what the table held without testing it. Covers and notes are replaced too, so leaving
// them out clears the old ones. ?2 fills both occupied_at and updated_at, which therefore start
// out equal.
db::DbResult<int> occupy_table(db::Connection& conn, std::string_view table_id, std::string_view order_id,
                               std::string_view now, std::optional<std::int64_t> covers,
                               std::optional<std::string> notes) {
  return conn.execute(
      "UPDATE tables SET status = 'occupied', current_order_id = ?1, occupied_at = ?2, covers = ?3, notes = ?4, "
      "updated_at = ?2 WHERE id = ?5",
      order_id, now, covers, notes, table_id);
}

// Takes the table in three cases: it is not occupied, it is occupied without an order, or it names
// another order that is cancelled, completed or not stored here. A further ticket of the same
// order matches none of them, so occupied_at keeps the moment of the first. Covers and notes stay
// as they were.
db::DbResult<int> occupy_table_for_ticket(db::Connection& conn, std::string_view table_number,
                                          std::string_view order_id, std::string_view now) {
  return conn.execute(
      "UPDATE tables SET status = 'occupied', current_order_id = ?1, occupied_at = ?2, updated_at = ?2 "
      "WHERE table_number = ?3 AND (status != 'occupied' OR current_order_id IS NULL OR "
      "(current_order_id IS NOT ?1 AND NOT EXISTS (SELECT 1 FROM orders o WHERE o.id = tables.current_order_id "
      "AND o.status NOT IN ('cancelled', 'completed'))))",
      order_id, now, table_number);
}

// Stricter than occupy_table_for_ticket: a reserved table, or one that still names an order, is
// left alone and the count is 0.
db::DbResult<int> retake_table(db::Connection& conn, std::string_view table_number, std::string_view order_id,
                               std::string_view now) {
  return conn.execute(
      "UPDATE tables SET status = 'occupied', current_order_id = ?1, occupied_at = ?2, updated_at = ?2 "
      "WHERE table_number = ?3 AND status = 'available' AND current_order_id IS NULL",
      order_id, now, table_number);
}

// The status is tested in the same statement that changes it, so of two attempts to reserve one
// table just the first gets 1.
db::DbResult<int> reserve_table(db::Connection& conn, std::string_view table_id, std::string_view now) {
  return conn.execute("UPDATE tables SET status = 'reserved', updated_at = ?1 WHERE id = ?2 AND status = 'available'",
                      now, table_id);
}

// Works on reserved tables alone, so a late release cannot empty a table whose guests have sat
// down. Order, covers and notes are not cleared, unlike when a table is freed.
db::DbResult<int> release_reserved_table(db::Connection& conn, std::string_view table_id, std::string_view now) {
  return conn.execute("UPDATE tables SET status = 'available', updated_at = ?1 WHERE id = ?2 AND status = 'reserved'",
                      now, table_id);
}

// current_order_id is left as it is. A table seated without an order can be given one later by
// occupy_table_for_ticket, which accepts an occupied table that names none.
db::DbResult<int> seat_guests(db::Connection& conn, std::string_view table_id, std::string_view now) {
  return conn.execute("UPDATE tables SET status = 'occupied', occupied_at = ?1, updated_at = ?1 WHERE id = ?2", now,
                      table_id);
}

// The order is written as given, so passing none clears it whatever the status; covers and notes
// are not touched, even for 'available'.
db::DbResult<int> set_status(db::Connection& conn, std::string_view table_id, std::string_view status,
                             const std::optional<std::string>& order_id, std::string_view now) {
  // Stays empty for a status other than "occupied", which clears the column. Setting "occupied"
  // again restarts the time at now.
  std::optional<std::string_view> occupied_at;
  if (status == "occupied") occupied_at = now;
  return conn.execute(
      "UPDATE tables SET status = ?1, current_order_id = ?2, occupied_at = ?3, updated_at = ?4 WHERE id = ?5", status,
      order_id, occupied_at, now, table_id);
}

// Applies the status without comparing stamps, unlike take_received_state. An absent order does
// not clear the current one unless the table becomes available.
db::DbResult<int> apply_received_status(db::Connection& conn, std::string_view table_id,
                                        std::string_view table_number, std::string_view status,
                                        const std::optional<std::string>& order_id, std::string_view now) {
  // A table occupied since 12:00 that receives 'occupied' at 12:30 keeps 12:00 as occupied_at, and
  // just updated_at moves on. 'available' clears order, time, covers and notes together.
  static constexpr std::string_view kSet =
      "UPDATE tables SET status = ?3, "
      "current_order_id = CASE WHEN ?3 = 'available' THEN NULL ELSE COALESCE(?4, current_order_id) END, "
      "occupied_at = CASE WHEN ?3 = 'available' THEN NULL WHEN ?3 = 'occupied' THEN COALESCE(occupied_at, ?5) "
      "ELSE occupied_at END, "
      "covers = CASE WHEN ?3 = 'available' THEN NULL ELSE covers END, "
      "notes = CASE WHEN ?3 = 'available' THEN NULL ELSE notes END, updated_at = ?5 ";
  // "?2 IS NOT NULL" does not pick a row: it names the parameter that the lookup by id has no
  // other use for, so both statements take the same five values.
  auto by_id = TRY(conn.execute(std::string(kSet) + "WHERE id = ?1 AND ?2 IS NOT NULL", table_id, table_number,
                                status, order_id, now));
  if (by_id > 0) return by_id;
  // Reached when no row has this id, so a table stored here under another id is still found by its
  // number.
  return conn.execute(std::string(kSet) + "WHERE table_number = ?2 AND ?1 IS NOT NULL", table_id, table_number,
                      status, order_id, now);
}

// Replaces the whole state: absent covers, notes or order clear what stood here, and 'available'
// clears them even if the state carries some. A table without a stamp takes whatever state comes.
// When stamp_instant gives NULL for either stamp, the two texts are compared as they stand.
db::DbResult<int> take_received_state(db::Connection& conn, const ReceivedTableState& state) {
  // A state stamped in another form than this terminal's (an older writer's
  // whole seconds, SQLite's default) is compared by the instant it names.
  // At the same instant it is taken: the state a joining terminal was handed
  // with its set-up carries the stamp of the change that made it, whose
  // entry then brings the order the set-up could not name.
  static constexpr std::string_view kTake =
      "UPDATE tables SET status = ?3, "
      "current_order_id = CASE WHEN ?3 = 'available' THEN NULL ELSE ?4 END, "
      "occupied_at = CASE WHEN ?3 = 'available' THEN NULL ELSE ?5 END, "
      "covers = CASE WHEN ?3 = 'available' THEN NULL ELSE ?6 END, "
      "notes = CASE WHEN ?3 = 'available' THEN NULL ELSE ?7 END, updated_at = ?8 "
      "WHERE (updated_at IS NULL OR COALESCE(stamp_instant(?8) >= stamp_instant(updated_at), ?8 >= updated_at)) AND ";
  const auto& s = state;
  // ?8 is both the stamp compared and the stamp stored, so the table keeps the moment of the
  // change itself, not that of its arrival.
  auto by_id = TRY(conn.execute(std::string(kTake) + "id = ?1 AND ?2 IS NOT NULL", s.table_id, s.table_number,
                                s.status, s.order_id, s.occupied_at, s.covers, s.notes, s.updated_at));
  if (by_id > 0) return by_id;
  // Found by id and stamped as new or newer: not to be looked for by number.
  if (TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM tables WHERE id = ?1", s.table_id)) > 0) return 0;
  // Reached when no table has the id; the stamp rule is part of kTake and holds for the lookup by
  // number as well.
  return conn.execute(std::string(kTake) + "table_number = ?2 AND ?1 IS NOT NULL", s.table_id, s.table_number,
                      s.status, s.order_id, s.occupied_at, s.covers, s.notes, s.updated_at);
}

// Covers a table state that came before its order: the table is taken but names none. The order
// must be stored here, open and seated at this table's number, else the count is 0. updated_at is
// not moved, so the repair does not make the table look newer than the change it completes.
db::DbResult<int> attach_arrived_order(db::Connection& conn, std::string_view table_id, std::string_view order_id) {
  return conn.execute(
      "UPDATE tables SET current_order_id = ?2 WHERE id = ?1 AND current_order_id IS NULL AND status != 'available' "
      "AND EXISTS (SELECT 1 FROM orders o WHERE o.id = ?2 AND o.table_number = tables.table_number AND " +
          std::string(kOpenOrder) + ")",
      table_id, order_id);
}

// Finds no fault where there is nothing to judge: the table is not stored here, is available,
// names no order, or names one not stored here. On a fault it changes nothing, so the received
// state stays unless the caller undoes it.
Status judge_received_table(db::Connection& conn, std::string_view table_id) {
  const auto tables = conn.query_map("SELECT table_number, status, current_order_id FROM tables WHERE id = ?1",
                                     models::RowReader<TableRun>{}, table_id);
  if (!tables) return err("Failed to read table " + std::string(table_id) + ": " + tables.error().text());
  if (tables->empty()) return {};
  const TableRun& t = tables->front();
  if (t.status == "available" || !t.current_order_id) return {};
  const auto orders = conn.query_map("SELECT order_number, status, table_number FROM orders WHERE id = ?1",
                                     models::RowReader<RunOrder>{}, *t.current_order_id);
  if (!orders) return err("Failed to read order " + *t.current_order_id + ": " + orders.error().text());
  if (orders->empty()) return {};
  const RunOrder& o = orders->front();
  // Must list the same statuses as kOpenOrder and kFirstSeated; a status added in one place alone
  // would make this judgement and the SQL disagree.
  const bool open = o.status == "active" || o.status == "held" || o.status == "partially_paid";
  // An empty optional is unequal to any string, so an open order seated at no table fails here
  // too.
  if (!open || o.table_number != t.table_number) {
    // The status is reported first, even if the order is also seated elsewhere. An open order 12
    // seated at table 7 gives "Table 5 cannot run order 12: it is seated at table 7".
    const std::string why = !open            ? "it is " + o.status
                            : o.table_number ? "it is seated at table " + *o.table_number
                                             : "it is seated at no table";
    return err("Table " + t.table_number + " cannot run order " + o.order_number + ": " + why);
  }
  // Changing no row is a normal outcome: the table already runs its first order, or the order is
  // not of type dine_in, which kOnFirstOrder requires.
  if (auto kept = conn.execute(std::string(kOnFirstOrder) + "id = ?1", table_id); !kept) {
    return err("Failed to keep table " + t.table_number + " on its first order: " + kept.error().text());
  }
  return {};
}

// If a table names order B while order A, which sorts first, is open there too, it goes back to A.
// A table whose own order is closed does not match; clearing it is left to
// free_tables_of_closed_orders.
db::DbResult<int> keep_tables_on_first_orders(db::Connection& conn, std::string_view table_number) {
  return conn.execute(std::string(kOnFirstOrder) + "table_number = ?1", table_number);
}

// The outer subquery is named o so that kOpenOrder, written for an orders row, can test its status
// column. An order not stored here has a NULL status, which makes the NOT test NULL as well, so
// its table is left as it is. A table stamped 12:00 whose order closed at 12:10 is freed under
// 12:10; now serves when neither has a stamp.
db::DbResult<std::vector<FreedTable>> free_tables_of_closed_orders(db::Connection& conn, std::string_view now) {
  // Each freed under the later of its own stamp and its order's, by instant:
  // the freeing is newer than both, whichever way the two stood. Each
  // table's order is read by its key, in a subquery of its own: the tables
  // never hold enough rows for statistics, and in a join the planner,
  // guessing them many beside the orders' figures, filled a Bloom filter
  // from every order of the file to spare itself the lookups.
  const auto closed = TRY(conn.query_map(
      "SELECT id, table_number, COALESCE(CASE WHEN table_stamp IS NULL THEN order_stamp WHEN order_stamp IS NULL "
      "THEN table_stamp WHEN COALESCE(stamp_instant(table_stamp) > stamp_instant(order_stamp), table_stamp > "
      "order_stamp) THEN table_stamp ELSE order_stamp END, ?1) AS updated_at FROM (SELECT t.id AS id, "
      "t.table_number AS table_number, t.updated_at AS table_stamp, (SELECT o.status FROM orders o WHERE o.id = "
      "t.current_order_id) AS status, (SELECT o.updated_at FROM orders o WHERE o.id = t.current_order_id) AS "
      "order_stamp FROM tables t WHERE t.current_order_id IS NOT NULL) o WHERE NOT (" + std::string(kOpenOrder) +
          ") ORDER BY table_number",
      models::RowReader<TableAtStamp>{}, now));
  std::vector<FreedTable> freed;
  for (const auto& t : closed) {
    // A table whose UPDATE matched no row is not reported. If one write fails, the error is
    // returned and the tables freed before it stay freed unless the caller rolls back.
    if (TRY(free_table(conn, t.id, t.updated_at)) > 0) freed.push_back({t.id, t.table_number});
  }
  return freed;
}

// A table changed after the move keeps its state: freed at 12:05, it is not taken by a move
// stamped 12:00. The order must also be open and seated at this table's number by now. The stamp
// goes into occupied_at, while updated_at stays as it was.
db::DbResult<int> seat_order_a_move_brought(db::Connection& conn, std::string_view table_id,
                                            std::string_view order_id, std::string_view stamp) {
  return conn.execute(
      "UPDATE tables SET status = 'occupied', current_order_id = ?2, occupied_at = ?3 "
      "WHERE id = ?1 AND status = 'available' AND current_order_id IS NULL AND (updated_at IS NULL OR "
      "COALESCE(stamp_instant(updated_at) <= stamp_instant(?3), updated_at <= ?3)) "
      "AND EXISTS (SELECT 1 FROM orders o WHERE o.id = ?2 AND o.table_number = tables.table_number AND " +
          std::string(kOpenOrder) + ")",
      table_id, order_id, stamp);
}

// An absent note clears the column. The table's status is not tested, and a note set here lasts
// until the table is freed or its notes are replaced.
db::DbResult<int> set_notes(db::Connection& conn, std::string_view table_id, const std::optional<std::string>& notes,
                            std::string_view now) {
  return conn.execute("UPDATE tables SET notes = ?1, updated_at = ?2 WHERE id = ?3", notes, now, table_id);
}

// Absent covers clear the count; occupied_at and the order stay, so correcting the number of
// guests does not restart the table's time.
db::DbResult<int> set_covers(db::Connection& conn, std::string_view table_id, std::optional<std::int64_t> covers,
                             std::string_view now) {
  return conn.execute("UPDATE tables SET covers = ?1, updated_at = ?2 WHERE id = ?3", covers, now, table_id);
}

}  // namespace tavolyn::commands::table_state
