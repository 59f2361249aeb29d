#pragma once
// Payment attempts per order, counted in a sliding window of 60 s: an
// eleventh attempt on one order inside the window is refused. Every call of
// `create_payment` counts (also one that is refused later), so that a till or
// a script repeating a payment cannot hammer an order. Kept in memory only:
// a restart clears every count.
//
// Keys are compared exactly (case-sensitive). At most 10 instants are kept
// per key; every 300 s a clean-up drops keys whose attempts are all 300 s old
// and, beyond 10,000 keys, the keys whose latest attempt is oldest.
//
// Thread safety: every member may be called from any thread; one mutex
// guards the whole state and nothing else is waited on under it.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::payments {

class PaymentRateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::chrono::seconds kWindow{60};
  static constexpr std::size_t kMaxAttempts = 10;
  static constexpr std::chrono::seconds kCleanupInterval{300};
  static constexpr std::size_t kMaxKeys = 10000;

  explicit PaymentRateLimiter(TimePoint created = Clock::now()) : last_cleanup_(created) {}

  // Counts the attempt and succeeds, or refuses with "Too many payment
  // attempts. Please wait 60 seconds before trying again." (not counted).
  Status check(std::string_view key, TimePoint now);

  std::size_t key_count();
  // Forgets every count, as a restart does.
  void clear();

 private:
  void clean_up(TimePoint now);  // mutex_ held

  std::mutex mutex_;
  std::map<std::string, std::vector<TimePoint>, std::less<>> attempts_;  // guarded by mutex_
  TimePoint last_cleanup_;                                                // guarded by mutex_
};

// The program's one limiter, made on first use.
PaymentRateLimiter& program_payment_limiter();

// Counts an attempt on the program's limiter at the monotonic clock's now.
Status check_payment_rate_limit(std::string_view key);

}  // namespace tavolyn::payments
