#include "commands/kit/attempt_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "commands/kit/services.hpp"

namespace tavolyn::commands {
namespace {

using std::chrono::seconds;

class FixedClock final : public Clock {
 public:
  explicit FixedClock(SystemTime t) : t_(t) {}
  SystemTime now() const override { return t_.load(); }
  void set(SystemTime t) { t_ = t; }

 private:
  std::atomic<SystemTime> t_;
};

// One whole check of the source that turns out `right` or wrong.
Status attempt(AttemptLimiter& limiter, const FixedClock& clock, std::string_view source, bool right) {
  TRY(limiter.check(source, clock.now()));
  TRY(limiter.enter(source, clock));
  limiter.leave(source, right, clock.now());
  return {};
}

TEST(AttemptLimiter, FiveInARowHoldTheSourceBackTwiceAsLongEachTime) {
  AttemptLimiter limiter;
  auto t = SystemTime{} + std::chrono::hours(1);
  FixedClock clock(t);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(attempt(limiter, clock, "", false).ok()) << i;
  clock.set(t + seconds(1));
  EXPECT_EQ(limiter.check("", clock.now()).error(), "Too many incorrect PIN attempts. Try again in 59 seconds.");
  // Another source is its own count.
  EXPECT_TRUE(attempt(limiter, clock, "10.0.0.9", false).ok());

  struct Step {
    int wait;   // seconds after the previous failure
    int block;  // how long the failure then holds the source back
  };
  const Step steps[] = {{60, 120}, {120, 240}, {240, 480}, {480, 900}, {900, 900}};
  t += seconds(60);
  for (const auto& s : steps) {
    if (&s != &steps[0]) t += seconds(s.wait);
    clock.set(t);
    ASSERT_TRUE(attempt(limiter, clock, "", false).ok()) << s.wait;
    EXPECT_EQ(limiter.check("", t).error(),
              "Too many incorrect PIN attempts. Try again in " + std::to_string(s.block) + " seconds.");
  }
}

TEST(AttemptLimiter, ARightPinStartsTheSourceAfreshAndRightPinsNeverCount) {
  AttemptLimiter limiter;
  FixedClock clock(SystemTime{} + std::chrono::hours(1));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(attempt(limiter, clock, "", false).ok());
  ASSERT_TRUE(attempt(limiter, clock, "", true).ok());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(attempt(limiter, clock, "", true).ok()) << i;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(attempt(limiter, clock, "", false).ok()) << i;
  EXPECT_FALSE(limiter.check("", clock.now()).ok());
}

// Checks side by side: never more running than wrong PINs are left before
// the hold, so guesses made at once get no more tries than guesses made one
// after another; right PINs made at once all pass, at worst after a wait.
TEST(AttemptLimiter, ChecksAtOnceRunNoMoreThanTheWrongPinsLeft) {
  struct Case {
    const char* name;
    bool right;
    int failures_before;
    int most_at_once;  // the most checks that ever ran at the same time
    int refused;
  };
  const Case cases[] = {
      {"right PINs, clean source", true, 0, 5, 0},
      {"right PINs after three wrong", true, 3, 5, 0},  // two at first, five once one was right
      {"wrong PINs, clean source", false, 0, 5, 15},
      {"wrong PINs after three wrong", false, 3, 2, 18},
  };
  for (const auto& c : cases) {
    AttemptLimiter limiter;
    FixedClock clock(SystemTime{} + std::chrono::hours(1));
    for (int i = 0; i < c.failures_before; ++i) ASSERT_TRUE(attempt(limiter, clock, "", false).ok());
    std::atomic<int> running{0}, most{0}, refused{0};
    std::vector<std::thread> checks;
    for (int i = 0; i < 20; ++i) {
      checks.emplace_back([&] {
        if (!limiter.check("", clock.now()).ok() || !limiter.enter("", clock).ok()) {
          ++refused;
          return;
        }
        int now_running = ++running;
        int seen = most.load();
        while (now_running > seen && !most.compare_exchange_weak(seen, now_running)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the bcrypt check
        --running;
        limiter.leave("", c.right, clock.now());
      });
    }
    for (auto& t : checks) t.join();
    EXPECT_LE(most.load(), c.most_at_once) << c.name;
    EXPECT_EQ(refused.load(), c.refused) << c.name;
    EXPECT_EQ(limiter.check("", clock.now()).ok(), c.right) << c.name;
  }
}

}  // namespace
}  // namespace tavolyn::commands
