// The bills the till raises as paid beyond their total, whichever way they
// got there: by this till's commands, by another till's rows as they arrive,
// or by any other writer of a payment or an order.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/payments/commands.hpp"
#include "records/payments/payment_store.hpp"

namespace tavolyn::testing {
namespace {

class OverpaidOrdersTest : public CancellationsTest {
 protected:
  // "order=amount to refund" of every order the till raises, by order id.
  std::map<std::string, double> raised() {
    // Returns an empty map if the command fails, after recording the failure, since a function
    // with a return value can't use ASSERT.
    auto listed = payments::get_overpaid_orders_command(ctx_, {owner_});
    EXPECT_TRUE(listed.ok()) << listed.error();
    std::map<std::string, double> out;
    if (!listed.ok()) return out;
    for (const auto& o : *listed) {
      // Checks each row against itself: the amount to refund must be its own paid less its own
      // total, within half a paisa to allow for floating point.
      EXPECT_NEAR(o.total_paid - o.grand_total, o.overpaid, 0.005) << o.order_id;
      // Keyed by order id, so comparing two maps says nothing of the list's order; the last test
      // looks at that.
      out[o.order_id] = o.overpaid;
    }
    return out;
  }

  // A takeaway of lines at 5 %, its totals as the order commands make them.
  std::string order_of(const std::string& tag, const std::vector<double>& lines, int quantity = 1) {
    // Line ids are made from the tag, so orders in one test need different tags: "cut" with two
    // lines gives l-cut0 and l-cut1.
    auto order = create("takeaway");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string line = "l-" + tag + std::to_string(i);
      insert_line(order.id, line, lines[i], 5);
      // The line's total stays as given and the unit price is worked out from it: 500 with a
      // quantity of 2 becomes two at 250.
      exec("UPDATE order_items SET quantity = " + std::to_string(quantity) + ", unit_price = " +
           std::to_string(lines[i] / quantity) + " WHERE id = '" + line + "'");
    }
    // Comes after the lines are stored and corrected, since the totals are made from them: 500 at
    // 5 % gives 525.
    recalculate(order.id);
    return order.id;
  }

  // A payment as it arrives from another till.
  void received(const std::string& id, const std::string& order_id, double amount,
                const std::string& status = "completed") {
    models::Payment p;
    p.id = id;
    p.order_id = order_id;
    p.amount = amount;
    p.payment_method = "upi";
    p.status = status;
    p.created_at = "2025-03-14T09:10:00+05:30";
    p.terminal_id = "T2";
    auto c = db().lock();
    ASSERT_TRUE(c.ok());
    // Goes past the payment command, which refuses an amount above the remaining balance, so a
    // bill can end up overpaid. Sending a known id again with another status plays the later copy
    // of the same payment.
    auto written = payments::insert_received_payment(**c, p);
    ASSERT_TRUE(written.ok()) << written.error().text();
  }
};

// Step by step over a day's bills, the whole list after each: what was taken
// beyond a bill by its completed payments, rounded to the paisa, on an order
// not cancelled; a refund given from a payment does not change it, since the
// payment itself still stands.
TEST_F(OverpaidOrdersTest, EveryWayABillIsPaidBeyondItsTotalIsRaisedAndEveryWayBackClearsIt) {
  const std::string exact = paid_takeaway_714("exact");
  // A quantity of two leaves one piece to refund and one to keep in the partial refund below.
  const std::string apart = order_of("apart", {500}, 2);  // 525.00
  const std::string part = order_of("part", {680});    // 714.00
  const std::string cut = order_of("cut", {680, 100});  // 819.00
  // Paid 105.004 further down, which rounds to 105.00 and is not raised, then 105.01, which is
  // raised by 0.01.
  const std::string odd = order_of("odd", {100});      // 105.00
  // Filled by the refund step and read by the step that voids it. The lambdas capture by
  // reference, so the later one sees the id; a copy would have been taken while it was still
  // empty.
  std::string note;

  struct Case {
    const char* what;
    std::function<void()> write;
    std::map<std::string, double> raised;
  };
  // The steps run in this order on the same five orders, and each map is the whole list after its
  // step, so moving or dropping one changes what the later ones must expect.
  const Case cases[] = {
      {"a bill paid exactly in two payments", [] {}, {}},
      {"a bill paid in full here and again on a till it could not reach",
       [&] {
         pay(apart, "p-apart", 525, "cash", "2025-03-14 09:05:00");
         exec("UPDATE orders SET status = 'paid' WHERE id = '" + apart + "'");
         received("p-apart-t2", apart, 525);
       },
       {{apart, 525}}},
      {"a bill paid in part here and whole on the other till",
       [&] {
         // 400 here and 714 there make 1114 on a bill of 714, which leaves 400 too much.
         pay(part, "p-part", 400, "cash", "2025-03-14 09:05:00");
         received("p-part-t2", part, 714);
       },
       {{apart, 525}, {part, 400}}},
      {"a payment received cancelled beside a bill paid exactly",
       [&] { received("p-exact-t2", exact, 714, "cancelled"); }, {{apart, 525}, {part, 400}}},
      {"the other till's payment then cancelled there, its cancellation received",
       [&] { received("p-part-t2", part, 714, "cancelled"); }, {{apart, 525}}},
      {"a part paid here while a till cut off took a line off, its copy of the lines received",
       [&] {
         // 750 is less than the bill's 819. Without the line of 100 the bill is 680 at 5 %, or
         // 714, and the same payment is now 36 too much.
         pay(cut, "p-cut", 750, "card", "2025-03-14 09:05:00");
         exec("DELETE FROM order_items WHERE order_id = '" + cut + "' AND total_price = 100");
         recalculate(cut);
       },
       {{apart, 525}, {cut, 36}}},
      {"a part of an overpaid bill refunded",
       [&] {
         models::PartialRefundInput in;
         in.reason = "Cold food";
         in.manager_pin = "1234";
         in.items = {{text("SELECT id FROM order_items WHERE order_id = '" + apart + "'"), 1}};
         auto done = cancellations::partial_refund_order_command(ctx_, {owner_, apart, in});
         ASSERT_TRUE(done.ok()) << done.error();
         note = done->credit_note.id;
       },
       {{apart, 525}, {cut, 36}}},
      {"and that refund's note voided",
       [&] {
         auto voided = cancellations::void_credit_note_command(ctx_, {owner_, note, "Wrong table", "1234"});
         ASSERT_TRUE(voided.ok()) << voided.error();
       },
       {{apart, 525}, {cut, 36}}},
      {"the payment taken twice given back",
       [&] {
         // Takes back one of the two payments of 525, so the other covers the bill exactly and the
         // order leaves the list.
         auto given_back = payments::cancel_payment_command(ctx_, {owner_, "p-apart-t2", "Taken twice"});
         ASSERT_TRUE(given_back.ok()) << given_back.error();
       },
       {{cut, 36}}},
      {"half a paisa beyond the bill", [&] { pay(odd, "p-odd", 105.004, "cash", "2025-03-14 09:05:00"); },
       {{cut, 36}}},
      {"a paisa beyond it", [&] { exec("UPDATE payments SET amount = 105.01 WHERE id = 'p-odd'"); },
       {{cut, 36}, {odd, 0.01}}},
      {"another till's copy of a paid bill arrives with a line fewer",
       [&] { exec("UPDATE orders SET grand_total = 300, subtotal = 285.71 WHERE id = '" + exact + "'"); },
       {{cut, 36}, {odd, 0.01}, {exact, 414}}},
      {"and then with it again, the whole row written anew",
       [&] {
         // REPLACE removes the old row and inserts a new one, a different write from the UPDATE in
         // the step before. The total is 714 again, equal to what was paid, so the 414 goes away.
         exec("INSERT OR REPLACE INTO orders (id, order_number, order_type, status, grand_total, business_date, "
              "created_at, updated_at) SELECT id, order_number, order_type, status, 714, business_date, created_at, "
              "updated_at FROM orders WHERE id = '" + exact + "'");
       },
       {{cut, 36}, {odd, 0.01}}},
      {"an overpaid order cancelled", [&] { exec("UPDATE orders SET status = 'cancelled' WHERE id = '" + cut + "'"); },
       {{odd, 0.01}}},
      {"its cancellation undone by a received copy",
       [&] { exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + cut + "'"); },
       {{cut, 36}, {odd, 0.01}}},
      {"a payment moved to another order",
       [&] { exec("UPDATE payments SET order_id = '" + exact + "' WHERE id = 'p-odd'"); },
       {{cut, 36}, {exact, 105.01}}},
      {"an order removed with its payments and lines",
       [&] {
         // The rows that point at the order go first and the order last, so no step leaves them
         // without it.
         exec("DELETE FROM payments WHERE order_id = '" + exact + "'");
         exec("DELETE FROM order_items WHERE order_id = '" + exact + "'");
         exec("DELETE FROM order_tax_breakdown WHERE order_id = '" + exact + "'");
         exec("DELETE FROM orders WHERE id = '" + exact + "'");
       },
       {{cut, 36}}},
  };
  for (const auto& c : cases) {
    // Names the step in a failure message. As the steps build on each other, the first one that
    // fails is the one to look into.
    SCOPED_TRACE(c.what);
    c.write();
    // The amounts are compared exactly, so they must come back rounded: 105.01 - 105 in floating
    // point is not quite 0.01 and would fail here.
    EXPECT_EQ(raised(), c.raised);
  }
}

// Oldest first, by when each order was opened.
TEST_F(OverpaidOrdersTest, TheListIsOldestFirst) {
  // Made in the order b, a, c but opened at 12:00, 10:00 and 11:00, so the expected a, c, b
  // matches neither the order of making nor that of the tags.
  const std::string opened[] = {order_of("b", {100}), order_of("a", {100}), order_of("c", {100})};
  const char* at[] = {"2025-03-14T12:00:00+05:30", "2025-03-14T10:00:00+05:30", "2025-03-14T11:00:00+05:30"};
  for (int i = 0; i < 3; ++i) {
    exec("UPDATE orders SET created_at = '" + std::string(at[i]) + "' WHERE id = '" + opened[i] + "'");
    // Each bill of 105 is paid here and again on the other till. The payments here share one time,
    // so they can't explain the order of the list.
    pay(opened[i], "p-" + std::to_string(i), 105, "cash", "2025-03-14 12:05:00");
    received("p-t2-" + std::to_string(i), opened[i], 105);
  }
  auto listed = payments::get_overpaid_orders_command(ctx_, {owner_});
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> ids;
  for (const auto& o : *listed) ids.push_back(o.order_id);
  EXPECT_EQ(ids, (std::vector<std::string>{opened[1], opened[2], opened[0]}));
}

}  // namespace
}  // namespace tavolyn::testing
