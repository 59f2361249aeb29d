#pragma once
// The waiters' handheld routes under "/api/captain" (the four session routes
// are captain_auth_router's): the menu, the instruction chips, the charge
// settings, the floor with its table locks and their handover, the day's
// snapshot, the signed-in handhelds and the caller's own profile.
//
// One request: its declared parts (query string, path, JSON body) are read
// first and refused in plain text when they do not decode; a route's own
// input rule comes next (a handover's target id, a credential kind); then
// the server's database lock, the session check (ApiError 401), the route's
// reads and writes, and the release. Table locks live in this terminal's
// sync manager, keyed by the table's number; the database lock is never held
// while the manager slot or the lock map is taken. The only announcement is
// the handover's sync message, sent after every lock is let go.
//
// Failure bodies are the ones the handheld branches on: ApiError for the
// checks (and for the routes that use it throughout), {"error": ...} for a
// route's own lookups and database failures; database texts only reach the
// log (target "tavolyn_lib::web_server::captain_routes").

#include <memory>
#include <string_view>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

// A waiter's user id as the handheld names one: a UUID, or 1 to 64 ASCII
// letters, digits, "-" and "_" (which every UUID text also is).
bool is_valid_captain_id(std::string_view id);

// Every route but the session routes and those of orders and KOTs, mounted
// at "/api/captain".
Router captain_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
