#pragma once
// The handheld's KOTs under "/api/captain": POST "/kots" sends an order's
// pending lines to the kitchen (one KOT per station, drawn by the KOT family
// itself, so the till's and the handheld's tickets share one number series
// and this terminal's id), GET "/kots/mine" lists the caller's own tickets,
// POST "/kots/:id/pickup" serves a ready ticket of the caller's, POST
// "/kots/:id/priority" marks any ticket rush or normal.
//
// Every answer carries the KOT with its order's type, table, customer,
// source and platform number and its lines. Events and sync messages leave
// after the server's database lock; printing (up to 3 attempts per ticket)
// runs after it too, so a slow printer never holds the other handhelds.

#include <memory>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

Router captain_kot_routes(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
