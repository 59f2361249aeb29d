#pragma once
// Telling a delivery platform what became of its order. A command that
// changed a POS order calls a hook with the order's id; for an order that
// came from a platform the hook queues one outbound event in
// `aggregator_events` (which the event processor delivers later), unless the
// same report for that platform order is already pending or sent. For any
// other order it does nothing.
//
// Hooks never fail their caller: every problem ends in a log line under
// `tavolyn_lib::aggregator::status_sync`. They run on the caller's
// connection, inside the caller's transaction where there is one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"

namespace tavolyn::aggregator {

// The platform order behind a POS order.
struct AggregatorOrderRef {
  std::string platform;
  std::string platform_order_id;
  std::string order_id;
};
// The first `aggregator_orders` row of the POS order; nothing when there is
// none or it cannot be read.
std::optional<AggregatorOrderRef> find_aggregator_order_for_pos_order(db::Connection& conn,
                                                                      std::string_view pos_order_id);

// The payload of an "order_accepted" event; the preparation time is what was
// promised to the platform, none for an automatic acceptance.
struct OrderAcceptedPayload {
  std::string platform_order_id;
  std::string pos_order_id;
  std::optional<std::uint32_t> prep_time_mins;
};
constexpr auto json_record(std::type_identity<OrderAcceptedPayload>) {
  using namespace tavolyn::json;
  using P = OrderAcceptedPayload;
  return record<P>("OrderAcceptedPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id), field("prepTimeMins", &P::prep_time_mins));
}

// Queues "order_accepted" with `max_attempts`; the new event's id or "Failed
// to queue event: " + the database's text.
Result<std::int64_t> enqueue_order_accepted(db::Connection& conn, const AggregatorOrderRef& order,
                                            std::optional<std::uint32_t> prep_time_mins, std::int32_t max_attempts,
                                            SystemTime now);

// The payload of an "order_rejected" event.
struct OrderRejectedPayload {
  std::string platform_order_id;
  std::optional<std::string> pos_order_id;
  std::string reason;
};
constexpr auto json_record(std::type_identity<OrderRejectedPayload>) {
  using namespace tavolyn::json;
  using P = OrderRejectedPayload;
  return record<P>("OrderRejectedPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id), field("reason", &P::reason));
}

// Queues "order_rejected" (3 attempts) for the platform order; returns the new
// event's id or "Failed to queue event: " + the database's text.
Result<std::int64_t> enqueue_order_rejected(db::Connection& conn, const AggregatorOrderRef& order,
                                            std::string_view reason, SystemTime now);

// The cancellation hook: the platform learns that its order will not be
// fulfilled, with the reason.
void queue_order_rejected_status_event(db::Connection& conn, std::string_view pos_order_id, std::string_view reason,
                                       SystemTime now);

// The payload of an "order_ready" event.
struct OrderReadyPayload {
  std::string platform_order_id;
  std::string pos_order_id;
};
constexpr auto json_record(std::type_identity<OrderReadyPayload>) {
  using namespace tavolyn::json;
  using P = OrderReadyPayload;
  return record<P>("OrderReadyPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id));
}

// Queues "order_ready" (5 attempts); the new event's id or "Failed to queue
// event: " + the database's text.
Result<std::int64_t> enqueue_order_ready(db::Connection& conn, const AggregatorOrderRef& order, SystemTime now);

// The kitchen hook: once every KOT of a platform order is "ready" or
// "completed" (at least one KOT), the platform learns the food is ready.
void queue_order_ready_if_all_kots_ready(db::Connection& conn, std::string_view pos_order_id, SystemTime now);

}  // namespace tavolyn::aggregator
