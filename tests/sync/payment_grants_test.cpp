// The primary's book of payments granted and not yet seen arrive: what a
// bill still owes to the next till that asks, step by step.
#include <gtest/gtest.h>

#include <thread>

#include "sync/payment_grants.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;

// An order of 819.00 as the primary holds it, with these completed payments
// and the idempotency keys of its payment rows.
HeldPayments held(std::int64_t paid_paise = 0, std::vector<std::string> keys = {}) {
  return HeldPayments{true, 81900, paid_paise, std::move(keys)};
}

TEST(PaymentGrants, WhatTheBillOwesToEachTillThatAsksInTurn) {
  std::chrono::steady_clock::time_point at{};
  PaymentGrants book([&] { return at; });
  struct Step {
    const char* what;
    std::string key;
    std::int64_t amount;
    std::int64_t asker_total;
    HeldPayments held;
    bool granted;
    std::int64_t remaining;
    std::chrono::seconds later = 0s;
  };
  const Step steps[] = {
      {"the first till is granted the whole bill", "pay-a", 81900, 81900, held(), true, 81900},
      {"the second, at once, is refused with nothing owed", "pay-b", 81900, 81900, held(), false, 0},
      {"nor is a paisa granted", "pay-b", 1, 81900, held(), false, 0},
      {"the first asking again is granted in place of its grant", "pay-a", 81900, 81900, held(), true, 81900},
      {"once its row has arrived the bill owes nothing", "pay-c", 100, 81900, held(81900, {"pay-a"}), false, 0},
      {"a bill raised where it is asked from owes the raise", "pay-c", 10000, 91900, held(81900, {"pay-a"}), true,
       10000},
      {"a lower bill asked from still counts the raise granted", "pay-d", 100, 81900, held(81900, {"pay-a"}), false, 0},
      {"a grant whose row never came lapses", "pay-e", 10000, 91900, held(81900, {"pay-a"}), true, 10000,
       kPaymentGrantLapse},
      {"an order not held here is owed what the till holds", "pay-x", 5000, 5000, HeldPayments{}, true, 5000},
  };
  for (const Step& s : steps) {
    at += s.later;
    const std::string order = s.held.order_held ? "o-819" : "o-new";
    const PaymentGrant g = book.grant(order, s.key, s.amount, s.asker_total, s.held);
    EXPECT_EQ(g.granted, s.granted) << s.what;
    EXPECT_EQ(g.remaining_paise, s.remaining) << s.what;
  }
  EXPECT_EQ(book.outstanding_paise("o-819"), 10000);
  at += kPaymentGrantLapse;
  EXPECT_EQ(book.outstanding_paise("o-819"), 0);
}

TEST(PaymentGrants, AClientHearsItsOwnAnswerAndNoOtherAndGivesUpInTime) {
  PaymentGrants book;
  PaymentRequestEvent asked{"r-1", "o-1", "T2", "pay-1", 100, 100};
  ASSERT_TRUE(book.send_request(asked, [] { return true; }));
  std::thread primary([&] {
    book.deliver_answer(PaymentResponseEvent{"r-other", true, 100});  // another till's
    book.deliver_answer(PaymentResponseEvent{"r-1", false, 0});
  });
  auto answer = book.wait_answer("r-1", 10s);
  primary.join();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->granted);

  ASSERT_TRUE(book.send_request({"r-2", "o-1", "T2", "pay-2", 100, 100}, [] { return true; }));
  EXPECT_FALSE(book.wait_answer("r-2", 20ms));
  book.deliver_answer(PaymentResponseEvent{"r-2", true, 100});  // too late: dropped
  EXPECT_FALSE(book.wait_answer("r-2", 0ms));
  EXPECT_FALSE(book.send_request({"r-3", "o-1", "T2", "pay-3", 100, 100}, [] { return false; }));
}

}  // namespace
}  // namespace tavolyn::sync
