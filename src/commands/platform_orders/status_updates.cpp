#include "commands/aggregator/aggregator_store.hpp"
#include "commands/orders/events.hpp"
#include "commands/orders/order_store.hpp"
#include "commands/platform_orders/processor.hpp"
#include "common/log.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::platform_orders {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;
using Outcome = Result<void, AggregatorError>;

constexpr const char* kPlatformCancelReason = "Cancelled by aggregator";

auto logger() { return log::get("tavolyn_lib::aggregator::order_processor"); }

AggregatorError internal(const db::DbError& error) { return AggregatorError::of(Kind::Internal, error.text()); }

Outcome applied(const db::DbResult<int>& written) {
  if (!written) return err(internal(written.error()));
  return {};
}

// Both rows or neither: a platform order shown cancelled beside a POS order
// still active would have the kitchen cook what nobody collects.
Outcome cancel_both(db::Connection& conn, const std::string& id, const aggregator::AggregatorStatusUpdate& update,
                    const std::string& now) {
  auto tx = conn.in_transaction() ? conn.savepoint("platform_cancellation") : conn.immediate_transaction();
  if (!tx) return err(internal(tx.error()));
  TRY(applied(aggregator::cancel_platform_order(conn, id, now)));
  auto order_id = aggregator::pos_order_of(conn, id);
  if (!order_id) return err(internal(order_id.error()));
  TRY(applied(orders::cancel_order(conn, *order_id, update.cancel_reason.value_or(kPlatformCancelReason), now)));
  auto committed = tx->commit();
  if (!committed) return err(internal(committed.error()));
  return {};
}

Outcome apply(db::Connection& conn, const std::string& id, const aggregator::AggregatorStatusUpdate& update,
              const std::string& now) {
  const std::string& type = update.update_type;
  if (type == "order_picked") return applied(aggregator::mark_platform_order_picked(conn, id, now));
  if (type == "rider_assigned") {
    return applied(aggregator::assign_platform_rider(conn, id, update.rider_name, update.rider_phone, now));
  }
  if (type == "rider_arrived") return applied(aggregator::mark_platform_rider_arrived(conn, id, now));
  if (type == "order_delivered") return applied(aggregator::mark_platform_order_delivered(conn, id, now));
  if (type == "order_cancelled") return cancel_both(conn, id, update, now);
  logger()->warn("Unknown status update type: {}", type);
  return {};
}

}  // namespace

Result<void, AggregatorError> process_aggregator_status_update(db::Connection& conn,
                                                               const commands::Services& services,
                                                               const aggregator::AggregatorStatusUpdate& update) {
  auto found = aggregator::find_platform_order(conn, update.platform, update.platform_order_id);
  if (!found) return err(internal(found.error()));
  if (!found->has_value()) {
    return err(AggregatorError::of(Kind::OrderNotFound, update.platform + ":" + update.platform_order_id));
  }
  const std::string now = sync::format_utc_time_offset(sync::UtcTime::from(services.now()));
  TRY(apply(conn, **found, update, now));
  services.emit(aggregator::kAggregatorStatusUpdateEvent, orders::in_field_order(update));
  return {};
}

}  // namespace tavolyn::platform_orders
