#pragma once
// The kitchen display's data routes under "/api/kds": the KOT list and the
// expo queue, the day's metrics, the two thresholds, the moves of a KOT, a
// line and a rush mark, and the display's WebSocket.
//
// A write route checks its enumerated input first (before the session), then
// holds the server's database lock for the session and permission checks
// and the whole change, which it makes through the same KOT operations as
// the desktop's commands; what the change announces ("kot:status_changed"
// and the like to this terminal's windows, the sync message to the others
// and to the open displays) goes out once the lock is released. Its own
// failures are plain text; refusals of the checks are ApiError bodies.

#include <memory>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

// Warning and critical waits of the expo queue, in seconds (not settings).
inline constexpr std::int64_t kExpoWarningSeconds = 180;
inline constexpr std::int64_t kExpoCriticalSeconds = 300;

Router kds_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
