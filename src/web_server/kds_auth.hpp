#pragma once
// Kitchen displays' device sessions and their checks, and the four sign-in
// routes under "/api/kds/auth".
//
// A display signs in with the PIN or password of a kitchen, manager or owner
// user and gets a bearer token: a random version 4 UUID, valid 8 hours from
// sign-in, never extended or replaced. `kds_sessions` keeps only the
// token's SHA-256 digest; the token itself goes only to the display.
// Session and attempt times are UTC RFC 3339 with "+00:00" (kds_time_text),
// the one form every writer uses; they are compared as instants.
//
// Five failed sign-ins of one user name (as typed) within 900 s lock the
// name until 900 s after the newest; a successful sign-in clears its name's
// count. A sign-in of an existing, active user of an allowed role makes
// exactly one bcrypt verification, against the dummy hash where the stored
// one is unusable, and holds the server's database lock through it, so that
// two sign-ins of one name never interleave their counting.
//
// Every operation below runs on the web server's connection, which the
// caller holds locked. None takes a lock, opens a transaction or keeps state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "web_server/device_sessions.hpp"
#include "web_server/kds_time.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::int64_t kKdsSessionSeconds = kDeviceSessionSeconds;
inline constexpr std::int64_t kKdsLockoutAttempts = kDeviceLockoutAttempts;
inline constexpr std::int64_t kKdsLockoutSeconds = kDeviceLockoutSeconds;

using KdsUserInfo = models::LoginUser;
using KdsSession = DeviceSession;

// The kitchen displays' tables, times and roles (owner, kitchen, manager).
extern const DeviceKind kKdsDevices;

// "Token is required", "Invalid or expired token", "User account has been
// deactivated", "User no longer has KDS access". Writes nothing.
Result<KdsSession> validate_kds_session(db::Connection& conn, std::string_view token, SystemTime now);
// The token check of a data route: 401 MISSING_AUTH or INVALID_TOKEN; on
// success the session's last activity is moved to now.
Result<KdsSession, ApiError> authenticate_kds(const Request& req, db::Connection& conn, SystemTime now);
// The socket's check: the token check, then "Device ID mismatch". Writes nothing.
Result<KdsSession> check_kds_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                    SystemTime now);
// 401 NO_USER_INFO without a user; 403 PERMISSION_DENIED
// "Permission denied: requires '<code>'" when the role lacks the code.
Result<commands::Actor, ApiError> require_kds_permission(const KdsSession& session, db::Connection& conn,
                                                         std::string_view code);
// The session's user as the KOT operations take it (no codes checked here).
std::optional<commands::Actor> kds_actor(const KdsSession& session, db::Connection& conn);

// Seconds the name stays locked, or nothing. "Failed to check login
// attempts: ..." / "Failed to get last attempt time: ...".
Result<std::optional<std::int64_t>> check_kds_lockout(db::Connection& conn, std::string_view identifier,
                                                       SystemTime now);
Status record_kds_login_attempt(db::Connection& conn, std::string_view identifier, bool success, SystemTime now);
Result<std::int64_t> count_recent_kds_failures(db::Connection& conn, std::string_view identifier, SystemTime now);
Status clear_kds_login_attempts(db::Connection& conn, std::string_view identifier);

// POST login, POST logout, GET verify, GET users (mounted at "/api/kds").
Router kds_auth_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
