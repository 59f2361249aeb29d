#include "commands/kit/attempt_limiter.hpp"

#include <algorithm>

namespace tavolyn::commands {
namespace {

constexpr int kFreeAttempts = 5;
constexpr std::chrono::seconds kFirstBlock{60};
constexpr std::chrono::seconds kLongestBlock{900};

}  // namespace

Status AttemptLimiter::begin(std::string_view source, TimePoint now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(source);
  if (it == entries_.end()) it = entries_.emplace(std::string(source), Entry{}).first;
  Entry& e = it->second;
  if (now < e.blocked_until) {
    auto left = std::chrono::ceil<std::chrono::seconds>(e.blocked_until - now).count();
    return err("Too many incorrect PIN attempts. Try again in " + std::to_string(left) + " seconds.");
  }
  ++e.failures;
  if (e.failures >= kFreeAttempts) {
    auto block = kFirstBlock * (1LL << std::min(e.failures - kFreeAttempts, 4));
    e.blocked_until = now + std::min<std::chrono::seconds>(block, kLongestBlock);
  }
  return {};
}

void AttemptLimiter::succeeded(std::string_view source) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(source); it != entries_.end()) entries_.erase(it);
}

}  // namespace tavolyn::commands
