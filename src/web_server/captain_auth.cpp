#include "web_server/captain_auth.hpp"

#include <algorithm>
#include <array>

#include "commands/auth/sign_in.hpp"
#include "commands/kit/access.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "crypto/password_hash.hpp"
#include "json/json.hpp"
#include "web_server/kds_auth.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::captain_auth"); }

using std::chrono::seconds;

constexpr const char* kRecentFailuresCount =
    "SELECT COUNT(*) FROM captain_login_attempts WHERE identifier = ?1 AND success = 0 "
    "AND julianday(attempted_at) > julianday(?2)";

constexpr std::array<std::string_view, 4> kCaptainRoles = {"owner", "captain", "manager", "waiter"};

struct SessionRow {
  std::string id;
  std::string device_id;
  std::optional<std::string> device_name;
  std::optional<std::string> user_id;
};

struct UserRow {
  CaptainUserInfo info;
  std::int64_t is_active = 0;
};

db::DbResult<SessionRow> read_session_row(const db::Row& r) {
  SessionRow s;
  s.id = TRY(r.get<std::string>(0));
  s.device_id = TRY(r.get<std::string>(1));
  s.device_name = TRY(r.get<std::optional<std::string>>(2));
  s.user_id = TRY(r.get<std::optional<std::string>>(3));
  return s;
}

db::DbResult<UserRow> read_user_row(const db::Row& r) {
  UserRow u;
  u.info.id = TRY(r.get<std::string>(0));
  u.info.username = TRY(r.get<std::string>(1));
  u.info.display_name = TRY(r.get<std::string>(2));
  u.info.role = TRY(r.get<std::string>(3));
  u.is_active = TRY(r.get<std::optional<std::int64_t>>(4)).value_or(0);
  return u;
}

}  // namespace

bool captain_role(std::string_view role) {
  return std::find(kCaptainRoles.begin(), kCaptainRoles.end(), role) != kCaptainRoles.end();
}

std::string captain_time_text(SystemTime t) { return format_local_rfc3339(t); }

Result<CaptainContext> validate_captain_session(db::Connection& conn, std::string_view token, SystemTime now) {
  if (token.empty()) return err("Token is required");
  auto row = conn.query_row(
      "SELECT id, device_id, device_name, user_id FROM captain_sessions "
      "WHERE token_digest = ?1 AND is_active = 1 AND julianday(expires_at) > julianday(?2)",
      read_session_row, commands::session_token_digest(token), captain_time_text(now));
  if (!row) return err("Invalid or expired token");
  CaptainContext context{row->id, row->device_id, row->device_name, row->user_id, std::nullopt};
  if (!context.user_id) return context;
  auto user = conn.query_row("SELECT id, username, display_name, role, is_active FROM users WHERE id = ?1",
                             read_user_row, *context.user_id);
  if (!user) return context;
  if (user->is_active != 1) return err("User account has been deactivated");
  if (!captain_role(user->info.role)) return err("User no longer has Captain App access");
  context.user = user->info;
  return context;
}

Result<CaptainContext, ApiError> authenticate_captain(const Request& req, db::Connection& conn, SystemTime now) {
  auto token = extract_bearer_token(req);
  if (!token) return err(ApiError{401, "Missing authorization header", "MISSING_AUTH"});
  auto context = validate_captain_session(conn, *token, now);
  if (!context) return err(ApiError{401, context.error(), "INVALID_TOKEN"});
  (void)conn.execute("UPDATE captain_sessions SET last_activity_at = ?1 WHERE token_digest = ?2",
                     captain_time_text(now), commands::session_token_digest(*token));
  return std::move(context).value();
}

Result<CaptainContext> check_captain_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                            SystemTime now) {
  if (token.empty()) return err("Token is required");
  if (device_id.empty()) return err("Device ID is required");
  auto context = TRY(validate_captain_session(conn, token, now));
  if (context.device_id != device_id) return err("Device ID mismatch");
  return context;
}

Result<void, ApiError> require_captain_permission(const CaptainContext& context, db::Connection& conn,
                                                  std::string_view code) {
  if (!context.user) return err(ApiError{401, "User info not found in session", "NO_USER_INFO"});
  auto codes = commands::role_permission_codes(conn, context.user->role);
  if (codes && std::find(codes->begin(), codes->end(), code) != codes->end()) return {};
  logger()->warn("Permission denied: role '{}' lacks '{}' permission", context.user->role, code);
  return err(ApiError{403, "Permission denied: requires '" + std::string(code) + "'", "PERMISSION_DENIED"});
}

Result<std::optional<std::int64_t>> check_captain_lockout(db::Connection& conn, std::string_view identifier,
                                                           SystemTime now) {
  auto failures = conn.query_one<std::int64_t>(kRecentFailuresCount, identifier,
                                               captain_time_text(now - seconds(kCaptainLockoutSeconds)));
  if (!failures) return err("Failed to check login attempts: " + failures.error().text());
  if (*failures < kCaptainLockoutAttempts) return std::optional<std::int64_t>{};
  auto last = conn.query_one<std::string>(
      "SELECT attempted_at FROM captain_login_attempts WHERE identifier = ?1 AND success = 0 "
      "ORDER BY julianday(attempted_at) DESC LIMIT 1",
      identifier);
  if (!last) return err("Failed to get last attempt time: " + last.error().text());
  auto at = parse_rfc3339(*last);
  if (!at) return std::optional<std::int64_t>{};
  auto ends = *at + seconds(kCaptainLockoutSeconds);
  if (now >= ends) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(std::chrono::duration_cast<seconds>(ends - now).count());
}

Status record_captain_login_attempt(db::Connection& conn, std::string_view identifier, bool success,
                                    SystemTime now) {
  auto inserted = conn.execute(
      "INSERT INTO captain_login_attempts (id, identifier, attempted_at, success) VALUES (?1, ?2, ?3, ?4)",
      new_uuid_v4(), identifier, captain_time_text(now), std::int64_t{success ? 1 : 0});
  if (!inserted) return err("Failed to record login attempt: " + inserted.error().text());
  (void)conn.execute("DELETE FROM captain_login_attempts WHERE julianday(attempted_at) < julianday(?1)",
                     captain_time_text(now - seconds(86400)));
  return {};
}

Result<std::int64_t> count_recent_captain_failures(db::Connection& conn, std::string_view identifier,
                                                   SystemTime now) {
  auto count = conn.query_one<std::int64_t>(kRecentFailuresCount, identifier,
                                            captain_time_text(now - seconds(kCaptainLockoutSeconds)));
  if (!count) return err("Failed to count attempts: " + count.error().text());
  return *count;
}

Status clear_captain_login_attempts(db::Connection& conn, std::string_view identifier) {
  auto cleared = conn.execute("DELETE FROM captain_login_attempts WHERE identifier = ?1", identifier);
  if (!cleared) return err("Failed to clear login attempts: " + cleared.error().text());
  return {};
}

std::optional<ApiError> device_id_refusal(std::string_view device_id) {
  if (device_id.empty()) return ApiError{400, "Device ID is required", "MISSING_DEVICE_ID"};
  if (device_id.size() > kMaxDeviceIdBytes) {
    return ApiError{400, "Device ID is too long (max 255 characters)", "INVALID_DEVICE_ID"};
  }
  bool plain = std::all_of(device_id.begin(), device_id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
  });
  if (!plain) return ApiError{400, "Device ID contains invalid characters", "INVALID_DEVICE_ID"};
  return std::nullopt;
}

// ---------------------------------------------------------------- routes

namespace {

struct CaptainLoginRequest {
  std::string username;
  std::string auth_type;
  std::string credential;
  std::string device_id;
  std::optional<std::string> device_name;
};

struct CaptainLoginResponse {
  std::string token;
  std::string expires_at;
  std::string device_id;
  CaptainUserInfo user;
};

struct CaptainVerifyResponse {
  bool valid = true;
  std::string device_id;
  std::optional<std::string> device_name;
  std::string expires_at;
  std::optional<CaptainUserInfo> user;
  std::optional<std::string> new_token;
};

struct CaptainUserListEntry {
  std::string display_name;
  std::string username;
  bool has_pin = false;
};

struct LoggedOut {
  bool success = true;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

constexpr auto json_record(std::type_identity<CaptainLoginRequest>) {
  using namespace tavolyn::json;
  using T = CaptainLoginRequest;
  return record<T>("CaptainLoginRequest", field("username", &T::username), field("authType", &T::auth_type),
                   field("credential", &T::credential), field("deviceId", &T::device_id),
                   field("deviceName", &T::device_name));
}
constexpr auto json_record(std::type_identity<CaptainLoginResponse>) {
  using namespace tavolyn::json;
  using T = CaptainLoginResponse;
  return record<T>("CaptainLoginResponse", field("token", &T::token), field("expiresAt", &T::expires_at),
                   field("deviceId", &T::device_id), field("user", &T::user));
}
constexpr auto json_record(std::type_identity<CaptainVerifyResponse>) {
  using namespace tavolyn::json;
  using T = CaptainVerifyResponse;
  return record<T>("CaptainVerifyResponse", field("valid", &T::valid), field("deviceId", &T::device_id),
                   field("deviceName", &T::device_name), field("expiresAt", &T::expires_at),
                   field("user", &T::user), field("newToken", &T::new_token).skip_if_absent());
}
constexpr auto json_record(std::type_identity<CaptainUserListEntry>) {
  using namespace tavolyn::json;
  using T = CaptainUserListEntry;
  return record<T>("CaptainUserListEntry", field("displayName", &T::display_name), field("username", &T::username),
                   field("hasPin", &T::has_pin));
}
constexpr auto json_record(std::type_identity<LoggedOut>) {
  using namespace tavolyn::json;
  return record<LoggedOut>("LoggedOut", field("success", &LoggedOut::success));
}

Response db_lock_failure(const std::string& text) {
  logger()->error("Database lock error: {}", text);
  return api_error_response({500, "Database error", "DB_ERROR"});
}

struct SignInRow {
  CaptainUserInfo info;
  std::int64_t is_active = 0;
  std::optional<std::string> pin;
  std::string password_hash;
};

db::DbResult<SignInRow> read_sign_in_row(const db::Row& r) {
  SignInRow u;
  u.info.id = TRY(r.get<std::string>(0));
  u.info.username = TRY(r.get<std::string>(1));
  u.info.display_name = TRY(r.get<std::string>(2));
  u.info.role = TRY(r.get<std::string>(3));
  u.is_active = TRY(r.get<std::optional<std::int64_t>>(4)).value_or(0);
  u.pin = TRY(r.get<std::optional<std::string>>(5));
  u.password_hash = TRY(r.get<std::string>(6));
  return u;
}

bool is_bcrypt_text(std::string_view stored) { return stored.size() >= 2 && stored.starts_with("$2"); }

// Exactly one bcrypt verification; an unusable stored value spends it on the
// stand-by hash and never matches.
bool credential_matches(const SignInRow& user, const CaptainLoginRequest& in) {
  std::optional<std::string_view> stored;
  if (in.auth_type == "pin") {
    if (user.pin && !user.pin->empty()) {
      if (is_bcrypt_text(*user.pin)) {
        stored = *user.pin;
      } else {
        logger()->error("SECURITY: User {} has non-bcrypt PIN hash. Rejecting login.", in.username);
      }
    }
  } else if (is_bcrypt_text(user.password_hash)) {
    stored = user.password_hash;
  } else {
    logger()->error("SECURITY: User {} has non-bcrypt password hash. Rejecting login.", in.username);
  }
  if (!stored) {
    auth::spend_equal_bcrypt_time(in.credential);
    return false;
  }
  auto match = crypto::bcrypt_verify(in.credential, *stored);
  return match.ok() && *match;
}

std::optional<ApiError> login_body_refusal(const CaptainLoginRequest& in) {
  if (in.username.empty()) return ApiError{400, "Username is required", "MISSING_USERNAME"};
  if (in.auth_type == "pin") {
    if (in.credential.empty()) return ApiError{400, "PIN is required", "MISSING_CREDENTIAL"};
  } else if (in.auth_type == "password") {
    if (in.credential.empty()) return ApiError{400, "Password is required", "MISSING_CREDENTIAL"};
  } else {
    return ApiError{400, "Auth type must be 'pin' or 'password'", "INVALID_AUTH_TYPE"};
  }
  return device_id_refusal(in.device_id);
}

Response captain_login(WebServerState& state, const Request& req) {
  auto body = read_json_body<CaptainLoginRequest>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const CaptainLoginRequest in = std::move(std::get<CaptainLoginRequest>(body));
  if (auto refusal = login_body_refusal(in)) return api_error_response(*refusal);

  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();

  auto lockout = check_captain_lockout(conn, in.username, now);
  if (!lockout) {
    logger()->error("Error checking lockout status: {}", lockout.error());
  } else if (*lockout) {
    std::int64_t left = **lockout;
    logger()->warn("Captain login attempt blocked - user {} is locked out for {} more seconds", in.username, left);
    return api_error_response({429,
                               "Too many failed attempts. Try again in " + std::to_string(left / 60 + 1) + " minutes.",
                               "LOCKED_OUT", left, std::int64_t{0}});
  }

  auto user = conn.query_row(
      "SELECT id, username, display_name, role, is_active, pin, password_hash FROM users WHERE username = ?1",
      read_sign_in_row, in.username);
  if (!user) {
    (void)record_captain_login_attempt(conn, in.username, false, now);
    return api_error_response({401, "Invalid username or credentials", "INVALID_CREDENTIALS"});
  }
  if (user->is_active != 1) return api_error_response({401, "User account is deactivated", "USER_DEACTIVATED"});
  if (!captain_role(user->info.role)) {
    logger()->warn("User {} with role '{}' attempted to access Captain App but is not authorized", in.username,
                   user->info.role);
    return api_error_response(
        {403, "Access denied. Your account is not authorized for Captain App access.", "UNAUTHORIZED_ROLE"});
  }

  if (!credential_matches(*user, in)) {
    (void)record_captain_login_attempt(conn, in.username, false, now);
    auto counted = count_recent_captain_failures(conn, in.username, now);
    std::int64_t remaining = std::max<std::int64_t>(0, kCaptainLockoutAttempts - (counted ? *counted : 1));
    logger()->warn("Captain login failed for user {} - {} attempts remaining before lockout", in.username, remaining);
    std::string text = remaining > 0 ? "Invalid credentials. " + std::to_string(remaining) + " attempts remaining."
                                     : std::string("Invalid credentials. Account is now locked.");
    return api_error_response({401, std::move(text), "INVALID_CREDENTIALS", std::nullopt, remaining});
  }

  (void)clear_captain_login_attempts(conn, in.username);
  auto token = random_hex_token(32);
  if (!token) {
    logger()->error("Failed to create Captain session: {}", token.error());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  const std::string session_id = new_uuid_v4();
  const std::string created = captain_time_text(now);
  const std::string expires = captain_time_text(now + seconds(kCaptainSessionSeconds));
  (void)conn.execute(
      "DELETE FROM captain_sessions WHERE julianday(expires_at) < julianday(?1) OR is_active = 0", created);
  auto inserted = conn.execute(
      "INSERT INTO captain_sessions (id, token_digest, device_id, device_name, user_id, created_at, expires_at, "
      "last_activity_at, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, 1)",
      session_id, commands::session_token_digest(*token), in.device_id, in.device_name, user->info.id, created,
      expires);
  if (!inserted) {
    logger()->error("Failed to create Captain session: {}", inserted.error().text());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  logger()->info("Captain session created for user: {} ({}) on device: {} ({})", in.username, user->info.role,
                 in.device_id, in.device_name.value_or("unnamed"));
  auto ended = conn.execute(
      "UPDATE captain_sessions SET is_active = 0 WHERE user_id = ?1 AND device_id != ?2 AND is_active = 1",
      user->info.id, in.device_id);
  if (!ended) logger()->warn("[CAPTAIN AUTH] Failed to deactivate old sessions: {}", ended.error().text());
  return json_record_reply(CaptainLoginResponse{*token, expires, in.device_id, user->info});
}

Response captain_logout(WebServerState& state, const Request& req) {
  auto token = extract_bearer_token(req);
  if (!token) return api_error_response({400, "Missing authorization header", "MISSING_AUTH"});
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  auto changed = (*locked)->execute("UPDATE captain_sessions SET is_active = 0 WHERE token_digest = ?1",
                                    commands::session_token_digest(*token));
  if (!changed) {
    logger()->error("Failed to logout: {}", changed.error().text());
    return api_error_response({500, "Failed to logout", "LOGOUT_ERROR"});
  }
  if (*changed > 0) logger()->info("Captain session logged out");
  return json_record_reply(LoggedOut{});
}

struct SessionTimes {
  std::string expires_at;
  std::string created_at;
};

Response verify_captain_session(WebServerState& state, const Request& req) {
  auto token = extract_bearer_token(req);
  if (!token) return api_error_response({401, "Missing authorization header", "MISSING_AUTH"});
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();
  auto context = validate_captain_session(conn, *token, now);
  if (!context) return api_error_response({401, context.error(), "INVALID_TOKEN"});
  const std::string now_text = captain_time_text(now);
  const std::string digest = commands::session_token_digest(*token);

  auto times = conn.query_row(
      "SELECT expires_at, created_at FROM captain_sessions WHERE token_digest = ?1",
      [](const db::Row& r) -> db::DbResult<SessionTimes> {
        return SessionTimes{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      },
      digest);
  SessionTimes held = times ? std::move(times).value() : SessionTimes{};

  std::optional<std::string> new_token;
  if (auto created = parse_rfc3339(held.created_at)) {
    auto age = std::chrono::duration_cast<seconds>(now - *created).count();
    if (age >= kCaptainTokenRotationSeconds) {
      auto fresh = random_hex_token(32);
      if (fresh) {
        auto rotated = conn.execute(
            "UPDATE captain_sessions SET token_digest = ?1, created_at = ?2, last_activity_at = ?2 "
            "WHERE token_digest = ?3",
            commands::session_token_digest(*fresh), now_text, digest);
        if (rotated && *rotated > 0) {
          logger()->info("L3 Security: Token rotated for session {} after {} seconds",
                         context->session_id.substr(0, 8), age);
          new_token = std::move(fresh).value();
        }
      }
    }
  }
  if (!new_token) {
    (void)conn.execute("UPDATE captain_sessions SET last_activity_at = ?1 WHERE token_digest = ?2", now_text, digest);
  }
  return json_record_reply(CaptainVerifyResponse{true, context->device_id, context->device_name, held.expires_at,
                                                 context->user, std::move(new_token)});
}

Response list_captain_users(WebServerState& state) {
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  auto stmt = (*locked)->prepare_cached(
      "SELECT display_name, username, pin FROM users WHERE is_active = 1 "
      "AND role IN ('waiter', 'captain', 'manager', 'owner') ORDER BY display_name");
  if (!stmt) {
    logger()->error("Failed to prepare statement: {}", stmt.error().text());
    return api_error_response({500, "Database error", "DB_ERROR"});
  }
  std::vector<CaptainUserListEntry> users;
  while (true) {
    auto has_row = stmt->step();
    if (!has_row) {
      if (users.empty()) {
        logger()->error("Failed to query users: {}", has_row.error().text());
        return api_error_response({500, "Database error", "DB_ERROR"});
      }
      break;
    }
    if (!*has_row) break;
    auto row = stmt->row();
    auto name = row.get<std::string>(0);
    auto username = row.get<std::string>(1);
    auto pin = row.get<std::optional<std::string>>(2);
    if (!name || !username || !pin) continue;
    users.push_back({*name, *username, *pin && !(*pin)->empty()});
  }
  return json_record_reply(users);
}

}  // namespace

Router captain_auth_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::post, "/auth/login",
        [state](const Request& req, const RouteParams&) -> Reply { return captain_login(*state, req); });
  r.add(http::verb::post, "/auth/logout",
        [state](const Request& req, const RouteParams&) -> Reply { return captain_logout(*state, req); });
  r.add(http::verb::get, "/auth/verify",
        [state](const Request& req, const RouteParams&) -> Reply { return verify_captain_session(*state, req); });
  r.add(http::verb::get, "/auth/users",
        [state](const Request&, const RouteParams&) -> Reply { return list_captain_users(*state); });
  return r;
}

}  // namespace tavolyn::web
