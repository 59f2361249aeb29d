#include "commands/platform_orders/kitchen_handoff.hpp"

#include <utility>

#include "commands/aggregator/events.hpp"
#include "commands/aggregator/platform_order_desk.hpp"
#include "commands/aggregator/status_hooks.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kots/kots.hpp"
#include "commands/orders/events.hpp"
#include "commands/platform_orders/prepaid_settlement.hpp"
#include "common/log.hpp"

namespace tavolyn::platform_orders {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;

constexpr const char* kLogTarget = "tavolyn_lib::aggregator::event_processor";

AggregatorError internal(std::string text) { return AggregatorError::of(Kind::Internal, std::move(text)); }

// The KOTs an accepted platform order gets are nobody's at the till: no
// session stands behind them, and the KOT records no user.
commands::Actor system_actor() { return commands::Actor{"system", "Aggregator", "system", nullptr}; }

// The order's lines that still wait for the kitchen: pending and on no KOT.
db::DbResult<std::int64_t> lines_in_no_kot(db::Connection& conn, std::string_view order_id) {
  return conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM order_items oi WHERE oi.order_id = ?1 AND oi.status = 'pending' "
      "AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.order_item_id = oi.id)",
      order_id);
}

std::optional<AggregatorError> make_kots(db::Connection& conn, const commands::Services& services,
                                         const std::string& order_id) {
  auto logger = log::get(kLogTarget);
  auto status = conn.query_one<std::string>("SELECT status FROM orders WHERE id = ?1", order_id);
  if (!status) return internal("Order not found: " + status.error().text());
  // A prepaid order is settled once it is taken ("paid"), and still cooked.
  if (*status != "active" && *status != "paid") {
    logger->debug("Skipping KOT auto-creation for order {} with status {}", order_id, *status);
    return std::nullopt;
  }
  auto waiting = lines_in_no_kot(conn, order_id).value_or(0);
  if (waiting == 0) {
    logger->debug("No items need KOT for order {}, skipping auto-creation", order_id);
    return std::nullopt;
  }
  logger->info("Auto-creating KOT for aggregator order {} ({} items)", order_id, waiting);
  auto created = kots::create_kot(conn, services, system_actor(), commands::CreateKotInput{order_id, std::nullopt});
  if (!created) return internal("Failed to create KOT: " + created.error());
  auto left = lines_in_no_kot(conn, order_id);
  if (!left) return internal("Failed to count items without a KOT: " + left.error().text());
  if (*left > 0) return internal(std::to_string(*left) + " item(s) could not be sent to the kitchen");
  return std::nullopt;
}

}  // namespace

std::optional<AggregatorError> send_accepted_order_to_kitchen(db::Connection& conn, const commands::Services& services,
                                                              std::string_view pos_order_id) {
  const std::string order_id(pos_order_id);
  auto failure = make_kots(conn, services, order_id);
  if (!failure) return std::nullopt;
  std::string why = models::error_text(*failure);
  log::get(kLogTarget)->error("Failed to auto-create KOT for order {}: {}", order_id, why);
  services.emit(aggregator::kAggregatorKotCreationFailedEvent,
                orders::in_field_order(aggregator::AggregatorKotCreationFailed{order_id, why}));
  return failure;
}

Status accept_aggregator_order(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                               const std::string& aggregator_order_id,
                               std::optional<std::int32_t> prep_time_minutes) {
  // Immediate: the webhooks write through a connection of their own, and a
  // platform's cancellation must not slip between the status read and the write.
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  auto order = TRY(aggregator::accept_received_order(conn, services, aggregator_order_id, prep_time_minutes));
  commands::DeferredOutbox kitchen;
  commands::Services held = services;
  held.outbox = &kitchen;
  send_accepted_order_to_kitchen(conn, held, order.order_id);
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  kitchen.deliver_to(*services.outbox);
  aggregator::log_acceptance(aggregator_order_id, order.platform, prep_time_minutes);
  // Taken, a prepaid order is the platform's to pay: settled as such.
  settle_prepaid_platform_order(conn, services, order.order_id);
  return {};
}

Status send_aggregator_order_to_kitchen(db::Connection& conn, const commands::Services& services,
                                        const commands::Actor&, const std::string& pos_order_id) {
  if (!aggregator::find_aggregator_order_for_pos_order(conn, pos_order_id)) {
    return err("Aggregator order not found for POS order " + pos_order_id);
  }
  auto tx = conn.immediate_transaction();
  if (!tx) return err(tx.error().text());
  commands::DeferredOutbox kitchen;
  commands::Services held = services;
  held.outbox = &kitchen;
  if (auto failure = send_accepted_order_to_kitchen(conn, held, pos_order_id)) {
    // Committed anyway: the failure is announced and what did reach a
    // station stays there.
    if (auto committed = tx->commit(); !committed) return err(committed.error().text());
    kitchen.deliver_to(*services.outbox);
    return err(models::error_text(*failure));
  }
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  kitchen.deliver_to(*services.outbox);
  return {};
}

}  // namespace tavolyn::platform_orders
