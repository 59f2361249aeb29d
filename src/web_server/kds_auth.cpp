#include "web_server/kds_auth.hpp"

#include <algorithm>
#include <array>

#include "commands/users/user_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "json/json.hpp"
#include "models/users/user.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::auth"); }

using std::chrono::seconds;

constexpr std::array<std::string_view, 3> kKdsRoles = {"owner", "kitchen", "manager"};
bool kds_role(std::string_view role) { return std::find(kKdsRoles.begin(), kKdsRoles.end(), role) != kKdsRoles.end(); }

}  // namespace

const DeviceKind kKdsDevices{devices::Device::kitchen_display, &kds_time_text, &kds_role,
                             "User no longer has KDS access"};

Result<KdsSession> validate_kds_session(db::Connection& conn, std::string_view token, SystemTime now) {
  return validate_device_session(kKdsDevices, conn, token, now);
}

Result<KdsSession, ApiError> authenticate_kds(const Request& req, db::Connection& conn, SystemTime now) {
  return authenticate_device(kKdsDevices, req, conn, now);
}

Result<KdsSession> check_kds_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                    SystemTime now) {
  return check_device_session(kKdsDevices, conn, token, device_id, now);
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
  return check_device_lockout(kKdsDevices, conn, identifier, now);
}

Status record_kds_login_attempt(db::Connection& conn, std::string_view identifier, bool success, SystemTime now) {
  return record_device_login_attempt(kKdsDevices, conn, identifier, success, now);
}

Result<std::int64_t> count_recent_kds_failures(db::Connection& conn, std::string_view identifier, SystemTime now) {
  return count_recent_device_failures(kKdsDevices, conn, identifier, now);
}

Status clear_kds_login_attempts(db::Connection& conn, std::string_view identifier) {
  return clear_device_login_attempts(kKdsDevices, conn, identifier);
}

// ---------------------------------------------------------------- routes

namespace {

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

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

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

Response db_lock_failure(const std::string& text) { return device_lock_failure(logger(), text); }

Response kds_login(WebServerState& state, const Request& req) {
  auto body = read_json_body<DeviceLoginRequest>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const DeviceLoginRequest in = std::move(std::get<DeviceLoginRequest>(body));
  if (auto refusal = login_body_refusal(in)) return api_error_response(*refusal);
  if (count_code_points(in.device_id) > kMaxSignInNameChars) {
    return api_error_response(
        {400, "Device ID is too long (max " + std::to_string(kMaxSignInNameChars) + " characters)",
         "INVALID_DEVICE_ID"});
  }

  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();

  SignInRules rules{"KDS", std::nullopt,
                    [](const SignInUser& user) {
                      return api_error_response(
                          {403,
                           "Role '" + user.info.role +
                               "' is not authorized for KDS access. Only kitchen, manager, and owner roles can "
                               "access KDS.",
                           "UNAUTHORIZED_ROLE"});
                    },
                    [&](bool pin) {
                      if (pin) {
                        logger()->error("SECURITY: User {} has non-bcrypt PIN hash. Rejecting login. Hash must be "
                                        "reset.",
                                        in.username);
                      } else {
                        logger()->error("SECURITY: User {} has non-bcrypt password hash. Rejecting login. Password "
                                        "must be reset.",
                                        in.username);
                      }
                    }};
  auto checked = check_sign_in(kKdsDevices, conn, in, now, rules, logger());
  if (auto* refused = std::get_if<Response>(&checked)) return std::move(*refused);
  const SignInUser user = std::move(std::get<SignInUser>(checked));

  const std::string session_id = new_uuid_v4();
  const std::string token = new_uuid_v4();
  const std::string expires = kds_time_text(now + seconds(kKdsSessionSeconds));
  auto inserted = devices::open_session(conn, devices::Device::kitchen_display,
                                        {session_id, commands::session_token_digest(token), in.device_id,
                                         in.device_name, user.info.id, kds_time_text(now), expires});
  if (!inserted) {
    logger()->error("Failed to create session: {}", inserted.error().text());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  logger()->info("KDS session created for user: {} ({}) on device: {} ({})", in.username, user.info.role,
                 in.device_id, in.device_name.value_or("unnamed"));
  return json_record_reply(DeviceLoginResponse{token, expires, in.device_id, user.info});
}

Response kds_logout(WebServerState& state, const Request& req) {
  return device_logout(kKdsDevices, state, req, logger(), "KDS session logged out");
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
  (void)devices::touch_session(conn, devices::Device::kitchen_display, digest, kds_time_text(now));
  auto expires = devices::session_expiry(conn, devices::Device::kitchen_display, digest);
  std::optional<models::LoginUser> user;
  if (session->user) user = *session->user;
  return json_record_reply(KdsVerifyResponse{true, session->device_id, session->device_name,
                                             expires ? *expires : std::string(), std::move(user)});
}

Response list_kds_users(WebServerState& state) {
  auto users = state.db->read([](db::Connection& conn) -> Result<std::vector<KdsUser>> {
    auto rows = users::kitchen_display_sign_in_users(conn);
    if (!rows) return err(rows.error().text());
    std::vector<KdsUser> listed;
    for (auto& row : *rows) {
      listed.push_back({row.info.id, row.info.username, row.info.display_name, row.info.role, row.has_pin});
    }
    return listed;
  });
  if (!users) {
    logger()->error("Failed to query users: {}", users.error());
    return api_error_response({500, "Database error", "DB_ERROR"});
  }
  return json_record_reply(*users);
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
