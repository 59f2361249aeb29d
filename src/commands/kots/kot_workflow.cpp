/*
 * Withdraws, completes and announces an order's tickets, and books the wastage of those already
 * started. Tickets are read into KotRef lists before their rows are updated, so an entry keeps the
 * status it left; the same list can then feed the history rows and the messages to screens and
 * other terminals. Nothing is kept between calls and no transaction is opened here, so grouping
 * the steps and announcing only after the commit rest with the caller. A ticket list that breaks
 * off midway is dropped whole, and the status update still runs.
 */
#include "commands/kots/kot_workflow.hpp"

#include "records/table_state.hpp"
#include "commands/orders/events.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::kots {
namespace {

// Excludes only the two final statuses, so tickets that are "ready" or "served" count as
// unfinished and are read here too.
constexpr const char* kUnfinishedKots =
    "SELECT id, status, station, captain_id, kot_number FROM kots WHERE order_id = ?1 "
    "AND status NOT IN ('completed', 'cancelled')";
constexpr const char* kPreKitchenKots =
    "SELECT id, status, station, captain_id, kot_number FROM kots WHERE order_id = ?1 "
    "AND status IN ('pending', 'acknowledged')";
// The rows of a read whose failure to start ends the command, while a row
// that cannot be read empties the whole list.
template <class T, class F, class... Args>
Result<std::vector<T>> rows_or_empty(db::Connection& conn, std::string_view sql, F&& read, const Args&... args) {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  std::vector<T> out;
  // The first step stands apart from the later ones: its failure is returned as an error, whereas
  // a failure after a row was read gives an empty list.
  bool more = TRY(stmt.step());
  while (more) {
    auto value = read(stmt.row());
    // Rows already collected are discarded as well, so a caller gets the full list or none of it,
    // never a part.
    if (!value) return std::vector<T>{};
    out.push_back(std::move(value).value());
    auto next = stmt.step();
    if (!next) return std::vector<T>{};
    more = *next;
  }
  return out;
}

}  // namespace

Result<std::int32_t> book_started_kot_wastage(db::Connection& conn, std::string_view order_id,
                                              std::string_view reason, SystemTime now) {
  auto stock = models::read_settings<models::StockSettings>(conn);
  // Settings that cannot be read, or a value that is not set, count as deduction switched off.
  bool auto_deduction = stock && stock->auto_deduction_enabled.value_or(0) == 1;
  // One row per KOT line, not per order line: an order line split as 2 on one ticket and 1 on
  // another comes back twice and is booked as 2 and then 1.
  auto lines = TRY(rows_or_empty<models::KotStartedLine>(
      conn,
      "SELECT oi.id AS order_item_id, oi.item_id, ki.quantity, k.id AS kot_id, k.status AS kot_status "
      "FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
      "JOIN order_items oi ON oi.id = ki.order_item_id WHERE k.order_id = ?1 "
      "AND k.status IN ('preparing', 'ready', 'completed', 'served')",
      models::RowReader<models::KotStartedLine>{}, order_id));
  std::int32_t movements = 0;
  for (const auto& line : lines) {
    // Decided per ticket, so one order can mix both ways: with deduction on, a "preparing" line
    // lowers the stock while a "ready" line beside it is only recorded.
    bool deduct = line.kot_status == "preparing" && auto_deduction;
    recipes::CancelledPortion portion{line.item_id, line.quantity, line.kot_id, reason, now};
    auto written = deduct ? recipes::deduct_kot_cancel_wastage(conn, portion)
                          : recipes::record_kot_cancel_wastage(conn, portion);
    if (written) movements += *written;
    // This read can end the function after earlier lines were booked; undoing those bookings is
    // left to the caller's transaction.
    auto addons = TRY(rows_or_empty<models::LineAddonRef>(
        conn, "SELECT addon_id FROM order_item_addons WHERE order_item_id = ?1",
        models::RowReader<models::LineAddonRef>{}, line.order_item_id));
    for (const auto& addon : addons) {
      // The add-on takes the KOT line's quantity, so a line of 3 with two add-ons books each
      // add-on with 3.
      recipes::CancelledPortion addon_portion{addon.addon_id, line.quantity, line.kot_id, reason, now};
      auto addon_written = deduct ? recipes::deduct_kot_cancel_addon_wastage(conn, addon_portion)
                                  : recipes::record_kot_cancel_addon_wastage(conn, addon_portion);
      if (addon_written) movements += *addon_written;
    }
  }
  return movements;
}

Result<Withdrawn> withdraw_order_kots(db::Connection& conn, std::string_view order_id, Withdrawal which) {
  bool unfinished = which == Withdrawal::Unfinished;
  auto stmt = TRY(conn.prepare_cached(unfinished ? kUnfinishedKots : kPreKitchenKots));
  TRY(stmt.bind_all(order_id));
  Withdrawn out;
  // A row that cannot be read spoils the list, not the withdrawal.
  bool readable = true;
  models::RowReader<KotRef> read_kot_ref;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row) {
      // An error is returned only while no row has been read; once one has, a failing step merely
      // marks the list as unreadable.
      if (out.kots.empty() && readable) return err(has_row.error().text());
      readable = false;
      break;
    }
    if (!*has_row) break;
    auto kot = read_kot_ref(stmt.row());
    if (!kot) {
      readable = false;
      break;
    }
    out.kots.push_back(std::move(kot).value());
  }
  // A partial list would give history and announcements for some tickets only, so it is emptied;
  // `changed` can then be above 0 while `kots` is empty.
  if (!readable) out.kots.clear();
  // Must follow the read: once the tickets are "cancelled" neither query matches them, and their
  // old statuses are lost.
  out.changed = TRY(cancel_order_kots(conn, order_id, which));
  return out;
}

void record_kot_status_changes(db::Connection& conn, std::string_view order_id, const std::vector<KotRef>& kots,
                               std::string_view new_status, const StatusChangeAuthor& author) {
  std::string terminal = db::get_terminal_id_or_default(conn);
  for (const auto& kot : kots) {
    // The old status comes from the KotRef, not the database, so this works after the tickets were
    // updated.
    append_history(conn, {kot.id, order_id, kot.status, new_status, author.user_id, author.user_name, std::nullopt,
                          terminal, author.at});
  }
}

void announce_kots_moved(const commands::Services& services, std::string_view order_id,
                         const std::vector<KotRef>& kots, std::string_view new_status,
                         const std::optional<std::string>& table_number, bool tell_screens) {
  for (const auto& kot : kots) {
    sync::broadcast_kot_status_changed(services.sync(), kot.id, order_id, kot.kot_number, kot.status, new_status,
                                       kot.station, kot.captain_id, std::nullopt, table_number);
    // Only the event for this terminal's screens is optional; the sync broadcast above goes out
    // either way.
    if (tell_screens) {
      services.emit(kKotStatusChangedEvent,
                    orders::in_field_order(KotStatusChangedPayload{kot.id, std::string(order_id), kot.kot_number,
                                                                   kot.status, std::string(new_status),
                                                                   kot.station}));
    }
  }
}

void announce_withdrawn_kots(const commands::Services& services, std::string_view order_id,
                             const std::vector<KotRef>& kots, const std::optional<std::string>& table_number,
                             bool tell_screens) {
  announce_kots_moved(services, order_id, kots, "cancelled", table_number, tell_screens);
}

Result<std::vector<KotRef>> complete_handed_over_kots(db::Connection& conn, std::string_view order_id,
                                                      std::string_view at) {
  // Read before the update, which takes the tickets out of these two statuses. A read that cannot
  // start returns here, with nothing completed.
  auto handed = TRY(rows_or_empty<KotRef>(
      conn,
      "SELECT id, status, station, captain_id, kot_number FROM kots WHERE order_id = ?1 "
      "AND status IN ('ready', 'served')",
      models::RowReader<KotRef>{}, order_id));
  TRY(complete_served_kots(conn, order_id, at));
  return handed;
}

void complete_paid_order_if_kots_done(db::Connection& conn, std::string_view order_id, SystemTime now) {
  auto completed = orders::complete_paid_order_if_done(conn, order_id, format_local_rfc3339(now));
  // A failed update and one that changed no order both stop here, so the log line and the table
  // release follow only a call that completed the order.
  if (!completed || *completed == 0) return;
  auto log = log::get("tavolyn_lib::commands::kots");
  log->info("[EC-9] Auto-completed paid order {} (all KOTs in terminal state)", order_id);
  auto type = conn.query_one<std::string>("SELECT order_type FROM orders WHERE id = ?1", order_id);
  // An order type that cannot be read is treated like one that is not dine-in: the order stays
  // completed and no table is freed.
  if (!type || *type != "dine_in") return;
  auto freed = commands::table_state::free_order_tables(conn, order_id, format_local_rfc3339(now));
  if (!freed) return;
  log->info("[EC-9] Released table for completed order {}", order_id);
}

std::vector<KotItemCancelledPayload> kot_lines_of_order_item(db::Connection& conn, std::string_view order_item_id) {
  // The quantities are those at the time of the call, so lines about to be removed must be fetched
  // before the change; afterwards the join no longer finds them.
  auto lines = conn.query_map(
      "SELECT ki.kot_id, k.order_id, k.kot_number, k.station, ki.id AS item_id, ki.quantity FROM kot_items ki "
      "JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = ?1",
      models::RowReader<KotItemCancelledPayload>{}, order_item_id);
  return lines ? std::move(lines).value() : std::vector<KotItemCancelledPayload>{};
}

std::vector<KotItemCancelledPayload> kot_lines_now(db::Connection& conn, std::vector<KotItemCancelledPayload> lines) {
  for (auto& line : lines) {
    auto left = conn.query_optional<std::int32_t>("SELECT quantity FROM kot_items WHERE id = ?1", line.item_id);
    // `left` is unwrapped twice, once for the read and once for the row. A line cut from 3 to 1
    // gives 1; a missing row or a failed read gives 0. The other fields keep what the earlier read
    // stored.
    line.quantity = left && *left ? **left : 0;
  }
  return lines;
}

}  // namespace tavolyn::kots
