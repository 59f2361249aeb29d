#pragma once
// The counter's hold on the platform orders: the day's list, an acceptance
// with a preparation time, and the ready, picked-up and rejected notices
// queued for the event processor. None of these talks to a platform, changes
// a POS order or announces anything; each runs on the caller's lock after
// the session check, and a notice goes out only once the processor (on the
// primary) drains the queue.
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

// A "received" order becomes "accepted" and its "order_accepted" notice (5
// attempts) carries `prep_time_minutes`, or null when none was given. A
// negative time is refused before anything is read ("Preparation time
// cannot be negative"): the processor could never deliver it.
Status accept_aggregator_order(db::Connection& conn, const commands::Services& services,
                               const commands::Actor& actor, const std::string& aggregator_order_id,
                               std::optional<std::int32_t> prep_time_minutes);

// The id of the notice queued.
Result<std::int64_t> queue_order_ready_event(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const std::string& pos_order_id);
Result<std::int64_t> queue_order_picked_event(db::Connection& conn, const commands::Services& services,
                                              const commands::Actor& actor, const std::string& pos_order_id);
// Queued as given, without a lookup: the panel already holds the platform
// order it rejects.
Result<std::int64_t> queue_order_rejected_event(db::Connection& conn, const commands::Services& services,
                                                const commands::Actor& actor, const std::string& platform,
                                                const std::string& platform_order_id, const std::string& reason,
                                                const std::optional<std::string>& pos_order_id);

Status mark_aggregator_order_picked(db::Connection& conn, const commands::Services& services,
                                    const commands::Actor& actor, const std::string& pos_order_id);

}  // namespace tavolyn::aggregator
