// The primary's book of payments granted and not yet seen arrive: what a
// bill still owes to the next till that asks, step by step.
#include <gtest/gtest.h>

#include <map>
#include <optional>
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
// paying; its link gone, its grant holds nothing; a till whose payment
// arrived is held for again at its next grant, for what is left of its
// lapse. A refusal for another's grant names it and the time to wait.
// Steps in order on one clock, each an ask, a payment's arrival or a link
// ending (or the time moving on), on orders of 263.00.
TEST(PaymentGrants, NoTerminalHoldsABillLongerThanATillTakesToWriteItsPayment) {
  std::chrono::steady_clock::time_point at{};
  PaymentGrants book([&] { return at; });
  enum class Act { asks, arrives, link_ends };
  struct Step {
    const char* what;
    std::chrono::milliseconds later;
    Act act;
    const char* terminal;
    const char* order;
    const char* key;
    std::int64_t amount;
    std::int64_t paid;                  // the order's completed payments as the primary holds them
    std::vector<std::string> recorded;  // the keys of its payment rows
    bool granted;
    std::int64_t outstanding;  // on the order after the step
    const char* held_by = "";  // refused: who is named
    std::chrono::milliseconds wait{0};
  };
  constexpr auto lapse = std::chrono::duration_cast<std::chrono::milliseconds>(kPaymentGrantLapse);
  const Step steps[] = {
      // T2 asks for the whole bill every 14 s and never pays.
      {"T2 asks for the whole bill", 0ms, Act::asks, "T2", "o-1", "k-1", 26300, 0, {}, true, 26300},
      {"the primary's till, at once: T2 may be writing it", 0ms, Act::asks, "T1", "o-1", "t1-0", 26300, 0, {}, false,
       26300, "T2", lapse},
      {"the grant still holds a moment before its lapse", lapse - 1ms, Act::asks, "T1", "o-1", "t1-1", 26300, 0, {},
       false, 26300, "T2", 1ms},
      {"at the lapse the primary's till is granted", 1ms, Act::asks, "T1", "o-1", "t1-2", 26300, 0, {}, true, 26300},
      {"its payment arrives", 0ms, Act::arrives, "T1", "o-1", "t1-2", 0, 0, {}, true, 0},
      {"T2 asking again 14 s after its first finds the bill paid", 14s - lapse, Act::asks, "T2", "o-1", "k-2", 26300,
       26300, {"t1-2"}, false, 0},

      // Asked again and again within the lapse: held for one lapse only.
      {"T4 asks", 0ms, Act::asks, "T4", "o-2", "k-3", 26300, 0, {}, true, 26300},
      {"and again before its lapse", lapse / 2, Act::asks, "T4", "o-2", "k-4", 26300, 0, {}, true, 26300},
      {"the other till waits for what is left of it", 0ms, Act::asks, "T5", "o-2", "t5-1", 26300, 0, {}, false, 26300,
       "T4", lapse / 2},
      {"once its lapse is spent it holds nothing", lapse / 2, Act::asks, "T4", "o-2", "k-5", 26300, 0, {}, true, 0},
      {"and the other till takes half the bill", 0ms, Act::asks, "T5", "o-2", "t5-2", 13150, 0, {}, true, 13150},
      {"the asker that never paid waits while that till is paying, for any amount", 1s, Act::asks, "T4", "o-2", "k-6",
       1, 0, {}, false, 13150, "T5", lapse - 1s},
      {"once that payment arrived it is answered again, holding nothing", 1s, Act::asks, "T4", "o-2", "k-7", 13150,
       13150, {"t5-2"}, true, 0},
      {"so a third till pays the rest at once", 0ms, Act::asks, "T6", "o-2", "t6-1", 13150, 13150, {"t5-2"}, true,
       13150},
      {"an amount beyond the balance is refused by it, naming no one", 0ms, Act::asks, "T7", "o-2", "k-x", 13151,
       13150, {"t5-2"}, false, 13150},

      // One grant at a time; a refused ask ends the grant it had too.
      {"T7 asks on one order", 0ms, Act::asks, "T7", "o-3", "k-8", 26300, 0, {}, true, 26300},
      {"T7 asking on a second order lets the first go", 0ms, Act::asks, "T7", "o-4", "k-9", 26300, 0, {}, true, 26300},
      {"so the first owes its bill to another", 0ms, Act::asks, "T8", "o-3", "t8-1", 26300, 0, {}, true, 26300},
      {"T8 refused on the second ends its grant on the first", 0ms, Act::asks, "T8", "o-4", "t8-2", 1, 0, {}, false,
       26300, "T7", lapse},
      {"so the first owes its bill to a third", 0ms, Act::asks, "T9", "o-3", "t9-1", 26300, 0, {}, true, 26300},
      {"whose link ends: its grant holds nothing", 0ms, Act::link_ends, "T9", "o-3", nullptr, 0, 0, {}, true, 0},

      // A till whose payment arrived is held for again at its next grant.
      {"T6 asks for part of a bill", 0ms, Act::asks, "T6", "o-5", "p-1", 10000, 0, {}, true, 10000},
      {"its payment arrives a moment later", 200ms, Act::arrives, "T6", "o-5", "p-1", 0, 0, {}, true, 0},
      {"a payment under a key it was not granted ends nothing", 0ms, Act::arrives, "T6", "o-5", "p-9", 0, 0, {}, true,
       0},
      {"it asks for the next part", lapse * 2, Act::asks, "T6", "o-5", "p-2", 10000, 10000, {"p-1"}, true, 10000},
      {"which holds for the rest of its lapse: another is owed the rest alone", lapse - 1s, Act::asks, "T5", "o-5",
       "t5-3", 6300, 10000, {"p-1"}, true, 16300},
      {"and not a paisa beyond it: the first grant to end is named", 0ms, Act::asks, "T8", "o-5", "t8-3", 1, 10000,
       {"p-1"}, false, 16300, "T6", 800ms},
      {"an amount that needs both grants gone names both", 0ms, Act::asks, "T8", "o-5", "t8-4", 10001, 10000, {"p-1"},
       false, 16300, "T6, T5", 3s},
      {"another terminal's payment under its key ends nothing of it", 0ms, Act::arrives, "T8", "o-5", "p-2", 0, 0, {},
       true, 16300},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    at += s.later;
    if (s.act == Act::link_ends) {
      book.end_grant_of(s.terminal);
    } else if (s.act == Act::arrives) {
      book.end_grant_under(s.terminal, s.key);
    } else {
      const PaymentGrant g = book.grant(s.terminal, s.order, s.key, s.amount, 26300,
                                        HeldPayments{true, 26300, s.paid, s.recorded});
      EXPECT_EQ(g.granted, s.granted);
      std::string named;
      for (const auto& t : g.held_by) named += (named.empty() ? "" : ", ") + t;
      EXPECT_EQ(named, s.held_by);
      EXPECT_EQ(g.wait, s.wait);
    }
    EXPECT_EQ(book.outstanding_paise(s.order), s.outstanding);
  }
}

// Three minutes of an asker's tricks against the primary's till, which
// presses Pay on its open bill every 100 ms and, once granted, pays it and
// opens the next: the till is never kept from a payment longer than one
// lapse, nor longer than that in any minute, and every refusal it meets
// names the asker and a wait within the lapse.
TEST(PaymentGrants, NoAskerKeepsTheTillFromAPaymentLongerThanOneLapseInAnyMinute) {
  constexpr std::chrono::milliseconds tick{100};
  constexpr std::chrono::milliseconds run_for = 3min;
  constexpr std::int64_t kBill = 26300;
  enum class Asks { after_paying, every_tick };
  struct Trick {
    const char* what;
    std::chrono::milliseconds pays_a_paisa_after;  // its grant's age when it pays a paisa under it; 0: never
    Asks asks;
    int bills;  // asked for in turn: the till's own bill first
  };
  constexpr auto just_before_the_lapse = std::chrono::duration_cast<std::chrono::milliseconds>(kPaymentGrantLapse) - tick;
  const Trick tricks[] = {
      {"pays a paisa just before each lapse, then asks again", just_before_the_lapse, Asks::after_paying, 1},
      {"asks again every 100 ms on one bill and never pays", 0ms, Asks::every_tick, 1},
      {"pays a paisa and asks again every 100 ms", tick, Asks::every_tick, 1},
      {"asks on three bills in turn every 100 ms", 0ms, Asks::every_tick, 3},
      {"asks on three bills in turn, paying a paisa on each", tick, Asks::every_tick, 3},
  };
  for (const Trick& trick : tricks) {
    SCOPED_TRACE(trick.what);
    std::chrono::steady_clock::time_point at{};
    PaymentGrants book([&] { return at; });
    struct Bill {
      std::string id;
      std::int64_t paid = 0;
      std::vector<std::string> keys{};
    };
    std::map<std::string, Bill> bills;
    std::vector<std::string> asked_for;  // the till's open bill first
    auto open = [&](const std::string& id) {
      bills[id] = Bill{id};
      return id;
    };
    asked_for.push_back(open("o-till-0"));
    for (int i = 1; i < trick.bills; ++i) asked_for.push_back(open("o-other-" + std::to_string(i)));
    auto held = [&](const Bill& b) { return HeldPayments{true, kBill, b.paid, b.keys}; };
    int opened = 0;
    int keys = 0;
    struct AskerGrant {
      std::string bill;
      std::string key;
      std::chrono::milliseconds at;
    };
    std::optional<AskerGrant> asker;
    std::vector<std::chrono::milliseconds> refused_at;  // the till's refused presses
    std::chrono::milliseconds first_press{0};
    std::chrono::milliseconds longest_kept{0};
    int paid_bills = 0;
    for (std::chrono::milliseconds t{0}; t < run_for; t += tick) {
      SCOPED_TRACE("at " + std::to_string(t.count()) + " ms");
      at = std::chrono::steady_clock::time_point{} + t;
      bool paid_a_paisa = false;
      if (asker && trick.pays_a_paisa_after > 0ms && t - asker->at >= trick.pays_a_paisa_after) {
        if (auto b = bills.find(asker->bill); b != bills.end() && b->second.paid < kBill) {
          b->second.paid += 1;
          b->second.keys.push_back(asker->key);
          book.end_grant_under("T2", asker->key);
          paid_a_paisa = true;
        }
        asker.reset();
      }
      if (trick.asks == Asks::every_tick || paid_a_paisa || !asker) {
        Bill& b = bills[asked_for[(t / tick) % trick.bills]];
        const std::string k = "t2-" + std::to_string(++keys);
        if (book.grant("T2", b.id, k, kBill - b.paid, kBill, held(b)).granted) asker = AskerGrant{b.id, k, t};
      }
      Bill& mine = bills[asked_for[0]];
      const std::string k = "t1-" + std::to_string(++keys);
      const PaymentGrant g = book.grant("T1", mine.id, k, kBill - mine.paid, kBill, held(mine));
      if (g.granted) {
        mine.paid = kBill;
        mine.keys.push_back(k);
        book.end_grant_under("T1", k);
        longest_kept = std::max(longest_kept, t - first_press);
        ++paid_bills;
        asked_for[0] = open("o-till-" + std::to_string(++opened));
        first_press = t + tick;
      } else {
        refused_at.push_back(t);
        ASSERT_EQ(g.held_by, std::vector<std::string>{"T2"});
        EXPECT_GT(g.wait, 0ms);
        EXPECT_LE(g.wait, kPaymentGrantLapse);
      }
    }
    EXPECT_LE(longest_kept, kPaymentGrantLapse);
    EXPECT_FALSE(refused_at.empty()) << "the asker never held the till: no trick was tried";
    // The refused presses in any minute span at most one lapse.
    std::size_t from = 0;
    for (std::size_t i = 0; i < refused_at.size(); ++i) {
      while (refused_at[i] - refused_at[from] >= kPaymentHoldWindow) ++from;
      EXPECT_LE(static_cast<std::int64_t>(i - from + 1) * tick, kPaymentGrantLapse)
          << "in the minute to " << refused_at[i].count() << " ms";
    }
    EXPECT_GT(paid_bills, static_cast<int>(run_for / tick) * 8 / 10);
  }
}

// A busy till's rows may take most of a second to reach the primary, bill
// after bill through a rush. Grants of the whole bill that it then pays
// whole cost none of its allowance, so each still holds the bill until its
// row arrives; grants of part of a bill count as they hold. Each bill of
// 263.00 is asked for, the primary's till asks just before the row
// arrives, and the row comes 900 ms after the grant.
TEST(PaymentGrants, ABillPaidWholeUnderItsGrantCostsNoneOfTheAllowance) {
  struct Case {
    const char* what;
    std::int64_t asked;  // and paid under the grant
    int bills;
    int till_refused;  // the primary's till kept from a bill by the grant
  };
  const Case cases[] = {
      {"a hundred bills paid whole, over a minute and a half", 26300, 100, 100},
      {"bills paid half at a time spend the allowance in five", 13150, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::chrono::steady_clock::time_point at{};
    PaymentGrants book([&] { return at; });
    const HeldPayments unpaid{true, 26300, 0, {}};
    int refused = 0;
    for (int i = 0; i < c.bills; ++i) {
      const std::string order = "o-" + std::to_string(i);
      const std::string key = "t2-" + std::to_string(i);
      ASSERT_TRUE(book.grant("T2", order, key, c.asked, 26300, unpaid).granted) << order;
      at += 900ms;
      const PaymentGrant till = book.grant("T1", order, "t1-" + std::to_string(i), 26300, 26300, unpaid);
      if (!till.granted) {
        ++refused;
        EXPECT_EQ(till.held_by, std::vector<std::string>{"T2"}) << order;
      }
      book.end_grant_under("T2", key, c.asked);
      at += 100ms;
    }
    EXPECT_EQ(refused, c.till_refused);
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
