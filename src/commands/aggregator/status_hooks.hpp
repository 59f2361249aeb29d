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
// connection, inside the caller's transaction where there is one, after the
// caller's own change (so the KOT statuses they count include it).

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::aggregator {

// The platform order behind a POS order.
struct AggregatorOrderRef {
  std::string platform;
  std::string platform_order_id;
  std::string order_id;
};
// The first `aggregator_orders` row of the POS order; no_rows when there is
// none, or the database's error.
db::DbResult<AggregatorOrderRef> read_aggregator_order_for_pos_order(db::Connection& conn,
                                                                     std::string_view pos_order_id);
// The same, nothing when there is none or it cannot be read.
std::optional<AggregatorOrderRef> find_aggregator_order_for_pos_order(db::Connection& conn,
                                                                      std::string_view pos_order_id);

// The cancellation hook: the platform learns that its order will not be
// fulfilled, with the reason.
void queue_order_rejected_status_event(db::Connection& conn, std::string_view pos_order_id, std::string_view reason,
                                       SystemTime now);

// The kitchen hook: once every KOT of a platform order is "ready" or
// "completed" (at least one KOT), the platform learns the food is ready.
void queue_order_ready_if_all_kots_ready(db::Connection& conn, std::string_view pos_order_id, SystemTime now);

// The counter hook: the rider has taken the order.
void queue_order_picked_status_event(db::Connection& conn, std::string_view pos_order_id, SystemTime now);

}  // namespace tavolyn::aggregator
