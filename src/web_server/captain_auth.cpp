/*
 * Signs handhelds in and checks the tokens they bring back, largely by handing one table,
 * kCaptainDevices, to the shared device-session functions. Sign-in stores a digest and returns the
 * raw token; verify finds the session by that same digest and may swap the token. Sign-in and
 * verify turn away malformed input before they lock the database, then do all their reads and
 * writes under that one lock with a single reading of the clock.
 */
#include "web_server/captain_auth.hpp"

#include <algorithm>
#include <array>

#include "commands/kit/access.hpp"
#include "commands/users/user_store.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "json/json.hpp"
#include "web_server/kds_time.hpp"

namespace tavolyn::web {

namespace {

auto logger() { return log::get("tavolyn_lib::web_server::captain_auth"); }

using std::chrono::seconds;

// The count must match the list. With fewer names than the count, the remaining elements would be
// empty views, and an empty role text would then pass captain_role.
constexpr std::array<std::string_view, 4> kCaptainRoles = {"owner", "captain", "manager", "waiter"};

}  // namespace

bool captain_role(std::string_view role) {
  return std::find(kCaptainRoles.begin(), kCaptainRoles.end(), role) != kCaptainRoles.end();
}

std::string captain_time_text(SystemTime t) { return format_local_rfc3339(t); }

// The header's extern declaration gives this const object external linkage; without it the
// definition would be private to this translation unit and other users of the name would fail to
// link.
const DeviceKind kCaptainDevices{devices::Device::handheld, &captain_time_text, &captain_role,
                                 "User no longer has Captain App access"};

Result<CaptainContext> validate_captain_session(db::Connection& conn, std::string_view token, SystemTime now) {
  return validate_device_session(kCaptainDevices, conn, token, now);
}

Result<CaptainContext, ApiError> authenticate_captain(const Request& req, db::Connection& conn, SystemTime now) {
  return authenticate_device(kCaptainDevices, req, conn, now);
}

Result<CaptainContext> check_captain_device(db::Connection& conn, std::string_view token, std::string_view device_id,
                                            SystemTime now) {
  if (token.empty()) return err("Token is required");
  if (device_id.empty()) return err("Device ID is required");
  return check_device_session(kCaptainDevices, conn, token, device_id, now);
}

Result<void, ApiError> require_captain_permission(const CaptainContext& context, db::Connection& conn,
                                                  std::string_view code) {
  if (!context.user) return err(ApiError{401, "User info not found in session", "NO_USER_INFO"});
  auto codes = commands::role_permission_codes(conn, context.user->role);
  if (codes && std::find(codes->begin(), codes->end(), code) != codes->end()) return {};
  // A failed read of the role's codes ends here too, so this warning alone does not prove that the
  // role lacks the code.
  logger()->warn("Permission denied: role '{}' lacks '{}' permission", context.user->role, code);
  return err(ApiError{403, "Permission denied: requires '" + std::string(code) + "'", "PERMISSION_DENIED"});
}

std::optional<ApiError> device_id_refusal(std::string_view device_id) {
  // The empty case needs its own test, because all_of below is true for an empty range and would
  // let it through.
  if (device_id.empty()) return ApiError{400, "Device ID is required", "MISSING_DEVICE_ID"};
  if (device_id.size() > kMaxDeviceIdBytes) {
    return ApiError{400, "Device ID is too long (max 255 characters)", "INVALID_DEVICE_ID"};
  }
  // Works on bytes, so a letter outside ASCII fails: in UTF-8 its bytes are 0x80 or higher and lie
  // in none of the ranges. "tab-7:A_1" passes; "tab 7" is refused for the space.
  bool plain = std::all_of(device_id.begin(), device_id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
  });
  if (!plain) return ApiError{400, "Device ID contains invalid characters", "INVALID_DEVICE_ID"};
  return std::nullopt;
}

// ---------------------------------------------------------------- routes

namespace {

// Filled by position in verify_captain_session, so a change in member order must be made there
// too.
struct CaptainVerifyResponse {
  bool valid = true;
  std::string device_id;
  std::optional<std::string> device_name;
  std::string expires_at;
  std::optional<CaptainUserInfo> user;
  std::optional<std::string> new_token;
};

// The list route reads no token, so whatever is added here goes to callers who have not signed in.
// It is filled by position, and swapping the two strings would still compile.
struct CaptainUserListEntry {
  std::string display_name;
  std::string username;
  bool has_pin = false;
};

}  // namespace
}  // namespace tavolyn::web

namespace tavolyn::web {
namespace {

// Must stay in the namespace of the record types: argument-dependent lookup finds it through the
// template argument of std::type_identity. Only newToken is marked skip_if_absent, so that key
// appears in the answer only when a token was replaced.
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

Response db_lock_failure(const std::string& text) { return device_lock_failure(logger(), text); }

Response captain_login(WebServerState& state, const Request& req) {
  auto body = read_json_body<DeviceLoginRequest>(req);
  if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
  const DeviceLoginRequest in = std::move(std::get<DeviceLoginRequest>(body));
  if (auto refusal = login_body_refusal(in)) return api_error_response(*refusal);
  if (auto refusal = device_id_refusal(in.device_id)) return api_error_response(*refusal);

  // The guard in `locked` must outlive `conn`, which refers into it. It is held until the function
  // returns, so the count of failures, the new session and the ending of older ones form one
  // uninterrupted sequence on this connection.
  auto locked = state.db->lock();
  if (!locked) return db_lock_failure(locked.error());
  db::Connection& conn = **locked;
  const SystemTime now = state.services.now();

  // The two callbacks capture `in` by reference. That holds because check_sign_in is called while
  // `in` is still in scope; the rules must not be kept beyond this function.
  SignInRules rules{"Captain", std::int64_t{0},
                    [&](const SignInUser& user) {
                      logger()->warn("User {} with role '{}' attempted to access Captain App but is not authorized",
                                     in.username, user.info.role);
                      return api_error_response({403,
                                                 "Access denied. Your account is not authorized for Captain App "
                                                 "access.",
                                                 "UNAUTHORIZED_ROLE"});
                    },
                    [&](bool pin) {
                      logger()->error("SECURITY: User {} has non-bcrypt {} hash. Rejecting login.", in.username,
                                      pin ? "PIN" : "password");
                    }};
  auto checked = check_sign_in(kCaptainDevices, conn, in, now, rules, logger());
  if (auto* refused = std::get_if<Response>(&checked)) return std::move(*refused);
  const SignInUser user = std::move(std::get<SignInUser>(checked));

  auto token = random_hex_token(32);
  if (!token) {
    logger()->error("Failed to create Captain session: {}", token.error());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  // Creation and expiry come from the same `now`, so they differ by exactly the session length
  // however long the password check took.
  const std::string expires = captain_time_text(now + seconds(kCaptainSessionSeconds));
  auto inserted = devices::open_session(conn, devices::Device::handheld,
                                        {new_uuid_v4(), commands::session_token_digest(*token), in.device_id,
                                         in.device_name, user.info.id, captain_time_text(now), expires});
  if (!inserted) {
    logger()->error("Failed to create Captain session: {}", inserted.error().text());
    return api_error_response({500, "Failed to create session", "SESSION_ERROR"});
  }
  logger()->info("Captain session created for user: {} ({}) on device: {} ({})", in.username, user.info.role,
                 in.device_id, in.device_name.value_or("unnamed"));
  // Runs after the new session is stored, so a failed insert leaves the user's sessions on other
  // devices as they were. A failure here is only logged, since the new session already exists and
  // its token must still reach the handheld.
  auto ended = devices::end_sessions_elsewhere(conn, devices::Device::handheld, user.info.id, in.device_id);
  if (!ended) logger()->warn("[CAPTAIN AUTH] Failed to deactivate old sessions: {}", ended.error().text());
  return json_record_reply(DeviceLoginResponse{*token, expires, in.device_id, user.info});
}

// Validates the token, then either replaces it or records the activity, and answers with the
// session's data. A refused token returns before anything is written.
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

  auto times = devices::session_times(conn, devices::Device::handheld, digest);
  devices::SessionTimes held = times ? std::move(times).value() : devices::SessionTimes{};

  // A token an hour old is replaced in place; the session keeps its expiry.
  std::optional<std::string> new_token;
  // Replacement needs a creation time that parses; without one the presented token simply stays in
  // use.
  if (auto created = parse_rfc3339(held.created_at)) {
    // The cast drops fractions of a second: an age of 3599.9 s counts as 3599 and keeps the token,
    // 3600 replaces it. A creation time later than `now` gives a negative age and no replacement.
    auto age = std::chrono::duration_cast<seconds>(now - *created).count();
    if (age >= kCaptainTokenRotationSeconds) {
      if (auto fresh = random_hex_token(32)) {
        auto rotated = devices::rotate_session_token(conn, devices::Device::handheld, digest,
                                                     commands::session_token_digest(*fresh), now_text);
        // The new token is handed out only if a row really changed. Otherwise the handheld would
        // drop a working token for one whose digest no session holds. When any step fails, the old
        // token remains valid and the answer has no newToken.
        if (rotated && *rotated > 0) {
          logger()->info("L3 Security: Token rotated for session {} after {} seconds", context->id.substr(0, 8), age);
          new_token = std::move(fresh).value();
        }
      }
    }
  }
  // After a replacement the row no longer carries `digest`, so a touch with it would find no
  // session; the replacement was given the same time text instead.
  if (!new_token) {
    (void)devices::touch_session(conn, devices::Device::handheld, digest, now_text);
  }
  return json_record_reply(CaptainVerifyResponse{true, context->device_id, context->device_name, held.expires_at,
                                                 context->user, std::move(new_token)});
}

Response list_captain_users(WebServerState& state) {
  // The return type is spelled out because the lambda returns both an error and a plain vector,
  // which have no common deduced type.
  auto users = state.db->read([](db::Connection& conn) -> Result<std::vector<CaptainUserListEntry>> {
    auto rows = users::handheld_sign_in_users(conn);
    if (!rows) return err(rows.error().text());
    std::vector<CaptainUserListEntry> listed;
    for (auto& row : *rows) listed.push_back({row.info.display_name, row.info.username, row.has_pin});
    return listed;
  });
  if (!users) {
    logger()->error("Failed to query users: {}", users.error());
    return api_error_response({500, "Database error", "DB_ERROR"});
  }
  return json_record_reply(*users);
}

}  // namespace

// Each handler holds its own copy of the shared pointer, so the server state lives at least as
// long as the routes. Paths are relative to the mount point.
Router captain_auth_router(const std::shared_ptr<WebServerState>& state) {
  Router r;
  r.add(http::verb::post, "/auth/login",
        [state](const Request& req, const RouteParams&) -> Reply { return captain_login(*state, req); });
  r.add(http::verb::post, "/auth/logout", [state](const Request& req, const RouteParams&) -> Reply {
    return device_logout(kCaptainDevices, *state, req, logger(), "Captain session logged out");
  });
  r.add(http::verb::get, "/auth/verify",
        [state](const Request& req, const RouteParams&) -> Reply { return verify_captain_session(*state, req); });
  r.add(http::verb::get, "/auth/users",
        [state](const Request&, const RouteParams&) -> Reply { return list_captain_users(*state); });
  return r;
}

}  // namespace tavolyn::web
