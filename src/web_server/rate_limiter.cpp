#include "web_server/rate_limiter.hpp"

#include "common/log.hpp"

namespace tavolyn::web {

namespace {
using std::chrono::steady_clock;
}

std::string_view rate_limit_action_name(RateLimitAction action) {
  switch (action) {
    case RateLimitAction::CreateOrder: return "create_order";
    case RateLimitAction::AddItem: return "add_item";
    case RateLimitAction::CreateKot: return "create_kot";
    case RateLimitAction::Webhook: return "webhook";
    case RateLimitAction::ReadKots: break;
  }
  return "read_kots";
}

std::uint32_t rate_limit_of(RateLimitAction action) {
  switch (action) {
    case RateLimitAction::CreateOrder: return 10;
    case RateLimitAction::AddItem: return 100;
    case RateLimitAction::CreateKot: return 50;
    case RateLimitAction::Webhook: return 120;
    case RateLimitAction::ReadKots: break;
  }
  return 30;
}

RateLimiter::RateLimiter(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return steady_clock::now(); };
}

std::string shortened_rate_key(std::string_view key) {
  std::string head(key.substr(0, 8));
  std::string tail(key.size() > 4 ? key.substr(key.size() - 4) : key);
  return head + "..." + tail;
}

std::string rate_limit_message(std::uint64_t retry_after_seconds) {
  return "Rate limit exceeded. Try again in " + std::to_string(retry_after_seconds) + " seconds.";
}

RateDecision RateLimiter::check_rate_limit(std::string_view key, RateLimitAction action) {
  std::uint64_t retry = 0;
  {
    std::lock_guard lock(mutex_);
    std::string map_key = std::to_string(static_cast<int>(action)) + ":" + std::string(key);
    auto it = entries_.find(map_key);
    if (it == entries_.end()) it = entries_.emplace(std::move(map_key), Entry{{}, rate_limit_of(action)}).first;
    Entry& entry = it->second;
    const auto now = clock_();
    auto age = [&](steady_clock::time_point t) { return t > now ? steady_clock::duration::zero() : now - t; };
    while (!entry.times.empty() && age(entry.times.front()) >= kRateWindow) entry.times.pop_front();
    const auto n = static_cast<std::uint32_t>(entry.times.size());
    if (n < entry.limit) {
      entry.times.push_back(now);
      return RateAllowed{entry.limit - n - 1};
    }
    if (entry.times.empty()) {
      retry = 60;
    } else {
      auto oldest = age(entry.times.front());
      retry = oldest >= kRateWindow
                  ? 1
                  : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(kRateWindow - oldest)
                                                   .count()) + 1;
    }
  }
  log::get("tavolyn_lib::web_server::rate_limiter")
      ->warn("Rate limit exceeded for {} on session {}: retry after {} seconds", rate_limit_action_name(action),
             shortened_rate_key(key), retry);
  return RateRefused{retry};
}

void RateLimiter::cleanup() {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  std::erase_if(entries_, [&](const auto& item) {
    for (auto t : item.second.times) {
      if (t > now || now - t < kRateEntryIdleAge) return false;
    }
    return true;
  });
}

std::size_t RateLimiter::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tavolyn::web
