#pragma once
// Kitchen displays from the desktop's side: the two timing thresholds that
// colour KOT cards, the device sessions that the displays sign in with, and
// the address staff open on a display's browser.
//
// Every operation runs on the caller's locked connection and writes no audit
// entry, event or sync message: displays read the thresholds through their
// own route, and a revoked session is refused at its next request. A
// revocation asks for the manager PIN, whose bcrypt check runs without the
// lock (commands.cpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "commands/kds/kds_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::kds {

using commands::Actor;
using commands::KdsSessionInfo;
using commands::KdsThresholds;
using commands::Services;

// NULL columns read as 10 and 15. "Failed to get KDS settings: " + cause.
Result<KdsThresholds> get_kds_settings(db::Connection& conn, const Services& services, const Actor& actor);

// Writes only the thresholds given, then reads both back. Refusals, the
// warning's first: "Warning threshold must be between 1 and 60 minutes",
// "Overdue threshold must be between 1 and 120 minutes"; the UPDATE's own
// database text. The overdue threshold need not exceed the warning one.
Result<KdsThresholds> update_kds_settings(db::Connection& conn, const Services& services, const Actor& actor,
                                          std::optional<std::int32_t> warning, std::optional<std::int32_t> overdue);

// Active sessions that have not expired, latest activity first. The database's text on failure.
Result<std::vector<KdsSessionInfo>> get_kds_sessions(db::Connection& conn, const Services& services,
                                                     const Actor& actor);

// Marks one session inactive (an inactive one counts as found).
// "Failed to revoke session: " + cause, "Session not found".
Result<bool> revoke_kds_session(db::Connection& conn, std::string_view session_id);
// Marks every active session inactive; the number it marked. "Failed to revoke sessions: " + cause.
Result<std::int64_t> revoke_all_kds_sessions(db::Connection& conn);

}  // namespace tavolyn::kds
