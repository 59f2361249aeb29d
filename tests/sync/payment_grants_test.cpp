// The primary's book of payments granted and not yet seen arrive: what a
// bill still owes to the next till that asks, step by step.
#include <gtest/gtest.h>

#include <map>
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

// A grant holds the bill as long as an honest till takes to write its
// payment, a few seconds, and no longer however often its terminal asks
// again; a terminal that asked and never paid waits while another till is
// paying; its link gone, its grant holds nothing; a till that paid is held
// for again at its next grant. Steps in order on one clock, each an ask
// (or the time moving on) on an order of 263.00.
TEST(PaymentGrants, NoTerminalHoldsABillLongerThanATillTakesToWriteItsPayment) {
  std::chrono::steady_clock::time_point at{};
  PaymentGrants book([&] { return at; });
  struct Step {
    const char* what;
    std::chrono::milliseconds later;
    const char* terminal;  // none: the link of `order`'s last asker ends
    const char* order;
    const char* key;
    std::int64_t amount;
    std::int64_t paid;                  // the order's completed payments as the primary holds them
    std::vector<std::string> recorded;  // the keys of its payment rows
    bool granted;
    std::int64_t outstanding;  // on the order after the step
  };
  constexpr auto lapse = std::chrono::duration_cast<std::chrono::milliseconds>(kPaymentGrantLapse);
  const Step steps[] = {
      // The pattern: T2 asks for the whole of the primary's bill every 14 s.
      {"T2 asks for the whole bill", 0ms, "T2", "o-1", "k-1", 26300, 0, {}, true, 26300},
      {"the primary's till, at once: T2 may be writing it", 0ms, "T1", "o-1", "t1-0", 26300, 0, {}, false, 26300},
      {"the grant still holds a moment before its lapse", lapse - 1ms, "T1", "o-1", "t1-1", 26300, 0, {}, false,
       26300},
      {"at the lapse the primary's till is granted", 1ms, "T1", "o-1", "t1-2", 26300, 0, {}, true, 26300},
      {"its payment arrives", 0ms, "T3", "o-1", "k-x", 1, 26300, {"t1-2"}, false, 0},
      {"T2 asking again 14 s after its first finds the bill paid", 14s - lapse, "T2", "o-1", "k-2", 26300, 26300,
       {"t1-2"}, false, 0},

      // Asked again and again within the lapse: held until the first ask's lapse only.
      {"T4 asks", 0ms, "T4", "o-2", "k-3", 26300, 0, {}, true, 26300},
      {"and again before its lapse", lapse / 2, "T4", "o-2", "k-4", 26300, 0, {}, true, 26300},
      {"the other till waits for it", 0ms, "T5", "o-2", "t5-1", 26300, 0, {}, false, 26300},
      {"once the first ask lapsed it holds nothing", lapse / 2, "T4", "o-2", "k-5", 26300, 0, {}, true, 0},
      {"and the other till takes half the bill", 0ms, "T5", "o-2", "t5-2", 13150, 0, {}, true, 13150},
      {"the asker that never paid waits while that till is paying, for any amount", 1s, "T4", "o-2", "k-6", 1, 0,
       {}, false, 13150},
      {"once that payment arrived it is answered again, holding nothing", 1s, "T4", "o-2", "k-7", 13150, 13150,
       {"t5-2"}, true, 0},
      {"so a third till pays the rest at once", 0ms, "T6", "o-2", "t6-1", 13150, 13150, {"t5-2"}, true, 13150},

      // One grant at a time; a refused ask ends the grant it had too.
      {"T7 asks on one order", 0ms, "T7", "o-3", "k-8", 26300, 0, {}, true, 26300},
      {"T7 asking on a second order lets the first go", 0ms, "T7", "o-4", "k-9", 26300, 0, {}, true, 26300},
      {"so the first owes its bill to another", 0ms, "T8", "o-3", "t8-1", 26300, 0, {}, true, 26300},
      {"T8 refused on the second ends its grant on the first", 0ms, "T8", "o-4", "t8-2", 1, 0, {}, false, 26300},
      {"so the first owes its bill to a third", 0ms, "T9", "o-3", "t9-1", 26300, 0, {}, true, 26300},
      {"whose link ends: its grant holds nothing", 0ms, nullptr, "o-3", nullptr, 0, 0, {}, true, 0},

      // A till that paid is held for afresh at its next grant, for a lapse.
      {"T6 asks for part of a bill", 0ms, "T6", "o-5", "p-1", 10000, 0, {}, true, 10000},
      {"its payment arrives and it asks for the next part", lapse * 2, "T6", "o-5", "p-2", 10000, 10000, {"p-1"},
       true, 10000},
      {"which holds until its lapse: another is owed the rest alone", lapse - 1ms, "T5", "o-5", "t5-3", 6300, 10000,
       {"p-1"}, true, 16300},
      {"and not a paisa beyond it", 0ms, "T8", "o-5", "t8-3", 1, 10000, {"p-1"}, false, 16300},
  };
  std::map<std::string, std::string> last_asker;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    at += s.later;
    if (s.terminal == nullptr) {
      book.end_grant_of(last_asker[s.order]);
    } else {
      const PaymentGrant g = book.grant(s.terminal, s.order, s.key, s.amount, 26300,
                                        HeldPayments{true, 26300, s.paid, s.recorded});
      EXPECT_EQ(g.granted, s.granted);
      last_asker[s.order] = s.terminal;
    }
    EXPECT_EQ(book.outstanding_paise(s.order), s.outstanding);
  }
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
