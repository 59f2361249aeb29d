#include "commands/aggregator/status_hooks.hpp"

#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/event_payloads.hpp"
#include "common/log.hpp"
#include "models/kots/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::aggregator::status_sync";

using models::column;

// The aggregator order's reference as its row holds it.
struct StoredRef : AggregatorOrderRef {};
constexpr auto json_record(std::type_identity<StoredRef>) {
  using R = StoredRef;
  return json::record<R>("StoredRef", column("platform", &R::platform),
                         column("platform_order_id", &R::platform_order_id), column("order_id", &R::order_id));
}

// A hook's notice: its event type and how the log names it.
struct Notice {
  std::string_view event_type;
  std::string_view label;  // "ORDER_READY"
};

// Steps shared by the three hooks once the order is known to be a platform's:
// the duplicate check, the queueing and its log lines.
template <class Enqueue>
void queue_once(const AggregatorOrderRef& order, db::Connection& conn, const Notice& notice, Enqueue&& enqueue,
                std::string_view detail = {}) {
  auto log = log::get(kLogTarget);
  if (notice_waiting_or_sent(conn, order.platform, notice.event_type, order.platform_order_id)) {
    log->debug("{} event already queued for platform order {}", notice.label, order.platform_order_id);
    return;
  }
  auto id = enqueue();
  if (!id) {
    log->error("Failed to queue {} event for order {}: {}", notice.label, order.order_id,
               models::error_text(id.error()));
  } else if (detail.empty()) {
    log->info("Queued {} event (id={}) for aggregator order {} (POS: {})", notice.label, *id,
              order.platform_order_id, order.order_id);
  } else {
    log->info("Queued {} event (id={}) for aggregator order {} (POS: {}): {}", notice.label, *id,
              order.platform_order_id, order.order_id, detail);
  }
}

}  // namespace

db::DbResult<AggregatorOrderRef> read_aggregator_order_for_pos_order(db::Connection& conn,
                                                                     std::string_view pos_order_id) {
  auto found = TRY(conn.query_row(
      "SELECT platform, platform_order_id, order_id FROM aggregator_orders WHERE order_id = ?1 LIMIT 1",
      models::RowReader<StoredRef>{}, pos_order_id));
  return AggregatorOrderRef(std::move(found));
}

std::optional<AggregatorOrderRef> find_aggregator_order_for_pos_order(db::Connection& conn,
                                                                      std::string_view pos_order_id) {
  auto found = read_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!found) return std::nullopt;
  return std::move(found).value();
}

void queue_order_rejected_status_event(db::Connection& conn, std::string_view pos_order_id, std::string_view reason,
                                       SystemTime now) {
  auto order = find_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!order) return;
  queue_once(
      *order, conn, {kOrderRejectedEvent, "ORDER_REJECTED"},
      [&] {
        return enqueue_order_rejected(conn, order->platform, order->platform_order_id, order->order_id, reason, now);
      },
      reason);
}

void queue_order_ready_if_all_kots_ready(db::Connection& conn, std::string_view pos_order_id, SystemTime now) {
  auto order = find_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!order) return;
  auto counts = conn.query_row(
      "SELECT COUNT(*) AS total, COALESCE(SUM(status NOT IN ('ready', 'completed')), 0) AS waiting FROM kots "
      "WHERE order_id = ?1",
      models::RowReader<models::KotReadiness>{}, pos_order_id);
  if (!counts || counts->total < 1 || counts->waiting > 0) {
    log::get(kLogTarget)->debug("Not all KOTs ready for order {}, skipping ORDER_READY event", pos_order_id);
    return;
  }
  queue_once(*order, conn, {kOrderReadyEvent, "ORDER_READY"}, [&] {
    return enqueue_order_ready(conn, order->platform, order->platform_order_id, order->order_id, now);
  });
}

void queue_order_picked_status_event(db::Connection& conn, std::string_view pos_order_id, SystemTime now) {
  auto order = find_aggregator_order_for_pos_order(conn, pos_order_id);
  if (!order) return;
  queue_once(*order, conn, {kOrderPickedEvent, "ORDER_PICKED"}, [&] {
    return enqueue_order_picked(conn, order->platform, order->platform_order_id, order->order_id, now);
  });
}

}  // namespace tavolyn::aggregator
