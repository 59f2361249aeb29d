#include "web_server/device_sessions.hpp"

#include <algorithm>

#include "commands/auth/sign_in.hpp"
#include "commands/kit/access.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "crypto/password_hash.hpp"
#include "json/json.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::web {

namespace {

using std::chrono::seconds;

bool readable_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

db::DbResult<std::int64_t> recent_failures(const DeviceKind& kind, db::Connection& conn, std::string_view identifier,
                                           SystemTime now) {
  return devices::count_failures_since(conn, kind.device, identifier,
                                       kind.time_text(now - seconds(kDeviceLockoutSeconds)));
}

bool is_bcrypt_text(std::string_view stored) { return stored.size() >= 2 && stored.starts_with("$2"); }

struct LoggedOut {
  bool success = true;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

constexpr auto json_record(std::type_identity<LoggedOut>) {
  using namespace tavolyn::json;
  return record<LoggedOut>("LoggedOut", field("success", &LoggedOut::success));
}

}  // namespace

std::optional<std::string> extract_bearer_token(const Request& req) {
  auto value = first_header(req, "Authorization");
  if (!value || !readable_header(*value) || !value->starts_with("Bearer ")) return std::nullopt;
  return std::string(value->substr(7));
}

Result<DeviceSession> validate_device_session(const DeviceKind& kind, db::Connection& conn, std::string_view token,
                                              SystemTime now) {
  if (token.empty()) return err("Token is required");
  auto row = devices::find_live_session(conn, kind.device, commands::session_token_digest(token), kind.time_text(now));
  if (!row) return err("Invalid or expired token");
  DeviceSession session{row->id, row->device_id, row->device_name, row->user_id, std::nullopt};
  if (!session.user_id) return session;
  auto user = users::account_state(conn, *session.user_id);
  if (!user) return session;
  if (user->is_active != 1) return err("User account has been deactivated");
  if (!kind.role_allowed(user->info.role)) return err(kind.lost_access);
  session.user = user->info;
  return session;
}

Result<DeviceSession, ApiError> authenticate_device(const DeviceKind& kind, const Request& req, db::Connection& conn,
                                                    SystemTime now) {
  auto token = extract_bearer_token(req);
  if (!token) return err(ApiError{401, "Missing authorization header", "MISSING_AUTH"});
  auto session = validate_device_session(kind, conn, *token, now);
  if (!session) return err(ApiError{401, session.error(), "INVALID_TOKEN"});
  (void)devices::touch_session(conn, kind.device, commands::session_token_digest(*token), kind.time_text(now));
  return std::move(session).value();
}

Result<DeviceSession> check_device_session(const DeviceKind& kind, db::Connection& conn, std::string_view token,
                                           std::string_view device_id, SystemTime now) {
  auto session = TRY(validate_device_session(kind, conn, token, now));
  if (session.device_id != device_id) return err("Device ID mismatch");
  return session;
}

Result<std::optional<std::int64_t>> check_device_lockout(const DeviceKind& kind, db::Connection& conn,
                                                          std::string_view identifier, SystemTime now) {
  auto failures = recent_failures(kind, conn, identifier, now);
  if (!failures) return err("Failed to check login attempts: " + failures.error().text());
  if (*failures < kDeviceLockoutAttempts) return std::optional<std::int64_t>{};
  auto last = devices::last_failure_at(conn, kind.device, identifier);
  if (!last) return err("Failed to get last attempt time: " + last.error().text());
  auto at = parse_rfc3339(*last);
  if (!at) return std::optional<std::int64_t>{};
  auto ends = *at + seconds(kDeviceLockoutSeconds);
  if (now >= ends) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(std::chrono::duration_cast<seconds>(ends - now).count());
}

Status record_device_login_attempt(const DeviceKind& kind, db::Connection& conn, std::string_view identifier,
                                   bool success, SystemTime now) {
  auto recorded = devices::record_attempt(conn, kind.device, new_uuid_v4(), identifier, kind.time_text(now), success,
                                          kind.time_text(now - seconds(86400)));
  if (!recorded) return err("Failed to record login attempt: " + recorded.error().text());
  return {};
}

Result<std::int64_t> count_recent_device_failures(const DeviceKind& kind, db::Connection& conn,
                                                  std::string_view identifier, SystemTime now) {
  auto count = recent_failures(kind, conn, identifier, now);
  if (!count) return err("Failed to count attempts: " + count.error().text());
  return *count;
}

Status clear_device_login_attempts(const DeviceKind& kind, db::Connection& conn, std::string_view identifier) {
  auto cleared = devices::clear_attempts(conn, kind.device, identifier);
  if (!cleared) return err("Failed to clear login attempts: " + cleared.error().text());
  return {};
}

std::optional<ApiError> login_body_refusal(const DeviceLoginRequest& in) {
  if (in.username.empty()) return ApiError{400, "Username is required", "MISSING_USERNAME"};
  if (count_code_points(in.username) > kMaxSignInNameChars) {
    return ApiError{400, "Username is too long (max " + std::to_string(kMaxSignInNameChars) + " characters)",
                    "INVALID_USERNAME"};
  }
  if (in.auth_type == "pin") {
    if (in.credential.empty()) return ApiError{400, "PIN is required", "MISSING_CREDENTIAL"};
    if (count_code_points(in.credential) > kMaxSignInPinChars) {
      return ApiError{400, "PIN is too long (max " + std::to_string(kMaxSignInPinChars) + " digits)",
                      "INVALID_CREDENTIAL"};
    }
  } else if (in.auth_type == "password") {
    if (in.credential.empty()) return ApiError{400, "Password is required", "MISSING_CREDENTIAL"};
  } else {
    return ApiError{400, "Auth type must be 'pin' or 'password'", "INVALID_AUTH_TYPE"};
  }
  if (in.device_id.empty()) return ApiError{400, "Device ID is required", "MISSING_DEVICE_ID"};
  return std::nullopt;
}

std::optional<SignInUser> find_sign_in_user(db::Connection& conn, std::string_view username) {
  auto user = users::sign_in_account(conn, username);
  if (!user) return std::nullopt;
  return std::move(user).value();
}

bool device_credential_matches(const SignInUser& user, const DeviceLoginRequest& in,
                               const std::function<void(bool pin)>& unusable) {
  std::optional<std::string_view> stored;
  if (in.auth_type == "pin") {
    if (user.pin && !user.pin->empty()) {
      if (is_bcrypt_text(*user.pin)) stored = *user.pin;
      else unusable(true);
    }
  } else if (is_bcrypt_text(user.password_hash)) {
    stored = user.password_hash;
  } else {
    unusable(false);
  }
  if (!stored) {
    auth::spend_equal_bcrypt_time(in.credential);
    return false;
  }
  auto match = crypto::bcrypt_verify(in.credential, *stored);
  return match.ok() && *match;
}

std::optional<Response> device_lockout_refusal(const DeviceKind& kind, db::Connection& conn, std::string_view username,
                                               SystemTime now, const SignInRules& rules,
                                               const std::shared_ptr<spdlog::logger>& logger) {
  auto lockout = check_device_lockout(kind, conn, username, now);
  if (!lockout) {
    logger->error("Error checking lockout status: {}", lockout.error());
    return std::nullopt;
  }
  if (!*lockout) return std::nullopt;
  std::int64_t left = **lockout;
  logger->warn("{} login attempt blocked - user {} is locked out for {} more seconds", rules.who, username, left);
  return api_error_response({429, "Too many failed attempts. Try again in " + std::to_string(left / 60 + 1) + " minutes.",
                             "LOCKED_OUT", left, rules.locked_remaining});
}

std::variant<SignInUser, Response> check_sign_in(const DeviceKind& kind, db::Connection& conn,
                                                 const DeviceLoginRequest& in, SystemTime now,
                                                 const SignInRules& rules,
                                                 const std::shared_ptr<spdlog::logger>& logger) {
  if (auto refused = device_lockout_refusal(kind, conn, in.username, now, rules, logger)) return std::move(*refused);

  auto user = find_sign_in_user(conn, in.username);
  if (!user) {
    (void)record_device_login_attempt(kind, conn, in.username, false, now);
    return api_error_response({401, "Invalid username or credentials", "INVALID_CREDENTIALS"});
  }
  if (user->is_active != 1) return api_error_response({401, "User account is deactivated", "USER_DEACTIVATED"});
  if (!kind.role_allowed(user->info.role)) return rules.role_refusal(*user);

  if (!device_credential_matches(*user, in, rules.unusable)) {
    (void)record_device_login_attempt(kind, conn, in.username, false, now);
    auto counted = count_recent_device_failures(kind, conn, in.username, now);
    std::int64_t remaining = std::max<std::int64_t>(0, kDeviceLockoutAttempts - (counted ? *counted : 1));
    const std::string attempts = std::to_string(remaining) + (remaining == 1 ? " attempt" : " attempts");
    logger->warn("{} login failed for user {} - {} remaining before lockout", rules.who, in.username, attempts);
    std::string text = remaining > 0 ? "Invalid credentials. " + attempts + " remaining."
                                     : std::string("Invalid credentials. Account is now locked.");
    return api_error_response({401, std::move(text), "INVALID_CREDENTIALS", std::nullopt, remaining});
  }
  (void)clear_device_login_attempts(kind, conn, in.username);
  return std::move(user).value();
}

Response device_lock_failure(const std::shared_ptr<spdlog::logger>& logger, const std::string& text) {
  logger->error("Database lock error: {}", text);
  return api_error_response({500, "Database error", "DB_ERROR"});
}

Response device_logout(const DeviceKind& kind, WebServerState& state, const Request& req,
                       const std::shared_ptr<spdlog::logger>& logger, const char* logged_out) {
  auto token = extract_bearer_token(req);
  if (!token) return api_error_response({400, "Missing authorization header", "MISSING_AUTH"});
  auto locked = state.db->lock();
  if (!locked) return device_lock_failure(logger, locked.error());
  auto changed = devices::end_session(**locked, kind.device, commands::session_token_digest(*token));
  if (!changed) {
    logger->error("Failed to logout: {}", changed.error().text());
    return api_error_response({500, "Failed to logout", "LOGOUT_ERROR"});
  }
  if (*changed > 0) logger->info("{}", logged_out);
  return json_record_reply(LoggedOut{});
}

}  // namespace tavolyn::web
