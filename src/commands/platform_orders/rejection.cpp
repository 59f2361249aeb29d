/*
 * Turns a rejection into one transaction that reads the platform order, marks it, cancels and
 * audits its POS order where that is still active, and queues the notice to the platform. Each
 * failing step returns before the commit, so the mark, the cancellation, the audit entry and the
 * notice stand or fall together. The broadcast and the log line come after the commit, and the id
 * of the queued notice is the answer.
 */
#include "commands/platform_orders/rejection.hpp"

#include <utility>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/platform_order_desk.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "common/log.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::platform_orders {

Result<std::int64_t> reject_aggregator_order(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const std::string& platform,
                                             const std::string& platform_order_id, const std::string& reason,
                                             const std::optional<std::string>& pos_order_id) {
  // Immediate: a platform's cancellation or an acceptance at another window
  // must not slip between the status read and the write.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  // Two layers come back: an error when the lookup itself failed, and an empty optional when no
  // such order is stored. Only the second goes on to queue the notice with the caller's
  // pos_order_id.
  auto found = aggregator::find_platform_order(conn, platform, platform_order_id);
  if (!found) return err(found.error().text());
  if (!found->has_value()) {
    auto queued = TRY(aggregator::queue_order_rejected_event(conn, services, actor, platform, platform_order_id,
                                                             reason, pos_order_id));
    if (auto committed = tx->commit(); !committed) return err(committed.error().text());
    return queued;
  }
  // Refers into `found`, which must stay alive and unchanged until the last use in the log line.
  const aggregator::PlatformOrderState& state = **found;
  if (state.status != "received") {
    return err("Order cannot be rejected - current status is '" + state.status + "'");
  }
  // One timestamp serves both the platform order's mark and the POS order's cancellation, so the
  // two records agree.
  const std::string now = sync::format_utc_time_offset(sync::UtcTime::from(services.now()));
  if (auto marked = aggregator::mark_platform_order_rejecting(conn, state.id, now); !marked) {
    return err(marked.error().text());
  }

  auto order = orders::fetch_order(conn, state.order_id);
  if (!order) return err(order.error());
  // Kept from before the cancellation, because the broadcast after the commit has to name the
  // status the order left.
  const std::string old_status = order->status;
  const std::string cancel_reason = "Rejected: " + reason;
  // Decides the cancellation, its audit entry and the later broadcast together. An order in
  // another status, such as "paid", keeps it, while the platform order is still marked and the
  // notice still queued.
  const bool cancelled = old_status == "active";
  if (cancelled) {
    if (auto written = orders::cancel_order(conn, state.order_id, cancel_reason, now); !written) {
      return err(written.error().text());
    }
    auto audited = audit::record_audit_entry(
        conn, services,
        {.user_id = actor.user_id,
         .username = actor.username,
         .action = "order_cancel",
         .entity_type = "order",
         .entity_id = state.order_id,
         .details = audit::Details(audit::Details::Style::Compact)
                        .text("reason", cancel_reason)
                        .text("rejected_on", platform)
                        .text("platform_order_id", platform_order_id)
                        .str()});
    if (!audited) return err("Audit log failed for platform rejection: " + audited.error());
  }
  // The stored POS order is the one the platform order names, whatever the
  // panel sent.
  auto queued = TRY(aggregator::queue_order_rejected_event(conn, services, actor, platform, platform_order_id, reason,
                                                           state.order_id));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  // Sent only once the commit has succeeded, so no other terminal hears of a cancellation that was
  // not stored.
  if (cancelled) {
    sync::broadcast_order_status_changed(services.sync(), state.order_id, old_status, "cancelled", cancel_reason);
  }
  log::get("tavolyn_lib::commands::aggregator")
      ->info("Rejected aggregator order {} (platform: {}): {}", state.id, platform, reason);
  return queued;
}

}  // namespace tavolyn::platform_orders
