// What a refund does to a customer's points, through the refund commands:
// it takes back what the refunded share of the bill earned and gives back
// what that share redeemed, the redemption first, so that a bill refunded
// whole leaves her as she was before it, and where she has spent since
// what it earned she owes it. Sales are booked as a till books them (the
// redemption with the order, the earn with its payment).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/loyalty/loyalty.hpp"

namespace tavolyn::testing {
namespace {

class RefundedPointsThroughTheTill : public CancellationsTest {
 protected:
  void SetUp() override {
    CancellationsTest::SetUp();
    exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.1, "
         "max_redemption_percent = 100");
    exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('asha', '9876543210', 'Asha', 0)");
  }

  int points() { return int(count("SELECT loyalty_points FROM customers WHERE id = 'asha'")); }
  int ledger() { return int(count("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE customer_id = 'asha'")); }
  void give(int points) {
    exec("UPDATE customers SET loyalty_points = loyalty_points + " + std::to_string(points) + " WHERE id = 'asha'");
    exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id) "
         "VALUES ('lt-given-" + std::to_string(++given_) + "', 'asha', 'restore', " + std::to_string(points) +
         ", 0, NULL)");
  }

  // Her takeaway of `units` Thalis at 100.00 (no tax), redeeming `redeemed`
  // points with the order and paid in cash, earning `earned` with its payment.
  struct Sale {
    std::string order;
    std::string line;
  };
  Sale sell(int units, int earned, int redeemed) {
    auto order = create("takeaway");
    const std::string line = "l-" + order.id;
    insert_line(order.id, line, 100.0 * units, 0);
    exec("UPDATE order_items SET quantity = " + std::to_string(units) + ", unit_price = 100 WHERE id = '" + line + "'");
    exec("UPDATE orders SET customer_id = 'asha', loyalty_points_redeemed = " + std::to_string(redeemed) +
         " WHERE id = '" + order.id + "'");
    on_conn([&](db::Connection& conn) {
      if (redeemed > 0) {
        ASSERT_TRUE(loyalty::redeem_loyalty_points(conn, "asha", order.id, redeemed, std::nullopt).ok());
      }
    });
    recalculate(order.id);
    pay(order.id, "p-" + order.id, real("SELECT grand_total FROM orders WHERE id = '" + order.id + "'"), "cash",
        "2025-03-14 09:05:00");
    exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    on_conn([&](db::Connection& conn) {
      auto e = loyalty::earn_order_loyalty(conn, "asha", order.id, earned * 10.0, std::nullopt);
      ASSERT_TRUE(e.ok()) << e.error();
      ASSERT_EQ(*e, earned);
    });
    return {order.id, line};
  }
  Result<models::RefundOrderResult> refund_whole(const std::string& order) {
    commands::RefundOrderInput in;
    in.reason = "Cold";
    in.manager_pin = "1234";
    return refund(order, in);
  }
  Result<models::PartialRefundResult> refund_units(const Sale& sale, int units) {
    models::PartialRefundInput in;
    in.reason = "Cold";
    in.manager_pin = "1234";
    in.items = {models::PartialRefundItem{sale.line, static_cast<std::uint16_t>(units)}};
    return cancellations::partial_refund_order_command(ctx_, {owner_, sale.order, std::move(in)});
  }
  // What the ledger says the order's refunds took back and gave back.
  struct Moved {
    std::int64_t taken_back = 0;
    std::int64_t given_back = 0;
  };
  Moved of(const std::string& order) {
    const std::string sum = "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE order_id = '" + order +
                            "' AND transaction_type = ";
    return {-count(sum + "'reversal'"), count(sum + "'restore'")};
  }
  template <class F>
  void on_conn(F&& f) {
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    f(**c);
  }

  int given_ = 0;
};

// A bill refunded whole at any balance: she ends as she was before it, less
// what she spent between, below zero where she spent what it earned.
TEST_F(RefundedPointsThroughTheTill, ABillRefundedWholeLeavesHerAsSheWasBeforeIt) {
  const struct {
    const char* what;
    int held_before;  // before the bill
    int earned, redeemed;
    int spent_since;  // on another bill, before the refund
    int after;        // once it is refunded
  } cases[] = {
      // 60 held; the bill redeems 52 and earns 34; 30 spent since, so 12 held at the refund.
      {"earned 34 and redeemed 52, 12 held at the refund", 60, 34, 52, 30, 30},
      {"earned 50, 80 held at the refund", 30, 50, 0, 0, 30},
      {"earned 50, exactly 50 held at the refund", 0, 50, 0, 0, 0},
      {"earned 50, 20 held at the refund: she owes 30", 0, 50, 0, 30, -30},
      {"earned 50, none held at the refund: she owes 50", 0, 50, 0, 50, -50},
      {"redeemed 40 and earned 30, 10 held at the refund", 40, 30, 40, 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM loyalty_transactions; UPDATE customers SET loyalty_points = 0");
    if (c.held_before > 0) give(c.held_before);
    const Sale sale = sell(4, c.earned, c.redeemed);
    if (c.spent_since > 0) sell(1, 0, c.spent_since);
    auto done = refund_whole(sale.order);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(points(), c.after);
    EXPECT_EQ(ledger(), c.after);
    const auto p = of(sale.order);
    EXPECT_EQ(p.taken_back, c.earned);
    EXPECT_EQ(p.given_back, c.redeemed);
  }
}

// Part of a bill refunded: the share of its lines refunded takes back that
// share of what it earned and gives back that share of what it redeemed,
// each once; the parts refunded one after another come to the whole.
TEST_F(RefundedPointsThroughTheTill, APartRefundMovesItsShareOfTheEarnAndTheRedemption) {
  give(30);
  const Sale sale = sell(4, 52, 20);  // 30 - 20 + 52 = 62 held
  ASSERT_EQ(points(), 62);
  // One Thali of four: a quarter of 52 is 13, of 20 is 5.
  auto first = refund_units(sale, 1);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(points(), 62 + 5 - 13);
  // Two more: three quarters of 52 is 39 in all, of 20 is 15.
  auto second = refund_units(sale, 2);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(points(), 62 + 15 - 39);
  // The rest of the bill: all 52 back, all 20 given back, as before it.
  auto rest = refund_whole(sale.order);
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(points(), 30);
  EXPECT_EQ(ledger(), 30);
  const auto p = of(sale.order);
  EXPECT_EQ(p.taken_back, 52);
  EXPECT_EQ(p.given_back, 20);
}

TEST_F(RefundedPointsThroughTheTill, APartRefundOfWhatSheSpentLeavesHerOwingItsShare) {
  const Sale sale = sell(2, 40, 0);
  sell(1, 0, 35);  // she spends 35 of the 40
  ASSERT_EQ(points(), 5);
  ASSERT_TRUE(refund_units(sale, 1).ok());
  EXPECT_EQ(points(), -15);
  EXPECT_EQ(ledger(), -15);
  // She owes; she can redeem nothing until she earns it back.
  on_conn([&](db::Connection& conn) {
    auto more = loyalty::redeem_loyalty_points(conn, "asha", sale.order, 1, std::nullopt);
    ASSERT_FALSE(more.ok());
    EXPECT_EQ(more.error(), "Insufficient points. Available: -15, Requested: 1");
  });
}

// Bills that earned and redeemed, each refunded in parts in a random order
// (a part now and then of a bill whose rest is refunded whole), among
// other sales: at every step, no bill has taken back more than it earned
// or given back more than it redeemed, her figure is her ledger's sum,
// and once every bill is refunded she holds what she held before them less
// what the other sales took.
TEST_F(RefundedPointsThroughTheTill, EveryBillRefundedInAnyPartsLeavesHerAsBeforeThem) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 draw(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(draw); };
    exec("DELETE FROM loyalty_transactions; UPDATE customers SET loyalty_points = 0");
    give(100);
    struct Bill {
      Sale sale;
      int units;
      int left;
      int earned;
      int redeemed;
    };
    std::vector<Bill> bills;
    int spent_elsewhere = 0;
    for (int n = 0; n < 4; ++n) {
      const int units = pick(1, 5);
      const int redeemed = std::min(points(), pick(0, 3) * 10);
      const int earned = pick(0, 60);
      bills.push_back({sell(units, earned, redeemed), units, units, earned, redeemed});
      if (pick(0, 2) == 0 && points() >= 10) {
        spent_elsewhere += 10;
        sell(1, 0, 10);
      }
    }
    while (std::any_of(bills.begin(), bills.end(), [](const Bill& b) { return b.left > 0; })) {
      Bill& b = bills[std::size_t(pick(0, int(bills.size()) - 1))];
      if (b.left == 0) continue;
      const int units = pick(1, b.left);
      if (pick(0, 4) == 0) {
        auto done = refund_whole(b.sale.order);
        ASSERT_TRUE(done.ok()) << done.error();
        b.left = 0;
      } else {
        auto done = refund_units(b.sale, units);
        ASSERT_TRUE(done.ok()) << done.error();
        b.left -= units;
      }
      for (const Bill& each : bills) {
        const auto p = of(each.sale.order);
        EXPECT_GE(p.taken_back, 0);
        EXPECT_LE(p.taken_back, each.earned);
        EXPECT_GE(p.given_back, 0);
        EXPECT_LE(p.given_back, each.redeemed);
        if (each.left == 0) {
          EXPECT_EQ(p.taken_back, each.earned);
          EXPECT_EQ(p.given_back, each.redeemed);
        }
      }
      EXPECT_EQ(points(), ledger());
    }
    EXPECT_EQ(points(), 100 - spent_elsewhere);
  }
}

}  // namespace
}  // namespace tavolyn::testing
