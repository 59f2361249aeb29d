#pragma once
// What the handheld's order and KOT routes share: the identifier rules they
// check before touching the database, the per-user rate-limit key, the
// {"error": ...} reply of a route's own failures, and one locked use of the
// server's connection that checks the session and a permission and holds
// every announcement until the lock is let go.
//
// The identifier rules are pure and never log; the calling route turns a
// refusal into its own reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/http.hpp"
#include "web_server/rate_limiter.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

// 8-4-4-4-12 hexadecimal digits of either case; no version or variant check.
bool is_valid_uuid(std::string_view text);

inline constexpr std::size_t kMaxCaptainIds = 50;
// At most kMaxCaptainIds entries, each a captain id: nothing, or
// "<name> exceeds maximum allowed size of 50 items" /
// "Invalid <name> format: '<entry>' is not a valid ID" (the first bad entry).
std::optional<std::string> check_id_format(const std::vector<std::string>& ids, std::string_view name);

// The rate-limit key of a signed-in user: "user:" + the id.
std::optional<std::string> captain_user_tag(const std::optional<std::string>& user_id);

// UTC RFC 3339 in microseconds with the offset "+00:00": how the order, line
// and pickup times of the handheld's writes are kept.
std::string captain_utc_text(SystemTime t);

// {"error": text}, the handheld routes' own failure form.
Response captain_error_reply(unsigned status, std::string_view text);

// The 429 ApiError when `key` is over its limit for `action`; nothing when
// the request may go on (or when the server runs without a limiter).
std::optional<Response> captain_rate_refusal(WebServerState& state, std::string_view key, RateLimitAction action);

// How a route answers a poisoned database lock: {"error": "Database error"}
// or the ApiError DB_ERROR.
enum class LockForm { Plain, Coded };

// One locked use of the server's connection by a handheld route. While it
// lives, the operation's events and sync messages are held back; finish()
// lets the lock go and then hands them on. Destroying it without finish()
// drops them (the route refused, nothing was announced that stands).
class CaptainWriteCall {
 public:
  explicit CaptainWriteCall(WebServerState& state);
  ~CaptainWriteCall();
  CaptainWriteCall(const CaptainWriteCall&) = delete;
  CaptainWriteCall& operator=(const CaptainWriteCall&) = delete;

  // The lock alone: the refusal when it is poisoned (logged).
  std::optional<Response> lock(LockForm form);
  // The lock and the session check; the refusal to answer, if any.
  std::optional<Response> open(const Request& req, LockForm form);
  // The permission of the session's user; the ApiError reply when refused.
  std::optional<Response> permit(std::string_view code);

  db::Connection& conn() { return **locked_; }
  const commands::Services& services() const { return services_; }
  const commands::Actor& actor() const { return actor_; }
  const CaptainContext& context() const { return context_; }
  // Lets the lock go and hands on what was announced under it.
  void finish();
  // A read route's reads after the session check: the lock is let go first
  // and the reads run on a read-only connection of the pool. A poisoned
  // pool answers as a poisoned lock does in `form`.
  template <class F>
  Response read(LockForm form, F&& reads) {
    finish();
    auto answered = state_.db->read([&](db::Connection& conn) -> Result<Response> { return reads(conn); });
    if (!answered) return read_refused(form, answered.error());
    return std::move(answered).value();
  }

 private:
  Response read_refused(LockForm form, const std::string& error);

  WebServerState& state_;
  std::optional<db::LockedConnection> locked_;
  commands::DeferredOutbox held_;
  commands::Services services_;
  CaptainContext context_;
  commands::Actor actor_;
};

// The route's log: target "tavolyn_lib::web_server::captain_routes".
std::shared_ptr<spdlog::logger> captain_log();

}  // namespace tavolyn::web
