/*
 * Supplies the checks and replies shared by the handheld's writing routes, and the guarded
 * connection they work through. A CaptainWriteCall goes in a fixed order: lock() or open(), then
 * permit(), then the work with conn(), services() and actor(), then finish(). permit() relies on
 * the context that open() filled, and conn() on a lock that was obtained.
 */
#include "web_server/captain_requests.hpp"

#include <algorithm>
#include <array>

#include <fmt/chrono.h>

#include "json/json.hpp"
#include "web_server/captain_routes.hpp"

namespace tavolyn::web {

namespace {
bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

std::shared_ptr<spdlog::logger> captain_log() { return log::get("tavolyn_lib::web_server::captain_routes"); }

bool is_valid_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  // The groups of 8-4-4-4-12 put the hyphens at 8, 8+1+4 = 13, 18 and 23, which leaves 24 to 35
  // for the last twelve digits. A hyphen elsewhere fails as a non-hex character.
  static constexpr std::array<std::size_t, 4> kHyphens = {8, 13, 18, 23};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = std::find(kHyphens.begin(), kHyphens.end(), i) != kHyphens.end();
    if (hyphen_place ? text[i] != '-' : !is_hex(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::optional<std::string> check_id_format(const std::vector<std::string>& ids, std::string_view name) {
  // The size is checked before the entries: 50 ids pass on to the format check, 51 are refused
  // unread. An empty list is accepted.
  if (ids.size() > kMaxCaptainIds) {
    return std::string(name) + " exceeds maximum allowed size of " + std::to_string(kMaxCaptainIds) + " items";
  }
  for (const auto& id : ids) {
    if (!is_valid_captain_id(id)) return "Invalid " + std::string(name) + " format: '" + id + "' is not a valid ID";
  }
  return std::nullopt;
}

std::optional<std::string> captain_user_tag(const std::optional<std::string>& user_id) {
  if (!user_id) return std::nullopt;
  return "user:" + *user_id;
}

std::string captain_utc_text(SystemTime t) {
  // Flooring to microseconds fixes the fraction at six digits, so 5.12 seconds past the minute
  // prints as 05.120000. The offset is plain text because the clock counts in UTC.
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}+00:00", std::chrono::floor<std::chrono::microseconds>(t));
}

Response captain_error_reply(unsigned status, std::string_view text) {
  return json_reply(status, json::to_string(json::Value(json::Object{{"error", json::Value(text)}})));
}

std::optional<Response> captain_rate_refusal(WebServerState& state, std::string_view key, RateLimitAction action) {
  if (!state.limiter) return std::nullopt;
  auto decision = state.limiter->check_rate_limit(key, action);
  auto* refused = std::get_if<RateRefused>(&decision);
  if (refused == nullptr) return std::nullopt;
  auto wait = static_cast<std::int64_t>(refused->retry_after_seconds);
  return api_error_response(
      {429, rate_limit_message(refused->retry_after_seconds), "RATE_LIMITED", wait, std::int64_t{0}});
}

CaptainWriteCall::CaptainWriteCall(WebServerState& state) : state_(state), services_(state.services) {
  // Only this call's copy of the services is redirected; state_.services keeps the real outbox for
  // finish(). The pointer leads into this object, so a copied call would announce into the other
  // one's held_.
  services_.outbox = &held_;
}

CaptainWriteCall::~CaptainWriteCall() = default;

std::optional<Response> CaptainWriteCall::lock(LockForm form) {
  auto locked = state_.db->lock();
  if (locked) {
    locked_.emplace(std::move(locked).value());
    return std::nullopt;
  }
  captain_log()->error("Database lock error: {}", locked.error());
  return form == LockForm::Coded ? api_error_response({500, "Database error", "DB_ERROR"})
                                 : captain_error_reply(500, "Database error");
}

std::optional<Response> CaptainWriteCall::open(const Request& req, LockForm form) {
  // The lock comes first because the session check reads through conn(), which dereferences
  // locked_.
  if (auto refused = lock(form)) return refused;
  auto context = authenticate_captain(req, conn(), services_.now());
  if (!context) return api_error_response(context.error());
  context_ = std::move(context).value();
  return std::nullopt;
}

std::optional<Response> CaptainWriteCall::permit(std::string_view code) {
  auto allowed = require_captain_permission(context_, conn(), code);
  if (!allowed) return api_error_response(allowed.error());
  // The operations below take the acting user from here; the check above
  // is the one that decided.
  if (context_.user) {
    actor_.user_id = context_.user->id;
    actor_.username = context_.user->username;
    actor_.role = context_.user->role;
  }
  return std::nullopt;
}

void CaptainWriteCall::finish() {
  // The order matters: whoever receives the messages may want the database, and must not find it
  // still locked by this call. After this, conn() may not be used.
  locked_.reset();
  held_.deliver_to(*state_.services.outbox);
}

Response CaptainWriteCall::read_refused(LockForm form, const std::string& error) {
  captain_log()->error("Database lock error: {}", error);
  return form == LockForm::Coded ? api_error_response({500, "Database error", "DB_ERROR"})
                                 : captain_error_reply(500, "Database error");
}

}  // namespace tavolyn::web
