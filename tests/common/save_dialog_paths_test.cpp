#include "common/save_dialog_paths.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavolyn {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
  SaveDialogPaths::Clock::time_point now{};
  std::function<SaveDialogPaths::Clock::time_point()> fn() {
    return [this] { return now; };
  }
};

TEST(SaveDialogPaths, KnowsOnlyFreshPathsTheDialogGave) {
  FakeClock clock;
  SaveDialogPaths paths(5min, clock.fn());
  EXPECT_FALSE(paths.was_chosen("/home/owner/tavolyn-recovery-key.txt"));
  paths.remember("/home/owner/tavolyn-recovery-key.txt");
  EXPECT_TRUE(paths.was_chosen("/home/owner/tavolyn-recovery-key.txt"));
  // The same file however the page spells it; never another one.
  EXPECT_TRUE(paths.was_chosen("/home/owner/./docs/../tavolyn-recovery-key.txt"));
  EXPECT_FALSE(paths.was_chosen("/home/owner/tavolyn-recovery-key.txt.sh"));
  EXPECT_FALSE(paths.was_chosen("/home/owner"));
  EXPECT_FALSE(paths.was_chosen(""));

  clock.now += 5min;
  EXPECT_TRUE(paths.was_chosen("/home/owner/tavolyn-recovery-key.txt"));
  clock.now += 1s;
  EXPECT_FALSE(paths.was_chosen("/home/owner/tavolyn-recovery-key.txt"));

  // Choosing a path again starts its time afresh.
  paths.remember("/tmp/a.txt");
  clock.now += 4min;
  paths.remember("/tmp/a.txt");
  clock.now += 4min;
  EXPECT_TRUE(paths.was_chosen("/tmp/a.txt"));
}

TEST(SaveDialogPaths, KeepsTheNewestWhenFull) {
  SaveDialogPaths paths;
  for (std::size_t i = 0; i <= SaveDialogPaths::kCapacity; ++i) paths.remember("/tmp/" + std::to_string(i) + ".txt");
  EXPECT_FALSE(paths.was_chosen("/tmp/0.txt"));
  EXPECT_TRUE(paths.was_chosen("/tmp/1.txt"));
  EXPECT_TRUE(paths.was_chosen("/tmp/" + std::to_string(SaveDialogPaths::kCapacity) + ".txt"));
}

TEST(SaveDialogPaths, RemembersAndAnswersFromManyThreads) {
  SaveDialogPaths paths;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&paths, t] {
      for (int i = 0; i < 2000; ++i) {
        paths.remember("/tmp/" + std::to_string(t) + ".txt");
        (void)paths.was_chosen("/tmp/" + std::to_string((t + 1) % 8) + ".txt");
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(paths.was_chosen("/tmp/" + std::to_string(t) + ".txt"));
}

}  // namespace
}  // namespace tavolyn
