#pragma once
// The route through which a new terminal joins this one, below
// "/api/terminal": POST "/bootstrap" with {"manager_pin", "terminal_name"}
// (or the two texts as an array). The manager PIN is the credential, so the
// route asks for no session. Wrong PINs are counted for every joining
// terminal together, whichever address they come from (one source of the
// manager PIN's limiter, apart from this terminal's own window), so many
// addresses get no more guesses than one; a request with the owner's live
// one-time "join_code" counts under that code's own source instead, so
// such a hold cannot keep every terminal out. The PIN checks run one at a time
// on the server's worker for them, never on its I/O threads, and the answer
// is posted back to the connection.
// A body that is not such a record is refused with the server's standard
// plain-text reasons (415, 400, 422); every other answer is the JSON
// {"success","message","bundle"?} of setup::answer_bootstrap, which holds
// the server's database lock twice and never across the PIN's bcrypt check.
// The credential handed over is the joining terminal's own, issued in the
// server's database; the shared token the server holds is never handed over.
// Log target "tavolyn_lib::web_server::terminal_routes".

#include <memory>

#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

Router terminal_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
