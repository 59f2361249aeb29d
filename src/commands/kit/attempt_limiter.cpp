#include "commands/kit/attempt_limiter.hpp"

#include <algorithm>

#include "commands/kit/services.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kFreeAttempts = 5;
constexpr std::chrono::seconds kFirstBlock{60};
constexpr std::chrono::seconds kLongestBlock{900};

}  // namespace

Status AttemptLimiter::refusal(const Entry& e, TimePoint now) const {
  if (now >= e.blocked_until) return {};
  auto left = std::chrono::ceil<std::chrono::seconds>(e.blocked_until - now).count();
  return err("Too many incorrect PIN attempts. Try again in " + std::to_string(left) + " seconds.");
}

Status AttemptLimiter::check(std::string_view source, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(source);
  if (it == entries_.end()) return {};
  return refusal(it->second, now);
}

Status AttemptLimiter::enter(std::string_view source, const Clock& clock) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Found afresh after every wait: the source may have started afresh meanwhile.
    auto it = entries_.find(source);
    if (it == entries_.end()) it = entries_.emplace(std::string(source), Entry{}).first;
    Entry& e = it->second;
    TRY(refusal(e, clock.now()));
    // Every running check might still fail: together with the failures
    // already counted they must stay below the hold. After a hold has run
    // out the source gets one check at a time.
    if (e.running < std::max(1, kFreeAttempts - e.failures)) {
      ++e.running;
      return {};
    }
    changed_.wait(lock);
  }
}

void AttemptLimiter::leave(std::string_view source, bool right, TimePoint now) {
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(source);
    if (it == entries_.end()) return;
    Entry& e = it->second;
    if (e.running > 0) --e.running;
    if (right) {
      e.failures = 0;
      e.blocked_until = {};
    } else {
      ++e.failures;
      if (e.failures >= kFreeAttempts) {
        auto block = kFirstBlock * (1LL << std::min(e.failures - kFreeAttempts, 4));
        e.blocked_until = now + std::min<std::chrono::seconds>(block, kLongestBlock);
      }
    }
    if (e.running == 0 && e.failures == 0) entries_.erase(it);
  }
  changed_.notify_all();
}

}  // namespace tavolyn::commands
