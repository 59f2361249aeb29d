// One bill is paid once, whichever tills take payment: three tills of one
// restaurant over real loopback sockets, each client behind a link the test
// can cut. Two tills paying one order at the same instant, a hundred times
// across every pair (the primary and a client, two clients): one is granted,
// the other refused, told which till is paying it or the balance, and no
// till ever holds more paid than the bill. Two tills that took the whole bill while apart: once the link is
// back every till holds both payments and the order overpaid by the bill,
// the day's Z of the bill's till counts it as sold with the excess to
// refund, each of the two drawers the cash it took, and the refund of the
// payment taken twice clears it on every till.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <latch>
#include <map>
#include <thread>

#include "commands/day_end/z_report_commands.hpp"
#include "cut_link.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::bill_of;
using testing::eventually;
using testing::EveryClientCuttable;
using testing::scalar;
using testing::Till;

std::string amount(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

std::int64_t completed_payments(Till& till, const std::string& order_id) {
  return scalar<std::int64_t>(
      till.db(), "SELECT COUNT(*) FROM payments WHERE status = 'completed' AND order_id = '" + order_id + "'", -1);
}

// The order is paid, owes nothing, and holds `paid` of which `overpaid` beyond its bill.
void expect_paid_in_full(Till& till, const std::string& order_id, double paid, double overpaid) {
  auto summary = payments::get_payment_summary_command(till.ctx(), {till.token(), order_id});
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_DOUBLE_EQ(summary->total_paid, paid);
  EXPECT_DOUBLE_EQ(summary->overpaid, overpaid);
  EXPECT_DOUBLE_EQ(summary->remaining, 0);
  EXPECT_TRUE(summary->is_fully_paid);
  EXPECT_EQ(scalar<std::string>(till.db(), "SELECT status FROM orders WHERE id = '" + order_id + "'"), "paid");
}

std::vector<models::OverpaidOrder> overpaid_on(Till& till) {
  auto listed = payments::get_overpaid_orders_command(till.ctx(), {till.token()});
  EXPECT_TRUE(listed.ok()) << till.id() << ": " << (listed ? "" : listed.error());
  return listed ? *listed : std::vector<models::OverpaidOrder>{};
}

// Watches every till, from its own thread, for an order holding more
// completed payments than its bill: the invariant, whatever the calls said.
class PaidBeyondBillWatch {
 public:
  explicit PaidBeyondBillWatch(std::vector<std::unique_ptr<Till>>& tills)
      : thread_([this, &tills] {
          while (!stop_) {
            for (auto& t : tills) worst_ = std::max<std::int64_t>(worst_, t->orders_paid_beyond_their_bill());
            ++rounds_;
            std::this_thread::sleep_for(5ms);
          }
        }) {}
  ~PaidBeyondBillWatch() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::int64_t worst() const { return worst_; }
  std::int64_t rounds() const { return rounds_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> worst_{0};
  std::atomic<std::int64_t> rounds_{0};
  std::thread thread_;
};

TEST(PaymentGrantRoad, TwoTillsPayingOneBillAtTheSameInstantAreGrantedOnceInAHundredTrials) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  // An idle primary answers in milliseconds; a loaded test machine is no
  // reason for a till to refuse for want of an answer here.
  for (auto& t : r.tills) t->manager().set_payment_answer_timeout(10s);
  struct Pair {
    std::size_t first, second;
  };
  // Every pair, each way round: the primary with a client, two clients.
  constexpr std::array<Pair, 6> kPairs{{{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}}};
  constexpr int kTrials = 100;
  std::map<std::string, int> refusals;
  int one_paid = 0;
  PaidBeyondBillWatch watch(r.tills);
  const auto started = std::chrono::steady_clock::now();
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Pair pair = kPairs[trial % kPairs.size()];
    Till& opener = *r.tills[trial % 3];
    auto order = opener.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    ASSERT_TRUE(opener.add_line(order->id, "item-1", 1 + trial % 3).ok());
    ASSERT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }))
        << r.order_rows_text(order->id);
    const double bill = bill_of(opener, order->id);

    std::array<Result<models::CreatePaymentResult>, 2> paid{err(std::string("-")), err(std::string("-"))};
    std::latch at_once(2);
    std::array<std::thread, 2> payers;
    for (std::size_t k = 0; k < 2; ++k) {
      Till& payer = *r.tills[k == 0 ? pair.first : pair.second];
      payers[k] = std::thread([&, k] {
        at_once.arrive_and_wait();
        paid[k] = payer.pay(order->id, bill, payer.id() + "-pay-" + std::to_string(trial));
      });
    }
    for (auto& t : payers) t.join();
    const int granted = int(paid[0].ok()) + int(paid[1].ok());
    ASSERT_EQ(granted, 1) << (paid[0] ? "paid" : paid[0].error()) << " / " << (paid[1] ? "paid" : paid[1].error());
    ++one_paid;
    const std::string& refused = paid[0] ? paid[1].error() : paid[0].error();
    const std::string& winner = r.tills[paid[0] ? pair.first : pair.second]->id();
    // Refused for the winner's grant, which the primary names, by the
    // balance the primary counts once the winner's row is there, or, once
    // it is here too, by this till's own copy.
    const std::string by_grant = "Terminal " + winner + " is taking a payment on this order. Try again in ";
    const std::string by_balance = "Payment amount (" + amount(bill) + ") exceeds remaining balance (0.00)";
    const char* why = refused.starts_with(by_grant) ? "by the winner's grant"
                      : refused == by_balance         ? "by the balance"
                      : refused == "Cannot add payment to order with status: paid" ? "by the order's status"
                                                                                   : nullptr;
    EXPECT_NE(why, nullptr) << refused;
    if (why != nullptr) ++refusals[why];

    ASSERT_TRUE(eventually([&] {
      return r.order_alike(order->id, [&](Till& t) { return completed_payments(t, order->id) == 1; });
    })) << r.order_rows_text(order->id);
  }
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  watch.finish();
  EXPECT_EQ(watch.worst(), 0) << "an order held paid beyond its bill";
  EXPECT_GT(watch.rounds(), kTrials);
  EXPECT_EQ(one_paid, kTrials);
  for (auto& t : r.tills) {
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM payments WHERE status = 'completed'"), kTrials)
        << t->id();
  }
  ::testing::Test::RecordProperty("trials", kTrials);
  ::testing::Test::RecordProperty("paid_once", one_paid);
  ::testing::Test::RecordProperty("refused_by_the_winners_grant", refusals["by the winner's grant"]);
  ::testing::Test::RecordProperty("refused_by_the_balance", refusals["by the balance"]);
  ::testing::Test::RecordProperty("refused_by_the_order_status", refusals["by the order's status"]);
  ::testing::Test::RecordProperty("invariant_rounds", static_cast<int>(watch.rounds()));
  ::testing::Test::RecordProperty("seconds", static_cast<int>(took.count()));
}

// What the till's own Z for the order's day says.
models::ZReport z_of(Till& till, const std::string& order_id) {
  const std::string day =
      scalar<std::string>(till.db(), "SELECT business_date FROM orders WHERE id = '" + order_id + "'");
  auto report = day_end::generate_z_report_command(till.ctx(), {till.token(), day});
  EXPECT_TRUE(report.ok()) << (report ? "" : report.error());
  return report ? *report : models::ZReport{};
}

// Both payments of the bill kept on every till: the order paid, and
// overpaid by the bill, which every till lists.
void expect_paid_twice_everywhere(EveryClientCuttable& r, const std::string& order_id, double bill) {
  ASSERT_TRUE(eventually(
      [&] { return r.order_alike(order_id, [&](Till& t) { return completed_payments(t, order_id) == 2; }); }, 30s))
      << r.order_rows_text(order_id);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    expect_paid_in_full(*t, order_id, 2 * bill, bill);
    const auto listed = overpaid_on(*t);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].order_id, order_id);
    EXPECT_DOUBLE_EQ(listed[0].overpaid, bill);
  }
}

// Each till's Z counts in its drawer the cash it took itself, whoever's
// order it paid and from whichever till the payment's rows came: `cash` in
// the order of `r.tills`. The bill's sale stays with the till that opened it.
void expect_drawers(EveryClientCuttable& r, const std::string& order_id, Till& opener,
                    const std::vector<double>& cash) {
  for (std::size_t i = 0; i < r.tills.size(); ++i) {
    Till& till = *r.tills[i];
    SCOPED_TRACE(till.id());
    const auto z = z_of(till, order_id);
    EXPECT_DOUBLE_EQ(z.cash_sales_total, cash[i]);
    EXPECT_DOUBLE_EQ(z.expected_cash, cash[i]);
    EXPECT_EQ(z.completed_orders, &till == &opener ? 1 : 0);
    EXPECT_DOUBLE_EQ(z.gross_sales, &till == &opener ? bill_of(till, order_id) : 0);
  }
}

TEST(PaymentGrantRoad, ABillTakenWholeOnTwoTillsApartIsKeptOverpaidCountedSoAndRefundedOnce) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  for (auto& t : r.tills) t->manager().set_payment_answer_timeout(10s);
  auto order = r.primary().open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(r.primary().add_line(order->id, "item-1", 2).ok());
  ASSERT_TRUE(r.primary().add_line(order->id, "item-4", 1).ok());
  ASSERT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }));
  const double bill = bill_of(r.primary(), order->id);

  // Apart, T2 decides on its own copy; T3 is granted by the primary, which
  // has not heard of T2's payment.
  r.cut(r.t2());
  auto away = r.t2().pay(order->id, bill, "T2-pay-apart");
  ASSERT_TRUE(away.ok()) << away.error();
  auto linked = r.t3().pay(order->id, bill, "T3-pay-linked");
  ASSERT_TRUE(linked.ok()) << linked.error();
  r.heal(r.t2());

  ASSERT_NO_FATAL_FAILURE(expect_paid_twice_everywhere(r, order->id, bill));
  // Nothing more is taken on it, linked or not.
  for (auto& t : r.tills) EXPECT_FALSE(t->pay(order->id, 1, t->id() + "-more").ok()) << t->id();

  // The Z of the order's till: the bill as sold and the excess on a line of
  // its own; the cash is in the drawers of T2 and T3, which took it.
  EXPECT_DOUBLE_EQ(z_of(r.primary(), order->id).overpaid_total, bill);
  expect_drawers(r, order->id, r.primary(), {0, bill, bill});

  // The payment taken apart is given back from a linked till: the order is
  // paid by the other, on every till, and no credit note is issued for it.
  auto refunded = payments::cancel_payment_command(r.t3().ctx(), {r.t3().token(), away->id, "Duplicate payment"});
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  ASSERT_TRUE(eventually(
      [&] {
        return r.order_alike(order->id, [&](Till& t) {
          return completed_payments(t, order->id) == 1 && overpaid_on(t).empty();
        });
      },
      30s))
      << r.order_rows_text(order->id);
  for (auto& t : r.tills) {
    SCOPED_TRACE(t->id());
    expect_paid_in_full(*t, order->id, bill, 0);
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM credit_notes"), 0);
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0);
  }
  EXPECT_DOUBLE_EQ(z_of(r.primary(), order->id).overpaid_total, 0);
  // The drawers together hold the bill once.
  double kept = 0;
  for (auto& t : r.tills) kept += z_of(*t, order->id).expected_cash;
  EXPECT_DOUBLE_EQ(kept, bill);
}

// The first seconds of a cut look like a slow primary: the till's link is
// still up and nothing answers. The cashier is not turned away: the till
// decides on its own copy once the answer time has passed, and a clash with
// a payment the primary took meanwhile is raised as the bill overpaid.
TEST(PaymentGrantRoad, APaymentThePrimaryDoesNotAnswerInTimeIsTakenOnTheTillsOwnCopyAndAClashIsRaised) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  constexpr auto kAnswerTime = 300ms;
  r.t2().manager().set_payment_answer_timeout(kAnswerTime);
  auto order = r.primary().open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(r.primary().add_line(order->id, "item-4", 2).ok());
  ASSERT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }));
  const double bill = bill_of(r.primary(), order->id);

  // A pulled cable, before either end has noticed.
  r.link_of(r.t2()).silence();
  const auto began = std::chrono::steady_clock::now();
  auto slow = r.t2().pay(order->id, bill, "T2-pay-unanswered");
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(slow.ok()) << slow.error();
  EXPECT_GE(waited, kAnswerTime) << "it decided before the answer time was up";
  auto primary_paid = r.primary().pay(order->id, bill, "T1-pay-meanwhile");
  ASSERT_TRUE(primary_paid.ok()) << primary_paid.error();
  r.link_of(r.t2()).heal();

  ASSERT_NO_FATAL_FAILURE(expect_paid_twice_everywhere(r, order->id, bill));
}

}  // namespace
}  // namespace tavolyn::sync
