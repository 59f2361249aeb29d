#include "commands/aggregator/status_hooks.hpp"

#include "commands/aggregator/aggregator_store.hpp"
#include "common/log.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::aggregator::status_sync";

// Whether a report of this type for the platform order is pending or sent; a
// failed count lets the caller queue anyway.
bool already_queued(db::Connection& conn, const AggregatorOrderRef& order, std::string_view event_type) {
  std::string pattern = "%\"platformOrderId\":\"" + order.platform_order_id + "\"%%";
  auto count = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM aggregator_events WHERE platform = ?1 AND event_type = ?2 AND payload LIKE ?3 "
      "AND status IN ('pending', 'sent')",
      order.platform, event_type, pattern);
  return count.ok() && *count > 0;
}

// A pending event for the platform order; "Failed to queue event: " + the
// database's text.
Result<std::int64_t> queue(db::Connection& conn, const AggregatorOrderRef& order, std::string_view event_type,
                           std::string_view payload, std::int32_t max_attempts, SystemTime now) {
  std::string at = sync::format_utc_time_offset(sync::UtcTime::from(now));
  auto id = insert_pending_event(conn, {order.platform, event_type, payload, max_attempts, at});
  if (!id) return err("Failed to queue event: " + id.error().text());
  return *id;
}

using models::column;

// The aggregator order's reference as its row holds it.
struct StoredRef : AggregatorOrderRef {};
constexpr auto json_record(std::type_identity<StoredRef>) {
  using R = StoredRef;
  return json::record<R>("StoredRef", column("platform", &R::platform),
                         column("platform_order_id", &R::platform_order_id), column("order_id", &R::order_id));
}

// How many of an order's KOTs there are and how many are not yet ready.
struct KotReadiness {
  std::int64_t total = 0;
  std::int64_t waiting = 0;
};
constexpr auto json_record(std::type_identity<KotReadiness>) {
  return json::record<KotReadiness>("KotReadiness", column("total", &KotReadiness::total),
                                    column("waiting", &KotReadiness::waiting));
}

}  // namespace

std::optional<AggregatorOrderRef> find_aggregator_order_for_pos_order(db::Connection& conn,
                                                                      std::string_view pos_order_id) {
  auto found = conn.query_row(
      "SELECT platform, platform_order_id, order_id FROM aggregator_orders WHERE order_id = ?1 LIMIT 1",
      models::RowReader<StoredRef>{}, pos_order_id);
  if (!found) return std::nullopt;
  return AggregatorOrderRef(std::move(found).value());
}

Result<std::int64_t> enqueue_order_accepted(db::Connection& conn, const AggregatorOrderRef& order,
                                            std::optional<std::uint32_t> prep_time_mins, std::int32_t max_attempts,
                                            SystemTime now) {
  std::string payload = json::to_json(OrderAcceptedPayload{order.platform_order_id, order.order_id, prep_time_mins});
  return queue(conn, order, "order_accepted", payload, max_attempts, now);
}

Result<std::int64_t> enqueue_order_rejected(db::Connection& conn, const AggregatorOrderRef& order,
                                            std::string_view reason, SystemTime now) {
  std::string payload =
      json::to_json(OrderRejectedPayload{order.platform_order_id, order.order_id, std::string(reason)});
  auto inserted = queue(conn, order, "order_rejected", payload, 3, now);
  if (!inserted) return inserted;
  std::int64_t id = *inserted;
  log::get(kLogTarget)->debug("Queued order_rejected event for platform {} with id {}", order.platform, id);
  return id;
}

void queue_order_rejected_status_event(db::Connection& conn, std::string_view pos_order_id, std::string_view reason,
                                       SystemTime now) {
  auto order = find_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!order) return;
  auto log = log::get(kLogTarget);
  if (already_queued(conn, *order, "order_rejected")) {
    log->debug("ORDER_REJECTED event already queued for platform order {}", order->platform_order_id);
    return;
  }
  auto id = enqueue_order_rejected(conn, *order, reason, now);
  if (id) {
    log->info("Queued ORDER_REJECTED event (id={}) for aggregator order {} (POS: {}): {}", *id,
              order->platform_order_id, pos_order_id, reason);
  } else {
    log->error("Failed to queue ORDER_REJECTED event for order {}: Internal error: {}", pos_order_id, id.error());
  }
}

Result<std::int64_t> enqueue_order_ready(db::Connection& conn, const AggregatorOrderRef& order, SystemTime now) {
  std::string payload = json::to_json(OrderReadyPayload{order.platform_order_id, order.order_id});
  return queue(conn, order, "order_ready", payload, 5, now);
}

void queue_order_ready_if_all_kots_ready(db::Connection& conn, std::string_view pos_order_id, SystemTime now) {
  auto order = find_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!order) return;
  auto log = log::get(kLogTarget);
  auto counts = conn.query_row(
      "SELECT COUNT(*) AS total, COALESCE(SUM(status NOT IN ('ready', 'completed')), 0) AS waiting FROM kots "
      "WHERE order_id = ?1",
      models::RowReader<KotReadiness>{}, pos_order_id);
  if (!counts || counts->total < 1 || counts->waiting > 0) {
    log->debug("Not all KOTs ready for order {}, skipping ORDER_READY event", pos_order_id);
    return;
  }
  if (already_queued(conn, *order, "order_ready")) {
    log->debug("ORDER_READY event already queued for platform order {}", order->platform_order_id);
    return;
  }
  auto id = enqueue_order_ready(conn, *order, now);
  if (id) {
    log->info("Queued ORDER_READY event (id={}) for aggregator order {} (POS: {})", *id, order->platform_order_id,
              pos_order_id);
  } else {
    log->error("Failed to queue ORDER_READY event for order {}: Internal error: {}", pos_order_id, id.error());
  }
}

}  // namespace tavolyn::aggregator
