#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "sync/messages/deduplicator.hpp"

namespace tavolyn::sync {
namespace {

std::string id(int n) { return "id-" + std::to_string(n); }

TEST(MessageDeduplicator, AnIdIsNewOnceThenADuplicate) {
  MessageDeduplicator filter;
  EXPECT_EQ(filter.capacity(), 10000u);
  EXPECT_TRUE(filter.seen_message_check("3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7"));
  EXPECT_FALSE(filter.seen_message_check("3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7"));
  // Exact comparison: letter case makes another id; the empty text is an id.
  EXPECT_TRUE(filter.seen_message_check("3F2A9C4E-7B1D-4E0A-9C55-0D6E2B8A41F7"));
  EXPECT_TRUE(filter.seen_message_check(""));
  EXPECT_FALSE(filter.seen_message_check(""));
}

TEST(MessageDeduplicator, AnIdLongerThanAUuidIsNeverKept) {
  MessageDeduplicator filter(2);
  const std::string uuid = "3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7";
  ASSERT_EQ(uuid.size(), kMaxMessageIdLength);
  EXPECT_FALSE(filter.seen_message_check(uuid + "0"));
  EXPECT_FALSE(filter.seen_message_check(std::string(1 << 20, 'a')));
  // Nothing was recorded: the two places still hold two new ids.
  EXPECT_TRUE(filter.seen_message_check(uuid));
  EXPECT_TRUE(filter.seen_message_check("b"));
  EXPECT_FALSE(filter.seen_message_check(uuid));
}

TEST(MessageDeduplicator, ForgetsTheOldestIdOnceFull) {
  MessageDeduplicator filter(10000);
  for (int n = 1; n <= 10000; ++n) ASSERT_TRUE(filter.seen_message_check(id(n)));
  for (int n : {1, 5000, 10000}) EXPECT_FALSE(filter.seen_message_check(id(n)));
  EXPECT_TRUE(filter.seen_message_check(id(10001)));  // evicts 1
  EXPECT_TRUE(filter.seen_message_check(id(1)));      // new again; evicts 2
  EXPECT_FALSE(filter.seen_message_check(id(3)));
  EXPECT_TRUE(filter.seen_message_check(id(2)));
}

TEST(MessageDeduplicator, ARepeatDoesNotMakeItsIdYounger) {
  MessageDeduplicator filter(3);
  ASSERT_TRUE(filter.seen_message_check("A"));
  ASSERT_TRUE(filter.seen_message_check("B"));
  ASSERT_FALSE(filter.seen_message_check("A"));
  ASSERT_TRUE(filter.seen_message_check("C"));
  ASSERT_TRUE(filter.seen_message_check("D"));  // evicts A, the first seen, despite its repeat
  EXPECT_TRUE(filter.seen_message_check("A"));
  EXPECT_FALSE(filter.seen_message_check("C"));
}

// Many threads at once, each round on a new id: exactly one is told it is new.
TEST(MessageDeduplicator, OfThreadsCheckingOneNewIdExactlyOneGetsTrue) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  MessageDeduplicator filter(64);  // small, so that evictions run alongside
  std::vector<std::atomic<int>> winners(kRounds);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        start.arrive_and_wait();
        if (filter.seen_message_check(id(r))) winners[r].fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int r = 0; r < kRounds; ++r) ASSERT_EQ(winners[r].load(), 1) << "round " << r;
}

}  // namespace
}  // namespace tavolyn::sync
