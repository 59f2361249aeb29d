// The rules that a till keeps and the judge of a received change asks, as
// their families state them: each fault for what breaks it, none for what a
// till's commands leave, at the edges that the amounts and the ledgers'
// order make.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/credit/ledger_rules.hpp"
#include "records/kots/kot_rules.hpp"
#include "records/loyalty/ledger_rules.hpp"
#include "records/money.hpp"
#include "records/orders/order_rules.hpp"
#include "records/payments/payment_rules.hpp"

namespace tavolyn {
namespace {

// The rows of `ledger` from the first the change added on, and what those
// ahead of it sum to in whole units: what a rule walks of a stored ledger
// (records/ledger_walk.hpp).
template <class Movement, class Units>
std::pair<std::int64_t, std::vector<Movement>> from_first_added(const std::vector<Movement>& ledger, Units units) {
  std::int64_t ahead = 0;
  auto first = ledger.begin();
  for (; first != ledger.end() && !first->added; ++first) ahead += units(*first);
  return {ahead, std::vector<Movement>(first, ledger.end())};
}
std::int64_t paise(const credit::LedgerMovement& m) { return commands::to_paise(m.amount); }
std::int64_t points(const loyalty::PointsMovement& m) { return m.points; }

tax::TaxComponent component(const char* code, double rate, double taxable, double tax) {
  return tax::TaxComponent{code, code, rate, taxable, tax, 1};
}

TEST(OrderRules, TaxRowsAreTheBillsComponentByComponent) {
  const std::vector<tax::TaxComponent> bill = {component("CGST", 2.5, 250, 6.25), component("SGST", 2.5, 250, 6.25)};
  struct Case {
    const char* what;
    std::vector<orders::HeldTaxRow> held;
    std::optional<std::string> fault;
  } cases[] = {
      {"as billed, in any order", {{"SGST", 2.5, 250, 6.25}, {"CGST", 2.5, 250, 6.25}}, std::nullopt},
      {"within a fraction of a paisa", {{"CGST", 2.5, 250.001, 6.2501}, {"SGST", 2.5, 250, 6.25}}, std::nullopt},
      {"none of them", {}, "its tax rows are its bill's: CGST 0.00 is not the 6.25 of its bill"},
      {"one halved",
       {{"CGST", 2.5, 250, 6.25}, {"SGST", 2.5, 250, 3.13}},
       "its tax rows are its bill's: SGST 3.13 is not the 6.25 of its bill"},
      {"on another taxable amount",
       {{"CGST", 2.5, 100, 6.25}, {"SGST", 2.5, 250, 6.25}},
       "its tax rows are its bill's: CGST taxable 100.00 is not the 250.00 of its bill"},
      {"at another rate",
       {{"CGST", 9, 250, 6.25}, {"SGST", 2.5, 250, 6.25}},
       "its tax rows are its bill's: CGST rate 9% is not the 2.5% of its bill"},
      {"with one its bill does not carry",
       {{"CGST", 2.5, 250, 6.25}, {"SGST", 2.5, 250, 6.25}, {"VAT_LIQUOR", 10, 50, 5}},
       "its tax rows are its bill's: VAT_LIQUOR 5.00 is none of its bill's"},
      {"one component twice",
       {{"CGST", 2.5, 250, 6.25}, {"CGST", 2.5, 250, 6.25}},
       "its tax rows are its bill's: SGST 0.00 is not the 6.25 of its bill"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(orders::tax_rows_fault(bill, c.held), c.fault);
  }
  EXPECT_EQ(orders::tax_rows_fault({}, std::vector<orders::HeldTaxRow>{}), std::nullopt);
}

TEST(OrderRules, APaidOrdersPaymentsCoverItsBill) {
  EXPECT_EQ(orders::settled_fault("paid", 263, 263), std::nullopt);
  EXPECT_EQ(orders::settled_fault("completed", 263, 526), std::nullopt);  // two tills apart: kept, raised
  EXPECT_EQ(orders::settled_fault("paid", 0, 0), std::nullopt);
  EXPECT_EQ(orders::settled_fault("partially_paid", 263, 0), std::nullopt);
  EXPECT_EQ(orders::settled_fault("active", 263, 0), std::nullopt);
  EXPECT_EQ(orders::settled_fault("paid", 263, 0),
            "a paid order's payments cover its bill: it is paid with 0.00 of 263.00");
  EXPECT_EQ(orders::settled_fault("completed", 263, 262.99),
            "a paid order's payments cover its bill: it is completed with 262.99 of 263.00");
}

TEST(PaymentRules, EachTillWithinTheBillAndRefundsWithinTheirPayment) {
  EXPECT_EQ(payments::till_takings_fault("T2", 263, 263), std::nullopt);
  EXPECT_EQ(payments::till_takings_fault("T2", 526, 263),
            "each till's payments stay within the bill: till T2's come to 526.00 on a bill of 263.00");
  EXPECT_EQ(payments::till_takings_fault("", 264, 263),
            "each till's payments stay within the bill: the payments naming no till come to 264.00 on a bill of "
            "263.00");
  EXPECT_EQ(payments::refunds_fault(263, 263, 263), std::nullopt);
  EXPECT_EQ(payments::refunds_fault(263.01, 263, 263), "refunds stay within their payment: 263.01 refunded of 263.00");
  // A whole refund of 294.00 that paid back 294.50.
  EXPECT_EQ(payments::refunds_fault(294, 294.50, 294), "refunds stay within their payment: 294.50 paid back of 294.00");
  // The last line of a bill rounded down: its note files 134.40, 134.00 was paid and paid back.
  EXPECT_EQ(payments::refunds_fault(134, 134, 134), std::nullopt);
}

TEST(PaymentRules, ARefundPaysBackItsAmountRoundedEitherWayToTheRupeeAndNeverLessThanNothing) {
  struct Case {
    double amount, round_off;
    std::optional<std::string> fault;
  } cases[] = {
      {131.25, -0.25, std::nullopt},  // a cash share rounded down
      {131.50, 0.50, std::nullopt},   // and up, by half a rupee at most
      {131.25, 0, std::nullopt},      // any other method
      {131.25, -131.25, std::nullopt},  // what an earlier share rounded up left of the payment: nothing
      {131.25, 0.75, "a refund pays back its amount rounded to the rupee: round-off 0.75 on a refund of 131.25"},
      {131.25, -131.50, "a refund pays back its amount rounded to the rupee: round-off -131.50 on a refund of 131.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payments::refund_round_off_fault(c.amount, c.round_off), c.fault) << c.amount << " " << c.round_off;
  }
}

// A cash refund is paid in whole rupees under GST, never beyond what is left
// of its payment; other methods and regimes pay the share to the paisa, also
// never beyond what is left.
TEST(PaymentRules, ARefundPaysCashAsABillIsPaidAndNeverBeyondThePayment) {
  struct Case {
    const char* what;
    const char* regime;
    const char* method;
    double share, left, round_off;
  };
  const Case cases[] = {
      {"up to the rupee", "india_gst", "cash", 44.80, 450, 0.20},
      {"down to the rupee", "india_gst", "cash", 44.30, 450, -0.30},
      {"a half away from zero", "india_gst", "cash", 73.50, 147, 0.50},
      {"a whole share as it is", "india_gst", "cash", 45, 450, 0},
      // 450 paid, 44.50 refunded as 45: the rest of the note, 405.50, leaves 405 in the payment.
      {"the last of a payment an earlier refund rounded up", "india_gst", "cash", 405.50, 405, -0.50},
      // A payment of 225.50 whose rounding up would pay beyond it: the whole rupees within it.
      {"a payment not in whole rupees, to its last whole rupee", "india_gst", "cash", 225.50, 225.50, -0.50},
      // 667.71 of a UPI payment that earlier refunds left 667.23 of, given back in cash: 667.00.
      {"the rest of a payment cut short, in whole rupees", "india_gst", "cash", 667.71, 667.23, -0.71},
      {"by card to the paisa", "india_gst", "card", 44.80, 450, 0},
      {"by UPI to the paisa", "india_gst", "upi", 44.80, 450, 0},
      // A bill of 90.30 paid 90.00 by card, 45.50 refunded: the last line's note files 44.80, the card gets 44.50.
      {"by card, the last of a bill rounded down", "india_gst", "card", 44.80, 44.50, -0.30},
      {"a regime whose bills are not rounded", "simple_vat", "cash", 44.80, 450, 0},
  };
  for (const Case& c : cases) {
    const double round_off = payments::refund_round_off(c.regime, c.method, c.share, c.left);
    EXPECT_NEAR(round_off, c.round_off, 1e-9) << c.what;
    EXPECT_LE(c.share + round_off, c.left + 1e-9) << c.what;
    EXPECT_NEAR(payments::refund_paid_back(c.regime, c.method, c.share, c.left), c.share + c.round_off, 1e-9) << c.what;
    // What the refund commands write is what every terminal takes.
    EXPECT_EQ(payments::refund_paid_back_fault(c.regime, c.method, c.share, round_off, {c.left, c.left}), std::nullopt)
        << c.what;
  }
}

// The refund that gives back the rest of a payment's value gives back the
// rest of its money: what an earlier cash refund rounded up came off it, and
// what one rounded down is added to it, up to half a rupee; in cash, in
// whole rupees within what is left.
TEST(PaymentRules, TheRefundOfAPaymentsRestGivesBackItsMoneyLeft) {
  struct Case {
    const char* what;
    const char* method;
    double amount, left, round_off;
  };
  const Case cases[] = {
      // 875.00 by card, a line's 0.25 more than its share taken in cash before: 482.78 of value, 482.53 of money.
      {"by card after a refund rounded up", "card", 482.78, 482.53, -0.25},
      {"by card after a refund rounded down", "card", 482.78, 483.03, 0.25},
      {"by card, rounded down by more than half a rupee", "card", 482.78, 483.50, 0.50},
      {"by UPI as it is", "upi", 482.78, 482.78, 0},
      {"in cash, whole rupees within", "cash", 482.78, 482.53, -0.78},
      {"in cash, rounded", "cash", 482.78, 483.03, 0.22},
  };
  for (const Case& c : cases) {
    const double round_off = payments::closing_round_off("india_gst", c.method, c.amount, c.left);
    EXPECT_NEAR(round_off, c.round_off, 1e-9) << c.what;
    EXPECT_NEAR(payments::closing_paid_back("india_gst", c.method, c.amount, c.left), c.amount + c.round_off, 1e-9)
        << c.what;
    // Every terminal takes it: it closes the payment's value.
    EXPECT_EQ(payments::refund_paid_back_fault("india_gst", c.method, c.amount, round_off, {c.left, c.left, c.amount}),
              std::nullopt)
        << c.what;
    EXPECT_EQ(payments::refund_round_off_fault(c.amount, round_off), std::nullopt) << c.what;
  }
  // Short of the payment's whole value, a card pays no more than its share.
  EXPECT_EQ(payments::refund_paid_back_fault("india_gst", "card", 482.78, 0.25, {483.03, 483.03, 500}),
            "a refund pays back its amount rounded to the rupee: round-off 0.25 on a refund of 482.78 pays back "
            "483.03, not 482.78");
}

// A refund's round-off as another terminal sends it, against what is left
// of its payment: taken only as a refund command of either release writes
// it (rounded as cash, or its amount as it is), never paying back beyond
// what is left; a refund cut to what an earlier refund left stays taken
// once that earlier one's note is voided.
TEST(PaymentRules, WhatARefundPaysBackIsWhatItsTillWouldPayBack) {
  using payments::RefundRoom;
  struct Case {
    const char* what;
    const char* method;
    double amount, round_off;
    RefundRoom room;
    std::optional<std::string> fault;
  };
  const std::string kRounded = "a refund pays back its amount rounded to the rupee: ";
  const std::string kWithin = "refunds stay within their payment: ";
  const Case cases[] = {
      {"10.00 by cash as it is", "cash", 10, 0, {263, 263}, std::nullopt},
      {"131.25 rounded down", "cash", 131.25, -0.25, {263, 263}, std::nullopt},
      {"131.25 as it is, as a payment's cancellation gives it back", "cash", 131.25, 0, {263, 263}, std::nullopt},
      {"131.50 rounded up", "cash", 131.50, 0.50, {263, 263}, std::nullopt},
      {"the last of a payment an earlier refund rounded up", "cash", 405.50, -0.50, {405, 405}, std::nullopt},
      {"cut to what was left, the earlier note voided since", "cash", 405.50, -0.50, {450, 405}, std::nullopt},
      {"cut to the whole rupees within what was left", "cash", 667.71, -0.71, {667.23, 667.23}, std::nullopt},
      {"cut to what was left itself, as earlier builds cut it", "cash", 667.71, -0.48, {667.23, 667.23}, std::nullopt},
      {"a card's last line of a bill rounded down", "card", 44.80, -0.30, {44.50, 44.50}, std::nullopt},
      {"+0.50 on 10.00", "cash", 10, 0.50, {263, 263}, kRounded + "round-off 0.50 on a refund of 10.00 pays back 10.50, not 10.00"},
      {"-0.49 on 10.00", "cash", 10, -0.49, {263, 263}, kRounded + "round-off -0.49 on a refund of 10.00 pays back 9.51, not 10.00"},
      {"a whole 294.00 with +0.50", "cash", 294, 0.50, {294, 294}, kRounded + "round-off 0.50 on a refund of 294.00 pays back 294.50, not 294.00"},
      {"a card rounded up", "card", 131.50, 0.50, {263, 263}, kRounded + "round-off 0.50 on a refund of 131.50 pays back 132.00, not 131.50"},
      {"cut short with room left", "cash", 405.50, -0.50, {450, 450}, kRounded + "round-off -0.50 on a refund of 405.50 pays back 405.00, not 406.00"},
      {"as it is beyond what is left", "cash", 131.25, 0, {100, 100}, kWithin + "131.25 paid back of 100.00 left"},
      {"rounded beyond what is left", "cash", 131.25, -0.25, {100, 100}, kWithin + "131.00 paid back of 100.00 left"},
      {"less than nothing", "cash", 10, -10.50, {263, 263}, kRounded + "round-off -10.50 on a refund of 10.00 pays back -0.50, not 10.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(payments::refund_paid_back_fault("india_gst", c.method, c.amount, c.round_off, c.room), c.fault) << c.what;
  }
}

// The cash of one refund is rounded once, whatever payments it comes back
// from, and every line of it still pays back as its till would on its own.
TEST(PaymentRules, ARefundsCashIsRoundedOnceOverItsPayments) {
  using payments::CashLine;
  using payments::CashShares;
  struct Case {
    const char* what;
    const char* regime;
    CashShares shares;
    std::vector<CashLine> lines;           // amount, room, money left
    std::vector<std::pair<double, double>> written;  // each line's amount and round-off
  };
  const Case cases[] = {
      // 44.80 of a bill of 352.00 paid 200 by card and 152 in cash, all back in cash: 45.00, once.
      {"two shares moved to one carrier", "india_gst", CashShares::Movable,
       {{25.45, 200, 200}, {19.35, 152, 152}}, {{25, 0}, {19.80, 0.20}}},
      {"two shares whose sum is whole", "india_gst", CashShares::Movable,
       {{25.45, 200, 200}, {19.55, 152, 152}}, {{25.45, 0}, {19.55, 0}}},
      {"down to the rupee on the carrier", "india_gst", CashShares::Movable,
       {{10.20, 50, 50}, {10.20, 50, 50}}, {{10, 0}, {10.40, -0.40}}},
      // The last payment has no room for the first's paise: the first carries them.
      {"the carrier with room", "india_gst", CashShares::Movable,
       {{25.45, 200, 200}, {19.35, 19.35, 19.35}}, {{25.80, 0.20}, {19, 0}}},
      {"one share rounds alone", "india_gst", CashShares::Movable, {{44.80, 352, 352}}, {{44.80, 0.20}}},
      // The rest of the bill above, after 45.00 went back: 175.00 and 132.20 with 132.00 of money left.
      {"the rest of a bill, cut to its money", "india_gst", CashShares::Fixed,
       {{175, 175, 175}, {132.20, 132.20, 132}}, {{175, 0}, {132.20, -0.20}}},
      // Two payments of 100.30 and 100.70: 201.00 back, as taken; each alone would pay back 200.70.
      // 2.92 in cash and 24.43 by UPI, all that is left of them, back in cash: 27.00.
      {"the rest of two payments, rounded once", "india_gst", CashShares::Fixed,
       {{2.92, 2.92, 2.92}, {24.43, 24.43, 24.43}}, {{2.92, 0}, {24.43, -0.35}}},
      {"whole payments as they are", "india_gst", CashShares::Fixed,
       {{100.30, 100.30, 100.30}, {100.70, 100.70, 100.70}}, {{100.30, 0}, {100.70, 0}}},
      {"two fixed shares rounded down together, on one line", "india_gst", CashShares::Fixed,
       {{100.20, 200, 200}, {100.20, 200, 200}}, {{100.20, 0}, {100.20, -0.40}}},
      // The rest of two payments, one of them cut short by an earlier rounding up: 151.00 in all, whole.
      {"the rest of two payments, in whole rupees", "india_gst", CashShares::Fixed,
       {{100.30, 100.30, 100.30}, {50.80, 50.80, 50.53}}, {{100.30, -0.30}, {50.80, -0.80}}},
      {"a regime whose bills are not rounded", "simple_vat", CashShares::Movable,
       {{25.45, 200, 200}, {19.35, 152, 152}}, {{25.45, 0}, {19.35, 0}}},
  };
  for (const Case& c : cases) {
    auto lines = c.lines;
    payments::round_cash_once(c.regime, lines, c.shares);
    ASSERT_EQ(lines.size(), c.written.size()) << c.what;
    double amounts = 0, given = 0, paid_back = 0, money = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].amount, c.written[i].first, 1e-9) << c.what << " line " << i;
      EXPECT_NEAR(lines[i].round_off, c.written[i].second, 1e-9) << c.what << " line " << i;
      EXPECT_LE(lines[i].amount, c.lines[i].room + 1e-9) << c.what;
      double others = 0;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k != i) others += lines[k].amount + lines[k].round_off;
      }
      EXPECT_EQ(payments::refund_paid_back_fault(c.regime, "cash", lines[i].amount, lines[i].round_off,
                                                 {lines[i].money_left, lines[i].money_left, -1, others}),
                std::nullopt)
          << c.what << " line " << i;
      amounts += lines[i].amount;
      given += c.lines[i].amount;
      paid_back += lines[i].amount + lines[i].round_off;
      money += c.lines[i].money_left;
    }
    // The note's value stays whole; the money is off it by one rounding at
    // most, or, where the payments hold less, within the whole rupees they hold.
    EXPECT_NEAR(amounts, given, 1e-9) << c.what;
    if (amounts <= money + 1e-9) {
      EXPECT_LE(std::abs(paid_back - amounts), 0.5 + 1e-9) << c.what;
    } else {
      EXPECT_LE(paid_back, money + 1e-9) << c.what;
      EXPECT_GT(paid_back, money - 1) << c.what;
    }
  }
}

TEST(KotRules, ATicketMovesOnlyWithItsLines) {
  using L = kots::MovedKotLine;
  EXPECT_EQ(kots::moved_kot_fault("o2", std::vector<L>{{"l1", "o2"}, {"l2", "o2"}}, false), std::nullopt);
  EXPECT_EQ(kots::moved_kot_fault("o2", std::vector<L>{{"l1", "o2"}, {"l2", "o1"}}, true),
            "a KOT moves only with its lines: line l2 is under order o1, not o2");
  EXPECT_EQ(kots::moved_kot_fault("o2", std::vector<L>{{"l1", std::nullopt}}, true),
            "a KOT moves only with its lines: line l1 is under no order, not o2");
  // A ticket whose lines the kitchen all cancelled goes with a merge's lines.
  EXPECT_EQ(kots::moved_kot_fault("o2", std::vector<L>{}, true), std::nullopt);
  EXPECT_EQ(kots::moved_kot_fault("o2", std::vector<L>{}, false),
            "a KOT moves only with its lines: no line moved with it to order o2");
}

// No ticket's own word takes a line: on a client the primary's copy
// places it, then the primary's ticket keeps it, then the one held here
// first (whatever stamp or kitchen state the brought one names), then of two
// brought at once the order's till's, then the lower terminal's; only one
// terminal's two tickets go by the instant their stamps name (not their
// text), then by ids.
TEST(KotRules, WhoKeepsALineTwoTicketsCarryIsNoTicketsToSay) {
  using T = kots::TicketLine;
  constexpr const char* kOld = "2000-01-01T00:00:00+00:00";
  constexpr const char* kNow = "2027-01-02T14:00:00.100000000+00:00";
  constexpr bool kHeld = true, kPrimarys = true;
  struct Case {
    const char* what;
    kots::LineMeeting meeting;
    T first;
    T second;
  };
  const Case cases[] = {
      {"on a client, the one the primary's copy hands over, over the client's own held here", {"T1", "T3"},
       {"k-b", "T2", kNow, "l-b", false, kPrimarys}, {"k-a", "T3", kOld, "l-a", kHeld}},
      {"the primary's, whatever the other's stamp", {"T1", "T1"}, {"k-b", "T1", kNow, "l-b"},
       {"k-a", "T2", kOld, "l-a"}},
      {"the primary's brought, over another's held here", {"T1", "T2"}, {"k-b", "T1", kNow, "l-b"},
       {"k-a", "T2", kOld, "l-a", kHeld}},
      {"of two clients', the one held here, over one brought of the order's till", {"T1", "T3"},
       {"k-b", "T2", kNow, "l-b", kHeld}, {"k-a", "T3", kOld, "l-a"}},
      {"a primary not yet heard of: the one held here", {"", "T1"}, {"k-b", "T2", kNow, "l-b", kHeld},
       {"k-a", "T1", kOld, "l-a"}},
      {"of two brought at once, the order's till's", {"T1", "T3"}, {"k-b", "T3", kNow, "l-b"},
       {"k-a", "T2", kOld, "l-a"}},
      {"then the lower terminal's", {"T1", "T1"}, {"k-b", "T2", kNow, "l-b"}, {"k-a", "T3", kOld, "l-a"}},
      {"one terminal's: the one held here, over one stamped earlier", {"T1", "T1"},
       {"k-b", "T2", kNow, "l-b", kHeld}, {"k-a", "T2", kOld, "l-a"}},
      {"one terminal's: sent earlier", {"T1", "T1"}, {"k-b", "T2", "2027-01-02T14:00:00.100000000+00:00", "l-b"},
       {"k-a", "T2", "2027-01-02T14:00:00.200000000+00:00", "l-a"}},
      {"one terminal's: an earlier instant in a later zone's text", {"T1", "T1"},
       {"k-b", "T1", "2027-01-02T19:29:59.900000000+05:30", "l-b"},
       {"k-a", "T1", "2027-01-02T14:00:00.000000000+00:00", "l-a"}},
      {"one terminal's: within one nanosecond's tie, by ticket", {"T1", "T1"},
       {"k-a", "T2", "2027-01-02T14:00:00.1+00:00", "l-b"}, {"k-b", "T2", "2027-01-02T14:00:00.100+00:00", "l-a"}},
      {"one ticket, by line", {"T1", "T1"}, {"k-a", "T2", "2027-01-02T14:00:00+00:00", "l-a"},
       {"k-a", "T2", "2027-01-02T14:00:00+00:00", "l-b"}},
      {"one terminal's: a stamp naming no instant goes last", {"T1", "T1"},
       {"k-b", "T2", "2027-01-02T14:00:00+00:00", "l-b"}, {"k-a", "T2", "soon", "l-a"}},
      {"one terminal's: two stamps naming none, by ticket", {"T1", "T1"}, {"k-a", "T2", "", "l-b"},
       {"k-b", "T2", "soon", "l-a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(kots::keeps_line_over(c.first, c.second, c.meeting));
    EXPECT_FALSE(kots::keeps_line_over(c.second, c.first, c.meeting));
  }
}

TEST(CreditRules, ThePaymentsOfALedgerNeverTakeItsRunningSumBelowZero) {
  using M = credit::LedgerMovement;
  const std::vector<M> owed = {{"c", "charge", 294, false}};
  const auto with = [&](std::vector<M> more) {
    auto ledger = owed;
    ledger.insert(ledger.end(), more.begin(), more.end());
    return ledger;
  };
  EXPECT_EQ(credit::ledger_fault(with({{"p", "payment", -294, true}}), 0, true), std::nullopt);
  EXPECT_EQ(credit::ledger_fault(with({{"p", "payment", -294.01, true}}), -0.01, true),
            "a payment never takes the balance below zero: payment p of 294.01 leaves -0.01");
  // A payment before a later charge is weighed where it stands.
  EXPECT_EQ(credit::ledger_fault(std::vector<M>{{"p", "payment", -100, true}, {"c", "charge", 294, false}}, 194, true),
            "a payment never takes the balance below zero: payment p of 100.00 leaves -100.00");
  // Only what the change added is its doing; an adjustment may go below zero.
  EXPECT_EQ(credit::ledger_fault(with({{"p", "payment", -500, false}}), -206, true), std::nullopt);
  EXPECT_EQ(credit::ledger_fault(with({{"a", "adjustment", -5000, true}}), -4706, true), std::nullopt);
  // A row dated before a payment already held is judged with it: the held
  // payment, at its own place, names what the change broke; a sum below
  // zero that the change does not lower was there before it.
  const struct {
    const char* what;
    std::vector<M> ledger;
    double balance;
    std::optional<std::string> fault;
  } dated[] = {
      {"a second payment of the debt dated before the first",
       {{"c", "charge", 294, false}, {"p2", "payment", -294, true}, {"p1", "payment", -294, false}}, -294,
       "a payment never takes the balance below zero: payment p1 of 294.00 leaves -294.00"},
      {"an adjustment dated before a held payment",
       {{"c", "charge", 294, false}, {"a", "adjustment", -10, true}, {"p", "payment", -294, false}}, -10,
       "a payment never takes the balance below zero: payment p of 294.00 leaves -10.00"},
      {"a charge dated before a payment an earlier store left below zero",
       {{"c", "charge", 294, false}, {"n", "charge", 100, true}, {"p", "payment", -500, false}}, -106, std::nullopt},
      {"an adjustment dated after it, lowering it again",
       {{"c", "charge", 294, false}, {"p", "payment", -500, false}, {"a", "adjustment", -1, true}}, -207,
       std::nullopt},
      {"a payment dated after it",
       {{"c", "charge", 294, false}, {"p", "payment", -500, false}, {"q", "payment", -1, true}}, -207,
       "a payment never takes the balance below zero: payment q of 1.00 leaves -207.00"},
  };
  for (const auto& c : dated) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(credit::ledger_fault(c.ledger, c.balance, true), c.fault);
    // Walked from the change's first row, beside what the rows ahead sum to,
    // the ledger is judged as walked whole.
    const auto [ahead, walked] = from_first_added(c.ledger, paise);
    EXPECT_LT(walked.size(), c.ledger.size());
    EXPECT_EQ(credit::ledger_fault(walked, c.balance, true, 0, ahead), c.fault);
    EXPECT_EQ(credit::ledger_fault(walked, c.balance + 1, true, 0, ahead),
              credit::ledger_fault(c.ledger, c.balance + 1, true));
  }
  // What a stored balance holds beside its ledger counts ahead of it.
  EXPECT_EQ(credit::ledger_fault(std::vector<M>{{"p", "payment", -200, true}}, 94, false, 294), std::nullopt);
  // The balance is the ledger's sum, where it was before the change.
  EXPECT_EQ(credit::ledger_fault(with({{"a", "adjustment", -5000, true}}), -5000, true),
            "a balance is the running sum of its ledger: creditBalance -5000.00 is not the -4706.00 its ledger sums "
            "to");
  EXPECT_EQ(credit::ledger_fault(with({{"a", "adjustment", -5000, true}}), -5000, false), std::nullopt);
  EXPECT_EQ(credit::charge_fault(294, 294), std::nullopt);
  EXPECT_EQ(credit::charge_fault(600, 294), "a charge is at most its order's bill: 600.00 charged on a bill of 294.00");
  EXPECT_EQ(credit::reversal_fault(262.5, 262.5), std::nullopt);
  EXPECT_EQ(credit::reversal_fault(262.51, 262.5),
            "a reversal takes back at most what its order charged: 262.51 taken back of 262.50 charged");
  EXPECT_EQ(credit::reversal_fault(10, 0), "a reversal takes back at most what its order charged: 10.00 taken back of "
                                           "0.00 charged");
}

TEST(LoyaltyRules, PointsAreTakenWithinWhatIsHeldAndEarnedWithinTheBill) {
  using M = loyalty::PointsMovement;
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"e", "earn", 50, false}, {"r", "redeem", -50, true}}, 0),
            std::nullopt);
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"e", "earn", 50, false}, {"r", "redeem", -51, true}}, 0),
            "a redemption or expiry is at most what is held: redeem r takes 51 points of 50 held");
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"x", "expire", -60, true}}, 50),
            "a redemption or expiry is at most what is held: expire x takes 60 points of 50 held");
  // A reversal takes back what its order gave, spent or not: she owes it,
  // and a redemption after it finds the less it leaves.
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"x", "reversal", -10, true}, {"e", "earn", 50, false}}, 0),
            std::nullopt);
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"e", "earn", 50, false}, {"r", "redeem", -50, false},
                                                {"x", "reversal", -50, true}},
                                 0),
            std::nullopt);
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"e", "earn", 50, false}, {"x", "reversal", -50, true},
                                                {"r", "redeem", -1, true}},
                                 0),
            "a redemption or expiry is at most what is held: redeem r takes 1 points of 0 held");
  EXPECT_EQ(loyalty::taken_fault(std::vector<M>{{"x", "expire", -50, true}}, 50), std::nullopt);
  // A row dated before rows already held moves every running sum after it.
  const struct {
    const char* what;
    std::vector<M> ledger;
    std::optional<std::string> fault;
  } dated[] = {
      {"a redemption dated before two held ones",
       {{"e", "earn", 20, false}, {"d", "redeem", -15, true}, {"a", "redeem", -5, false}, {"c", "redeem", -15, false}},
       "a redemption or expiry is at most what is held: redeem c takes 15 points of 0 held"},
      {"an earn that takes points",
       {{"e", "earn", 20, false}, {"x", "earn", -30, true}},
       "a redemption or expiry is at most what is held: earn x takes 30 points of 20 held"},
      {"an earn dated before a sum an earlier store left below zero",
       {{"e", "earn", 20, false}, {"n", "earn", 5, true}, {"r", "redeem", -30, false}}, std::nullopt},
      {"a redemption after it",
       {{"e", "earn", 20, false}, {"r", "redeem", -30, false}, {"n", "redeem", -1, true}},
       "a redemption or expiry is at most what is held: redeem n takes 1 points of 0 held"},
  };
  for (const auto& c : dated) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loyalty::taken_fault(c.ledger, 0), c.fault);
    const auto [ahead, walked] = from_first_added(c.ledger, points);
    EXPECT_LT(walked.size(), c.ledger.size());
    EXPECT_EQ(loyalty::taken_fault(walked, ahead), c.fault);
  }
  models::LoyaltySettings settings;
  settings.points_per_rupee = 0.2;
  settings.loyalty_enabled = false;  // an earn made while it was on stays bounded
  EXPECT_EQ(loyalty::most_earned(settings, 2.0, 263), 104);
  EXPECT_EQ(loyalty::most_earned(settings, 0.5, 263), 52);  // never below the base rate
  EXPECT_EQ(loyalty::most_earned(settings, 2.0, 0), 0);
  EXPECT_EQ(loyalty::earn_fault(104, 104, 263), std::nullopt);
  EXPECT_EQ(loyalty::earn_fault(9'999'949, 104, 263),
            "an earn is at most what the programme gives on its order's bill: 9999949 points on a bill of 263.00, at "
            "most 104");
  EXPECT_EQ(loyalty::restore_fault(30, 30), std::nullopt);
  EXPECT_EQ(loyalty::restore_fault(30, 0), "a restore gives back at most what its order redeemed: 30 points of 0");
  EXPECT_EQ(loyalty::reversal_fault(52, 52), std::nullopt);
  EXPECT_EQ(loyalty::reversal_fault(53, 52), "a reversal takes back at most what its order gave: 53 points of 52");
  // A void gives back or takes again no more than its refund moved.
  EXPECT_EQ(loyalty::reversal_fault(-5, 52),
            "a reversal takes back at most what its order gave: its voids give back 5 points it never took back");
  EXPECT_EQ(loyalty::restore_fault(-5, 30),
            "a restore gives back at most what its order redeemed: its voids take again 5 points it never gave back");
}

// What a share of an order undone owes of the points it earned (52) and
// redeemed (20), beside what its undoing moved before: the parts of a bill
// come to the whole, and nothing is moved twice or beyond what is left.
TEST(LoyaltyRules, AnUndoneShareOwesItsPartOfTheEarnAndTheRedemptionOnce) {
  const struct {
    const char* what;
    std::int64_t taken_back, given_back;
    double share;
    std::int64_t take, give;
  } cases[] = {
      {"nothing undone", 0, 0, 0, 0, 0},
      {"a quarter", 0, 0, 0.25, 13, 5},
      {"a third", 0, 0, 1.0 / 3, 17, 6},
      {"two thirds after a third", 17, 6, 2.0 / 3, 17, 7},
      {"the whole after two thirds", 34, 13, 1, 18, 7},
      {"seven tenths, a hair below 36.4 and 14", 0, 0, 0.7, 36, 14},
      {"the whole once all moved", 52, 20, 1, 0, 0},
      {"a share below what was moved already", 30, 10, 0.25, 0, 0},
      {"beyond the whole", 0, 0, 1.5, 52, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto owed = loyalty::points_owed({.earned = 52, .redeemed = 20, .taken_back = c.taken_back,
                                            .given_back = c.given_back},
                                           c.share);
    EXPECT_EQ(owed.take, c.take);
    EXPECT_EQ(owed.give, c.give);
  }
}

}  // namespace
}  // namespace tavolyn
