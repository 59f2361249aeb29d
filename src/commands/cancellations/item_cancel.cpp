/*
 * Cancels one order line, wholly or by some of its units, in two steps around a manager PIN check.
 * The first step tests the request and demands a PIN if the kitchen has started on the line; the
 * second tests everything again and then changes the order, its kitchen tickets, loyalty points,
 * wastage, offer and totals in one transaction. If no line is left, the order itself is cancelled
 * and its tables are freed. Broadcasts and screen events follow the commit, built partly from
 * values captured before the rows were changed or deleted.
 */
#include <algorithm>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/offers/order_offer.hpp"
#include "commands/orders/events.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "models/kots/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::cancellations {
namespace {

// Returned by both steps, so the caller sees the same text whether the kitchen started before or
// after the first one.
constexpr const char* kPinRequired = "Manager PIN required to cancel item with KOTs in kitchen";
constexpr const char* kBillBelowPaidByItem = "Cannot cancel this item after payment has been received";

// A snapshot of the order and line at one moment. It outlives the line's row, which a whole
// cancellation deletes, so later records take the name, price and quantity from here.
struct LineState {
  std::string order_type;
  std::optional<std::string> table_number;
  std::string item_name;
  std::string item_id;
  std::int32_t quantity = 0;
  double unit_price = 0;
  // Units to take off the line. `whole` is set exactly when this equals `quantity`.
  std::int32_t cancelled = 0;  // n
  bool whole = false;
  bool kitchen_started = false;
};

// Everything the cancellation checks before it changes anything; read
// again after the PIN check, since the order may have moved on meanwhile.
Result<LineState> read_line_state(db::Connection& conn, std::string_view order_id, std::string_view item_id,
                                  const std::optional<std::int32_t>& cancel_qty) {
  auto head = read_order_place(conn, order_id);
  if (!head) return err("Order not found: " + head.error().text());
  if (head->status == "paid") return err("Cannot cancel items on a paid order. Use the refund flow instead.");
  if (head->status == "cancelled") return err("Order is already cancelled");
  // Only the two open statuses pass, so a status not named here is refused rather than let
  // through.
  if (head->status != "active" && head->status != "held") {
    return err("Cannot cancel items on order with status '" + head->status + "'");
  }
  LineState s;
  s.order_type = head->order_type;
  s.table_number = head->table_number;
  auto line = read_line_to_cancel(conn, item_id, order_id);
  if (!line) return err("Order item not found: " + line.error().text());
  s.item_name = line->item_name;
  s.item_id = line->item_id;
  s.quantity = line->quantity;
  s.unit_price = line->unit_price;
  // No quantity means the whole line. For a line of 3, a missing quantity or 3 cancels it whole, 1
  // or 2 shrinks it, and 0 or 4 is refused.
  if (!cancel_qty || *cancel_qty == s.quantity) {
    s.cancelled = s.quantity;
    s.whole = true;
  } else if (*cancel_qty < 1 || *cancel_qty > s.quantity) {
    return err("Cancel quantity must be between 1 and " + std::to_string(s.quantity) + " (current quantity)");
  } else {
    s.cancelled = *cancel_qty;
  }
  // An unreadable count must not skip the PIN: its error ends the command.
  auto started = count_line_kitchen_started_kots(conn, item_id);
  if (!started) return err(started.error().text());
  s.kitchen_started = *started > 0;
  return s;
}

// Moves `n` units of the line's KOT lines, newest first, into `cancelled_qty`.
Status shrink_kot_lines(db::Connection& conn, std::string_view item_id, std::int32_t n) {
  auto stmt = conn.prepare_cached(
      "SELECT id, quantity FROM kot_items WHERE order_item_id = ?1 ORDER BY created_at DESC");
  if (!stmt) return err("Failed to query KOT items: " + stmt.error().text());
  if (auto b = stmt->bind_all(item_id); !b) return err("Failed to read KOT items: " + b.error().text());
  // All rows are collected before the first update, so the query is not still walking kot_items
  // while its quantities change.
  std::vector<models::KotLineQuantity> lines;
  models::RowReader<models::KotLineQuantity> read;
  while (true) {
    auto more = stmt->step();
    if (!more) return err("Failed to read KOT items: " + more.error().text());
    if (!*more) break;
    auto line = read(stmt->row());
    // A row that cannot be read stops the cancellation, since skipping it would take the units
    // from the wrong ticket lines.
    if (!line) return err("Failed to parse KOT items: " + line.error().text());
    lines.push_back(std::move(line).value());
  }
  std::int32_t left = n;
  // Cancelling 3 units with ticket lines of 2 (newest) and 4 takes 2 from the first and 1 from the
  // second, leaving 0 and 3. A line that reaches 0 keeps its row. If the lines hold fewer than `n`
  // units together, the loop ends without an error.
  for (const auto& line : lines) {
    if (left < 1) break;
    std::int32_t take = std::min(line.quantity, left);
    auto r = kots::shrink_kot_line(conn, line.id, take);
    if (!r) return err("Failed to update KOT item quantity: " + r.error().text());
    left -= take;
  }
  return {};
}

}  // namespace

// Changes nothing in the order. Running the checks here lets the caller learn early that the line
// cannot be cancelled or that a PIN is needed; the PIN check is read only when the kitchen has
// started.
Result<LineCancellation> prepare_line_cancellation(db::Connection& conn, const Services& services, const Actor&,
                                                   std::string_view order_id, std::string_view order_item_id,
                                                   std::string reason, const commands::CancelOrderItemInput& input) {
  LineCancellation c;
  c.order_id = order_id;
  c.order_item_id = order_item_id;
  c.reason = std::move(reason);
  c.cancel_qty = input.cancel_qty;
  auto state = TRY(read_line_state(conn, order_id, order_item_id, input.cancel_qty));
  c.kitchen_started = state.kitchen_started;
  if (state.kitchen_started) {
    if (!input.manager_pin) return err(kPinRequired);
    c.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, auth::kManagerPinNotConfigured));
  }
  return c;
}

// Trusts nothing the first step read about the order: the state is read again, and the request
// carries only ids, reason, quantity and PIN check. Any error returned before the commit leaves
// the cancellation uncommitted.
Result<models::CancelOrderItemResult> finish_line_cancellation(db::Connection& conn, const Services& services,
                                                               const Actor& actor, LineCancellation&& c) {
  if (c.pin_check) TRY(c.pin_check->outcome());
  // The request is applied to the quantity as it is now. If 2 units were asked for from a line of
  // 3 that has since become 2, this is now a whole cancellation.
  auto s = TRY(read_line_state(conn, c.order_id, c.order_item_id, c.cancel_qty));
  // The kitchen may have started between the two steps. No PIN was asked for then, so the caller
  // has to begin again with one.
  if (s.kitchen_started && !c.pin_check) return err(kPinRequired);
  const std::int32_t remaining = s.quantity - s.cancelled;
  // Must be read before any write, as the amount impact is the difference to the total at the end.
  double before = read_order_grand_total(conn, c.order_id).value_or(0.0);
  // The add-on rows are deleted with a whole line, yet their wastage is recorded later, so the ids
  // are taken now.
  auto addons = read_line_addon_ids(conn, c.order_item_id);
  std::vector<std::string> addon_ids;
  if (addons) {
    addon_ids = std::move(addons).value();
  } else if (addons.error().code != 0) {
    return err(addons.error().text());  // a row that cannot be read only leaves the list empty
  }

  auto tx = conn.transaction();
  if (!tx) return err(tx.error().text());
  // Stands in when the ticket's reference cannot be read, so that the wastage still names the line
  // it came from.
  std::string kot_ref = "unknown-kot-for-" + c.order_item_id;
  if (s.kitchen_started) {
    // Read while the line's ticket rows still exist; a whole cancellation deletes them below.
    auto kot = read_kitchen_started_kot_of_line(conn, c.order_item_id);
    if (kot) kot_ref = *kot;
  }
  // Captured before the ticket lines are deleted or shrunk, because the events after the commit
  // need to know which ones the item had.
  auto kot_lines = kots::kot_lines_of_order_item(conn, c.order_item_id);
  if (s.whole) {
    // The line's value is read before the line goes: afterwards there is
    // nothing left to value. A reversal that fails undoes the cancellation,
    // or the customer would keep points for food that was never served.
    if (auto reversed = loyalty::reverse_order_loyalty_partial(conn, c.order_id, {c.order_item_id}); !reversed) {
      return err("Loyalty reversal failed for item cancellation: " + reversed.error());
    }
    // Add-ons and ticket lines refer to the order line, so they go first and the line itself last.
    if (auto r = orders::delete_line_addons(conn, c.order_item_id); !r) {
      return err("Failed to delete addons: " + r.error().text());
    }
    if (auto r = kots::delete_kot_lines_of_order_item(conn, c.order_item_id); !r) {
      return err("Failed to delete KOT items: " + r.error().text());
    }
    if (auto r = orders::delete_line(conn, c.order_item_id); !r) {
      return err("Failed to delete order item: " + r.error().text());
    }
  } else {
    // Order lines keep no change time of their own; the order's `updated_at` moves with the totals.
    auto r = orders::set_line_quantity(conn, c.order_item_id, remaining, remaining * s.unit_price);
    if (!r) return err("Failed to update item quantity: " + r.error().text());
    // The tickets lose the same number of units as the order line, so the kitchen prepares what is
    // still ordered.
    TRY(shrink_kot_lines(conn, c.order_item_id, s.cancelled));
  }

  models::CancelOrderItemResult result;
  if (s.kitchen_started) {
    // Wastage is recorded only for food the kitchen had started, and for the cancelled units only.
    // A failed write does not stop the cancellation; it shows as `wastage_recorded` being false.
    recipes::CancelledPortion portion{s.item_id, s.cancelled, kot_ref, c.reason, services.now()};
    auto written = recipes::record_kot_cancel_wastage(conn, portion);
    result.wastage_recorded = written && *written > 0;
    // Each add-on is charged for as many portions as units were cancelled: 2 units with one add-on
    // make 2 portions of it. These results do not affect `wastage_recorded`.
    for (const auto& addon : addon_ids) {
      recipes::CancelledPortion addon_portion{addon, s.cancelled, kot_ref, c.reason, services.now()};
      (void)recipes::record_kot_cancel_addon_wastage(conn, addon_portion);
    }
  }
  // The offer is tested against the remaining lines before the totals are computed, so that the
  // totals do not rest on an offer the order no longer meets.
  if (auto offer = offers::revalidate_order_offer(conn, c.order_id); !offer) return err(offer.error());
  TRY(orders::recalculate_order_totals_in_tx(conn, c.order_id, services.now()));
  // Needs the new totals, so it comes after them. With 450 already paid on a bill of 500, a
  // cancellation that brings the bill to 380 is refused, and nothing written so far is committed.
  TRY(ensure_bill_covers_payments(conn, c.order_id, kBillBelowPaidByItem));

  std::vector<kots::KotRef> withdrawn;
  std::vector<commands::FreedTable> freed_tables;
  auto left = count_order_lines(conn, c.order_id);
  // Closing the order needs a count that was read and is zero; if the count cannot be read, the
  // order stays open.
  if (left && *left == 0) {
    // The same text goes into the order row and the queued status event.
    std::string cancel_reason = "Last item cancelled: " + c.reason;
    // After the bill's own stamp: the cancellation is the order's last change.
    const std::string now = services.now_stamp();
    auto closed = orders::cancel_order(conn, c.order_id, cancel_reason, now);
    if (!closed) return err(closed.error().text());
    aggregator::queue_order_rejected_status_event(conn, c.order_id, cancel_reason, services.now());
    auto freed = commands::table_state::free_order_tables(conn, c.order_id, format_local_rfc3339(services.now()));
    if (!freed) return err(freed.error().text());
    freed_tables = std::move(freed).value();
    // A cancelled order's tickets leave the kitchen display with it.
    auto kots = TRY(kots::withdraw_order_kots(conn, c.order_id, kots::Withdrawal::Unfinished));
    kots::record_kot_status_changes(conn, c.order_id, kots.kots, "cancelled", {actor.user_id, actor.username, now});
    // Moved only after the status history has been written from the same list.
    withdrawn = std::move(kots.kots);
    result.order_cancelled = true;
    // A table counts as released only for a dine-in order that had a table number and for which a
    // table was really freed.
    result.table_released = !freed_tables.empty() && s.order_type == "dine_in" && s.table_number.has_value();
  } else {
    // A ticket whose every line is now gone has nothing left to cook: it goes
    // with its last line, or it would wait on the kitchen display for good.
    auto emptied = conn.query_map(
        "SELECT id, status, station, captain_id, kot_number FROM kots k WHERE order_id = ?1 "
        "AND status NOT IN ('completed', 'cancelled') "
        "AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.kot_id = k.id AND ki.quantity > 0)",
        models::RowReader<kots::KotRef>{}, c.order_id);
    // Both ways of losing a line count: the row deleted by a whole cancellation, and the row
    // shrunk to 0 by a partial one. Tickets already completed or cancelled are left as they are.
    if (!emptied) return err("Failed to read emptied KOTs: " + emptied.error().text());
    for (const auto& kot : *emptied) {
      auto cancelled = kots::cancel_kot(conn, kot.id);
      if (!cancelled) return err("Failed to cancel emptied KOT: " + cancelled.error().text());
    }
    kots::record_kot_status_changes(conn, c.order_id, *emptied, "cancelled",
                                    {actor.user_id, actor.username, services.now_stamp()});
    withdrawn = std::move(emptied).value();
  }
  double after = read_order_grand_total(conn, c.order_id).value_or(0.0);
  // The change in the whole bill, so recalculated offers and other parts of the total are
  // included. A bill going from 500 to 380 gives 120, even if the cancelled units were priced
  // differently.
  double impact = before - after;
  std::string cancel_type = s.whole ? "full_item" : "partial_qty";
  std::string auth_level = s.kitchen_started ? "manager_pin" : "none";
  // Written inside the transaction along with the audit entry below, so a committed cancellation
  // has both records.
  if (auto row = insert_order_cancellation(conn, {.order_id = c.order_id,
                                                  .order_item_id = c.order_item_id,
                                                  .item_name = s.item_name,
                                                  .original_qty = s.quantity,
                                                  .cancelled_qty = s.cancelled,
                                                  .cancel_type = cancel_type,
                                                  .reason = c.reason,
                                                  .cancelled_by = actor.user_id,
                                                  .cancelled_by_name = actor.username,
                                                  .auth_level = auth_level,
                                                  .amount_impact = impact});
      !row) {
    return err("Failed to write cancellation audit: " + row.error().text());
  }
  auto audited = audit::record_audit_entry(conn, services,
                                           {.user_id = actor.user_id,
                                            .username = actor.username,
                                            .action = "order_item_cancel",
                                            .entity_type = "order_item",
                                            .entity_id = c.order_item_id,
                                            .details = audit::Details(audit::Details::Style::Compact)
                                                           .text("order_id", c.order_id)
                                                           .text("item_name", s.item_name)
                                                           .text("cancel_type", cancel_type)
                                                           .number("cancelled_qty", s.cancelled)
                                                           .number("remaining_qty", remaining)
                                                           .number_text("amount_impact", two_decimals(impact))
                                                           .flag("required_pin", s.kitchen_started)
                                                           .str()});
  if (!audited) return err("Audit log failed for item cancellation: " + audited.error());
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());

  // Fetched after the commit, so the result shows the order as stored. The steps from here on only
  // report; an error no longer undoes the cancellation.
  result.order = TRY(orders::fetch_order(conn, c.order_id));
  result.order_item_id = c.order_item_id;
  result.cancel_type = cancel_type;
  result.cancelled_qty = s.cancelled;
  result.remaining_qty = remaining;
  result.amount_impact = impact;
  result.required_pin = s.kitchen_started;
  // `kot.status` still holds the status from before the withdrawal, so each message carries the
  // change from that status to "cancelled".
  for (const auto& kot : withdrawn) {
    sync::broadcast_kot_status_changed(services.sync(), kot.id, c.order_id, kot.kot_number, kot.status, "cancelled",
                                       kot.station, kot.captain_id, std::nullopt, s.table_number);
    services.emit(kots::kKotStatusChangedEvent,
                  orders::in_field_order(kots::KotStatusChangedPayload{kot.id, c.order_id, kot.kot_number, kot.status,
                                                                       "cancelled", kot.station}));
  }
  // The tickets that stay in the kitchen show the cancelled units gone at once.
  for (const auto& line : kots::kot_lines_now(conn, std::move(kot_lines))) {
    // Withdrawn tickets were announced as a whole above, so their single lines are not announced
    // again.
    bool withdrawn_kot = std::any_of(withdrawn.begin(), withdrawn.end(), [&](const auto& k) { return k.id == line.kot_id; });
    if (!withdrawn_kot) services.emit(kots::kKotItemCancelledEvent, orders::in_field_order(line));
  }
  // After a partial cancellation the line is still in the order, so only a whole one is announced
  // as removed.
  if (s.whole) sync::announce_removed_lines(services.sync(), c.order_id, {c.order_item_id});
  sync::broadcast_order_updated(services.sync(), c.order_id, {"items", "totals"}, std::nullopt, std::nullopt,
                                std::nullopt);
  return result;
}

}  // namespace tavolyn::cancellations
