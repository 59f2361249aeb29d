// The run's long sleepers: one thread per loop, ended and joined by the stop.
#include "lib/background_loops.hpp"
#include "testing/eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <functional>

namespace tavolyn::app {
namespace {

using namespace std::chrono_literals;

using tavolyn::testing::eventually;

TEST(BackgroundLoops, ALoopRunsOnceAndTheStopEndsItsHourLongWait) {
  std::atomic<int> passes{0};
  std::atomic<bool> ended{false};
  auto hourly = [&](const BackgroundLoops::Wait& wait) {
    do {
      ++passes;
    } while (wait(std::chrono::hours(1)));
    ended = true;
  };
  {
    BackgroundLoops loops;
    EXPECT_TRUE(loops.start("backup", hourly));
    EXPECT_FALSE(loops.start("backup", hourly)) << "a second start of a running loop";
    EXPECT_TRUE(loops.start("cloud", [](const BackgroundLoops::Wait& wait) { wait(std::chrono::hours(1)); }));
    ASSERT_TRUE(eventually([&] { return passes == 1; }));
    EXPECT_EQ(loops.running(), 2u);
    loops.stop();
    EXPECT_TRUE(ended) << "stop() returns once the loop has ended";
    EXPECT_EQ(loops.running(), 0u);
    EXPECT_FALSE(loops.start("backup", hourly)) << "nothing starts after the stop";
  }
  EXPECT_EQ(passes, 1);
}

TEST(BackgroundLoops, ALoopThatEndedOnItsOwnMayStartAgain) {
  BackgroundLoops loops;
  std::atomic<int> runs{0};
  auto once = [&](const BackgroundLoops::Wait&) { ++runs; };
  ASSERT_TRUE(loops.start("backup", once));
  ASSERT_TRUE(eventually([&] { return loops.running() == 0; }));
  EXPECT_TRUE(loops.start("backup", once));
  EXPECT_TRUE(eventually([&] { return runs == 2; }));
}

}  // namespace
}  // namespace tavolyn::app
