#pragma once
// What the two kinds of device that sign in to the local web server (the
// kitchen displays and the waiters' handhelds) share: a session table that
// keeps only the SHA-256 digest of each bearer token, an attempt journal
// that locks a user name after kDeviceLockoutAttempts failures within
// kDeviceLockoutSeconds (until that long after the newest), the session
// check of every protected route, and the pieces of sign-in and logout.
//
// A DeviceKind names the kind's tables (written by the devices family's
// store), the one text form of their times, and the roles that may use it.
// Times are compared as instants (julianday), so a form whose offset changes
// with daylight saving still orders rightly.
//
// Every operation runs on the web server's connection, which the caller
// holds locked. None takes a lock, opens a transaction or keeps state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/devices/device_store.hpp"
#include "commands/users/user_store.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "models/users/user.hpp"
#include "web_server/http.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

inline constexpr std::int64_t kDeviceSessionSeconds = 28800;
inline constexpr std::int64_t kDeviceLockoutAttempts = 5;
inline constexpr std::int64_t kDeviceLockoutSeconds = 900;
// What a sign-in takes before anything is stored: a user name, and the kitchen
// display's device id, of at most this many characters, and a PIN of at most
// as many digits as any PIN a user can be given.
inline constexpr std::size_t kMaxSignInNameChars = 128;
inline constexpr std::size_t kMaxSignInPinChars = 8;
// The journal keeps a name's newest attempts; the lockout must still see a
// whole run of failures.
static_assert(devices::kAttemptsKeptPerIdentifier >= kDeviceLockoutAttempts);

struct DeviceKind {
  devices::Device device;  // whose session table and sign-in attempt journal
  std::string (*time_text)(SystemTime);
  bool (*role_allowed)(std::string_view);
  const char* lost_access;  // the check's refusal of a user whose role no longer may
};

// A device's session as the check found it.
struct DeviceSession {
  std::string id;
  std::string device_id;
  std::optional<std::string> device_name;
  std::optional<std::string> user_id;       // as the session row names it
  std::optional<models::LoginUser> user;    // none: no user named, or the row is unreadable
};

// The token of the first Authorization header: visible ASCII or tab only,
// after exactly "Bearer ".
std::optional<std::string> extract_bearer_token(const Request& req);

// "Token is required", "Invalid or expired token" (also for a failed
// lookup), "User account has been deactivated", kind.lost_access. Writes nothing.
Result<DeviceSession> validate_device_session(const DeviceKind& kind, db::Connection& conn, std::string_view token,
                                              SystemTime now);
// The token check of a protected route: 401 MISSING_AUTH or INVALID_TOKEN;
// on success the session's last activity is moved to now.
Result<DeviceSession, ApiError> authenticate_device(const DeviceKind& kind, const Request& req, db::Connection& conn,
                                                    SystemTime now);
// The token check, then "Device ID mismatch". Writes nothing.
Result<DeviceSession> check_device_session(const DeviceKind& kind, db::Connection& conn, std::string_view token,
                                           std::string_view device_id, SystemTime now);

// Seconds the name stays locked, or nothing. "Failed to check login
// attempts: ..." / "Failed to get last attempt time: ...".
Result<std::optional<std::int64_t>> check_device_lockout(const DeviceKind& kind, db::Connection& conn,
                                                          std::string_view identifier, SystemTime now);
// Journals an attempt and drops every attempt older than a day.
Status record_device_login_attempt(const DeviceKind& kind, db::Connection& conn, std::string_view identifier,
                                   bool success, SystemTime now);
Result<std::int64_t> count_recent_device_failures(const DeviceKind& kind, db::Connection& conn,
                                                  std::string_view identifier, SystemTime now);
Status clear_device_login_attempts(const DeviceKind& kind, db::Connection& conn, std::string_view identifier);

// ---- sign-in and logout

struct DeviceLoginRequest {
  std::string username;
  std::string auth_type;  // "pin" or "password"
  std::string credential;
  std::string device_id;
  std::optional<std::string> device_name;
};
template <class = void>
constexpr auto json_record(std::type_identity<DeviceLoginRequest>) {
  using namespace tavolyn::json;
  using T = DeviceLoginRequest;
  return record<T>("LoginRequest", field("username", &T::username), field("authType", &T::auth_type),
                   field("credential", &T::credential), field("deviceId", &T::device_id),
                   field("deviceName", &T::device_name));
}

struct DeviceLoginResponse {
  std::string token;
  std::string expires_at;
  std::string device_id;
  models::LoginUser user;
};
template <class = void>
constexpr auto json_record(std::type_identity<DeviceLoginResponse>) {
  using namespace tavolyn::json;
  using T = DeviceLoginResponse;
  return record<T>("LoginResponse", field("token", &T::token), field("expiresAt", &T::expires_at),
                   field("deviceId", &T::device_id), field("user", &T::user));
}

// The first refusal of a sign-in body: user name (empty, then over
// kMaxSignInNameChars: 400 INVALID_USERNAME), credential kind and value (a
// PIN over kMaxSignInPinChars: 400 INVALID_CREDENTIAL), then an empty device
// id.
std::optional<ApiError> login_body_refusal(const DeviceLoginRequest& in);

// The user a sign-in names, with what its credential is checked against.
using SignInUser = users::SignInAccount;
// Nothing when no row has the name or it does not read.
std::optional<SignInUser> find_sign_in_user(db::Connection& conn, std::string_view username);

// Exactly one bcrypt verification of the request's credential: against the
// stored hash, or, when there is none usable (no PIN, a value that is no
// bcrypt text), against a stand-by hash, never matching. `unusable(pin)` is
// told of a stored value that is no bcrypt text.
bool device_credential_matches(const SignInUser& user, const DeviceLoginRequest& in,
                               const std::function<void(bool pin)>& unusable);

// How one kind's sign-in words its refusals.
struct SignInRules {
  const char* who;  // "KDS", "Captain": the first word of the lockout and failure log lines
  std::optional<std::int64_t> locked_remaining;  // "remainingAttempts" of the lockout reply
  std::function<Response(const SignInUser&)> role_refusal;  // a user of a role the kind does not admit
  std::function<void(bool pin)> unusable;  // a stored PIN (true) or password that is no bcrypt text
};
// 429 LOCKED_OUT while `username` is locked out (a failed check is logged and passed).
std::optional<Response> device_lockout_refusal(const DeviceKind& kind, db::Connection& conn, std::string_view username,
                                               SystemTime now, const SignInRules& rules,
                                               const std::shared_ptr<spdlog::logger>& logger);
// The checks of a sign-in under the lock, in this order: the name's lockout
// (429 LOCKED_OUT; a failed check is logged and passed), the user (401
// INVALID_CREDENTIALS, counted), its flag (401 USER_DEACTIVATED) and role
// (not counted), then the one bcrypt verification (401 INVALID_CREDENTIALS
// with "remainingAttempts", counted). Gives the user whose credential
// matched, with the name's attempts cleared, or the refusal.
std::variant<SignInUser, Response> check_sign_in(const DeviceKind& kind, db::Connection& conn,
                                                 const DeviceLoginRequest& in, SystemTime now,
                                                 const SignInRules& rules,
                                                 const std::shared_ptr<spdlog::logger>& logger);

// Logout: 400 MISSING_AUTH without a token; deactivates the token's session
// whatever its state and answers {"success":true} even for an unknown token;
// logs `logged_out` (info) when a row matched, "Failed to logout: " (500
// LOGOUT_ERROR) when the update fails.
Response device_logout(const DeviceKind& kind, WebServerState& state, const Request& req,
                       const std::shared_ptr<spdlog::logger>& logger, const char* logged_out);

// The answer to a poisoned database lock: logged, 500 DB_ERROR.
Response device_lock_failure(const std::shared_ptr<spdlog::logger>& logger, const std::string& text);

}  // namespace tavolyn::web
