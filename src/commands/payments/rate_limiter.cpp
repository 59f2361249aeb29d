/*
 * Admits or refuses payment attempts by keeping, for each key, the instants of its recent admitted
 * attempts. A check takes the lock, runs the clean-up if it is due, drops instants that left the
 * window, then counts or refuses. The clean-up relies on its caller's lock, since a std::mutex
 * must not be locked twice by one thread.
 */
#include "commands/payments/rate_limiter.hpp"

#include <algorithm>
#include <string>

#include "common/log.hpp"

namespace tavolyn::payments {

void PaymentRateLimiter::clean_up(TimePoint now) {
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](TimePoint t) { return now - t >= kCleanupInterval; });
    it = list.empty() ? attempts_.erase(it) : std::next(it);
  }
  if (attempts_.size() > kMaxKeys) {
    std::vector<std::pair<TimePoint, std::string>> by_latest;
    by_latest.reserve(attempts_.size());
    // Taking the last instant is valid because the loop above erased every key with an empty list.
    for (const auto& [key, list] : attempts_) by_latest.emplace_back(list.back(), key);
    // With 10,003 keys the excess is 3: nth_element brings the 3 keys with the oldest latest
    // attempt to the front, without a full sort.
    std::size_t excess = attempts_.size() - kMaxKeys;
    std::nth_element(by_latest.begin(), by_latest.begin() + static_cast<std::ptrdiff_t>(excess), by_latest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < excess; ++i) attempts_.erase(by_latest[i].second);
    log::get("tavolyn_lib::commands::payments")
        ->info("Rate limiter cleanup: evicted {} stale entries, {} remaining", excess, attempts_.size());
  }
  last_cleanup_ = now;
}

Status PaymentRateLimiter::check(std::string_view key, TimePoint now) {
  std::lock_guard lock(mutex_);
  // Comes before the lookup, as the clean-up can erase the entry that the iterator would point to.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - last_cleanup_) > kCleanupInterval) clean_up(now);
  auto it = attempts_.find(key);
  if (it == attempts_.end()) it = attempts_.emplace(std::string(key), std::vector<TimePoint>{}).first;
  auto& list = it->second;
  std::erase_if(list, [&](TimePoint t) { return now - t >= kWindow; });
  if (list.size() < kMaxAttempts) {
    list.push_back(now);
    return {};
  }
  return err("Too many payment attempts. Please wait " + std::to_string(kWindow.count()) +
             " seconds before trying again.");
}

std::size_t PaymentRateLimiter::key_count() {
  std::lock_guard lock(mutex_);
  return attempts_.size();
}

PaymentRateLimiter& program_payment_limiter() {
  static PaymentRateLimiter limiter;
  return limiter;
}

Status check_payment_rate_limit(std::string_view key) {
  return program_payment_limiter().check(key, PaymentRateLimiter::Clock::now());
}

void PaymentRateLimiter::clear() {
  std::lock_guard lock(mutex_);
  attempts_.clear();
}

}  // namespace tavolyn::payments
