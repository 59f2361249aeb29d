#pragma once
// Per-caller, per-action sliding windows for the handheld routes that write
// orders and KOTs or read KOTs in bulk, so that a looping handheld cannot
// flood the primary, and for the platforms' webhooks, which anyone on the
// way to the primary can post to and which log what they receive. Each
// (key, action) pair keeps the times of the requests it let through in the
// last 60 s; a refused request is not recorded. The key is the caller's
// choice: the handheld routes use "user:" + the signed-in user's id, so that
// a new sign-in does not start a new count; the webhooks the sender's
// address and the platform. Kept in memory only: a restart forgets every
// count.
//
// Thread safety: every call may come from any thread; one mutex guards the
// map and is held only for the in-memory work of one call.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavolyn::web {

enum class RateLimitAction : std::uint8_t { CreateOrder, AddItem, CreateKot, ReadKots, Webhook };

std::string_view rate_limit_action_name(RateLimitAction action);
// Requests let through per 60 s: 10, 100, 50, 30, and 120 webhooks (a
// restaurant's platform sends a few a minute at its busiest).
std::uint32_t rate_limit_of(RateLimitAction action);

inline constexpr std::chrono::seconds kRateWindow{60};
inline constexpr std::chrono::seconds kRateCleanupInterval{300};
inline constexpr std::chrono::seconds kRateEntryIdleAge{120};

struct RateAllowed {
  std::uint32_t remaining = 0;  // further requests the window still allows
};
struct RateRefused {
  std::uint64_t retry_after_seconds = 0;  // 1 to 60
};
using RateDecision = std::variant<RateAllowed, RateRefused>;

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The monotonic clock unless a test gives its own.
  explicit RateLimiter(Clock clock = {});

  // Counts the request when it is allowed; a refusal is logged at warn
  // (target tavolyn_lib::web_server::rate_limiter) with the key shortened.
  RateDecision check_rate_limit(std::string_view key, RateLimitAction action);

  // Drops every entry with no request younger than 120 s (the server runs
  // this every 300 s).
  void cleanup();
  std::size_t entry_count() const;

 private:
  struct Entry {
    std::deque<std::chrono::steady_clock::time_point> times;  // oldest first
    std::uint32_t limit = 0;
  };
  Clock clock_;
  mutable std::mutex mutex_;
  // Keyed by the action's number, ":" and the caller's key.
  std::map<std::string, Entry, std::less<>> entries_;  // guarded by mutex_
};

// "Rate limit exceeded. Try again in N seconds.", the handheld routes' 429 text.
std::string rate_limit_message(std::uint64_t retry_after_seconds);
// The key as the log line shows it: its first 8 characters, "...", its last 4.
std::string shortened_rate_key(std::string_view key);

}  // namespace tavolyn::web
