/*
 * Reads kitchen tickets for lists, the kitchen board, status history, cancellations and daily
 * figures, and runs two clean-ups based on age. The two ticket listings turn their rows into
 * tickets through one shared reader and then fill in the lines as a second step, so a ticket is
 * complete only after both. The board is built as a single statement from an open part and a done
 * part. The clean-ups write: stale ready or served tickets are completed, after an attempt to take
 * stock a ready one still owes, and old orders with neither a ticket nor a completed payment are
 * cancelled. Each clean-up reads its limit from the settings and does nothing when that is below
 * 1.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "commands/audit/audit_chain.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/orders/events.hpp"
#include "commands/recipes/kot_stock.hpp"
#include "commands/stock/auto_deduction.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/kots/kds_projections.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::kots {
namespace {

auto kot_log() { return log::get("tavolyn_lib::commands::kot"); }

constexpr const char* kListJoins = kKotOrderJoins;

db::DbResult<models::Kot> read_listed(const db::Row& r) { return kot_with_order_from_row(r); }

// Every row of a listing statement, or the first row's failure; no partial list.
template <class Statement>
Result<std::vector<models::Kot>> read_listed_rows(Statement& stmt) {
  std::vector<models::Kot> kots;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row) return err("Failed to parse KOT: " + has_row.error().text());
    if (!*has_row) break;
    auto kot = read_listed(stmt.row());
    if (!kot) return err("Failed to parse KOT: " + kot.error().text());
    kots.push_back(std::move(kot).value());
  }
  (void)stmt.reset();
  return kots;
}

std::string at_local(SystemTime t) { return format_local_rfc3339(t); }

// Rounds to two decimals: 7.456 becomes 745.6, then 746, then 7.46.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// What the clean-up keeps of a ticket before it changes anything. The status is the one read at
// that moment and later serves as the old status in history, broadcast and event.
struct StaleKot {
  std::string id, order_id, station, status, kot_number;
};

// Tries to take the stock a ready ticket still owes just before it is auto-completed. It returns
// nothing, because no outcome here stops the completion. Each check narrows the case: something to
// deduct, no stamp yet, claim won, and only then the deduction.
void recover_stock(db::Connection& conn, const StaleKot& kot) {
  auto log = kot_log();
  // As at "ready": with nothing to take the ticket stays unclaimed.
  const DeductionRequest request{kot.id, kot.station == "bar", stock::is_auto_deduction_enabled(conn)};
  if (!request.bar && !request.food) return;
  auto unclaimed = conn.query_one<bool>("SELECT stock_deducted_at IS NULL FROM kots WHERE id = ?1", kot.id);
  if (!unclaimed || !*unclaimed) return;
  log->warn("H-2 recovery: KOT {} is ready but stock_deducted_at is NULL — attempting deduction before auto-complete",
            kot.id);
  auto claimed = claim_stock_deduction(conn, kot.id, std::nullopt);
  // The read above only decides whether an attempt is worth logging; the claim decides who
  // deducts. A failed claim or a count of 0 ends the attempt without touching stock.
  if (!claimed || *claimed == 0) return;
  // The same unit as at "ready": a half-made deduction never stays booked.
  auto deducted = deduct_stock_for_ready_kot(conn, request);
  if (deducted) {
    log->info("H-2 recovery: Stock deducted for KOT {} during auto-complete", kot.id);
  } else {
    log->error("H-2 recovery: Stock deduction failed for KOT {} during auto-complete: {}. Completing anyway.", kot.id,
               deducted.error());
  }
}

}  // namespace

// The filters are optional and add up, and only placeholder numbers enter the text, never the
// values. With no order, station "bar" and status "ready", the text gains " AND k.station = ?1 AND
// k.status = ?2" and values holds the two in that order.
Result<std::vector<models::Kot>> get_kots(db::Connection& conn, const Services&, const Actor&,
                                          const std::optional<std::string>& order_id,
                                          const std::optional<std::string>& station,
                                          const std::optional<std::string>& status) {
  // The condition that is always true lets each clause start with AND, whether or not it is the
  // first.
  std::string sql = kot_with_order_select() + "WHERE 1=1";
  std::vector<std::string> values;
  auto add = [&](const char* clause, const std::optional<std::string>& value) {
    if (!value) return;
    // Pushed before the number is written: placeholders count from 1, so the size after the push
    // is this value's number.
    values.push_back(*value);
    sql += std::string(clause) + std::to_string(values.size());
  };
  add(" AND k.order_id = ?", order_id);
  add(" AND k.station = ?", station);
  add(" AND k.status = ?", status);
  sql += " ORDER BY k.created_at DESC";
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  auto kots = TRY(read_listed_rows(stmt));
  TRY(fill_kots_items(conn, kots));
  return kots;
}

// Splits the board in two: these four statuses are open, and every other board status counts as
// done. count_open_tickets spells out the same four in its SQL, so a change here has to be made
// there as well.
bool is_open_on_board(std::string_view status) {
  return status == "pending" || status == "acknowledged" || status == "preparing" || status == "ready";
}

namespace {

// A ticket's place in the kitchen's order: rush first, then by the instant it
// was made (its stored text has several writers' forms: a till's local time
// with its offset, a handheld's UTC), then by id. Over `kots` unqualified.
constexpr const char* kWorkRank = "CASE priority WHEN 'rush' THEN 0 ELSE 1 END";
// A creation time SQLite cannot read counts as 0, which sorts the ticket first within its rank. A
// NULL here would make the cursor comparison in prepare_board unknown and could drop the ticket
// from a page.
constexpr const char* kWorkInstant = "COALESCE(julianday(created_at), 0)";

// "'a', 'b'" of the board's own names for those of `statuses` that `keep`
// accepts (every board status when none are given): the statement's text is
// built from the board's constants, never from a caller's.
template <class Keep>
std::string board_status_list(const std::optional<std::vector<std::string_view>>& statuses, Keep keep) {
  // With statuses "ready" and "completed" and the open test, only 'ready' comes out; a name that
  // is not on the board drops out silently. An empty text is a valid answer and tells the caller
  // to leave that part out of the statement.
  std::string out;
  for (std::string_view status : kBoardStatuses) {
    if (!keep(status)) continue;
    if (statuses && std::find(statuses->begin(), statuses->end(), status) == statuses->end()) continue;
    if (!out.empty()) out += ", ";
    out += "'" + std::string(status) + "'";
  }
  return out;
}

}  // namespace

// The open tickets are read along the index on status (with the station's
// where one is named) and put in the kitchen's order there: their number is
// the kitchen's work, whatever the history. Each done status is read newest
// first along the index on (status, created_at), or on (status, station,
// created_at) for one station, so the history is never read.
db::DbResult<db::Statement> prepare_board(db::Connection& conn, const std::string& columns, const BoardPage& page) {
  std::vector<db::Value> binds;
  // Stores a value and returns its placeholder, so text and values cannot get out of step. The
  // order of the calls sets the numbers: station, cursor and limit together become ?1, ?2 and ?3.
  auto bound = [&](db::Value v) {
    binds.push_back(std::move(v));
    return "?" + std::to_string(binds.size());
  };
  // Bound once and used several times: the same numbered placeholder stands in the open part and
  // in the query of each done status.
  const std::string station = page.station ? " AND station = " + bound(*page.station) : "";
  const std::string open_statuses = board_status_list(page.statuses, is_open_on_board);
  // A page that continues after a ticket carries open tickets only.
  const std::string done_statuses =
      page.after ? "" : board_status_list(page.statuses, [](std::string_view s) { return !is_open_on_board(s); });
  std::vector<std::string> parts;
  std::string sql = "WITH ";
  if (!open_statuses.empty()) {
    const std::string place = std::string(kWorkRank) + ", " + kWorkInstant + ", id";
    std::string open = "SELECT id, " + std::string(kWorkRank) + " AS work_rank, " + kWorkInstant +
                       " AS work_at FROM kots WHERE status IN (" + open_statuses + ")" + station;
    // Rank, instant and id are compared as one row value, in the same order as the sort below, so
    // the page begins right after the named ticket. After a normal ticket at instant 10 with id b
    // come normal ones at 10 with id c, then those at 11, and no rush ones. If the named ticket
    // does not exist, the comparison is NULL and no open ticket is returned.
    if (page.after) open += " AND (" + place + ") > (SELECT " + place + " FROM kots WHERE id = " + bound(*page.after) + ")";
    open += " ORDER BY work_rank, work_at, id";
    if (page.open_limit) open += " LIMIT " + bound(*page.open_limit);
    sql += "open AS (" + open + "), ";
    parts.push_back("SELECT id, 0 AS part, work_rank, work_at FROM open");
  }
  if (!done_statuses.empty()) {
    std::string newest;
    for (std::string_view status : kBoardStatuses) {
      // The quotes are part of the search, so a status whose name is contained in another's is not
      // taken for it.
      if (is_open_on_board(status) || done_statuses.find("'" + std::string(status) + "'") == std::string::npos) continue;
      if (!newest.empty()) newest += " UNION ALL ";
      // Each status is limited inside its own subselect, because SQLite allows ORDER BY and LIMIT
      // only after the last arm of a UNION ALL. Taking kBoardDoneTickets of each is enough: the
      // overall newest of that number cannot hold more than that from one status.
      newest += "SELECT id, created_at FROM (SELECT id, created_at FROM kots WHERE status = '" + std::string(status) +
                "'" + station + " ORDER BY created_at DESC LIMIT " + std::to_string(kBoardDoneTickets) + ")";
    }
    sql += "done AS (" + newest + " ORDER BY created_at DESC LIMIT " + std::to_string(kBoardDoneTickets) + "), ";
    // The instant is negated so that one ascending sort serves both parts: a newer done ticket has
    // the smaller value. Part 1 keeps the done tickets behind the open ones, which are part 0.
    parts.push_back("SELECT id, 1, 0, -" + std::string(kWorkInstant) + " FROM done");
  }
  // When no status of the board was chosen the statement must still be valid, so this gives the
  // four columns and no row.
  if (parts.empty()) parts.push_back("SELECT NULL, 0, 0, 0 WHERE 0");
  sql += "board(id, part, work_rank, work_at) AS (";
  for (std::size_t i = 0; i < parts.size(); ++i) sql += (i > 0 ? " UNION ALL " : "") + parts[i];
  // The sort is repeated here because the order inside a WITH part is not guaranteed to survive
  // the joins. The caller's column text has to end in a space, since FROM follows it directly.
  sql += ") " + columns + "FROM board b JOIN kots k ON k.id = b.id" + kListJoins +
         " ORDER BY b.part, b.work_rank, b.work_at, k.id";
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < binds.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), binds[i]));
  // Handed back bound but not yet stepped; the caller runs it.
  return stmt;
}

// One grouped query gives a row for each status that has tickets. A status without any has no row,
// and its field keeps the value OpenTickets starts with.
db::DbResult<OpenTickets> count_open_tickets(db::Connection& conn, const std::optional<std::string>& station) {
  static const std::string kAll =
      "SELECT status, COUNT(*) AS tickets FROM kots WHERE status IN ('pending', 'acknowledged', 'preparing', "
      "'ready') GROUP BY status";
  static const std::string kOfStation =
      "SELECT status, COUNT(*) AS tickets FROM kots WHERE status IN ('pending', 'acknowledged', 'preparing', "
      "'ready') AND station = ?1 GROUP BY status";
  auto rows = station ? conn.query_map(kOfStation, models::RowReader<models::BoardStatusCount>{}, *station)
                      : conn.query_map(kAll, models::RowReader<models::BoardStatusCount>{});
  OpenTickets out;
  for (const auto& row : TRY(std::move(rows))) {
    if (row.status == "pending") out.pending = row.tickets;
    else if (row.status == "acknowledged") out.acknowledged = row.tickets;
    else if (row.status == "preparing") out.preparing = row.tickets;
    else if (row.status == "ready") out.ready = row.tickets;
  }
  return out;
}

Result<std::vector<models::Kot>> get_board_kots(db::Connection& conn, const Services&, const Actor&,
                                                const std::optional<std::string>& station) {
  // Only the station is set: no choice of statuses, no cursor and no limit on the open tickets.
  auto stmt = TRY(prepare_board(conn, kot_with_order_columns(), {station, std::nullopt, std::nullopt, std::nullopt}));
  auto kots = TRY(read_listed_rows(stmt));
  TRY(fill_kots_items(conn, kots));
  return kots;
}

// Lists the oldest change first. A row that does not fit the model is left out, while a failed
// step ends the call with an error; read_listed_rows, in contrast, fails on either.
Result<std::vector<models::SyncKotStatusChange>> get_kot_status_history(db::Connection& conn, const Services&,
                                                                        const Actor&, std::string_view kot_id) {
  auto stmt = TRY(conn.prepare_cached(
      "SELECT id, kot_id, order_id, old_status, new_status, changed_by, changed_by_name, reason, terminal_id, "
      "created_at FROM kot_status_changes WHERE kot_id = ?1 ORDER BY created_at ASC"));
  TRY(stmt.bind_all(kot_id));
  std::vector<models::SyncKotStatusChange> out;
  while (TRY(stmt.step())) {
    auto row = models::from_row<models::SyncKotStatusChange>(stmt.row());
    if (row) out.push_back(std::move(row).value());
  }
  return out;
}

// Both ends of the range are included, and it is matched against the business date of the order,
// not the time of the cancellation. A ticket cancelled after midnight is therefore listed under
// the day its order belongs to.
Result<std::vector<models::SyncKotCancellation>> get_kot_cancellations(db::Connection& conn, const Services&,
                                                                       const Actor&, std::string_view start_date,
                                                                       std::string_view end_date) {
  auto stmt = TRY(conn.prepare_cached(
      "SELECT c.id, c.kot_id, c.order_id, c.reason, c.cancelled_by, c.cancelled_by_name, c.auth_level, "
      "c.items_cancelled, c.amount_impact, c.terminal_id, c.created_at FROM kot_cancellations c "
      "JOIN orders o ON o.id = c.order_id WHERE o.business_date >= ?1 AND o.business_date <= ?2 "
      "ORDER BY c.created_at DESC"));
  TRY(stmt.bind_all(start_date, end_date));
  std::vector<models::SyncKotCancellation> out;
  while (TRY(stmt.step())) {
    auto row = models::from_row<models::SyncKotCancellation>(stmt.row());
    if (row) out.push_back(std::move(row).value());
  }
  return out;
}

// Gathers the figures for tickets completed on the current business date. The overall count and
// averages are lenient: if their query fails, the count is 0 and the averages keep their starting
// values, and the call goes on.
Result<models::KdsMetrics> get_kds_metrics(db::Connection& conn, const Services& services, const Actor&,
                                           const std::optional<std::string>& station) {
  std::string today = db::current_business_date(conn, services.now());
  std::string only = station ? " AND station = ?2" : "";
  constexpr const char* kToday = " AND COALESCE(business_date, date(created_at)) = ?1";
  models::KdsMetrics m;
  auto count_sql = std::string("SELECT COUNT(*) FROM kots WHERE status = 'completed'") + kToday + only;
  auto count = station ? conn.query_one<std::int64_t>(count_sql, today, *station)
                       : conn.query_one<std::int64_t>(count_sql, today);
  m.completed_today = count ? static_cast<std::int32_t>(*count) : 0;
  // Differences of julianday are in days, and a day has 1440 minutes: 0.0125 days are 18 minutes.
  // AVG passes over tickets where either time is NULL, so one that was never marked as preparing
  // does not distort the prepare time. With nothing to average, COALESCE gives 0.
  auto avg_sql = std::string(
                     "SELECT COALESCE(AVG((julianday(completed_at) - julianday(created_at)) * 1440), 0) AS ticket, "
                     "COALESCE(AVG((julianday(acknowledged_at) - julianday(created_at)) * 1440), 0) AS acknowledge, "
                     "COALESCE(AVG((julianday(ready_at) - julianday(preparing_at)) * 1440), 0) AS prepare FROM kots "
                     "WHERE status = 'completed' AND completed_at IS NOT NULL") +
                 kToday + only;
  using Averages = models::RowReader<models::KdsAverages>;
  auto avgs = station ? conn.query_row(avg_sql, Averages{}, today, *station) : conn.query_row(avg_sql, Averages{}, today);
  if (avgs) {
    m.avg_ticket_time_mins = round2(avgs->ticket);
    m.avg_acknowledge_time_mins = round2(avgs->acknowledge);
    m.avg_prepare_time_mins = round2(avgs->prepare);
  }
  // The breakdown covers the stations with completed tickets whatever station was asked for; only
  // the totals above follow that filter.
  auto per_station = TRY(conn.prepare_cached(
      std::string("SELECT station, COUNT(*) AS completed, "
                  "COALESCE(AVG((julianday(completed_at) - julianday(created_at)) * 1440), 0) AS average "
                  "FROM kots WHERE status = 'completed' AND completed_at IS NOT NULL") +
      kToday + " GROUP BY station ORDER BY station"));
  TRY(per_station.bind_all(today));
  models::RowReader<models::KdsStationAverage> read_station;
  while (true) {
    auto has_row = per_station.step();
    if (!has_row || !*has_row) break;
    auto line = read_station(per_station.row());
    if (!line) continue;
    m.metrics_by_station.push_back({line->station, static_cast<std::int32_t>(line->completed), line->average});
  }
  return m;
}

Result<models::StaleKotCompletion> auto_complete_stale_kots(db::Connection& conn, const Services& services,
                                                            const Actor&) {
  models::StaleKotCompletion out;
  auto timing = models::read_settings<models::StaleWorkSettings>(conn);
  // Settings that cannot be read and a value that is not set both mean 10 minutes; a value below 1
  // switches the clean-up off.
  std::int64_t minutes = timing ? timing->kot_auto_complete_minutes.value_or(10) : 10;
  if (minutes < 1) return out;
  SystemTime now = services.now();
  std::string cutoff = at_local(now - std::chrono::minutes(minutes));
  std::string completed_at = at_local(now);
  // Age counts from the moment the ticket reached its present status, or from its creation where
  // that moment was not stored.
  auto stmt = TRY(conn.prepare_cached(
      "SELECT id, order_id, station, status, kot_number FROM kots WHERE (status = 'ready' AND "
      "COALESCE(ready_at, created_at) < ?1) OR (status = 'served' AND COALESCE(served_at, created_at) < ?1)"));
  TRY(stmt.bind_all(cutoff));
  // All rows are collected before the first update, because the loop below changes the very table
  // this statement reads.
  std::vector<StaleKot> stale;
  models::RowReader<models::KotToComplete> read_stale;
  while (TRY(stmt.step())) {
    auto kot = read_stale(stmt.row());
    if (!kot) continue;
    stale.push_back({kot->id, kot->order_id, kot->station, kot->status, kot->kot_number});
  }
  (void)stmt.reset();
  if (stale.empty()) return out;
  auto terminal = terminal_id_or_null(conn);
  auto log = kot_log();
  for (const auto& kot : stale) {
    if (kot.status == "ready") recover_stock(conn, kot);
    auto done = complete_kot(conn, kot.id, completed_at, kot.status);
    // A ticket that could not be completed, or was not changed, is passed over, so history,
    // broadcast and event follow only a completion made here.
    if (!done || *done == 0) continue;
    out.completed_kot_ids.push_back(kot.id);
    (void)orders::mark_kot_lines_ready(conn, kot.id);
    append_history(conn, {kot.id, kot.order_id, kot.status, "completed", "system", "Auto-complete", std::nullopt,
                          terminal, completed_at});
    log->info("Auto-completed stale KOT {} (was {} for > {} minutes)", kot.id, kot.status, minutes);
    complete_paid_order_if_kots_done(conn, kot.order_id, now);
    sync::broadcast_kot_status_changed(services.sync(), kot.id, kot.order_id, kot.kot_number, kot.status,
                                       "completed", kot.station, std::nullopt, std::nullopt,
                                       order_table_number(conn, kot.order_id));
    services.emit(kKotStatusChangedEvent,
                  orders::in_field_order(KotStatusChangedPayload{kot.id, kot.order_id, kot.kot_number, kot.status,
                                                                 "completed", kot.station}));
  }
  // Goes over every paid order, not just those of the tickets above, so one whose tickets were
  // finished in another way is checked too. A row that cannot be read becomes an empty entry and
  // is skipped.
  auto paid = TRY(conn.query_map(
      "SELECT id FROM orders WHERE status = 'paid'", [read = models::RowReader<models::OrderRef>{}](
                                                          const db::Row& r) mutable -> db::DbResult<std::optional<std::string>> {
        auto order = read(r);
        return order ? std::optional<std::string>(std::move(order->id)) : std::nullopt;
      }));
  for (const auto& id : paid) {
    if (id) complete_paid_order_if_kots_done(conn, *id, now);
  }
  if (auto swept = cancel_stale_active_orders(conn, services); !swept) {
    log->warn("Failed to sweep stale active orders: {}", swept.error());
  }
  out.completed_count = static_cast<std::int32_t>(out.completed_kot_ids.size());
  log->info("Auto-complete stale KOTs: completed {} KOTs", out.completed_count);
  return out;
}

Result<std::int32_t> cancel_stale_active_orders(db::Connection& conn, const Services& services) {
  auto timing = models::read_settings<models::StaleWorkSettings>(conn);
  // Unlike the ticket limit, this one is off unless it is set: a missing or unreadable value gives
  // 0.
  std::int64_t hours = timing ? timing->stale_active_order_hours.value_or(0) : 0;
  if (hours < 1) return 0;
  constexpr const char* kReason = "Auto-cancelled: stale order with no activity";
  std::string cutoff = at_local(services.now() - std::chrono::hours(hours));
  // A ticket in any status protects its order, even a cancelled one, whereas a payment does so
  // only when it is completed.
  auto ids = TRY(conn.query_map(
      "SELECT id FROM orders o WHERE status IN ('active', 'held') AND created_at < ?1 AND NOT EXISTS "
      "(SELECT 1 FROM kots k WHERE k.order_id = o.id) AND NOT EXISTS (SELECT 1 FROM payments p WHERE "
      "p.order_id = o.id AND p.status = 'completed')",
      [read = models::RowReader<models::OrderRef>{}](const db::Row& r) mutable
          -> db::DbResult<std::optional<std::string>> {
        auto order = read(r);
        return order ? std::optional<std::string>(std::move(order->id)) : std::nullopt;
      },
      cutoff));
  auto log = kot_log();
  std::int32_t count = 0;
  for (const auto& id : ids) {
    if (!id) continue;
    auto done = orders::cancel_stale_order(conn, *id, kReason, at_local(services.now()));
    if (!done) {
      log->warn("Failed to auto-cancel stale order {}: {}", *id, done.error().text());
      continue;
    }
    if (*done == 0) continue;
    // The order is cancelled by now, so a failure in loyalty, table or audit is logged and neither
    // stops the next step nor lowers the count.
    if (auto loyalty = loyalty::reverse_order_loyalty(conn, *id); !loyalty) {
      log->warn("Failed to restore loyalty for stale order {}: {}", *id, loyalty.error());
    }
    auto order = conn.query_row(
        "SELECT order_type, COALESCE(table_number, '') AS table_number FROM orders WHERE id = ?1",
        models::RowReader<models::OrderTypeAndTable>{}, *id);
    if (order && order->order_type == "dine_in" && !order->table_number.empty()) {
      if (auto freed =
              commands::table_state::free_order_tables(conn, *id, at_local(services.now()), order->table_number);
          !freed) {
        log->warn("Failed to free the table of stale order {}: {}", *id, freed.error().text());
      }
    }
    auto audited = audit::record_audit_entry(
        conn, services,
        {std::nullopt, "system", "order_cancel", "order", *id,
         "{\"reason\":\"" + std::string(kReason) + "\",\"stale_hours\":" + std::to_string(hours) + "}", std::nullopt});
    if (!audited) log->warn("Failed to create audit log for stale order {}: {}", *id, audited.error());
    log->info("Auto-cancelled stale active order {} (no KOTs, no payments, older than {}h)", *id, hours);
    ++count;
  }
  return count;
}

}  // namespace tavolyn::kots
