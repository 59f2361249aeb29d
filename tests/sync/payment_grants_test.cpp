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
    const char* terminal;
    std::string key;
    std::int64_t amount;
    std::int64_t asker_total;
    HeldPayments held;
    bool granted;
    std::int64_t remaining;
    std::chrono::seconds later = 0s;
  };
  const Step steps[] = {
      {"the first till is granted the whole bill", "T2", "pay-a", 81900, 81900, held(), true, 81900},
      {"the second, at once, is refused with nothing owed", "T3", "pay-b", 81900, 81900, held(), false, 0},
      {"nor is a paisa granted", "T3", "pay-b", 1, 81900, held(), false, 0},
      {"the first asking again is granted in place of its grant", "T2", "pay-a", 81900, 81900, held(), true, 81900},
      {"once its row has arrived the bill owes nothing", "T3", "pay-c", 100, 81900, held(81900, {"pay-a"}), false, 0},
      {"a bill raised where it is asked from owes the raise", "T3", "pay-c", 10000, 91900, held(81900, {"pay-a"}),
       true, 10000},
      {"a lower bill asked from still counts the raise granted", "T4", "pay-d", 100, 81900, held(81900, {"pay-a"}),
       false, 0},
      {"a grant whose row never came lapses", "T4", "pay-e", 10000, 91900, held(81900, {"pay-a"}), true, 10000,
       kPaymentGrantLapse},
      {"an order not held here is owed what the till holds", "T5", "pay-x", 5000, 5000, HeldPayments{}, true, 5000},
  };
  for (const Step& s : steps) {
    at += s.later;
    const std::string order = s.held.order_held ? "o-819" : "o-new";
    const PaymentGrant g = book.grant(s.terminal, order, s.key, s.amount, s.asker_total, s.held);
    EXPECT_EQ(g.granted, s.granted) << s.what;
    EXPECT_EQ(g.remaining_paise, s.remaining) << s.what;
  }
  EXPECT_EQ(book.outstanding_paise("o-819"), 10000);
  at += kPaymentGrantLapse;
  EXPECT_EQ(book.outstanding_paise("o-819"), 0);
}

// A terminal that asks and never pays holds a bill for one lapse at most,
// however often it asks again, and not at all once its link is gone; one
// that pays is held for afresh at its next payment.
TEST(PaymentGrants, NoTerminalKeepsABillFromTheOthersByAskingAndNeverPaying) {
  std::chrono::steady_clock::time_point at{};
  PaymentGrants book([&] { return at; });
  const auto ask = [&](const char* terminal, const char* order, const std::string& key, std::int64_t amount,
                       std::vector<std::string> recorded = {}) {
    return book.grant(terminal, order, key, amount, 26300, HeldPayments{true, 26300, 0, std::move(recorded)}).granted;
  };

  // Asked for again every five seconds under new keys: held only until the
  // lapse of the first ask.
  ASSERT_TRUE(ask("T2", "o-1", "k-1", 26300));
  for (int i = 2; i <= 3; ++i) {
    at += 5s;
    EXPECT_TRUE(ask("T2", "o-1", "k-" + std::to_string(i), 26300));
    EXPECT_FALSE(ask("T1", "o-1", "t1-" + std::to_string(i), 26300)) << "held at " << 5 * (i - 1) << " s";
  }
  at += 5s;
  EXPECT_TRUE(ask("T2", "o-1", "k-4", 26300)) << "still answered";
  EXPECT_EQ(book.outstanding_paise("o-1"), 0) << "but it holds nothing";
  EXPECT_TRUE(ask("T1", "o-1", "t1-4", 26300));

  // One grant at a time: asking on a second order lets the first go.
  ASSERT_TRUE(ask("T3", "o-2", "k-5", 26300));
  ASSERT_TRUE(ask("T3", "o-3", "k-6", 26300));
  EXPECT_EQ(book.outstanding_paise("o-2"), 0);
  EXPECT_EQ(book.outstanding_paise("o-3"), 26300);
  // A refused ask ends the grant it had too.
  EXPECT_FALSE(ask("T4", "o-3", "k-7", 1));
  ASSERT_FALSE(ask("T3", "o-1", "k-8", 99999));
  EXPECT_EQ(book.outstanding_paise("o-3"), 0);

  // Its link closed: the grant holds no more.
  ASSERT_TRUE(ask("T5", "o-4", "k-9", 26300));
  book.end_grant_of("T5");
  EXPECT_EQ(book.outstanding_paise("o-4"), 0);

  // A till that paid is held for again at its next grant, for a lapse.
  ASSERT_TRUE(ask("T6", "o-5", "p-1", 10000));
  at += 10s;
  ASSERT_TRUE(ask("T6", "o-5", "p-2", 10000, {"p-1"}));
  at += 10s;
  EXPECT_EQ(book.outstanding_paise("o-5"), 10000);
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
