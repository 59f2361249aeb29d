/*
 * Moves kitchen tickets and their lines through their statuses and carries out what follows from a
 * move: history, stock deduction, completion of the order and collection at the pass. The ticket
 * moves made by update_kot_status and pickup_kot_from_terminal change the database in one
 * transaction, and only after the commit is the ticket read again and the change announced. Stock
 * is guarded by a claim on the ticket, made before the deduction and given back when the bar or
 * food step fails. The check functions test a requested value on their own and are not called by
 * the updates here, which rely on their callers for that.
 */
#include <algorithm>
#include <array>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/kots/events.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/orders.hpp"
#include "commands/printing/printing_records.hpp"
#include "commands/recipes/kot_stock.hpp"
#include "commands/stock/auto_deduction.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/kitchen_events.hpp"

namespace tavolyn::kots {
namespace {

// A line has only these two states; a stored NULL is read as "pending" by the queries below.
constexpr std::array<std::string_view, 2> kItemStatuses = {"pending", "completed"};
constexpr std::array<std::string_view, 2> kPriorities = {"normal", "rush"};

auto kot_log() { return log::get("tavolyn_lib::commands::kot"); }

using KotHead = models::KotStockHead;

Result<KotHead> read_head(db::Connection& conn, std::string_view kot_id) {
  auto head = conn.query_row(
      "SELECT status, order_id, station, stock_deducted_at, captain_id FROM kots WHERE id = ?1",
      models::RowReader<KotHead>{}, kot_id);
  if (!head) return err("KOT not found");
  return std::move(head).value();
}

// Tells whether a move is allowed, by position in the workflow. Skipping steps is fine, staying in
// place is not, and the one way back is to "ready" from "served" or "completed", which recalls a
// ticket. So "completed" to "ready" is true, while "ready" to "ready" is false and already_made
// then accepts it as done.
bool forward(std::string_view from, std::string_view to) {
  auto old_at = kot_status_index(from);
  auto new_at = kot_status_index(to);
  // A stored status outside the workflow ("cancelled") never re-enters it.
  if (!old_at || !new_at) return false;
  if (*new_at > *old_at) return true;
  return to == "ready" && (from == "served" || from == "completed");
}

// A step the ticket has made already, or gone beyond: another screen was
// quicker (two displays of one station press Start at once, or the till's
// payment completed a ticket the pass still showed). Asked for again, it is
// done, and the ticket is answered as it stands. "pending" is where a
// ticket starts, never a step a screen makes: asked for, it is a move back.
bool already_made(std::string_view from, std::string_view to) {
  return to != "pending" && kot_status_index(from) && kot_status_index(to) && !forward(from, to);
}

// A ticket the kitchen no longer has: what a screen that still showed it says.
std::string cancelled_text(db::Connection& conn, std::string_view kot_id) {
  // If the number cannot be read, the message names the ticket by its id.
  auto number = conn.query_one<std::string>("SELECT kot_number FROM kots WHERE id = ?1", kot_id);
  return "KOT " + (number ? *number : std::string(kot_id)) + " was cancelled: it is no longer in the kitchen";
}

// The ticket's order collected at the pass where it still waits for that,
// in a transaction of its own: a handover pressed on a card whose ticket was
// already handed over (or completed by the payment) still hands over the
// order, once.
Result<std::optional<orders::PassPickup>> collect_order_of(db::Connection& conn, const Services& services,
                                                           std::string_view order_id) {
  // The pickup is returned without being announced, so the callers can tell the screens about it
  // once the commit has succeeded.
  auto tx = TRY(conn.transaction());
  auto collected = TRY(orders::collect_at_pass(conn, services, order_id, format_local_rfc3339(services.now())));
  TRY(tx.commit());
  return collected;
}

void announce_status(const Services& services, std::string_view kot_id, std::string_view order_id,
                     std::string_view kot_number, std::string_view old_status, std::string_view new_status,
                     std::string_view station, std::optional<std::string> captain_id,
                     std::optional<std::string> stock_deducted_at, std::optional<std::string> table_number) {
  // The change goes out twice, as a sync broadcast and as an event through services. The event has
  // fewer fields: captain, deduction time and table number are in the broadcast alone.
  sync::broadcast_kot_status_changed(services.sync(), kot_id, order_id, kot_number, old_status, new_status, station,
                                     std::move(captain_id), std::move(stock_deducted_at), std::move(table_number));
  services.emit(kKotStatusChangedEvent,
                orders::in_field_order(KotStatusChangedPayload{std::string(kot_id), std::string(order_id),
                                                               std::string(kot_number), std::string(old_status),
                                                               std::string(new_status), std::string(station)}));
}

// The order's status after a change, for the message that tells it; nothing
// when it cannot be read.
std::optional<std::string> order_status_or_none(db::Connection& conn, std::string_view order_id) {
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!status) return std::nullopt;
  return std::move(status).value();
}

}  // namespace

// "cancelled" is tested first to give its own answer, which points to the action that requires
// authorization; any other name outside the workflow gets the list of valid ones.
Status check_kot_status(std::string_view status) {
  if (status == "cancelled") {
    return err("Cannot cancel KOT via status update. Use the cancel KOT action which requires manager authorization.");
  }
  if (!kot_status_index(status)) {
    return err("Invalid status: " + std::string(status) + ". Must be one of: " + quoted_list(kKotStatuses));
  }
  return {};
}

// Takes bar and food stock for a ticket as one unit. The caller must have claimed the ticket
// beforehand. A savepoint is used because it works inside the transaction of update_kot_status and
// equally where none is open. The bar result is returned for the event; it is empty when no bar
// deduction was asked for.
Result<std::optional<bar::BarConsumptionResult>> deduct_stock_for_ready_kot(db::Connection& conn,
                                                                            const DeductionRequest& request) {
  auto log = kot_log();
  if (auto begun = conn.execute_batch("SAVEPOINT stock_deduction"); !begun) {
    return err("Failed to start savepoint: " + begun.error().text());
  }
  // Takes back whatever was deducted and then frees the claim. ROLLBACK TO leaves the savepoint
  // open, hence the RELEASE after it. The claim was made before the savepoint, so the rollback
  // does not touch it and it has to be cleared separately; otherwise the ticket would look
  // deducted and would not be tried again.
  auto undo = [&](const char* what, const std::string& error) -> std::string {
    (void)conn.execute_batch("ROLLBACK TO SAVEPOINT stock_deduction");
    (void)conn.execute_batch("RELEASE SAVEPOINT stock_deduction");
    auto cleared = release_stock_claim(conn, request.kot_id);
    if (!cleared) {
      return std::string("CRITICAL: Failed to reset stock_deducted_at after ") + what +
             " deduction failure: " + cleared.error().text() + ". Original error: " + error;
    }
    return std::string(what[0] == 'b' ? "Bar consumption failed: " : "Food stock deduction failed: ") + error;
  };
  std::optional<bar::BarConsumptionResult> bar_result;
  if (request.bar) {
    auto poured = bar::deduct_bar_consumption_for_kot(conn, request.kot_id);
    if (!poured) return err(undo("bar", poured.error()));
    log->info("Bar consumption deducted for KOT {}: {} pours, {:.1f} ml total, {} skipped", request.kot_id,
              poured->pours.size(), poured->total_ml_deducted, poured->items_skipped);
    bar_result = std::move(poured).value();
  }
  if (request.food) {
    auto deducted = recipes::deduct_kot_stock(conn, request.kot_id);
    // The rollback reaches back to before the bar step, so a food failure undoes the pours as
    // well.
    if (!deducted) return err(undo("food", deducted.error()));
    log->info("Stock deducted for ready KOT {}: {} ingredients deducted, {} items skipped (no recipe or has drink "
              "recipe)",
              request.kot_id, deducted->deductions, deducted->items_skipped);
  }
  if (auto released = conn.execute_batch("RELEASE SAVEPOINT stock_deduction"); !released) {
    // Never leave the connection inside the transaction the savepoint opened.
    (void)conn.execute_batch("ROLLBACK TO SAVEPOINT stock_deduction");
    (void)conn.execute_batch("RELEASE SAVEPOINT stock_deduction");
    return err("Failed to release savepoint: " + released.error().text());
  }
  return bar_result;
}

// Catches up on the current business date's tickets that reached "ready" or beyond without a
// deduction, oldest first, and returns how many were taken. Tickets of earlier days are left
// alone.
Result<std::int32_t> take_owed_stock_of_open_day(db::Connection& conn, SystemTime now) {
  auto owed = TRY(conn.query_map(
      "SELECT id, order_id, station, status, kot_number FROM kots WHERE business_date = ?1 AND status IN ('ready', "
      "'served', 'completed') AND stock_deducted_at IS NULL ORDER BY created_at, id",
      models::RowReader<models::KotToComplete>{}, db::current_business_date(conn, now)));
  auto log = kot_log();
  const std::string at = format_local_rfc3339(now);
  std::int32_t deducted = 0;
  for (const auto& kot : owed) {
    // The claim comes before the deduction, so a ticket claimed elsewhere since the list was read
    // is passed over and not deducted twice.
    auto claimed = claim_stock_deduction(conn, kot.id, at);
    if (!claimed || *claimed == 0) continue;
    // Food is requested without asking the setting, since this runs for automatic deduction being
    // switched on.
    auto taken = deduct_stock_for_ready_kot(conn, {kot.id, kot.station == "bar", true});
    // One failing ticket does not stop the others, and it is not counted.
    if (!taken) {
      log->error("Owed stock deduction failed for KOT {}: {}", kot.id, taken.error());
      continue;
    }
    ++deducted;
  }
  log->info("Automatic stock deduction switched on: {} of the open day's finished KOTs deducted", deducted);
  return deducted;
}

// The caller gets no result, so a list that could not be read is only logged.
void KitchenSettingsFollowUp::auto_deduction_switched_on(db::Connection& conn, SystemTime now) const {
  if (auto taken = take_owed_stock_of_open_day(conn, now); !taken) {
    kot_log()->error("Failed to list the open day's KOTs owing stock: {}", taken.error());
  }
}

const KitchenSettingsFollowUp& kitchen_settings_follow_up() {
  // Created on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const KitchenSettingsFollowUp follow_up;
  return follow_up;
}

// Moves a ticket to the given status and returns it as stored afterwards. The order of the checks
// matters: a cancelled ticket gets its own message, a step already made is answered as success,
// and only then is a move that is not forward refused. The parent order must exist and must not be
// cancelled.
Result<models::Kot> update_kot_status(db::Connection& conn, const Services& services, const Actor& actor,
                                      std::string_view kot_id, std::string_view status) {
  KotHead head = TRY(read_head(conn, kot_id));
  if (head.status == "cancelled") return err(cancelled_text(conn, kot_id));
  // No history, broadcast of a status change or stock deduction happens here, since nothing moves.
  // For "completed", the order may still be waiting at the pass, so that is collected and
  // announced.
  if (already_made(head.status, status)) {
    std::optional<orders::PassPickup> collected;
    if (status == "completed") collected = TRY(collect_order_of(conn, services, head.order_id));
    models::Kot kot = TRY(fetch_kot(conn, kot_id));
    if (collected) collected->announce(services, order_status_or_none(conn, head.order_id));
    return kot;
  }
  // What still ends here is a request for "pending" or a status the workflow does not know.
  if (!forward(head.status, status)) {
    return err("Cannot transition KOT from '" + head.status + "' to '" + std::string(status) +
               "': only forward transitions are allowed");
  }
  auto order_status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", head.order_id);
  if (!order_status) return err("Parent order " + head.order_id + " not found for KOT " + std::string(kot_id));
  if (*order_status == "cancelled") {
    return err("Cannot transition KOT to '" + std::string(status) + "': parent order is cancelled");
  }
  // One time serves the status, the history entry, the stock claim and the collection, so they
  // agree exactly.
  std::string now = format_local_rfc3339(services.now());
  // One transaction for the move and what follows from it (history, the
  // stock claim and deduction, the order's completion): one commit, and a
  // failure part-way leaves the KOT as it was. The claim stays atomic across
  // terminals, since the write lock is held from the first update on.
  auto tx = TRY(conn.transaction());
  TRY(set_kot_status(conn, kot_id, status, now));
  append_history(conn, {kot_id, head.order_id, head.status, status, actor.user_id, actor.username, std::nullopt,
                        terminal_id_or_null(conn), now});

  auto log = kot_log();
  std::optional<bar::BarConsumptionResult> bar_result;
  std::optional<std::string> all_ready_number;
  // A ticket is marked deducted only when stock leaves with it: with nothing
  // to take (no bar pour, automatic deduction off) it stays unclaimed, so
  // that switching deduction on later takes what it owes.
  const DeductionRequest request{kot_id, head.station == "bar", stock::is_auto_deduction_enabled(conn)};
  if (status == "ready") {
    // With nothing to take, a successful 0 stands in for the claim, so the error check passes and
    // the next branch can tell this case from a claim lost to another terminal.
    auto claimed = request.bar || request.food ? claim_stock_deduction(conn, kot_id, now) : db::DbResult<int>(0);
    if (!claimed) return err("Failed to claim stock deduction: " + claimed.error().text());
    if (!request.bar && !request.food) {
      log->info("Automatic stock deduction is off: KOT {} stays to be deducted", kot_id);
    } else if (*claimed == 0) {
      log->info("Skipping stock deduction for KOT {} - already claimed by another terminal (atomic check)", kot_id);
    } else {
      log->info("Claimed stock deduction for KOT {} (atomic lock acquired at {})", kot_id, now);
      // A failed deduction does not stop the move: the ticket still becomes ready, and its
      // released claim lets the stock be taken later.
      auto deducted = deduct_stock_for_ready_kot(conn, request);
      if (deducted) {
        log->info("Stock deduction completed for KOT {} (marked as deducted at {})", kot_id, now);
        bar_result = std::move(deducted).value();
      } else {
        log->error("Stock deduction failed for KOT {}: {}. stock_deducted_at has been reset for retry.", kot_id,
                   deducted.error());
      }
    }
    aggregator::queue_order_ready_if_all_kots_ready(conn, head.order_id, services.now());
    // This ticket is already "ready" in the transaction, so it no longer counts as open. With one
    // ticket served, one cancelled and this one, the count is 0 and the order is all ready; one
    // ticket still preparing makes it 1.
    auto open = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status NOT IN ('ready', 'served', 'completed', "
        "'cancelled')",
        head.order_id);
    if (open && *open == 0) {
      auto order = conn.query_row("SELECT order_type, order_number FROM orders WHERE id = ?1",
                                  models::RowReader<models::OrderTypeAndNumber>{}, head.order_id);
      // Remembered here and sent after the commit; other order types get no such event.
      if (order && (order->order_type == "takeaway" || order->order_type == "delivery")) {
        all_ready_number = order->order_number;
      }
    }
  }
  std::optional<orders::PassPickup> collected;
  if (status == "completed") {
    // The ticket is already completed at this point, so the check of the paid order sees it as
    // finished.
    TRY(orders::mark_kot_lines_ready(conn, kot_id));
    complete_paid_order_if_kots_done(conn, head.order_id, services.now());
    // A ready ticket completed is one the kitchen handed over at its pass.
    if (head.status == "ready") collected = TRY(orders::collect_at_pass(conn, services, head.order_id, now));
  }
  TRY(tx.commit());
  // Read again after the commit, so the returned ticket and the announced deduction time show
  // whether the claim was kept or reset.
  models::Kot kot = TRY(fetch_kot(conn, kot_id));
  announce_status(services, kot_id, head.order_id, kot.kot_number, head.status, status, head.station,
                  head.captain_id, kot.stock_deducted_at, order_table_number(conn, head.order_id));
  log->debug("Emitted kot:status_changed event for KOT {}", kot_id);
  if (collected) collected->announce(services, order_status_or_none(conn, head.order_id));
  if (all_ready_number) {
    services.emit(kOrderAllKotsReadyEvent,
                  orders::in_field_order(OrderAllKotsReadyPayload{head.order_id, *all_ready_number}));
    log->info("Emitted order:all_kots_ready for order {} ({})", head.order_id, *all_ready_number);
  }
  if (bar_result) {
    log->debug("Emitted bar:consumption_deducted event for KOT {}: {:.1f}ml deducted", kot_id,
               bar_result->total_ml_deducted);
    services.emit(kBarConsumptionDeductedEvent,
                  orders::in_field_order(BarConsumptionDeductedPayload{std::string(kot_id), head.order_id,
                                                                       head.station, std::move(*bar_result)}));
  }
  return kot;
}

Status check_kot_item_status(std::string_view status) {
  if (std::find(kItemStatuses.begin(), kItemStatuses.end(), status) == kItemStatuses.end()) {
    return err("Invalid item status: " + std::string(status) + ". Must be one of: " + quoted_list(kItemStatuses));
  }
  return {};
}

// Changes one line and, when it was the last open one of a ticket in preparation, moves the ticket
// to "ready" in the same transaction. A line can be set back to "pending" whatever the ticket's
// status, but completing it requires "preparing".
Result<models::KotItem> update_kot_item_status(db::Connection& conn, const Services& services, const Actor&,
                                               std::string_view kot_id, std::string_view item_id,
                                               std::string_view status) {
  auto head = conn.query_row(
      "SELECT status, station, order_id, captain_id, kot_number FROM kots WHERE id = ?1",
      models::RowReader<models::KotHeader>{}, kot_id);
  if (!head) return err("KOT not found");
  if (status == "completed" && head->status != "preparing") {
    return err("Cannot mark items complete when KOT is in '" + head->status +
               "' status. KOT must be in 'preparing' status.");
  }
  // Asking for both ids makes sure the line belongs to this ticket. The old status is read before
  // the update because event and broadcast report it.
  auto old_status = conn.query_one<std::string>(
      "SELECT COALESCE(status, 'pending') FROM kot_items WHERE id = ?1 AND kot_id = ?2", item_id, kot_id);
  if (!old_status) return err("KOT item not found");
  // The line and the ticket it completes change together: one commit.
  auto tx = TRY(conn.transaction());
  TRY(set_kot_line_status(conn, kot_id, item_id, status));
  bool all_complete = false;
  if (head->status == "preparing") {
    std::string now = format_local_rfc3339(services.now());
    // More than 0 means that the ticket itself was moved, not merely that its lines are done; this
    // decides whether a ticket change is announced as well.
    all_complete = TRY(mark_kot_ready_if_lines_done(conn, kot_id, now)) > 0;
  }
  TRY(tx.commit());
  auto item = fetch_kot_line(conn, item_id);
  if (!item) return err("Failed to get updated item: " + item.error());
  services.emit(kKotItemStatusChangedEvent,
                orders::in_field_order(KotItemStatusChangedPayload{std::string(kot_id), std::string(item_id),
                                                                   *old_status, std::string(status), all_complete}));
  sync::broadcast_kot_item_status_changed(services.sync(), kot_id, item_id, head->order_id, *old_status, status,
                                          head->station);
  if (all_complete) {
    announce_status(services, kot_id, head->order_id, head->kot_number, "preparing", "ready", head->station,
                    head->captain_id, std::nullopt, order_table_number(conn, head->order_id));
  }
  return std::move(item).value();
}

// Sets a line from a kitchen display without looking at the ticket's status and without moving the
// ticket. The returned flag says whether all lines are now completed; acting on it is left to the
// caller.
Result<bool> tick_kot_item_from_display(db::Connection& conn, const Services& services, std::string_view kot_id,
                                        std::string_view item_id, std::string_view status) {
  // The line's old status with its ticket's station and order (`status` is the line's).
  // Without it the change is still made, but nothing can be announced truthfully.
  auto before = conn.query_row(
      "SELECT COALESCE(ki.status, 'pending') AS status, k.order_id, k.station FROM kot_items ki "
      "JOIN kots k ON k.id = ki.kot_id WHERE ki.id = ?1 AND ki.kot_id = ?2",
      models::RowReader<models::KotPlace>{}, item_id, kot_id);
  auto changed = set_kot_line_status(conn, kot_id, item_id, status);
  if (!changed) return err("Update error: " + changed.error().text());
  if (*changed == 0) return err("KOT item not found");
  // Counted after the update, so this line is included. With three lines, two of them done,
  // completing the third gives 0 and the answer is true. An empty ticket cannot give a false true
  // here, because a line was just changed. If the count fails, the answer is false.
  auto open = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM kot_items WHERE kot_id = ?1 AND (status IS NULL OR status <> 'completed')", kot_id);
  const bool all_complete = open && *open == 0;
  if (before) {
    services.emit(kKotItemStatusChangedEvent,
                  orders::in_field_order(KotItemStatusChangedPayload{std::string(kot_id), std::string(item_id),
                                                                     before->status, std::string(status),
                                                                     all_complete}));
    sync::broadcast_kot_item_status_changed(services.sync(), kot_id, item_id, before->order_id, before->status,
                                            status, before->station);
  }
  return all_complete;
}

Status check_kot_priority(std::string_view priority) {
  if (std::find(kPriorities.begin(), kPriorities.end(), priority) == kPriorities.end()) {
    return err("Invalid priority: " + std::string(priority) + ". Must be one of: " + quoted_list(kPriorities));
  }
  return {};
}

Result<models::Kot> update_kot_priority(db::Connection& conn, const Services& services, const Actor&,
                                        std::string_view kot_id, std::string_view priority) {
  // The old priority has to be read before the update, as both messages carry old and new; a
  // ticket without one is reported as "normal".
  auto head = conn.query_row(
      "SELECT COALESCE(priority, 'normal') AS priority, order_id, station FROM kots WHERE id = ?1",
      models::RowReader<models::KotPriorityPlace>{}, kot_id);
  if (!head) return err("KOT not found");
  TRY(set_kot_priority(conn, kot_id, priority));
  models::Kot kot = TRY(fetch_kot(conn, kot_id));
  sync::broadcast_kot_priority_changed(services.sync(), kot_id, head->order_id, head->priority, priority,
                                       head->station);
  services.emit(kKotPriorityChangedEvent,
                orders::in_field_order(sync::KotPriorityChangedEvent{std::string(kot_id), head->order_id,
                                                                     head->priority, std::string(priority),
                                                                     head->station}));
  kot_log()->debug("Emitted kot:priority_changed event for KOT {}", kot_id);
  return kot;
}

Result<models::Kot> mark_kot_printed(db::Connection& conn, const Services& services, const Actor&,
                                     std::string_view kot_id) {
  std::string now = format_local_rfc3339(services.now());
  // Calls the overload that takes the time and returns the number of rows marked. When that is 0
  // the ticket is still returned, but nothing is announced.
  int marked = TRY(mark_kot_printed(conn, kot_id, now));
  std::string order_id = TRY(conn.query_one<std::string>("SELECT order_id FROM kots WHERE id = ?1", kot_id));
  models::Kot kot = TRY(fetch_kot(conn, kot_id));
  if (marked > 0) {
    sync::broadcast_kot_printed(services.sync(), kot_id, order_id, now);
    services.emit(commands::kKotPrintedEvent,
                  orders::in_field_order(sync::KotPrintedEvent{std::string(kot_id), order_id, now}));
  }
  return kot;
}

// Hands a ready ticket over at the pass by completing it directly. A repeated press on a ticket
// already served or completed succeeds, and any other status is refused.
Result<models::Kot> pickup_kot_from_terminal(db::Connection& conn, const Services& services, const Actor&,
                                             std::string_view kot_id) {
  auto head = conn.query_row(
      "SELECT status, order_id, station FROM kots WHERE id = ?1", models::RowReader<models::KotPlace>{}, kot_id);
  if (!head) return err("KOT not found");
  // The names are bound by position and follow the field order of KotPlace. They refer into head,
  // which therefore has to live until the last use below.
  const auto& [status, order_id, station] = *head;
  if (status == "served" || status == "completed") {
    // Handed over already: the order still leaves the pass with it.
    auto collected = TRY(collect_order_of(conn, services, order_id));
    models::Kot kot = TRY(fetch_kot(conn, kot_id));
    if (collected) collected->announce(services, order_status_or_none(conn, order_id));
    return kot;
  }
  if (status == "cancelled") return err(cancelled_text(conn, kot_id));
  if (status != "ready") return err("KOT is not ready for pickup (current status: " + status + ")");
  std::string now = format_local_rfc3339(services.now());
  std::optional<orders::PassPickup> collected;
  {
    // Ticket, lines, paid order and collection are committed together, so a failed step does not
    // leave a completed ticket whose order still waits. The block ends the transaction before the
    // ticket is read again.
    auto tx = TRY(conn.transaction());
    TRY(complete_kot(conn, kot_id, now));
    TRY(orders::mark_kot_lines_ready(conn, kot_id));
    complete_paid_order_if_kots_done(conn, order_id, services.now());
    collected = TRY(orders::collect_at_pass(conn, services, order_id, now));
    TRY(tx.commit());
  }
  models::Kot kot = TRY(fetch_kot(conn, kot_id));
  // The old status can be given as "ready" outright, because the checks above let no other one
  // through.
  announce_status(services, kot_id, order_id, kot.kot_number, "ready", "completed", station, std::nullopt,
                  std::nullopt, order_table_number(conn, order_id));
  if (collected) collected->announce(services, order_status_or_none(conn, order_id));
  kot_log()->info("KOT {} picked up from terminal (ready -> completed)", kot_id);
  return kot;
}

}  // namespace tavolyn::kots
