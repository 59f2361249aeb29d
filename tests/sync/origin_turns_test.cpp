// The primary's messages taken in turns: each sender's in the order it sent
// them, the senders one after another, however many one of them sent.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sync/origin_turns.hpp"

namespace tavolyn::sync {
namespace {

SyncMessage from(const std::string& terminal, std::uint64_t seq) {
  SyncMessage m = new_sync_message(terminal, RecordsChangedEvent{});
  m.seq = seq;
  return m;
}

std::vector<std::string> drained(OriginTurns& turns) {
  std::vector<std::string> order;
  while (auto next = turns.next()) order.push_back(next->terminal_id + ":" + std::to_string(next->seq.value_or(0)));
  return order;
}

TEST(OriginTurns, EachSendersMessagesInOrderAndTheSendersInTurn) {
  OriginTurns turns;
  EXPECT_TRUE(turns.empty());
  EXPECT_FALSE(turns.next());
  for (std::uint64_t seq = 1; seq <= 4; ++seq) turns.push(from("T2", seq));
  turns.push(from("T3", 1));
  turns.push(from("T1", 7));
  turns.push(from("T3", 2));
  EXPECT_EQ(turns.waiting("T2"), 4u);
  EXPECT_EQ(turns.waiting("T9"), 0u);
  EXPECT_EQ(drained(turns), (std::vector<std::string>{"T1:7", "T2:1", "T3:1", "T2:2", "T3:2", "T2:3", "T2:4"}));
  EXPECT_TRUE(turns.empty());

  // One that comes while another's are still waiting is next but one.
  for (std::uint64_t seq = 5; seq <= 7; ++seq) turns.push(from("T2", seq));
  ASSERT_EQ(turns.next()->seq, std::optional<std::uint64_t>(5));
  turns.push(from("T3", 3));
  EXPECT_EQ(drained(turns), (std::vector<std::string>{"T3:3", "T2:6", "T2:7"}));
}

// A cashier waits on a payment's question: it goes before every change
// waiting, its own terminal's too, and the questions in the order they came.
TEST(OriginTurns, APaymentsQuestionGoesBeforeEveryChangeWaiting) {
  OriginTurns turns;
  for (std::uint64_t seq = 1; seq <= 3; ++seq) turns.push(from("T2", seq));
  turns.push(from("T3", 1));
  auto ask = [](const std::string& terminal, const std::string& id) {
    PaymentRequestEvent request;
    request.request_id = id;
    request.terminal_id = terminal;
    return new_sync_message(terminal, request);
  };
  turns.push(ask("T2", "first"));
  turns.push(ask("T3", "second"));
  EXPECT_EQ(turns.waiting("T2"), 4u);
  std::vector<std::string> asked;
  for (int i = 0; i < 2; ++i) {
    auto next = turns.next();
    ASSERT_TRUE(next && std::holds_alternative<PaymentRequestEvent>(next->payload));
    asked.push_back(std::get<PaymentRequestEvent>(next->payload).request_id);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(drained(turns), (std::vector<std::string>{"T2:1", "T3:1", "T2:2", "T2:3"}));
  EXPECT_TRUE(turns.empty());
}

}  // namespace
}  // namespace tavolyn::sync
