#include <optional>
#include <string_view>

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/events.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/kots/kot_workflow.hpp"
#include "commands/orders/events.hpp"
#include "commands/platform_orders/processor.hpp"
#include "common/log.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::platform_orders {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using Outcome = Result<void, AggregatorError>;
using aggregator::PlatformOrderState;

constexpr const char* kPlatformCancelReason = "Cancelled by aggregator";

auto logger() { return log::get("tavolyn_lib::aggregator::order_processor"); }

AggregatorError internal(const db::DbError& error) { return AggregatorError::of(Kind::Internal, error.text()); }
AggregatorError internal(std::string text) { return AggregatorError::of(Kind::Internal, std::move(text)); }

Outcome applied(const db::DbResult<int>& written) {
  if (!written) return err(internal(written.error()));
  return {};
}

// How far a platform order has gone. A delivered, cancelled or rejected
// order is done: a platform's late or replayed news changes nothing, so a
// redelivered "order_delivered" never revives a cancelled order.
bool is_final(std::string_view status) {
  return status == "delivered" || status == "cancelled" || status == "rejected";
}
bool is_picked(const PlatformOrderState& state) {
  return state.status == "picked" || state.rider_status.value_or("") == "picked";
}
int rider_stage(const std::optional<std::string>& rider_status) {
  const std::string s = rider_status.value_or("");
  if (s == "picked") return 3;
  if (s == "arrived") return 2;
  if (s == "assigned") return 1;
  return 0;
}

// What the kitchen and the other terminals must learn once the cancellation
// is committed.
struct Withdrawal {
  std::vector<models::AggregatorEvent> dropped;  // the notices it will never get
  std::string order_id;
  std::string old_status;
  std::string reason;
  std::optional<std::string> table_number;
  std::vector<kots::KotRef> kots;
};

// The platform cancelled the order: both rows and the order's open KOTs,
// audited, in the caller's transaction. A POS order already cancelled here
// keeps its own reason.
Result<std::optional<Withdrawal>, AggregatorError> cancel_both(db::Connection& conn, const commands::Services& services,
                                                               const PlatformOrderState& state,
                                                               const aggregator::AggregatorStatusUpdate& update,
                                                               const std::string& now) {
  TRY(applied(aggregator::cancel_platform_order(conn, state.id, now)));
  // Whatever the till still owes the platform on this order (an acceptance
  // refused once and waiting for its retry, a ready notice) would reach it
  // after its own cancel: it goes no further, and the till shows why.
  auto dropped = TRY(aggregator::drop_notices_of_cancelled_order(conn, update.platform, update.platform_order_id));
  auto order = orders::fetch_order(conn, state.order_id);
  if (!order) return err(internal(order.error()));
  if (order->status == "cancelled") {
    Withdrawal notices_only;
    notices_only.dropped = std::move(dropped);
    return std::optional<Withdrawal>(std::move(notices_only));
  }

  Withdrawal w{std::move(dropped), state.order_id, order->status,
               update.cancel_reason.value_or(kPlatformCancelReason), order->table_number, {}};
  TRY(applied(orders::cancel_order(conn, state.order_id, w.reason, now)));
  auto withdrawn = kots::withdraw_order_kots(conn, state.order_id, kots::Withdrawal::Unfinished);
  if (!withdrawn) return err(internal(withdrawn.error()));
  w.kots = std::move(withdrawn->kots);
  kots::record_kot_status_changes(conn, state.order_id, w.kots, "cancelled",
                                  {"system", update.platform, services.now_text()});
  auto audited = audit::record_audit_entry(
      conn, services,
      {.user_id = std::nullopt,
       .username = "system",
       .action = "order_cancel",
       .entity_type = "order",
       .entity_id = state.order_id,
       .details = audit::Details(audit::Details::Style::Compact)
                      .text("reason", w.reason)
                      .text("cancelled_by", update.platform)
                      .text("platform_order_id", update.platform_order_id)
                      .number("kots_cancelled", withdrawn->changed)
                      .str()});
  if (!audited) return err(internal("Audit log failed for platform cancellation: " + audited.error()));
  return std::optional<Withdrawal>(std::move(w));
}

// The kitchen's screens and the other terminals hear of the order and of
// each ticket taken back, as a cancellation at the till tells them.
void announce(const commands::Services& services, const Withdrawal& w) {
  // The till says the platform never got what it was still owed.
  for (const auto& e : w.dropped) {
    services.emit(aggregator::kAggregatorEventFailedEvent,
                  orders::in_field_order(aggregator::AggregatorEventFailed{e.id, e.platform, e.event_type,
                                                                           e.error_message.value_or(""), e.attempts}));
  }
  if (w.order_id.empty()) return;  // the order was cancelled here already
  sync::broadcast_order_status_changed(services.sync(), w.order_id, w.old_status, "cancelled", w.reason);
  kots::announce_withdrawn_kots(services, w.order_id, w.kots, w.table_number, true);
}

// Whether the news moves the order forward; news that would move it back,
// or a pick-up or arrival it already had, is passed over. A rider named
// again before the pick-up is news (the platform sent another).
bool moves_forward(const PlatformOrderState& state, std::string_view type) {
  if (is_final(state.status)) return false;
  // Rejected here, it waits only for the platform to close it.
  if (state.status == "rejecting") return type == "order_cancelled";
  if (type == "order_delivered" || type == "order_cancelled") return true;
  if (is_picked(state)) return false;  // the rider has the food: no earlier rider news
  if (type == "rider_arrived") return rider_stage(state.rider_status) < 2;
  return type == "order_picked" || type == "rider_assigned";
}

Result<std::optional<Withdrawal>, AggregatorError> apply(db::Connection& conn, const commands::Services& services,
                                                         const PlatformOrderState& state,
                                                         const aggregator::AggregatorStatusUpdate& update,
                                                         const std::string& now) {
  const std::string& type = update.update_type;
  const bool known = type == "order_picked" || type == "rider_assigned" || type == "rider_arrived" ||
                     type == "order_delivered" || type == "order_cancelled";
  if (!known) {
    logger()->warn("Unknown status update type: {}", type);
    return std::optional<Withdrawal>{};
  }
  if (!moves_forward(state, type)) {
    logger()->info("Passed over {} for {}:{}: the order is already {}{}", type, update.platform,
                   update.platform_order_id, state.status,
                   state.rider_status ? " (rider " + *state.rider_status + ")" : std::string());
    return std::optional<Withdrawal>{};
  }
  if (type == "order_picked") TRY(applied(aggregator::mark_platform_order_picked(conn, state.id, now)));
  if (type == "rider_assigned") {
    // A rider named again after arriving keeps the order's place.
    const char* rider_status = rider_stage(state.rider_status) > 1 ? "arrived" : "assigned";
    TRY(applied(aggregator::assign_platform_rider(conn, state.id, update.rider_name, update.rider_phone,
                                                  rider_status, now)));
  }
  if (type == "rider_arrived") TRY(applied(aggregator::mark_platform_rider_arrived(conn, state.id, now)));
  if (type == "order_delivered") TRY(applied(aggregator::mark_platform_order_delivered(conn, state.id, now)));
  if (type == "order_cancelled") return cancel_both(conn, services, state, update, now);
  return std::optional<Withdrawal>{};
}

}  // namespace

Result<void, AggregatorError> process_aggregator_status_update(db::Connection& conn,
                                                               const commands::Services& services,
                                                               const aggregator::AggregatorStatusUpdate& update) {
  // Read and written in one transaction, so that the state the decision is
  // taken on is the one the change is applied to, whoever else writes.
  auto tx = conn.in_transaction() ? conn.savepoint("platform_status_update") : conn.immediate_transaction();
  if (!tx) return err(internal(tx.error()));
  auto found = aggregator::find_platform_order(conn, update.platform, update.platform_order_id);
  if (!found) return err(internal(found.error()));
  if (!found->has_value()) {
    return err(AggregatorError::of(Kind::OrderNotFound, update.platform + ":" + update.platform_order_id));
  }
  const std::string now = sync::format_utc_time_offset(sync::UtcTime::from(services.now()));
  auto withdrawal = TRY(apply(conn, services, **found, update, now));
  if (auto committed = tx->commit(); !committed) return err(internal(committed.error()));
  if (withdrawal) announce(services, *withdrawal);
  services.emit(aggregator::kAggregatorStatusUpdateEvent, orders::in_field_order(update));
  return {};
}

}  // namespace tavolyn::platform_orders
