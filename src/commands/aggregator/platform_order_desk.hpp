#pragma once
// The counter's hold on the platform orders: the day's list, an acceptance
// with a preparation time, and the ready, picked-up and rejected notices
// queued for the event processor. None of these talks to a platform, changes
// a POS order or announces anything (an accepted order's kitchen tickets are
// the platform orders family's: platform_orders/kitchen_handoff.hpp); each
// runs on the caller's lock after the session check, and a notice goes out
// only once the processor (on the primary) drains the queue.
//
// Texts of the refusals, as the counter shows them:
//   accept: "Aggregator order not found: " + the database's text ("Query
//     returned no rows" for an unknown id), then "Order cannot be accepted -
//     current status is '<status>'" (compared exactly, so "Received" is
//     refused), then the update's or the queue's text ("Internal error:
//     Failed to queue event: ..."). The status and its notice are written in
//     one transaction: a notice that could not be queued leaves the order
//     "received", so the cashier can accept it again and the platform is
//     never left waiting on an acceptance it was not told of.
//   ready / picked: "Aggregator order not found for POS order <id>: " + the
//     database's text; every call queues one more notice.
//   mark picked: "Order not found: <id>"; the notice is queued at most once
//     per platform order (pending or sent), and a failure to queue it is only
//     logged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/aggregator/status_hooks.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/aggregator.hpp"

namespace tavolyn::aggregator {

// The platform orders whose POS order belongs to the current business day,
// newest first; `platform` and `status` are lower-cased and matched exactly
// (an unknown name lists nothing); at most `limit` rows, 50 when absent,
// none for 0 and all for a negative limit. Any database error fails the
// whole list with its text.
Result<std::vector<models::AggregatorOrder>> get_aggregator_orders(db::Connection& conn,
                                                                   const commands::Services& services,
                                                                   const commands::Actor& actor,
                                                                   const std::optional<std::string>& platform,
                                                                   const std::optional<std::string>& status,
                                                                   std::optional<std::int32_t> limit);

// On the caller's transaction: a "received" order becomes "accepted" and its
// "order_accepted" notice (5 attempts) carries `prep_time_minutes`, or null
// when none was given; gives back the platform order. A negative time is
// refused before anything is read ("Preparation time cannot be negative"):
// the processor could never deliver it. The caller commits (or rolls back)
// the status and the notice together, so a notice that could not be queued
// leaves the order "received".
Result<AggregatorOrderRef> accept_received_order(db::Connection& conn, const commands::Services& services,
                                                 const std::string& aggregator_order_id,
                                                 std::optional<std::int32_t> prep_time_minutes);
// The acceptance's log line ("Accepted aggregator order <id> (platform: <p>,
// prep_time: Some(<n>)|None)"), once it is committed.
void log_acceptance(const std::string& aggregator_order_id, const std::string& platform,
                    std::optional<std::int32_t> prep_time_minutes);

// What the orders panel marks on the day's platform orders: for each
// platform order and notice type, its latest notice when that one failed
// and is being retried ("pending" with an error) or was given up
// ("expired"); and each accepted order with lines the kitchen never got.
// Notices first, by id, then the kitchen's, by platform order. Any
// database error fails the whole list with its text.
Result<std::vector<models::AggregatorOrderAlert>> get_aggregator_order_alerts(db::Connection& conn,
                                                                              const commands::Services& services,
                                                                              const commands::Actor& actor);

// A notice that was given up, queued afresh as it was first queued (its
// type, payload and attempts allowed); the new notice's id. Refusals:
// "Aggregator event not found: " + the database's text, "Only a notice that
// was given up can be sent again (status '<status>')", "The platform
// cancelled this order: its notice is not sent again" (given up for that),
// the queue's text.
Result<std::int64_t> retry_aggregator_event(db::Connection& conn, const commands::Services& services,
                                            const commands::Actor& actor, std::int64_t event_id);

// The id of the notice queued.
Result<std::int64_t> queue_order_ready_event(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const std::string& pos_order_id);
Result<std::int64_t> queue_order_picked_event(db::Connection& conn, const commands::Services& services,
                                              const commands::Actor& actor, const std::string& pos_order_id);
// Queued as given, without a lookup; the counter's rejection
// (platform_orders/rejection.hpp) queues through it.
Result<std::int64_t> queue_order_rejected_event(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor& actor, const std::string& platform,
                                                const std::string& platform_order_id, const std::string& reason,
                                                const std::optional<std::string>& pos_order_id);

Status mark_aggregator_order_picked(db::Connection& conn, const commands::Services& services,
                                    const commands::Actor& actor, const std::string& pos_order_id);

}  // namespace tavolyn::aggregator
