// The kitchen's part of an order's changes (commands/kit/order_hooks.hpp).

#include "commands/kit/order_hooks.hpp"

#include <cstdint>
#include <vector>

#include "commands/kots/kot_workflow.hpp"
#include "commands/orders/events.hpp"
#include "common/log.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::commands::order_hooks {
namespace {

// The order commands' log, where these lines have always gone.
constexpr const char* kLogTarget = "tavolyn_lib::commands::billing";

// The withdrawn KOTs of an order, each told cancelled.
KitchenNotice cancelled_notice(std::string order_id, std::vector<kots::KotRef> withdrawn) {
  // With nothing withdrawn the notice is default-constructed and carries no callback, so an order
  // without KOTs to cancel announces nothing.
  if (withdrawn.empty()) return {};
  // The callback owns its order id and KOT list by move, so it can run after the hook has returned
  // and its views are gone. The table number is supplied when the notice is called.
  return KitchenNotice([order_id = std::move(order_id), withdrawn = std::move(withdrawn)](
                           const Services& services, const std::optional<std::string>& table_number) {
    for (const auto& kot : withdrawn) {
      // kot.status goes out as the old status, so the list must hold what each KOT was before the
      // withdrawal, not "cancelled".
      sync::broadcast_kot_status_changed(services.sync(), kot.id, order_id, kot.kot_number, kot.status, "cancelled",
                                         kot.station, kot.captain_id, std::nullopt, table_number);
      services.emit(kots::kKotStatusChangedEvent,
                    orders::in_field_order(kots::KotStatusChangedPayload{kot.id, order_id, kot.kot_number,
                                                                         kot.status, "cancelled", kot.station}));
    }
  });
}

// The completed KOTs of a picked-up order, each told completed.
KitchenNotice picked_up_notice(std::string order_id, std::vector<models::KotHeadline> completed) {
  if (completed.empty()) return {};
  return KitchenNotice([order_id = std::move(order_id), completed = std::move(completed)](
                           const Services& services, const std::optional<std::string>& table_number) {
    for (const auto& kot : completed) {
      // KotHeadline gives no old status here. The literal "ready" holds because order_picked_up
      // fills this list from ready_kots_of_order alone.
      services.emit(kots::kKotStatusChangedEvent,
                    orders::in_field_order(kots::KotStatusChangedPayload{kot.id, order_id, kot.kot_number, "ready",
                                                                         "completed", kot.station}));
      // The captain's place, filled in the cancelled broadcast, stays empty here.
      sync::broadcast_kot_status_changed(services.sync(), kot.id, order_id, kot.kot_number, "ready", "completed",
                                         kot.station, std::nullopt, std::nullopt, table_number);
    }
  });
}

}  // namespace

Result<KitchenNotice> order_cancelled(db::Connection& conn, const Services& services, const Actor& actor,
                                      std::string_view order_id, std::string_view reason, const std::string& now) {
  // Counted before the withdrawal, because a KOT it turns to cancelled would no longer match these
  // statuses. Completed and served KOTs count too: one preparing and one served give 2, and
  // wastage is booked.
  auto started = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN ('preparing', 'ready', 'completed', 'served')",
      order_id);
  if (started && *started > 0) TRY(kots::book_started_kot_wastage(conn, order_id, reason, services.now()));
  auto withdrawn = TRY(kots::withdraw_order_kots(conn, order_id, kots::Withdrawal::Unfinished));
  if (withdrawn.changed > 0) {
    log::get(kLogTarget)->info("Cancelled {} active KOTs for cancelled order {}", withdrawn.changed, order_id);
  }
  // Must come before the return, which moves withdrawn.kots into the notice and leaves nothing to
  // record.
  kots::record_kot_status_changes(conn, order_id, withdrawn.kots, "cancelled", {actor.user_id, actor.username, now});
  return cancelled_notice(std::string(order_id), std::move(withdrawn.kots));
}

// Holding withdraws the KOTs the kitchen has not begun and leaves the others running. No wastage
// is booked, and the returned notice names only the withdrawn ones.
Result<KitchenNotice> order_held(db::Connection& conn, const Actor& actor, std::string_view order_id,
                                 const std::string& now) {
  auto log = log::get(kLogTarget);
  auto withdrawn = TRY(kots::withdraw_order_kots(conn, order_id, kots::Withdrawal::PreKitchen));
  if (withdrawn.changed > 0) {
    log->info("Cancelled {} pre-kitchen KOTs for held order {}", withdrawn.changed, order_id);
    kots::record_kot_status_changes(conn, order_id, withdrawn.kots, "cancelled",
                                    {actor.user_id, actor.username, now});
  }
  // The count serves only the warning below, so a failed query falls back to 0 and the hold still
  // succeeds.
  auto cooking = conn.query_one<std::int64_t>(
                         "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status IN ('preparing', 'ready', 'served')",
                         order_id)
                     .value_or(0);
  if (cooking > 0) {
    log->warn("[HOLD] Order {} held with {} in-progress KOTs still active — kitchen is already cooking", order_id,
              cooking);
  }
  return cancelled_notice(std::string(order_id), std::move(withdrawn.kots));
}

Result<KitchenNotice> order_picked_up(db::Connection& conn, const Services& services, std::string_view order_id,
                                      const std::string& now) {
  // Read before completing: afterwards these KOTs are no longer ready, and the notice could not be
  // built from them.
  auto ready = TRY(orders::ready_kots_of_order(conn, order_id));
  if (!ready.empty()) TRY(kots::complete_ready_kots(conn, order_id, now));
  // Runs even when no KOT was ready, since the order's KOTs may all have been finished earlier.
  kots::complete_paid_order_if_kots_done(conn, order_id, services.now());
  return picked_up_notice(std::string(order_id), std::move(ready));
}

}  // namespace tavolyn::commands::order_hooks
