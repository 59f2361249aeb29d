#pragma once
// The waiters' handheld sessions ("captain" sessions), their checks, the
// permission check of the handheld's write routes, and the four session
// routes under "/api/captain/auth".
//
// A handheld signs in with the PIN or password of an owner, manager, captain
// or waiter and gets a bearer token of 64 lower-case hex digits, valid
// kCaptainSessionSeconds from sign-in. `captain_sessions` keeps only the
// token's SHA-256 digest; the token itself goes only to the handheld. A
// verify of a token an hour old or more replaces it (the answer carries
// "newToken") and leaves the expiry where sign-in put it. A sign-in on one
// device ends the user's sessions on every other device.
//
// Times of the session and attempt rows are local RFC 3339 with the zone's
// offset (captain_time_text). The offset changes with daylight saving, so
// every comparison of them is made on instants (julianday), never on text.
//
// Five failed sign-ins of one user name (as typed) within 900 s lock the
// name until 900 s after the newest; a successful sign-in clears its name's
// count. A sign-in of an existing, active user of a handheld role makes
// exactly one bcrypt verification, against the stand-by hash where the
// stored one is unusable, and holds the server's database lock through it,
// so that two sign-ins of one name never interleave their counting.
//
// Every operation below runs on the web server's connection, which the
// caller holds locked. None takes a lock, opens a transaction or keeps state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/users/user.hpp"
#include "web_server/device_sessions.hpp"
#include "web_server/http.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::int64_t kCaptainSessionSeconds = kDeviceSessionSeconds;
inline constexpr std::int64_t kCaptainTokenRotationSeconds = 3600;
inline constexpr std::size_t kMaxDeviceIdBytes = 255;

// The four roles that may use the handheld, compared byte for byte.
bool captain_role(std::string_view role);

// Local RFC 3339 with the zone's offset, as the session and attempt rows keep it.
std::string captain_time_text(SystemTime t);

// The handhelds' tables, times and roles.
extern const DeviceKind kCaptainDevices;

// The user as the handheld sees it: {"id","username","displayName","role"}.
using CaptainUserInfo = models::LoginUser;
// The authenticated handheld of one request.
using CaptainContext = DeviceSession;

// "Token is required", "Invalid or expired token" (also for a failed
// lookup), "User account has been deactivated", "User no longer has Captain
// App access". Writes nothing.
Result<CaptainContext> validate_captain_session(db::Connection& conn, std::string_view token, SystemTime now);
// The token check of every protected route: 401 MISSING_AUTH or
// INVALID_TOKEN; on success the session's last activity is moved to now.
Result<CaptainContext, ApiError> authenticate_captain(const Request& req, db::Connection& conn, SystemTime now);
// The socket's check: "Token is required", "Device ID is required", the
// token check, then "Device ID mismatch". Writes nothing.
Result<CaptainContext> check_captain_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                            SystemTime now);

// 401 NO_USER_INFO without a user; 403 PERMISSION_DENIED "Permission denied:
// requires '<code>'" when the user's role lacks the code. Reads the role's
// codes anew at every call; a failed read counts as no codes.
Result<void, ApiError> require_captain_permission(const CaptainContext& context, db::Connection& conn,
                                                  std::string_view code);

// The device id rule of sign-in: the refusal's text, or nothing when the id
// is 1 to 255 bytes of ASCII letters, digits, "-", "_" and ":".
std::optional<ApiError> device_id_refusal(std::string_view device_id);

// POST login, POST logout, GET verify, GET users (mounted at "/api/captain").
Router captain_auth_router(const std::shared_ptr<WebServerState>& state);

}  // namespace tavolyn::web
