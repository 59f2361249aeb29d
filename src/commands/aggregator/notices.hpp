#pragma once
// What the restaurant tells the platforms, as the commands see it: the
// outlet's status set (stored and queued for the platform) and read, and a
// look at the outbound queue and at the processor that drains it.
//
// set_outlet_status, on the caller's lock, after the permission check:
//   "Unknown platform: " / "Unknown outlet status: " + the text as sent (in
//   that order), then "Platform <as sent> is not configured" when the
//   platform has no row (its switch plays no part); stores the status and
//   the time, then queues one "outlet_status_changed" notice (also when the
//   status did not change). A failed queueing is reported as its display
//   text while the stored status stays. Only this command tells the
//   platform: a status saved with the configuration is stored, not sent.
//
// The processor reads find no processor on a terminal that is not a set-up
// primary: not running, and statistics of zeros. On a set-up primary the
// processor runs whatever the integration switch says, idle while it is off.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/event_processor.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/aggregator/aggregator.hpp"

namespace tavolyn::aggregator {

Status set_outlet_status(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                         const std::string& platform, const std::string& status,
                         const std::optional<std::string>& reason);

// "Unknown platform: " for a platform named outside the three, before any
// other check (so also without a valid session).
Status check_outlet_status_platform(const std::optional<std::string>& platform);
Result<std::vector<models::AggregatorOutletStatus>> get_outlet_status(db::Connection& conn,
                                                                      const commands::Services& services,
                                                                      const commands::Actor& actor,
                                                                      const std::optional<std::string>& platform);

// At most `limit` pending notices (50 when none is given, every one when
// negative), oldest first; the queue's display text on failure.
Result<std::vector<models::AggregatorEvent>> get_pending_events(db::Connection& conn, const commands::Services& services,
                                                                const commands::Actor& actor,
                                                                std::optional<std::int32_t> limit);
// What the owner is shown of the notices that did not reach their platform
// (aggregator_store.hpp, list_undelivered_events): at most `limit`, 50 when
// none is given, every one when negative; the database's text on failure.
Result<std::vector<models::AggregatorEvent>> get_undelivered_events(db::Connection& conn,
                                                                    const commands::Services& services,
                                                                    const commands::Actor& actor,
                                                                    std::optional<std::int32_t> limit);
Result<std::int64_t> get_pending_event_count(db::Connection& conn, const commands::Services& services,
                                             const commands::Actor& actor, const std::optional<std::string>& platform);

commands::EventProcessorStats processor_stats(const commands::Services& services);
bool processor_running(const commands::Services& services);

// What a delivered build answers for the development aid that processes the
// queue at once.
inline constexpr const char* kDebugCommandsOnly = "Debug commands are only available in debug builds";

}  // namespace tavolyn::aggregator
