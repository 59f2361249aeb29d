#include "web_server/kds_auth.hpp"

#include <algorithm>
#include <array>

#include "commands/auth/sign_in.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "crypto/password_hash.hpp"
#include "json/json.hpp"
#include "models/users/user.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::auth"); }

using std::chrono::seconds;

constexpr std::array<std::string_view, 3> kKdsRoles = {"owner", "kitchen", "manager"};
bool kds_role(std::string_view role) { return std::find(kKdsRoles.begin(), kKdsRoles.end(), role) != kKdsRoles.end(); }

bool readable_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

struct SessionRow {
  std::string id;
  std::string device_id;
  std::optional<std::string> device_name;
  std::optional<std::string> user_id;
};

struct UserRow {
  KdsUserInfo info;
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

std::optional<std::string> extract_bearer_token(const Request& req) {
  auto value = first_header(req, "Authorization");
  if (!value || !readable_header(*value) || !value->starts_with("Bearer ")) return std::nullopt;
  return std::string(value->substr(7));
}

Result<KdsSession> validate_kds_session(db::Connection& conn, std::string_view token, SystemTime now) {
  if (token.empty()) return err("Token is required");
  auto row = conn.query_row(
      "SELECT id, device_id, device_name, user_id FROM kds_sessions "
      "WHERE token_digest = ?1 AND is_active = 1 AND expires_at > ?2",
      read_session_row, commands::session_token_digest(token), kds_time_text(now));
  if (!row) return err("Invalid or expired token");
  KdsSession session{row->id, row->device_id, row->device_name, row->user_id, std::nullopt};
  if (!session.user_id) return session;
  auto user = conn.query_row("SELECT id, username, display_name, role, is_active FROM users WHERE id = ?1",
                             read_user_row, *session.user_id);
  if (!user) return session;
  if (user->is_active != 1) return err("User account has been deactivated");
  if (!kds_role(user->info.role)) return err("User no longer has KDS access");
  session.user = user->info;
  return session;
}

Result<KdsSession, ApiError> authenticate_kds(const Request& req, db::Connection& conn, SystemTime now) {
  auto token = extract_bearer_token(req);
  if (!token) return err(ApiError{401, "Missing authorization header", "MISSING_AUTH"});
  auto session = validate_kds_session(conn, *token, now);
  if (!session) return err(ApiError{401, session.error(), "INVALID_TOKEN"});
  (void)conn.execute("UPDATE kds_sessions SET last_activity_at = ?1 WHERE token_digest = ?2", kds_time_text(now),
                     commands::session_token_digest(*token));
  return std::move(session).value();
}

Result<KdsSession> check_kds_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                    SystemTime now) {
  auto session = TRY(validate_kds_session(conn, token, now));
  if (session.device_id != device_id) return err("Device ID mismatch");
  return session;
}

std::optional<commands::Actor> kds_actor(const KdsSession& session, db::Connection& conn) {
  if (!session.user) return std::nullopt;
  commands::Actor actor;
  actor.user_id = session.user->id;
  actor.username = session.user->username;
  actor.role = session.user->role;
  auto codes = commands::role_permission_codes(conn, session.user->role);
  actor.permissions =
      std::make_shared<const std::vector<std::string>>(codes ? std::move(codes).value() : std::vector<std::string>{});
  return actor;
}

Result<commands::Actor, ApiError> require_kds_permission(const KdsSession& session, db::Connection& conn,
                                                         std::string_view code) {
  auto actor = kds_actor(session, conn);
  if (!actor) return err(ApiError{401, "User info not found in session", "NO_USER_INFO"});
  if (!actor->holds(code)) {
    logger()->warn("KDS permission denied: role '{}' lacks '{}' permission", actor->role, code);
    return err(ApiError{403, "Permission denied: requires '" + std::string(code) + "'", "PERMISSION_DENIED"});
  }
  return std::move(*actor);
}

Result<std::optional<std::int64_t>> check_kds_lockout(db::Connection& conn, std::string_view identifier,
                                                       SystemTime now) {
  auto cutoff = kds_time_text(now - seconds(kKdsLockoutSeconds));
  auto failures = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = ?1 AND success = 0 AND attempted_at > ?2",
      identifier, cutoff);
  if (!failures) return err("Failed to check login attempts: " + failures.error().text());
  if (*failures < kKdsLockoutAttempts) return std::optional<std::int64_t>{};
  auto last = conn.query_one<std::string>(
      "SELECT attempted_at FROM kds_login_attempts WHERE identifier = ?1 AND success = 0 "
      "ORDER BY attempted_at DESC LIMIT 1",
      identifier);
  if (!last) return err("Failed to get last attempt time: " + last.error().text());
  auto at = parse_rfc3339(*last);
  if (!at) return std::optional<std::int64_t>{};
  auto ends = *at + seconds(kKdsLockoutSeconds);
  if (now >= ends) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(std::chrono::duration_cast<seconds>(ends - now).count());
}

Status record_kds_login_attempt(db::Connection& conn, std::string_view identifier, bool success, SystemTime now) {
  auto inserted = conn.execute(
      "INSERT INTO kds_login_attempts (id, identifier, attempted_at, success) VALUES (?1, ?2, ?3, ?4)",
      new_uuid_v4(), identifier, kds_time_text(now), std::int64_t{success ? 1 : 0});
  if (!inserted) return err("Failed to record login attempt: " + inserted.error().text());
  (void)conn.execute("DELETE FROM kds_login_attempts WHERE attempted_at < ?1", kds_time_text(now - seconds(86400)));
  return {};
}

Result<std::int64_t> count_recent_kds_failures(db::Connection& conn, std::string_view identifier, SystemTime now) {
  auto count = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM kds_login_attempts WHERE identifier = ?1 AND success = 0 AND attempted_at > ?2",
      identifier, kds_time_text(now - seconds(kKdsLockoutSeconds)));
  if (!count) return err("Failed to count attempts: " + count.error().text());
  return *count;
}

Status clear_kds_login_attempts(db::Connection& conn, std::string_view identifier) {
  auto cleared = conn.execute("DELETE FROM kds_login_attempts WHERE identifier = ?1", identifier);
  if (!cleared) return err("Failed to clear login attempts: " + cleared.error().text());
  return {};
}

// ---------------------------------------------------------------- routes

namespace {

struct LoginRequest {
  std::string username;
  std::string auth_type;
  std::string credential;
  std::string device_id;
  std::optional<std::string> device_name;
};

struct LoginResponse {
  std::string token;
  std::string expires_at;
  std::string device_id;
  models::LoginUser user;
};

struct KdsVerifyResponse {
  bool valid = true;
  std::string device_id;
  std::optional<std::string> device_name;
  std::string expires_at;
  std::optional<models::LoginUser> user;
};

struct KdsUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
  bool has_pin = false;
};

struct LoggedOut {
  bool success = true;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

constexpr auto json_record(std::type_identity<LoginRequest>) {
  using namespace tavolyn::json;
  using T = LoginRequest;
  return record<T>("LoginRequest", field("username", &T::username), field("authType", &T::auth_type),
                   field("credential", &T::credential), field("deviceId", &T::device_id),
                   field("deviceName", &T::device_name));
}
constexpr auto json_record(std::type_identity<LoginResponse>) {
  using namespace tavolyn::json;
  using T = LoginResponse;
  return record<T>("LoginResponse", field("token", &T::token), field("expiresAt", &T::expires_at),
                   field("deviceId", &T::device_id), field("user", &T::user));
}
constexpr auto json_record(std::type_identity<KdsVerifyResponse>) {
  using namespace tavolyn::json;
  using T = KdsVerifyResponse;
  return record<T>("KdsVerifyResponse", field("valid", &T::valid), field("deviceId", &T::device_id),
                   field("deviceName", &T::device_name), field("expiresAt", &T::expires_at),
                   field("user", &T::user));
}
constexpr auto json_record(std::type_identity<KdsUser>) {
  using namespace tavolyn::json;
  using T = KdsUser;
  return record<T>("KdsUser", field("id", &T::id), field("username", &T::username),
                   field("displayName", &T::display_name), field("role", &T::role), field("hasPin", &T::has_pin));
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
  KdsUserInfo info;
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

models::LoginUser login_user(const KdsUserInfo& u) { return {u.id, u.username, u.display_name, u.role}; }

// Exactly one bcrypt verification; an unusable stored hash spends it on the dummy.
bool credential_matches(const SignInRow& user, const LoginRequest& in) {
  std::optional<std::string_view> stored;
  if (in.auth_type == "pin") {
    if (user.pin && !user.pin->empty()) {
      if (user.pin->size() > 1 && user.pin->starts_with("$2")) {
        stored = *user.pin;
      } else {
        logger()->error("SECURITY: User {} has non-bcrypt PIN hash. Rejecting login. Hash must be reset.",
                        in.username);
      }
    }
  } else if (user.password_hash.size() >= 2 && user.password_hash.starts_with("$2")) {
    stored = user.password_hash;
  } else {
    logger()->error("SECURITY: User {} has non-bcrypt password hash. Rejecting login. Password must be reset.",
                    in.username);
  }
  if (!stored) {
    auth::spend_equal_bcrypt_time(in.credential);
    return false;
  }
  auto match = crypto::bcrypt_verify(in.credential, *stored);
  return match.ok() && *match;
}

Response kds_login(WebServerState& state, const Request& req) {
  auto body = read_json_body<LoginRequest>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const LoginRequest in = std::move(std::get<LoginRequest>(body));
  if (in.username.empty()) return api_error_response({400, "Username is required", "MISSING_USERNAME"});
  if (in.auth_type == "pin") {
    if (in.credential.empty()) return api_error_response({400, "PIN is required", "MISSING_CREDENTIAL"});
  } else if (in.auth_type == "password") {
    if (in.credential.empty()) return api_error_response({400, "Password is required", "MISSING_CREDENTIAL"});
  } else {
    return api_error_response({400, "Auth type must be 'pin' or 'password'", "INVALID_AUTH_TYPE"});
  }
  if (in.device_id.empty()) return api_error_response({400, "Device ID is required", "MISSING_DEVICE_ID"});

  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();

  auto lockout = check_kds_lockout(conn, in.username, now);
  if (!lockout) {
    logger()->error("Error checking lockout status: {}", lockout.error());
  } else if (*lockout) {
    std::int64_t left = **lockout;
    logger()->warn("KDS login attempt blocked - user {} is locked out for {} more seconds", in.username, left);
    return api_error_response({429,
                               "Too many failed attempts. Try again in " + std::to_string(left / 60 + 1) + " minutes.",
                               "LOCKED_OUT", left, std::nullopt});
  }

  auto user = conn.query_row(
      "SELECT id, username, display_name, role, is_active, pin, password_hash FROM users WHERE username = ?1",
      read_sign_in_row, in.username);
  if (!user) {
    (void)record_kds_login_attempt(conn, in.username, false, now);
    return api_error_response({401, "Invalid username or credentials", "INVALID_CREDENTIALS"});
  }
  if (user->is_active != 1) return api_error_response({401, "User account is deactivated", "USER_DEACTIVATED"});
  if (!kds_role(user->info.role)) {
    return api_error_response({403,
                               "Role '" + user->info.role +
                                   "' is not authorized for KDS access. Only kitchen, manager, and owner roles can "
                                   "access KDS.",
                               "UNAUTHORIZED_ROLE"});
  }

  if (!credential_matches(*user, in)) {
    (void)record_kds_login_attempt(conn, in.username, false, now);
    auto counted = count_recent_kds_failures(conn, in.username, now);
    std::int64_t remaining = std::max<std::int64_t>(0, kKdsLockoutAttempts - (counted ? *counted : 1));
    logger()->warn("KDS login failed for user {} - {} attempts remaining before lockout", in.username, remaining);
    std::string text = remaining > 0 ? "Invalid credentials. " + std::to_string(remaining) + " attempts remaining."
                                     : std::string("Invalid credentials. Account is now locked.");
    return api_error_response({401, std::move(text), "INVALID_CREDENTIALS", std::nullopt, remaining});
  }

  (void)clear_kds_login_attempts(conn, in.username);
  const std::string session_id = new_uuid_v4();
  const std::string token = new_uuid_v4();
  const std::string created = kds_time_text(now);
  const std::string expires = kds_time_text(now + seconds(kKdsSessionSeconds));
  (void)conn.execute("DELETE FROM kds_sessions WHERE expires_at < ?1 OR is_active = 0", created);
  auto inserted = conn.execute(
      "INSERT INTO kds_sessions (id, token_digest, device_id, device_name, user_id, created_at, expires_at, "
      "last_activity_at, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, 1)",
      session_id, commands::session_token_digest(token), in.device_id, in.device_name, user->info.id, created,
      expires);
  if (!inserted) {
    logger()->error("Failed to create session: {}", inserted.error().text());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  logger()->info("KDS session created for user: {} ({}) on device: {} ({})", in.username, user->info.role,
                 in.device_id, in.device_name.value_or("unnamed"));
  return json_record_reply(LoginResponse{token, expires, in.device_id, login_user(user->info)});
}

Response kds_logout(WebServerState& state, const Request& req) {
  auto token = extract_bearer_token(req);
  if (!token) return api_error_response({400, "Missing authorization header", "MISSING_AUTH"});
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  auto changed = (*locked)->execute("UPDATE kds_sessions SET is_active = 0 WHERE token_digest = ?1",
                                    commands::session_token_digest(*token));
  if (!changed) {
    logger()->error("Failed to logout: {}", changed.error().text());
    return api_error_response({500, "Failed to logout", "LOGOUT_ERROR"});
  }
  if (*changed > 0) logger()->info("KDS session logged out");
  return json_record_reply(LoggedOut{});
}

Response verify_kds_session(WebServerState& state, const Request& req) {
  auto token = extract_bearer_token(req);
  if (!token) return api_error_response({401, "Missing authorization header", "MISSING_AUTH"});
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();
  auto session = validate_kds_session(conn, *token, now);
  if (!session) return api_error_response({401, session.error(), "INVALID_TOKEN"});
  const std::string digest = commands::session_token_digest(*token);
  (void)conn.execute("UPDATE kds_sessions SET last_activity_at = ?1 WHERE token_digest = ?2", kds_time_text(now),
                     digest);
  auto expires = conn.query_one<std::string>("SELECT expires_at FROM kds_sessions WHERE token_digest = ?1", digest);
  std::optional<models::LoginUser> user;
  if (session->user) user = login_user(*session->user);
  return json_record_reply(KdsVerifyResponse{true, session->device_id, session->device_name,
                                             expires ? *expires : std::string(), std::move(user)});
}

Response list_kds_users(WebServerState& state) {
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  auto stmt = (*locked)->prepare(
      "SELECT id, username, display_name, role, pin FROM users "
      "WHERE is_active = 1 AND role IN ('kitchen', 'manager', 'owner') ORDER BY role, display_name");
  if (!stmt) {
    logger()->error("Failed to prepare statement: {}", stmt.error().text());
    return api_error_response({500, "Database error", "DB_ERROR"});
  }
  std::vector<KdsUser> users;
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
    auto id = row.get<std::string>(0);
    auto username = row.get<std::string>(1);
    auto name = row.get<std::string>(2);
    auto role = row.get<std::string>(3);
    auto pin = row.get<std::optional<std::string>>(4);
    if (!id || !username || !name || !role || !pin) continue;
    users.push_back({*id, *username, *name, *role, *pin && !(*pin)->empty()});
  }
  return json_record_reply(users);
}

}  // namespace

Router kds_auth_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::post, "/auth/login",
        [state](const Request& req, const RouteParams&) -> Reply { return kds_login(*state, req); });
  r.add(http::verb::post, "/auth/logout",
        [state](const Request& req, const RouteParams&) -> Reply { return kds_logout(*state, req); });
  r.add(http::verb::get, "/auth/verify",
        [state](const Request& req, const RouteParams&) -> Reply { return verify_kds_session(*state, req); });
  r.add(http::verb::get, "/auth/users",
        [state](const Request&, const RouteParams&) -> Reply { return list_kds_users(*state); });
  return r;
}

}  // namespace tavolyn::web
