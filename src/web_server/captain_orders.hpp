#pragma once
// The handheld's orders under "/api/captain": POST "/orders" opens one,
// GET "/orders/:id" and GET "/orders/:id/items" read it back, POST
// "/orders/:id/items" adds one priced line.
//
// One write request: its JSON body is read first (plain-text 415/400/422),
// then the route's value checks (order type, ids, quantity, idempotency
// key), then under the server's database lock the session and the
// "order:create" permission, the lock let go for the per-user rate limit,
// and the lock again for the work, in one transaction. Orders are numbered
// and stamped with this terminal's id by the orders family's own writes, and
// a line's order is re-totalled there too, so a handheld's order bills the
// same as one rung up at the till. Sync messages leave after the lock.
//
// Order reads answer the `Order` record without its covers, shift, business
// day and billing snapshot (54 keys), the form the handheld was built on.

#include <memory>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

Router captain_order_routes(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
