#pragma once
// The counter's rejection of a platform order. The platform hears of it only
// through the queue (the event processor sends the "order_rejected" notice),
// but the restaurant's decision holds at once: the order is no longer one to
// accept, cook, collect cash for or settle at the day's end.
//
// For a platform order stored here, in one immediate transaction:
//   - it must still be "received" ("Order cannot be rejected - current
//     status is '<status>'", nothing changed): an acceptance already queued
//     would otherwise be followed by a rejection;
//   - it becomes "rejecting", which the panel shows as a pending rejection
//     without Accept or Reject;
//   - its POS order, while "active", is cancelled with "Rejected: <reason>",
//     so it is neither awaiting COD nor counted as unsettled, and the
//     cancellation is audited ("order_cancel" by the session's user);
//   - the notice is queued (3 attempts) as the panel sent it.
// After the commit the other terminals hear of the POS order's new status.
// The platform's answer settles the platform order: the notice sent makes it
// "rejected" (event_processor.hpp), the platform's own cancellation makes it
// "cancelled" (status_updates). A notice given up leaves it "rejecting",
// marked on the panel with Send Again.
//
// A platform order this terminal never stored (or the empty id a caller may
// send) is queued as given, without a lookup.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::platform_orders {

// The id of the notice queued. Errors: the refusal above, the queue's
// ("Internal error: Failed to queue event: ..."), the database's text.
Result<std::int64_t> reject_aggregator_order(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const std::string& platform,
                                             const std::string& platform_order_id, const std::string& reason,
                                             const std::optional<std::string>& pos_order_id);

}  // namespace tavolyn::platform_orders
