/*
 * Cancels a kitchen ticket in three steps that share one KotCancellation. prepare_kot_cancellation
 * reads the ticket, refuses what cannot be cancelled and loads the manager PIN check and the slip.
 * verify_cancellation_pin then runs the PIN check without touching the database, and
 * finish_kot_cancellation checks the state again, since time has passed. Finish removes the
 * ticket's lines from the order in one transaction, with their stock, loyalty and totals, and
 * cancels an order left empty. Screens are told after the commit.
 */
#include "commands/aggregator/status_hooks.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/kots/kots.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/orders/events.hpp"
#include "commands/recipes/kot_cancel_wastage.hpp"
#include "commands/stock/auto_deduction.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/projections.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "records/table_state.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::kots {
namespace {

constexpr const char* kPinRequired = "Manager PIN required to cancel KOT in preparing/ready/served status";
constexpr const char* kPinNotConfigured = "Manager PIN not configured in settings";

// The statuses from which a cancellation needs the manager PIN and may count as wastage. "pending"
// and "acknowledged" fall outside it; "completed" and "cancelled" are refused before it is asked.
bool kitchen_started(std::string_view status) {
  return status == "preparing" || status == "ready" || status == "served";
}

// Billed lines leave an order only through the refund flow, which issues
// the credit note a cancellation here would skip.
Status check_order_unbilled(db::Connection& conn, const std::string& order_id) {
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!status) return {};
  if (*status == "paid") return err("Cannot cancel items on a paid order. Use the refund flow instead.");
  if (*status == "partially_paid" || *status == "completed") {
    return err("Cannot cancel items on order with status '" + *status + "'");
  }
  return {};
}

using CancelLine = models::KotLineToCancel;

}  // namespace

// Returns the reason without its surrounding white space, so " burnt " becomes "burnt", and a
// reason of blanks alone is refused.
Result<std::string> check_cancel_reason(std::string_view reason) {
  std::string trimmed(trim_white_space(reason));
  if (trimmed.empty()) return err("Cancellation reason is required");
  return trimmed;
}

// Writes nothing itself: its refusals come in order, reason, ticket, bill, then PIN, and the
// result holds what the later steps need once the connection has been given up in between.
Result<KotCancellation> prepare_kot_cancellation(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::string_view kot_id, const commands::CancelKotInput& input) {
  KotCancellation c;
  c.kot_id = kot_id;
  // Both forms are kept: the wastage reason and the order's own cancel reason use the raw text,
  // while the slip, the cancellation record and the history use the trimmed one.
  c.raw_reason = input.reason;
  c.reason = TRY(check_cancel_reason(input.reason));
  auto head = conn.query_row("SELECT status, order_id, station, captain_id FROM kots WHERE id = ?1",
                              models::RowReader<models::KotCaptainPlace>{}, kot_id);
  if (!head) return err("KOT not found");
  if (head->status == "completed") return err("Cannot cancel a completed KOT");
  if (head->status == "cancelled") return err("KOT is already cancelled");
  TRY(check_order_unbilled(conn, head->order_id));
  c.status = head->status;
  c.order_id = head->order_id;
  c.station = head->station;
  c.captain_id = head->captain_id;
  if (kitchen_started(c.status)) {
    // A PIN of blanks counts as none. A PIN sent for a ticket the kitchen has not started is not
    // looked at, so pin_check stays empty for it.
    if (!input.manager_pin || trim_white_space(*input.manager_pin).empty()) return err(kPinRequired);
    c.pin_check = TRY(auth::ManagerPinCheck::read(conn, services, *input.manager_pin, kPinNotConfigured));
  }
  // Loaded now because finish deletes the ticket's lines, after which there would be nothing to
  // list. A slip that cannot be loaded only leaves the cancellation without a print.
  auto slip = print_commands::load_kot_cancellation_slip(conn, kot_id, c.reason, actor.username,
                                                         format_local_rfc3339(services.now()));
  if (slip) c.slip = std::move(slip).value();
  return c;
}

// Needs no connection, so the caller need not hold one while the PIN is checked. Does nothing when
// prepare asked for no PIN; otherwise it belongs between prepare and finish, which reads the
// outcome.
void verify_cancellation_pin(KotCancellation& c) {
  if (c.pin_check) c.pin_check->verify();
}

// Consumes the prepared cancellation. An error before the commit leaves the ticket and its order
// as they were.
Result<CancelledKot> finish_kot_cancellation(db::Connection& conn, const Services& services, const Actor& actor,
                                             KotCancellation&& c) {
  auto log = log::get("tavolyn_lib::commands::kot");
  if (c.pin_check) TRY(c.pin_check->outcome());
  // The KOT may have moved on while the PIN was being checked.
  auto status_now = conn.query_one<std::string>("SELECT status FROM kots WHERE id = ?1", c.kot_id);
  if (!status_now) return err("KOT not found");
  if (*status_now == "completed") return err("Cannot cancel a completed KOT");
  if (*status_now == "cancelled") return err("KOT is already cancelled");
  // A ticket that was "pending" in prepare has no PIN check; if the kitchen began it meanwhile,
  // the cancellation is refused here and has to start again with a PIN.
  if (kitchen_started(*status_now) && !c.pin_check) return err(kPinRequired);
  // Asked a second time because the order may have been paid since prepare.
  TRY(check_order_unbilled(conn, c.order_id));
  std::string auth_level = c.pin_check ? "manager_pin" : "none";

  // Read before anything is deleted: the ids, quantities and prices found here drive the wastage,
  // the recorded amount and the deletes below.
  auto read_lines = conn.query_map(
      "SELECT ki.order_item_id, oi.item_id, ki.quantity, oi.total_price FROM kot_items ki "
      "JOIN order_items oi ON ki.order_item_id = oi.id WHERE ki.kot_id = ?1",
      models::RowReader<CancelLine>{}, c.kot_id);
  if (!read_lines) return err(read_lines.error().text());
  std::vector<CancelLine> lines = std::move(read_lines).value();
  // Each add-on is paired with the quantity of its order line, so one add-on on a line of 3 counts
  // as 3 portions.
  std::vector<std::pair<std::string, std::int32_t>> addons;
  if (!lines.empty()) {
    std::string sql =
        "SELECT a.addon_id, oi.quantity FROM order_item_addons a JOIN order_items oi ON a.order_item_id = oi.id "
        "WHERE a.order_item_id IN (";
    // Builds numbered placeholders from 1; two lines give "?1,?2", matching the binds below.
    for (std::size_t i = 0; i < lines.size(); ++i) sql += (i ? ",?" : "?") + std::to_string(i + 1);
    sql += ")";
    auto stmt = TRY(conn.prepare(sql));
    for (std::size_t i = 0; i < lines.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), lines[i].order_item_id));
    models::RowReader<models::LineAddonPortion> read_addon;
    while (true) {
      auto has_row = stmt.step();
      if (!has_row || !*has_row) break;
      auto addon = read_addon(stmt.row());
      // An add-on row that cannot be read empties the list, so no add-on wastage is written from a
      // partial reading, and the cancellation goes on.
      if (!addon) {
        addons.clear();
        break;
      }
      addons.emplace_back(std::move(addon->addon_id), addon->quantity);
    }
  }
  bool auto_deduction = stock::is_auto_deduction_enabled(conn);
  std::string now = format_local_rfc3339(services.now());

  auto tx = TRY(conn.transaction());
  models::CancelKotResult result;
  if (auto_deduction) {
    if (c.status == "pending" || c.status == "acknowledged") {
      log->info("KOT {} cancelled before preparation - no stock action needed", c.kot_id);
    } else if (kitchen_started(c.status)) {
      // A ticket in preparation goes through the deduct calls, a ready or served one through the
      // record calls, its stock having been deducted already. The reason "burnt" stays as it is
      // for the former and becomes "Cancelled at ready: burnt" for a ready ticket.
      bool preparing = c.status == "preparing";
      std::string reason = preparing ? c.raw_reason : "Cancelled at " + c.status + ": " + c.raw_reason;
      int failed = 0;
      for (const auto& line : lines) {
        recipes::CancelledPortion portion{line.item_id, line.quantity, c.kot_id, reason, services.now()};
        auto written = preparing ? recipes::deduct_kot_cancel_wastage(conn, portion)
                                 : recipes::record_kot_cancel_wastage(conn, portion);
        if (written) {
          result.items_restored_count += *written;
        } else {
          // A failed wastage entry is counted and logged but does not stop the cancellation; the
          // total is warned about at the end.
          ++failed;
          log->error("M-4: Wastage recording failed for menu_item {} in KOT {}: {}", line.item_id, c.kot_id,
                     written.error());
        }
      }
      for (const auto& [addon_id, quantity] : addons) {
        recipes::CancelledPortion portion{addon_id, quantity, c.kot_id, reason, services.now()};
        auto written = preparing ? recipes::deduct_kot_cancel_addon_wastage(conn, portion)
                                 : recipes::record_kot_cancel_addon_wastage(conn, portion);
        if (written) {
          result.items_restored_count += *written;
        } else {
          ++failed;
          log->error("M-4: Wastage recording failed for addon {} in KOT {}: {}", addon_id, c.kot_id,
                     written.error());
        }
      }
      if (!preparing) {
        log->info("KOT {} cancelled at {} - {} wastage records created (stock was already deducted)", c.kot_id,
                  c.status, result.items_restored_count);
      }
      if (failed > 0) {
        log->warn("KOT {} cancellation: {} of {} wastage records failed — stock may be inaccurate", c.kot_id, failed,
                  lines.size() + addons.size());
      }
    }
  }
  // Stays false when auto deduction is off, when preparation had not begun, or when the wastage
  // calls wrote nothing.
  result.wastage_recorded = result.items_restored_count > 0;

  TRY(cancel_kot(conn, c.kot_id));
  // The value taken off the order: lines of 120 and 80 are recorded as 2 lines and an amount of
  // 200.
  double amount = 0;
  for (const auto& line : lines) amount += line.total_price;
  auto terminal = terminal_id_or_null(conn);
  append_cancellation(conn, {c.kot_id, c.order_id, c.reason, actor.user_id, actor.username, auth_level,
                             static_cast<std::int64_t>(lines.size()), amount, terminal, now});
  append_history(conn, {c.kot_id, c.order_id, c.status, "cancelled", actor.user_id, actor.username, c.reason,
                        terminal, now});

  // Add-ons refer to their order line by id, so they go before the lines do.
  for (const auto& line : lines) {
    TRY(orders::delete_line_addons(conn, line.order_item_id));
  }
  // The lines are valued before they go: afterwards there is nothing left to value.
  std::vector<std::string> cancelled_ids;
  for (const auto& line : lines) cancelled_ids.push_back(line.order_item_id);
  // A loyalty failure is only logged; the ticket is cancelled all the same.
  if (auto reversed = loyalty::reverse_order_loyalty_partial(conn, c.order_id, cancelled_ids); !reversed) {
    log->warn("Partial loyalty reversal failed for cancelled KOT {}: {}", c.kot_id, reversed.error());
  } else if (*reversed > 0) {
    log->info("Partial loyalty reversal for cancelled KOT {}: {} points", c.kot_id, *reversed);
  }
  // The ticket's lines point at the order's lines, so they are removed first.
  TRY(delete_kot_lines(conn, c.kot_id));
  for (const auto& line : lines) {
    TRY(orders::delete_line(conn, line.order_item_id));
    result.cancelled_order_item_ids.push_back(line.order_item_id);
  }
  // Has to follow the deletes, or the totals would still include the cancelled lines.
  TRY(orders::recalculate_order_totals_in_tx(conn, c.order_id, services.now()));

  // A count that cannot be read leaves the order as it is.
  auto remaining = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", c.order_id);
  std::vector<commands::FreedTable> freed_tables;
  // With the last line gone the order itself is cancelled and its tables freed, in the same
  // transaction. An order of 3 lines with 2 on this ticket keeps 1 and stays open.
  if (remaining && *remaining == 0) {
    std::string cancel_reason = "KOT cancelled: " + c.raw_reason;
    TRY(orders::cancel_order(conn, c.order_id, cancel_reason, services.now_stamp()));
    aggregator::queue_order_rejected_status_event(conn, c.order_id, cancel_reason, services.now());
    freed_tables = TRY(commands::table_state::free_order_tables(conn, c.order_id, format_local_rfc3339(services.now())));
    result.order_cancelled = true;
    result.table_released = !freed_tables.empty();
  }
  TRY(tx.commit());

  // The announcements wait for the commit so that no screen hears of a cancellation that was
  // rolled back.
  result.kot = TRY(fetch_kot(conn, c.kot_id));
  auto table_number = order_table_number(conn, c.order_id);
  sync::announce_removed_lines(services.sync(), c.order_id, result.cancelled_order_item_ids);
  sync::broadcast_kot_status_changed(services.sync(), c.kot_id, c.order_id, result.kot.kot_number, c.status,
                                     "cancelled", c.station, c.captain_id, std::nullopt, table_number);
  services.emit(kKotStatusChangedEvent,
                orders::in_field_order(KotStatusChangedPayload{c.kot_id, c.order_id, result.kot.kot_number, c.status,
                                                               "cancelled", c.station}));
  log->debug("Emitted kot:status_changed event (cancelled) for KOT {}", c.kot_id);
  CancelledKot out{std::move(result), std::nullopt};
  // Built from the slip loaded in prepare, as the lines it lists are deleted by now.
  if (c.slip) out.print = print_commands::build_kot_cancellation_slip(conn, *c.slip);
  return out;
}

}  // namespace tavolyn::kots
