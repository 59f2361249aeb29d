/*
 * Runs the loyalty operations against the test database and checks three records against each
 * other: the customer's balance, the loyalty columns of the order and the ledger rows. The
 * database tests seed customers, orders and lines with plain SQL, run an operation through on_conn
 * and read the tables back. Seeded sales carry created_by 'sale', which keeps them out of
 * ledger_rows and expect_ledger_matches, so those two see what the operations wrote. Two further
 * fixtures build on LoyaltyTest: one seeds an order for partial refunds and voided credit notes,
 * the other seeds idle customers for points expiry. Two tests go through the cancellation
 * commands, to show that a cancelled line or KOT reaches the same ledger.
 */
#include "commands/loyalty/loyalty.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/cancellations/commands.hpp"
#include "commands/kots/commands.hpp"
#include "commands/loyalty/expiry.hpp"
#include "commands/loyalty/reversal.hpp"
#include "commands/loyalty/standing.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::loyalty {
namespace {

// Customers, orders and lines straight into the tables; the loyalty
// operations run on the locked connection as their callers run them.
class LoyaltyTest : public testing::OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    // The amounts expected in the tests rest on these rates: a bill of 1000 earns 100 base points,
    // 100 points are worth 10.00, and a redemption covers at most half the bill. Changing a rate
    // here means working those figures out again.
    exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.1, "
         "max_redemption_percent = 50, points_expiry_months = 12");
  }

  // The values are joined straight into the SQL text, so an id or tier with a quote in it would
  // break the statement. The tier is stored exactly as given, which lets tests use odd spellings
  // and unknown names.
  void customer(const std::string& id, int points, const std::string& tier = "bronze", double lifetime = 0) {
    exec("INSERT INTO customers (id, phone, name, loyalty_points, loyalty_tier, lifetime_spent) VALUES ('" + id +
         "', '98" + std::to_string(10000000 + customers_++) + "', 'Guest " + id + "', " + std::to_string(points) +
         ", '" + tier + "', " + std::to_string(lifetime) + ")");
  }
  // An order of `customer` with its loyalty columns and its earn and
  // redemption rows as a settled, redeemed order leaves them; the
  // customer's figure stays what customer() set: what she holds now.
  void order(const std::string& id, const std::string& customer, int earned, int redeemed = 0,
             double redemption_amount = 0, double subtotal = 1000, const std::string& status = "cancelled") {
    // The order row has to exist first, because the loyalty figures are put on it by the UPDATE
    // below.
    insert_order(id, "takeaway", status);
    // The grand total is the subtotal less the redemption: 1000 with 10 redeemed is stored as 990.
    // Partial reversals are expected as a share of the subtotal, so the two must stay distinct.
    exec("UPDATE orders SET customer_id = '" + customer + "', subtotal = " + std::to_string(subtotal) +
         ", grand_total = " + std::to_string(subtotal - redemption_amount) + ", loyalty_points_earned = " + std::to_string(earned) + ", loyalty_points_redeemed = " +
         std::to_string(redeemed) + ", loyalty_redemption_amount = " + std::to_string(redemption_amount) +
         " WHERE id = '" + id + "'");
    // A redemption takes points away, so its row is negative, while the earn row is positive. An
    // order with 50 earned and 100 redeemed gets rows of -100 and 50.
    for (const auto& [type, points] : {std::pair{"redeem", -redeemed}, std::pair{"earn", earned}}) {
      // A side with no points gets no row at all.
      if (points == 0) continue;
      // These rows leave reference_id null, which is why tests can pick out the operations' rows
      // with "reference_id IS NOT NULL". The balance_after of 0 is a filler, and the date of
      // yesterday puts them before anything the test writes.
      exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
           "created_by, created_at) VALUES ('lt-" + id + "-" + type + "', '" + customer + "', '" + type + "', " +
           std::to_string(points) + ", 0, '" + id + "', 'sale', datetime('now', '-1 day'))");
    }
  }
  int points(const std::string& customer) {
    return int(count("SELECT loyalty_points FROM customers WHERE id = '" + customer + "'"));
  }
  // The rows the operations under test wrote, not the sales order() made.
  int ledger_rows(const std::string& where = "1") {
    // Without COALESCE a row whose created_by is null would drop out, since NULL <> 'sale' is not
    // true in SQL. The default condition "1" lets every such row through.
    return int(count("SELECT COUNT(*) FROM loyalty_transactions WHERE COALESCE(created_by, '') <> 'sale' AND " + where));
  }
  // The customer's figure moves by exactly the rows the operations wrote,
  // from what she held before them.
  void expect_ledger_matches(const std::string& customer, int before) {
    // The sum covers all of the customer's orders, so `before` is what customer() set. A test that
    // changes loyalty_points by direct SQL in between breaks this equality and cannot use the
    // check.
    EXPECT_EQ(before + count("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE customer_id = '" +
                             customer + "' AND COALESCE(created_by, '') <> 'sale'"),
              points(customer));
  }
  template <class F>
  auto on_conn(F&& f) {
    // Hands back whatever the callable returns, by value, so a test can keep the result after the
    // connection call has ended.
    return with_conn([&](db::Connection& c) { return f(c); });
  }

  // Feeds the phone number in customer(), so that the customers of one test get different phones:
  // the first gets 9810000000, the next 9810000001.
  int customers_ = 0;
};

// 99.99 x 0.1 = 9.999, floored to 9; Silver then makes 9 x 1.25 = 11.25, floored to 11. Applying
// the tier before the first floor would give 12.49 and so 12, which is how the Silver case pins
// the order of the steps.
TEST_F(LoyaltyTest, EarningFloorsTheBaseThenAppliesTheTier) {
  customer("bronze", 0);
  customer("silver", 0, "Silver");
  customer("renamed", 0, "Diamond");  // a tier name that no tier carries earns at x1
  struct Case {
    const char* customer;
    double amount;
    int earned;
    const char* description;  // nullptr: nothing written
  } cases[] = {
      {"bronze", 99.99, 9, "Earned 9 points (bronze tier, 1x multiplier)"},
      {"silver", 99.99, 11, "Earned 11 points (Silver tier, 1.25x multiplier)"},
      {"renamed", 99.99, 9, "Earned 9 points (Diamond tier, 1x multiplier)"},
      {"bronze", 9.99, 0, nullptr},
      {"bronze", 0, 0, nullptr},
      {"bronze", -50, 0, nullptr},
  };
  // A new order for each case keeps the order's column and ledger row apart from those of the
  // cases before it.
  int n = 0;
  for (const auto& c : cases) {
    std::string order_id = "o-" + std::to_string(++n);
    insert_order(order_id, "takeaway", "completed");
    // The cases share one ledger, so a case that must write nothing compares with the count just
    // before it.
    int before = ledger_rows();
    auto earned = on_conn([&](db::Connection& conn) {
      return earn_order_loyalty(conn, c.customer, order_id, c.amount, std::string("user-x"));
    });
    // Stops the test here on an error, because the checks below read the value inside the result.
    ASSERT_TRUE(earned.ok()) << earned.error();
    EXPECT_EQ(*earned, c.earned) << c.customer << " " << c.amount;
    EXPECT_EQ(count("SELECT loyalty_points_earned FROM orders WHERE id = '" + order_id + "'"), c.earned);
    if (c.description) {
      // balance_after is compared with the customer's current figure, which holds because the row
      // just written is her latest. Bronze and Silver keep separate balances.
      EXPECT_EQ(text("SELECT description || '|' || balance_after || '|' || created_by FROM loyalty_transactions "
                     "WHERE order_id = '" + order_id + "'"),
                std::string(c.description) + "|" + std::to_string(points(c.customer)) + "|user-x");
      // Earning has to stamp the activity time, since points expiry is measured from it.
      EXPECT_NE(text("SELECT last_loyalty_activity_at FROM customers WHERE id = '" + std::string(c.customer) + "'"),
                "<none>");
    } else {
      EXPECT_EQ(ledger_rows(), before);
    }
  }
  // Bronze earned in one of her four cases, so both her figure and the sum of her rows are 9.
  expect_ledger_matches("bronze", 0);

  // No reference id on earning: a second call earns again and the column keeps the second figure.
  auto again = on_conn([&](db::Connection& conn) { return earn_order_loyalty(conn, "bronze", "o-1", 250, {}); });
  // 250 x 0.1 at x1 is 25. The order's column then reads 25 and not 9 + 25 = 34: earning
  // overwrites it, while the ledger and the balance add up.
  EXPECT_EQ(*again, 25);
  EXPECT_EQ(ledger_rows("order_id = 'o-1'"), 2);
  EXPECT_EQ(count("SELECT loyalty_points_earned FROM orders WHERE id = 'o-1'"), 25);

  exec("UPDATE settings SET loyalty_enabled = 0");
  auto off = on_conn([&](db::Connection& conn) { return earn_order_loyalty(conn, "bronze", "o-1", 5000, {}); });
  // With the programme switched off, earning is a success worth 0 points, not an error, and the
  // ledger is left as it was.
  EXPECT_EQ(*off, 0);
  EXPECT_EQ(ledger_rows("order_id = 'o-1'"), 2);
}

// The thresholds are 2000, 8000 and 30000, and reaching one exactly is enough. The tier is worked
// out afresh from the spend, so it can jump from bronze to Platinum in one step or fall from Gold
// to Bronze.
TEST_F(LoyaltyTest, TierFollowsLifetimeSpendInclusively) {
  struct Case {
    double lifetime;
    const char* stored;
    const char* new_tier;  // nullptr: no change
    double multiplier;
  } cases[] = {
      {1999.99, "bronze", nullptr, 0},  {2000, "bronze", "Silver", 1.25}, {8000, "Silver", "Gold", 1.5},
      {30000, "bronze", "Platinum", 2}, {100, "Gold", "Bronze", 1.0},     {2500, "SILVER", nullptr, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "c" + std::to_string(++n);
    customer(id, 0, c.stored, c.lifetime);
    auto changed = on_conn([&](db::Connection& conn) { return update_customer_tier(conn, id); });
    ASSERT_TRUE(changed.ok()) << changed.error();
    // No change comes back as a success holding an empty optional. "SILVER" at 2500 counts as
    // already Silver, so case is ignored in the comparison and the stored spelling is left alone.
    // The multiplier of 0 in these cases is not compared.
    if (!c.new_tier) {
      EXPECT_FALSE(changed->has_value()) << c.lifetime;
      EXPECT_EQ(text("SELECT loyalty_tier FROM customers WHERE id = '" + id + "'"), c.stored);
      continue;
    }
    ASSERT_TRUE(changed->has_value()) << c.lifetime;
    EXPECT_EQ((*changed)->old_tier, c.stored);
    EXPECT_EQ((*changed)->new_tier, c.new_tier);
    // The multiplier reported belongs to the new tier, not the one being left.
    EXPECT_EQ((*changed)->new_multiplier, c.multiplier);
    EXPECT_EQ(text("SELECT loyalty_tier FROM customers WHERE id = '" + id + "'"), c.new_tier);
  }
  auto missing = on_conn([](db::Connection& conn) { return update_customer_tier(conn, "nobody"); });
  // rfind with position 0 tests for a prefix: it yields 0 just when the message starts with the
  // text.
  EXPECT_EQ(missing.error().rfind("Customer not found: ", 0), 0u) << missing.error();
}

TEST_F(LoyaltyTest, RedemptionTakesOnlyWhatTheBalanceHolds) {
  customer("c", 100);
  insert_order("o-1", "takeaway");
  auto redeem = [&](std::int32_t n) {
    return on_conn([&](db::Connection& conn) { return redeem_loyalty_points(conn, "c", "o-1", n, std::nullopt); });
  };
  // A request above the balance is refused whole rather than cut down to the 100 available.
  EXPECT_EQ(redeem(101).error(), "Insufficient points. Available: 100, Requested: 101");
  EXPECT_EQ(points("c"), 100);
  // Zero points is a success that writes no ledger row and leaves the balance of 100 in place.
  EXPECT_EQ(*redeem(0), 0);
  EXPECT_EQ(ledger_rows(), 0);
  // The result is 0 and not the 100 points taken. The row's balance_after is 0 as well, since the
  // whole balance is spent.
  EXPECT_EQ(*redeem(100), 0);
  EXPECT_EQ(text("SELECT transaction_type || '|' || points || '|' || balance_after || '|' || description "
                 "FROM loyalty_transactions"),
            "redeem|-100|0|Redeemed 100 points on order");
  expect_ledger_matches("c", 100);
  auto missing = on_conn([](db::Connection& conn) { return redeem_loyalty_points(conn, "nobody", "o-1", 5, {}); });
  EXPECT_EQ(missing.error(), "Customer not found: nobody");
}

// The value is the lower of points x rate and the allowed share of the total. 6000 x 0.1 = 600
// meets a cap of 50% of 1000, so 500 is given.
TEST(RedemptionValue, CapsAtTheShareOfTheTotalBeforeRedemption) {
  models::LoyaltySettings on{.loyalty_enabled = true};
  // A NaN fails every ordered comparison, so a cap written as a plain comparison could let it
  // through. The last case makes sure the cap of 500 comes out instead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::int32_t points;
    double total;
    double rate;
    double percent;
    double value;
  } cases[] = {
      {6000, 1000, 0.1, 50, 500.00},   // the cap, not 600
      {200, 1000, 0.1, 50, 20.00},     // points x rate
      {0, 1000, 0.1, 50, 0},           // nothing redeemed
      {100, 1000, 0.1, 200, 10.00},    // never above the total either
      {6000, 50, 0.1, 100, 50.00},     // ...which the total caps
      {100, -40, 0.1, 50, 0},          // never negative
      {3, 10, 0.3333, 100, 1.00},      // 0.9999 rounds to 2 decimals
      {100, 1000, nan, 50, 500.00},    // a value that is not a number gives way to the cap
  };
  // One settings object is reused, with the rate and the percentage set again for each case; the
  // enabled flag stays on throughout.
  for (const auto& c : cases) {
    on.redemption_rate = c.rate;
    on.max_redemption_percent = c.percent;
    EXPECT_DOUBLE_EQ(redemption_value(on, c.points, c.total), c.value) << c.points << " on " << c.total;
  }
  models::LoyaltySettings off{.loyalty_enabled = false};
  EXPECT_EQ(redemption_value(off, 6000, 1000), 0);
}

// The unique reference is what makes restores and reversals run once: a second row with the same
// key is refused by the database itself, whichever caller tries it.
TEST_F(LoyaltyTest, ALedgerReferenceIsWrittenOnce) {
  customer("c", 10);
  LedgerEntry entry{.customer_id = "c", .transaction_type = "restore", .points = 5, .balance_after = 15,
                    .reference_id = "restore:o-9"};
  auto first = on_conn([&](db::Connection& conn) { return record_loyalty_transaction(conn, entry); });
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->id.rfind("lt_", 0), 0u);
  // Three characters for the prefix and 36 for the rest, the length of a UUID in text form.
  EXPECT_EQ(first->id.size(), 39u);
  auto second = on_conn([&](db::Connection& conn) { return record_loyalty_transaction(conn, entry); });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().rfind("Failed to create loyalty transaction: ", 0), 0u) << second.error();
  // SQLite's own constraint message is kept behind the prefix, which shows that the refusal came
  // from the unique index and not from a check made beforehand.
  EXPECT_NE(second.error().find("UNIQUE"), std::string::npos) << second.error();
  EXPECT_EQ(ledger_rows(), 1);
  EXPECT_TRUE(on_conn([](db::Connection& conn) { return loyalty_reference_exists(conn, "restore:o-9"); }));
  EXPECT_FALSE(on_conn([](db::Connection& conn) { return loyalty_reference_exists(conn, "restore:o-10"); }));
}

// Follows one cancelled order through its full reversal, a repeat of it, a customer who has spent
// the points since, and orders with nothing to reverse.
TEST_F(LoyaltyTest, FullReversalGivesBackTheRedemptionAndTakesBackTheWholeEarnOnce) {
  // Earned 50 at Bronze, redeemed 100 worth 10.00; the customer now holds 30.
  customer("c", 30, "bronze", 3000);
  order("o-1", "c", 50, 100, 10);
  auto reverse = [&](const std::string& id) {
    return on_conn([&](db::Connection& conn) { return reverse_order_loyalty(conn, id); });
  };
  auto first = reverse("o-1");
  ASSERT_TRUE(first.ok()) << first.error();
  // Both results are positive counts, although the reversal row in the ledger is negative.
  EXPECT_EQ(first->points_reversed, 50);
  EXPECT_EQ(first->points_restored, 100);
  EXPECT_DOUBLE_EQ(first->amount_restored, 10.0);
  EXPECT_EQ(points("c"), 80);  // as before the bill: 30 + 100 - 50
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'c'"), 2500);  // 50 points stand for 500
  // The redemption goes back first: her running sum never dips on the way.
  EXPECT_EQ(text("SELECT group_concat(transaction_type || ':' || points || ':' || balance_after || ':' || "
                 "reference_id || ':' || description, ' / ') FROM (SELECT * FROM loyalty_transactions WHERE "
                 "reference_id IS NOT NULL ORDER BY rowid)"),
            "restore:100:130:restore:o-1:Restored 100 points (10.00 redemption cancelled) / "
            "reversal:-50:80:reversal:o-1:Reversed 50 points: Full order cancellation");
  // The order keeps its own totals of what was reversed and restored, so they have to move
  // together with the ledger rows.
  EXPECT_EQ(text("SELECT loyalty_points_reversed || '|' || loyalty_amount_restored FROM orders WHERE id = 'o-1'"),
            "50|10.0");
  expect_ledger_matches("c", 30);

  // A repeat is a success with all counts at 0. A caller may therefore run the reversal again
  // without first finding out whether it was done.
  auto second = reverse("o-1");
  EXPECT_EQ(second->points_reversed + second->points_restored, 0);
  EXPECT_EQ(second->amount_restored, 0);
  EXPECT_EQ(ledger_rows(), 2);
  EXPECT_EQ(points("c"), 80);

  // Spent since, her earn is taken back all the same: she owes it.
  customer("spent", 20);
  // This order redeemed nothing, so it gets a reversal row and no restore row: 20 - 50 = -30.
  order("o-2", "spent", 50);
  EXPECT_EQ(reverse("o-2")->points_reversed, 50);
  EXPECT_EQ(points("spent"), -30);

  // Without a customer, or for no such order, nothing moves.
  insert_order("o-anon", "takeaway", "cancelled");
  EXPECT_EQ(reverse("o-anon")->points_reversed, 0);
  EXPECT_EQ(reverse("o-none")->points_reversed, 0);
  // Two rows for o-1 and one for o-2; the order without a customer and the unknown order added
  // none.
  EXPECT_EQ(ledger_rows(), 3);
}

TEST_F(LoyaltyTest, ReversalLowersLifetimeSpendByTheTierTheCustomerHolds) {
  // 200 Platinum points came from a 1000 bill: the lifetime spend falls by 1000, not 2000.
  customer("plat", 500, "Platinum", 30000);
  order("o-1", "plat", 200);
  ASSERT_TRUE(on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); }).ok());
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'plat'"), 29000);
  EXPECT_EQ(points("plat"), 300);
  // Never below 0; the tier stays until the next settled payment.
  customer("low", 500, "Gold", 100);
  // At Gold, 150 / (0.1 x 1.5) = 1000, far more than the 100 on record, so the spend stops at 0.
  order("o-2", "low", 150);
  ASSERT_TRUE(on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-2"); }).ok());
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'low'"), 0);
  EXPECT_EQ(text("SELECT loyalty_tier FROM customers WHERE id = 'low'"), "Gold");
}

// What is left to restore is the order's redeemed points less the restore rows of that same order:
// 100 - 30 = 70, worth 70 x 0.1 = 7.00.
TEST_F(LoyaltyTest, FullRestoreGivesBackOnlyWhatPartialRestoresLeft) {
  customer("c", 0);
  order("o-1", "c", 0, 100, 10);
  order("o-other", "c", 0, 99, 9.9);
  // The partial row has a different key from a full restore, so the key alone would not stop a
  // double restore; its points have to be subtracted. If the 99 of the other order were counted
  // too, nothing would be left to give back.
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
       "reference_id) VALUES ('lt_p', 'c', 'restore', 30, 30, 'o-1', 'partial_restore:o-1:i-1'),"
       " ('lt_q', 'c', 'restore', 99, 99, 'o-other', 'restore:o-other')");  // another order's
  // The ledger row above was written by hand, so the balance has to be raised by hand to match it.
  exec("UPDATE customers SET loyalty_points = 30 WHERE id = 'c'");
  auto r = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); });
  EXPECT_EQ(r->points_restored, 70);
  EXPECT_DOUBLE_EQ(r->amount_restored, 7.0);
  EXPECT_EQ(points("c"), 100);

  // A capped redemption (6000 points worth 500.00) comes back whole, valued at the rate.
  customer("big", 0);
  order("o-2", "big", 0, 6000, 500);
  auto big = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-2"); });
  EXPECT_EQ(big->points_restored, 6000);
  // 6000 x 0.1 = 600, although the cap had limited the discount to 500. The points come back in
  // full and the amount follows from the points.
  EXPECT_DOUBLE_EQ(big->amount_restored, 600.0);
}

// The sweep picks cancelled orders with points still to move and runs the full reversal on them.
// It can be repeated, because an order that has been settled no longer qualifies.
TEST_F(LoyaltyTest, ReconciliationReversesOnlyWhatIsOutstanding) {
  // Earned 50 and redeemed 100 (worth 10); the customer holds 80.
  customer("c", 80, "bronze", 5000);
  order("o-1", "c", 50, 100, 10);
  order("o-paid", "c", 50, 0, 0, 1000, "completed");  // not cancelled: left alone
  auto run = [&] { return on_conn([](db::Connection& conn) { return reconcile_cancelled_order_loyalty(conn); }); };
  auto first = run();
  ASSERT_TRUE(first.ok()) << first.error();
  // One and not two: the completed order is passed over before it is counted.
  EXPECT_EQ(first->orders_checked, 1);
  EXPECT_EQ(first->orders_reconciled, 1);
  EXPECT_EQ(first->orders_failed, 0);
  EXPECT_EQ(first->total_points_reversed, 50);
  EXPECT_EQ(first->total_points_restored, 100);
  // 80 + 100 - 50 = 130. The spend falls by 50 / 0.1 = 500 at x1, from 5000 to 4500.
  EXPECT_EQ(points("c"), 130);
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'c'"), 4500);
  auto second = run();
  // Settled orders are left out of the search itself, so the count of orders checked is 0 and not
  // 1 with nothing to do.
  EXPECT_EQ(second->orders_checked, 0);
  EXPECT_EQ(points("c"), 130);

  // A customer with no points when cancelled owes what the order earned.
  customer("broke", 0);
  order("o-2", "broke", 50);
  auto owed = run();
  EXPECT_EQ(owed->orders_checked, 1);
  EXPECT_EQ(owed->orders_reconciled, 1);
  EXPECT_EQ(owed->total_points_reversed, 50);
  EXPECT_EQ(points("broke"), -50);
  // A balance below zero does not keep the order open: the points were taken back, and that is
  // what counts.
  EXPECT_EQ(run()->orders_checked, 0);

  exec("UPDATE settings SET loyalty_enabled = 0");
  order("o-3", "c", 10);
  auto off = run();
  // With loyalty off the sweep succeeds and reports zeros, although o-3 has 10 points outstanding.
  EXPECT_EQ(off->orders_checked + off->orders_reconciled + off->total_points_reversed, 0);
}

// The share given back is item value / subtotal x redeemed points: 250 / 1000 x 100 = 25. The key
// lists the item ids in sorted order, so the order in which a caller names them makes no
// difference.
TEST_F(LoyaltyTest, PartialReversalByItemsIsKeyedByTheSortedIds) {
  // Redeemed 100 on a subtotal of 1000; items worth 250 give back 25 points.
  customer("c", 0);
  order("o-1", "c", 0, 100, 10, 1000, "active");
  insert_line("o-1", "i-b", 150, 5);
  insert_line("o-1", "i-a", 100, 5);
  insert_line("o-1", "i-c", 750, 5);
  auto partial = [&](std::vector<std::string> ids) {
    return on_conn([&](db::Connection& conn) { return reverse_order_loyalty_partial(conn, "o-1", ids); });
  };
  // Just success is checked here, because the result counts earned points taken back, and this
  // order earned none. The 25 restored points show in the balance and the ledger.
  ASSERT_TRUE(partial({"i-b", "i-a"}).ok());
  EXPECT_EQ(points("c"), 25);
  EXPECT_EQ(text("SELECT reference_id || '|' || description FROM loyalty_transactions WHERE reference_id IS NOT NULL"),
            "partial_restore:o-1:i-a,i-b|Partial restore: 25 redeemed points for cancelled items (2.50)");
  EXPECT_DOUBLE_EQ(real("SELECT loyalty_amount_restored FROM orders WHERE id = 'o-1'"), 2.5);
  // The same items in the other order: the same key, nothing moves.
  ASSERT_TRUE(partial({"i-a", "i-b"}).ok());
  EXPECT_EQ(points("c"), 25);
  EXPECT_EQ(ledger_rows(), 1);
  // Nothing to value: no ids, or ids of no line.
  EXPECT_EQ(*partial({}), 0);
  EXPECT_EQ(*partial({"i-none"}), 0);
  EXPECT_EQ(ledger_rows(), 1);
  // A full restore afterwards gives back only the other 75.
  exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o-1'");
  auto rest = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); });
  // 100 redeemed less the 25 already given back. The customer ends with exactly the 100 she had
  // redeemed.
  EXPECT_EQ(rest->points_restored, 75);
  EXPECT_EQ(points("c"), 100);
  expect_ledger_matches("c", 0);
}

TEST_F(LoyaltyTest, PartialReversalValuesItemsAtTheCurrentTierWithinWhatIsLeft) {
  // Earned 25 at Silver; now Gold: items worth 200 stand for floor(20 x 1.5) = 30, capped at 25 - 5 left.
  customer("c", 500, "Gold", 9000);
  order("o-1", "c", 25, 0, 0, 1000, "completed");
  // The 5 points reversed earlier are seeded both in the order's column and as a ledger row, so
  // that the two records agree on what is left.
  exec("UPDATE orders SET loyalty_points_reversed = 5 WHERE id = 'o-1'");
  // created_by 'sale' marks this row as history. Otherwise expect_ledger_matches would count its
  // -5 and miss the balance by 5.
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
       "created_by, created_at) VALUES ('lt-back', 'c', 'reversal', -5, 0, 'o-1', 'sale', datetime('now', '-1 day'))");
  insert_line("o-1", "i-1", 200, 5);
  auto n = on_conn([](db::Connection& conn) { return reverse_order_loyalty_partial(conn, "o-1", {"i-1"}); });
  ASSERT_TRUE(n.ok()) << n.error();
  // 25 earned less 5 already reversed leaves 20, so the 30 the items stand for is cut to 20. The
  // column then reaches the full 25.
  EXPECT_EQ(*n, 20);
  EXPECT_EQ(points("c"), 480);
  EXPECT_EQ(count("SELECT loyalty_points_reversed FROM orders WHERE id = 'o-1'"), 25);
  EXPECT_EQ(text("SELECT reference_id || '|' || description FROM loyalty_transactions WHERE reference_id IS NOT NULL"),
            "partial_reversal:o-1:i-1|Partial reversal: 20 points for cancelled items (200.00)");
  // Nothing left to take back: a full reversal finds nothing either.
  auto full = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); });
  // The full reversal reads the same remainder, 25 - 25 = 0. It finds the work done even though
  // the partial reversal used another key.
  EXPECT_EQ(full->points_reversed, 0);
  expect_ledger_matches("c", 500);
}

TEST_F(LoyaltyTest, APartialReversalReplayedForTheSameItemsTakesNothingMore) {
  // Earned 100 with plenty still to take back, so only the key can stop the replay.
  customer("c", 500, "Gold", 9000);
  order("o-1", "c", 100, 0, 0, 1000, "completed");
  insert_line("o-1", "i-1", 100, 5);
  insert_line("o-1", "i-2", 100, 5);
  auto partial = [&](std::vector<std::string> ids) {
    return on_conn([&](db::Connection& conn) { return reverse_order_loyalty_partial(conn, "o-1", ids); });
  };
  // Two items of 100 make 200 x 0.1 = 20 base points, and Gold turns them into 30. The balance
  // goes from 500 to 470.
  EXPECT_EQ(*partial({"i-2", "i-1"}), 30);
  // 70 points could still be taken here, so the 0 comes from the key and not from the limit.
  EXPECT_EQ(*partial({"i-1", "i-2"}), 0);
  EXPECT_EQ(points("c"), 470);
  EXPECT_EQ(text("SELECT group_concat(reference_id) FROM loyalty_transactions WHERE reference_id IS NOT NULL"),
            "partial_reversal:o-1:i-1,i-2");
  // Another set of items is another key.
  EXPECT_EQ(*partial({"i-1"}), 15);
  EXPECT_EQ(count("SELECT loyalty_points_reversed FROM orders WHERE id = 'o-1'"), 45);
  expect_ledger_matches("c", 500);
}

// Runs the real item cancellation rather than the loyalty function, to show that the command
// passes the cancelled line on to it.
TEST_F(LoyaltyTest, CancellingAWholeLineGivesBackItsShareOfTheRedemption) {
  // Redeemed 100 points on a subtotal of 1000; the cancelled line is worth 250.
  customer("c", 0);
  order("o-1", "c", 0, 100, 10, 1000, "active");
  insert_line("o-1", "i-1", 250, 5);
  insert_line("o-1", "i-2", 750, 5);
  auto cancelled = cancellations::cancel_order_item_command(
      ctx_, {owner_, "o-1", "i-1", commands::CancelOrderItemInput{"Guest changed mind", std::nullopt, std::nullopt}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(points("c"), 25);
  EXPECT_EQ(text("SELECT reference_id FROM loyalty_transactions WHERE reference_id IS NOT NULL"),
            "partial_restore:o-1:i-1");
  // The line is gone after the command, so its share has to be worked out before the delete: an id
  // that matches no line gives back 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE id = 'i-1'"), 0);
}

TEST_F(LoyaltyTest, CancellingAKotGivesBackItsLinesShareOfTheRedemption) {
  customer("c", 0);
  order("o-1", "c", 0, 100, 10, 1000, "active");
  insert_line("o-1", "i-1", 120, 5);
  insert_line("o-1", "i-2", 80, 5);
  insert_line("o-1", "i-3", 800, 5);
  // The ids are given out of order on purpose; the key expected below has them sorted.
  insert_kot("o-1", "k-1", "pending", {"i-2", "i-1"});
  auto cancelled = kots::cancel_kot_command(ctx_, {owner_, "k-1", {"Kitchen error", std::nullopt}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(points("c"), 20);  // lines worth 200 of 1000
  // One key for the whole KOT, not one for each line, so its two lines are restored in a single
  // row.
  EXPECT_EQ(text("SELECT reference_id FROM loyalty_transactions WHERE reference_id IS NOT NULL"),
            "partial_restore:o-1:i-1,i-2");
  // The cancelled KOT takes its two lines with it and leaves i-3.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o-1'"), 1);
}

// The balance, the order's columns and the ledger row of a step must stand or fall together. A
// failing ledger insert therefore has to undo whatever the step had changed before it.
TEST_F(LoyaltyTest, AStepThatCannotWriteItsLedgerRowLeavesNothingHalfDone) {
  customer("c", 300);
  order("o-1", "c", 50, 100, 10, 1000, "cancelled");
  insert_line("o-1", "i-1", 250, 5);
  // RAISE(ABORT) makes each insert into the ledger fail with this message, while the other tables
  // can still be written.
  exec("CREATE TRIGGER no_ledger BEFORE INSERT ON loyalty_transactions BEGIN SELECT RAISE(ABORT, 'ledger full'); END");
  // The full operation reports the trouble and counts the steps as 0.
  auto full = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); });
  // The full reversal does not pass the ledger's error on. A caller who needs to know whether
  // points moved has to look at the counts.
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->points_reversed + full->points_restored, 0);
  // The partial one ends with the ledger's error.
  auto partial = on_conn([](db::Connection& conn) { return reverse_order_loyalty_partial(conn, "o-1", {"i-1"}); });
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().rfind("Failed to create loyalty transaction: ", 0), 0u) << partial.error();
  // Neither the restore of 100 nor the reversal of 50 may leave a trace in the balance.
  EXPECT_EQ(points("c"), 300);
  EXPECT_EQ(text("SELECT loyalty_points_reversed || '|' || loyalty_amount_restored FROM orders WHERE id = 'o-1'"),
            "0|0.0");
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'c'"), 0);
}

// A partial refund's points and a void of its note. The order earned 100
// and redeemed 60 of a subtotal of 1000; its line is four units of 100.
class RefundedPointsTest : public LoyaltyTest {
 protected:
  void SetUp() override {
    LoyaltyTest::SetUp();
    customer("c", 500);
    order("o-1", "c", 100, 60, 6, 1000, "completed");
    insert_line("o-1", "i-1", 400, 5);
    // The amount of 400 is split into 4 x 100, so that a refund can take single units of the line.
    exec("UPDATE order_items SET quantity = 4, unit_price = 100 WHERE id = 'i-1'");
  }
  // The note as a partial refund writes it, with its line.
  void note(const std::string& id, int units = 1) {
    // The total is 100 for each unit. The status is not set here; tests that need a voided note
    // set it themselves.
    exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
         "total_amount) VALUES ('" + id + "', 'CN-" + id + "', 'o-1', 'T1-001', 'Cold', " +
         std::to_string(100 * units) + ")");
    exec("INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price) VALUES ('" +
         id + "-i', '" + id + "', 'i-1', 'Dosa', " + std::to_string(units) + ", 100)");
  }
  // Writes the note before its points are reversed, in that order, because the reversal is keyed
  // by the note. The result is the earned points taken back, not the redeemed points restored.
  Result<std::int32_t> refund(const std::string& note_id, int units = 1) {
    note(note_id, units);
    return on_conn([&](db::Connection& conn) {
      return reverse_refunded_loyalty(conn, "o-1", note_id, {{"i-1", units}});
    });
  }
  // Undoes the points of one note. The status of the note is not touched by this helper.
  Result<NoteLoyaltyGivenBack> give_back(const std::string& note_id) {
    return on_conn([&](db::Connection& conn) {
      return give_back_note_loyalty(conn, "o-1", note_id, "CN-" + note_id, {"i-1"});
    });
  }
  // The order's running totals as "reversed points|restored amount"; the second is money and not
  // points.
  std::string order_figures() {
    return text("SELECT loyalty_points_reversed || '|' || loyalty_amount_restored FROM orders WHERE id = 'o-1'");
  }
};

TEST_F(RefundedPointsTest, EachRefundTakesItsUnitsShareOnceAndItsVoidGivesItBack) {
  // One unit of four is worth 100: 10 earned points back, 6 of the 60
  // redeemed given back.
  ASSERT_EQ(*refund("n1"), 10);
  // 500 - 10 + 6 = 496. The 6 restored points are worth 0.6, which is the second figure on the
  // order.
  EXPECT_EQ(points("c"), 496);
  EXPECT_EQ(order_figures(), "10|0.6");
  // Both keys end with the note id. That is what allows a second refund of the same line to count
  // as new instead of being taken for a replay.
  EXPECT_EQ(count("SELECT COUNT(*) FROM loyalty_transactions WHERE reference_id IN "
                  "('partial_reversal:o-1:i-1:n1', 'partial_restore:o-1:i-1:n1')"),
            2);
  // A second refund of the same line is a refund of its own: it takes its share too.
  ASSERT_EQ(*refund("n2"), 10);
  EXPECT_EQ(points("c"), 492);
  EXPECT_EQ(order_figures(), "20|1.2");

  // The first note voided: its 10 come back, its 6 are spent again.
  auto back = give_back("n1");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->points_returned, 10);
  EXPECT_EQ(back->points_taken_again, 6);
  // 492 + 10 - 6 = 496, the figure after one refund, and the order's totals step back to those of
  // a single note.
  EXPECT_EQ(points("c"), 496);
  EXPECT_EQ(order_figures(), "10|0.6");
  EXPECT_EQ(text("SELECT group_concat(transaction_type || ' ' || points || ' ' || description, '; ') FROM "
                 "(SELECT * FROM loyalty_transactions WHERE reference_id LIKE 'void:%' ORDER BY rowid)"),
            "restore 10 Restored 10 points: credit note CN-n1 voided; "
            "reversal -6 Reversed 6 restored points: credit note CN-n1 voided");
  // Once: a second give-back moves nothing.
  auto again = give_back("n1");
  // The give-back writes keys of its own starting with "void:", and finding them makes the repeat
  // a success with zeros.
  EXPECT_EQ(again->points_returned + again->points_taken_again, 0);
  EXPECT_EQ(points("c"), 496);

  // The sale then cancelled whole takes back what is left and gives back
  // the 54 redeemed points not yet back: 60 less n2's 6.
  exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o-1'");
  auto full = on_conn([](db::Connection& conn) { return reverse_order_loyalty(conn, "o-1"); });
  // Of the 100 earned, 10 are still reversed by n2, so 90 are left. The voided n1 counts for
  // nothing any more.
  EXPECT_EQ(full->points_reversed, 90);
  EXPECT_EQ(full->points_restored, 54);
  EXPECT_EQ(points("c"), 496 - 90 + 54);
  expect_ledger_matches("c", 500);
  // Refunded whole, by parts and then the rest: all it earned is back, all it redeemed given back.
  EXPECT_EQ(count("SELECT -SUM(points) FROM loyalty_transactions WHERE order_id = 'o-1' AND reference_id IS NOT NULL"),
            100 - 60);
}

// Giving the earned points back has no limit, but spending the restored ones again stops at what
// the customer holds after that.
TEST_F(RefundedPointsTest, AVoidSpendsAgainOnlyWhatTheBalanceStillHolds) {
  ASSERT_EQ(*refund("n1", 2), 20);  // two units: 20 back, 12 redeemed given back
  EXPECT_EQ(points("c"), 492);
  // Spent since, but for 5.
  exec("UPDATE customers SET loyalty_points = 5 WHERE id = 'c'");
  auto back = give_back("n1");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->points_returned, 20);
  EXPECT_EQ(back->points_taken_again, 12);
  // 5 + 20 - 12 = 13. The 20 come in first; with the 5 alone the 12 could not have been covered.
  EXPECT_EQ(points("c"), 13);
  // The void is recorded by hand, so that n1 no longer stands when the same two units are refunded
  // under n2.
  exec("UPDATE credit_notes SET status = 'voided' WHERE id = 'n1'");
  exec("UPDATE customers SET loyalty_points = 3 WHERE id = 'c'");
  // The same units refunded again take their share again, whatever she
  // holds: what she spent of it she owes.
  ASSERT_EQ(*refund("n2", 2), 20);
  EXPECT_EQ(points("c"), -5);  // 3 + 12 given back - 20
  exec("UPDATE credit_notes SET status = 'voided' WHERE id = 'n2'");
  // A debt deep enough that the 20 returned points leave just 5 to spend.
  exec("UPDATE customers SET loyalty_points = -15 WHERE id = 'c'");
  back = give_back("n2");
  EXPECT_EQ(back->points_returned, 20);
  // The remaining 7 are not turned into debt, so the balance ends at 0.
  EXPECT_EQ(back->points_taken_again, 5);  // -15 + 20 held, of the 12
  EXPECT_EQ(points("c"), 0);
}

// A note refunded before the keys named their notes: its key is its own
// when no other note refunded just its lines, and then the void gives it
// back; where two notes share the lines, neither is sure to be its own.
TEST_F(RefundedPointsTest, ANoteRefundedBeforeTheKeysNamedItIsGivenBackWhereItIsAloneWithItsLines) {
  note("old");
  // The call without a note id writes the key without its last part, "partial_reversal:o-1:i-1",
  // which is the form the older notes have.
  auto legacy = on_conn([](db::Connection& conn) { return reverse_order_loyalty_partial(conn, "o-1", {"i-1"}); });
  ASSERT_EQ(*legacy, 40);  // the old share: the whole line
  // The line is worth 400 of the 1000: 400 x 0.1 = 40 earned points go, and 60 x 0.4 = 24 redeemed
  // points come back.
  EXPECT_EQ(points("c"), 500 - 40 + 24);
  auto back = give_back("old");
  // With a single note for this line, the key without a note id can be matched to it, and the void
  // puts back 484 + 40 - 24 = 500.
  EXPECT_EQ(back->points_returned, 40);
  EXPECT_EQ(back->points_taken_again, 24);
  EXPECT_EQ(points("c"), 500);
  EXPECT_EQ(order_figures(), "0|0.0");

  // Removes the marks of the give-back above. Otherwise the zeros below could come from the
  // once-only key and not from the two notes sharing a line.
  exec("DELETE FROM loyalty_transactions WHERE reference_id LIKE 'void:%'");
  note("other");
  // Neither note gets anything: the shared key does not tell which of them it belongs to, and a
  // guess could return points to the wrong one.
  back = give_back("old");
  EXPECT_EQ(back->points_returned + back->points_taken_again, 0);
  back = give_back("other");
  EXPECT_EQ(back->points_returned + back->points_taken_again, 0);
}

// Adds customers with a chosen idle time. It keeps the 12 months set by LoyaltyTest, so 11 months
// is not yet due and 13 months is.
class ExpiryTest : public LoyaltyTest {
 protected:
  // `activity` is an SQLite modifier relative to now ("-13 months"), or empty for none.
  void idle(const std::string& id, int points, const std::string& activity, int active = 1) {
    customer(id, points);
    // Creation is set to ten days ago, so a customer without activity counts 0 months. An empty
    // modifier leaves the activity column as customer() left it.
    exec("UPDATE customers SET is_active = " + std::to_string(active) + ", created_at = datetime('now', '-10 days')" +
         (activity.empty() ? std::string() : ", last_loyalty_activity_at = datetime('now', '" + activity + "')") +
         " WHERE id = '" + id + "'");
  }
  Result<models::CustomerPointsExpiry> expire(const std::string& id) {
    return on_conn([&](db::Connection& conn) { return expire_inactive_points(conn, id); });
  }
};

// Three of the six qualify: "recent" is under 12 months, "empty" has nothing to lose and "gone" is
// not active. A customer with points and no recorded activity qualifies whatever her age.
TEST_F(ExpiryTest, CandidatesAreActiveWithPointsAndIdleBeyondTheSetting) {
  idle("recent", 100, "-11 months");
  idle("old", 120, "-13 months");
  idle("older", 50, "-20 months");
  idle("never", 40, "");
  idle("empty", 0, "-13 months");
  idle("gone", 90, "-13 months", 0);
  auto found = on_conn([](db::Connection& conn) { return find_expiry_candidates(conn); });
  ASSERT_TRUE(found.ok()) << found.error();
  // Joining id and months into one string checks the selection, the order and the month count in a
  // single comparison.
  std::vector<std::string> ids;
  for (const auto& c : *found) ids.push_back(c.id + ":" + std::to_string(c.months_inactive));
  // Never active first (months counted from creation), then oldest activity first.
  EXPECT_EQ(ids, (std::vector<std::string>{"never:0", "older:20", "old:13"}));
  EXPECT_FALSE((*found)[0].last_loyalty_activity_at.has_value());
  EXPECT_EQ((*found)[2].loyalty_points, 120);
}

// The key holds the customer and the calendar month, so a second expiry in the same month is
// refused even when new points have come in.
TEST_F(ExpiryTest, OneExpiryPerCustomerAndMonth) {
  idle("old", 120, "-13 months");
  auto first = expire("old");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->points_expired, 120);
  // A real expiry sets neither flag; one flag marks a customer done this month, the other a
  // customer who was passed over.
  EXPECT_FALSE(first->already_expired || first->expiry_skipped);
  EXPECT_EQ(points("old"), 0);
  EXPECT_EQ(text("SELECT transaction_type || '|' || points || '|' || balance_after || '|' || reference_id || '|' || "
                 "description || '|' || COALESCE(order_id, 'none') FROM loyalty_transactions"),
            "expire|-120|0|expire:old:" + text("SELECT strftime('%Y-%m', 'now')") +
                "|Points expired due to 12 months of inactivity|none");
  // New points within the same month: the existing key keeps them from being expired, and the call
  // reports a success with 0.
  exec("UPDATE customers SET loyalty_points = 30 WHERE id = 'old'");
  auto second = expire("old");
  EXPECT_TRUE(second->already_expired);
  EXPECT_EQ(second->points_expired, 0);
  EXPECT_EQ(points("old"), 30);
  EXPECT_EQ(ledger_rows(), 1);
}

// Not being due is a success marked as skipped, while an unknown or inactive customer is an error.
TEST_F(ExpiryTest, OnlyDueCustomersLosePoints) {
  idle("recent", 100, "-11 months");
  idle("empty", 0, "-13 months");
  idle("gone", 90, "-13 months", 0);
  // A customer who is not due keeps the points, whoever asks for the expiry.
  EXPECT_TRUE(expire("recent")->expiry_skipped);
  EXPECT_EQ(points("recent"), 100);
  EXPECT_TRUE(expire("empty")->expiry_skipped);
  EXPECT_EQ(expire("gone").error().rfind("Customer not found or inactive: ", 0), 0u);
  EXPECT_EQ(expire("nobody").error().rfind("Customer not found or inactive: ", 0), 0u);
  EXPECT_EQ(ledger_rows(), 0);

  for (const char* off : {"loyalty_enabled = 0", "points_expiry_months = 0"}) {
    // Both switches are put back on first, so that each pass tests one of them alone.
    exec("UPDATE settings SET loyalty_enabled = 1, points_expiry_months = 12");
    exec(std::string("UPDATE settings SET ") + off);
    // Gives each pass a customer of its own, "old-a" and then "old-b", who would be due if expiry
    // were on.
    idle(std::string("old-") + (off[0] == 'l' ? "a" : "b"), 50, "-20 months");
    // An unknown customer is skipped here and not reported as an error, so the settings are
    // checked before the customer is looked up.
    EXPECT_TRUE(expire("nobody")->expiry_skipped) << off;
    EXPECT_TRUE(on_conn([](db::Connection& conn) { return find_expiry_candidates(conn); })->empty()) << off;
    auto batch = on_conn([](db::Connection& conn) { return expire_points_batch(conn); });
    EXPECT_EQ(batch->customers_processed, 0) << off;
    EXPECT_TRUE(batch->results.empty()) << off;
  }
}

// The ledger row and the balance have to change together: points must not vanish without a row
// that explains it.
TEST_F(ExpiryTest, AnExpiryThatCannotWriteItsLedgerRowKeepsThePoints) {
  idle("old", 120, "-13 months");
  exec("CREATE TRIGGER no_ledger BEFORE INSERT ON loyalty_transactions BEGIN SELECT RAISE(ABORT, 'ledger full'); END");
  auto failed = expire("old");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("Failed to create loyalty transaction: ", 0), 0u) << failed.error();
  EXPECT_EQ(points("old"), 120);
  exec("DROP TRIGGER no_ledger");
  // The failed attempt left no key behind, so the same month can still be tried again once the
  // ledger can be written.
  EXPECT_EQ(expire("old")->points_expired, 120);
}

// Each customer is handled apart from the others, so one failure does not undo or stop the rest.
// Processed equals expired plus skipped: 3 = 1 + 2.
TEST_F(ExpiryTest, TheBatchCountsAddUpAndStepsOverAFailure) {
  idle("a", 100, "-13 months");
  idle("b", 200, "-14 months");
  idle("c", 300, "-15 months");
  // "b" was expired already this month (a row written by another terminal, say).
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, reference_id) "
       "VALUES ('lt_b', 'b', 'expire', -1, 0, 'expire:b:' || strftime('%Y-%m', 'now'))");
  // "c" cannot be written.
  exec("CREATE TRIGGER keep_c BEFORE UPDATE OF loyalty_points ON customers WHEN OLD.id = 'c' "
       "BEGIN SELECT RAISE(ABORT, 'locked'); END");
  auto batch = on_conn([](db::Connection& conn) { return expire_points_batch(conn); });
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ(batch->customers_processed, 3);
  EXPECT_EQ(batch->customers_expired, 1);
  // Two kinds of outcome share this count: "b", who was done already this month, and "c", whose
  // update failed.
  EXPECT_EQ(batch->customers_skipped, 2);
  EXPECT_EQ(batch->total_points_expired, 100);
  ASSERT_EQ(batch->results.size(), 3u);
  EXPECT_EQ(batch->results[0].customer_id, "c");  // oldest activity first
  // The failure shows up just as a skipped result; the batch itself still succeeds.
  EXPECT_TRUE(batch->results[0].expiry_skipped);
  EXPECT_TRUE(batch->results[1].already_expired);
  EXPECT_EQ(batch->results[2].points_expired, 100);
  EXPECT_EQ(points("c"), 300);
  // The ledger must not keep a row for points that were not taken from the balance.
  EXPECT_EQ(ledger_rows("customer_id = 'c'"), 0);
  EXPECT_EQ(points("a"), 0);
}

TEST_F(LoyaltyTest, StandingShowsTheWayToTheNextTier) {
  customer("silver", 120, "Silver", 2000);
  customer("top", 0, "Platinum", 40000);
  customer("renamed", 5, "Diamond", 100);
  auto silver = on_conn([](db::Connection& conn) { return build_customer_loyalty(conn, "silver"); });
  ASSERT_TRUE(silver.ok()) << silver.error();
  EXPECT_EQ(silver->tier_id, "tier_silver");
  EXPECT_EQ(silver->multiplier, 1.25);
  EXPECT_EQ(silver->next_tier_name, "Gold");
  EXPECT_EQ(silver->next_tier_threshold, 8000);
  // The next threshold less the lifetime spend: 8000 - 2000 = 6000.
  EXPECT_EQ(silver->amount_to_next_tier, 6000);
  auto top = on_conn([](db::Connection& conn) { return build_customer_loyalty(conn, "top"); });
  // At the highest tier there is no next step, so all three optionals stay empty.
  EXPECT_FALSE(top->next_tier_name || top->next_tier_threshold || top->amount_to_next_tier);
  auto renamed = on_conn([](db::Connection& conn) { return build_customer_loyalty(conn, "renamed"); });
  // An unknown tier name falls back to the id and multiplier of Bronze but keeps the stored name
  // for display.
  EXPECT_EQ(renamed->tier_id, "tier_bronze");
  EXPECT_EQ(renamed->tier_name, "Diamond");
  EXPECT_EQ(renamed->multiplier, 1.0);
  auto missing = on_conn([](db::Connection& conn) { return build_customer_loyalty(conn, "nobody"); });
  EXPECT_EQ(missing.error().rfind("Customer not found: ", 0), 0u);

  // Twelve rows one day apart, so that the list has more than it can show and a clear newest-first
  // order.
  for (int i = 0; i < 12; ++i) {
    exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, created_at) "
         "VALUES ('lt_" + std::to_string(i) + "', 'silver', 'earn', " + std::to_string(i) + ", 0, "
         "datetime('2025-01-01', '+" + std::to_string(i) + " days'))");
  }
  exec("UPDATE settings SET loyalty_enabled = 0");  // the standing does not read the settings
  auto recent = on_conn([](db::Connection& conn) { return build_customer_loyalty(conn, "silver"); });
  // The list stops at ten: lt_11 comes first, lt_2 last, and the two oldest drop out.
  ASSERT_EQ(recent->recent_transactions.size(), 10u);
  EXPECT_EQ(recent->recent_transactions.front().id, "lt_11");
  EXPECT_EQ(recent->recent_transactions.back().id, "lt_2");
}

TEST_F(LoyaltyTest, PreviewEarnsOnTheGrandTotalAsThePaymentDoes) {
  customer("silver", 0, "Silver");
  insert_order("o-1", "takeaway");
  // The grand total is already net of the discount: the preview must not take it off again.
  exec("UPDATE orders SET grand_total = 500, discount_amount = 50, customer_id = 'silver' WHERE id = 'o-1'");
  insert_order("o-anon", "takeaway");
  exec("UPDATE orders SET grand_total = 99.99 WHERE id = 'o-anon'");
  auto preview = [&](const std::string& id) {
    return on_conn([&](db::Connection& conn) { return preview_order_points(conn, id); });
  };
  auto p = preview("o-1");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->base_points, 50);
  // 500 x 0.1 = 50, times 1.25 is 62.5, floored to 62. The bonus is the difference, 12. Taking the
  // discount of 50 off again would start from 45.
  EXPECT_EQ(p->total_points, 62);
  EXPECT_EQ(p->bonus_points, 12);
  EXPECT_EQ(p->tier_name, "Silver");
  // The payment earns the same on the same order.
  auto earned = on_conn([](db::Connection& conn) { return earn_order_loyalty(conn, "silver", "o-1", 500, {}); });
  // The preview and the payment have to use the same two floors, or the guest is promised a
  // different number than she gets.
  EXPECT_EQ(*earned, p->total_points);

  auto anon = preview("o-anon");
  // 99.99 x 0.1 is floored to 9. An order without a customer is shown at Bronze with x1.
  EXPECT_EQ(anon->base_points, 9);
  EXPECT_EQ(anon->multiplier, 1.0);
  EXPECT_EQ(anon->tier_name, "Bronze");
  EXPECT_EQ(preview("o-none").error().rfind("Order not found: ", 0), 0u);

  exec("UPDATE settings SET loyalty_enabled = 0");
  // The order does not exist, yet the call succeeds: with loyalty off the preview returns zeros
  // before it looks for the order.
  auto off = preview("o-none");
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off->total_points + off->base_points + off->bonus_points, 0);
  EXPECT_EQ(off->tier_name, "Bronze");
}

// The maximum is the capped value turned back into points: 50% of 1000 is 500, and 500 / 0.1 =
// 5000. It does not depend on the balance, so a customer with 730 points sees 5000 as well.
TEST_F(LoyaltyTest, RedemptionCheckVerdicts) {
  customer("rich", 8000);
  customer("poor", 0);
  customer("some", 730);
  struct Case {
    const char* customer;
    std::int32_t requested;
    double total;
    bool eligible;
    std::int32_t maximum;
    std::int32_t actual;
    double discount;
    const char* reason;
  } cases[] = {
      {"rich", 6000, 1000, true, 5000, 5000, 500.0, nullptr},
      {"some", 730, 1000, true, 5000, 730, 73.0, nullptr},
      {"poor", 0, 1000, false, 5000, 0, 0, "No points available"},
      {"some", 0, 1000, false, 5000, 0, 0, "Points to redeem must be positive"},
      {"some", -5, 1000, false, 5000, -5, -0.5, "Points to redeem must be positive"},
      {"some", 100, 0, false, 0, 0, 0, "Cannot redeem points on this order"},
  };
  // The table also fixes the order of the checks: with no points and a request of 0, the empty
  // balance is the reason given. The figures are filled in on a refusal too, so a request of -5
  // shows a discount of -0.5.
  for (const auto& c : cases) {
    auto r = on_conn([&](db::Connection& conn) { return check_redemption_allowed(conn, c.customer, c.requested, c.total); });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->eligible, c.eligible) << c.customer << " " << c.requested;
    EXPECT_EQ(r->max_redeemable_points, c.maximum) << c.customer << " " << c.requested;
    EXPECT_EQ(r->actual_points_to_redeem, c.actual) << c.customer << " " << c.requested;
    EXPECT_DOUBLE_EQ(r->discount_amount, c.discount) << c.customer << " " << c.requested;
    EXPECT_EQ(r->reason.value_or("none"), c.reason ? c.reason : "none") << c.customer << " " << c.requested;
  }
  auto missing = on_conn([](db::Connection& conn) { return check_redemption_allowed(conn, "nobody", 5, 100); });
  EXPECT_EQ(missing.error().rfind("Customer not found: ", 0), 0u);
  exec("UPDATE settings SET loyalty_enabled = 0");
  // The switch is read before the customer, so an unknown id gets a reason here and not the error
  // above.
  auto off = on_conn([](db::Connection& conn) { return check_redemption_allowed(conn, "nobody", 5, 100); });
  EXPECT_EQ(off->reason, "Loyalty program is not enabled");
  EXPECT_EQ(off->available_points, 0);
}

TEST_F(LoyaltyTest, SettingsWithoutFallbacks) {
  exec("UPDATE settings SET loyalty_enabled = 2");
  // The value 2 reads as off: the flag is not a test for non-zero.
  EXPECT_FALSE(on_conn([](db::Connection& conn) { return load_loyalty_settings(conn); })->loyalty_enabled);
  exec("UPDATE settings SET points_per_rupee = NULL");
  auto broken = on_conn([](db::Connection& conn) { return load_loyalty_settings(conn); });
  // A missing rate is an error and not a default, so a broken settings row cannot quietly earn
  // points at a made-up rate.
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Failed to get loyalty settings: ", 0), 0u) << broken.error();
}

}  // namespace
}  // namespace tavolyn::loyalty
