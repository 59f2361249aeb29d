// What goes back of a bill, over any run of its refunds: bills of a few
// lines (now and then one with its own discount), some with a bill discount
// or an offer, some with a service or packaging charge and some paid
// partly with her points, paid in one to three
// parts (cash, card, UPI, the customer's account, in paise as splits come),
// then partial refunds of random lines by a random method (and of a
// service or packaging charge alone, once its lines are back) and, now and
// then, a whole refund of the rest. After every step the money stays within
// what was paid, payment by payment, by the method it was paid by and in sum
// with what went back to her account; her account gets back exactly the
// refunds that name it; each refund's cash is off its value by one rounding
// at most; her points go back no further than the bill moved them. And a
// bill refunded line by line ends where the same bill refunded whole does.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cancellations/cancellations_fixture.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/loyalty/loyalty.hpp"

namespace tavolyn::testing {
namespace {

using commands::RefundOrderInput;
using models::PartialRefundInput;

const char* const kMethods[] = {"cash", "card", "upi", "credit"};
const char* const kChosen[] = {nullptr, "cash", "card", "upi"};

// SQL: whether a stored amount holds a fraction of a paisa.
std::string beyond_the_paisa(const std::string& column) {
  return "ABS(" + column + " * 100 - ROUND(" + column + " * 100)) > 1e-6";
}

class RefundSequencesTest : public CancellationsTest {
 protected:
  void SetUp() override {
    CancellationsTest::SetUp();
    // A point pays 0.25, up to half a bill.
    exec("UPDATE settings SET loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.25, "
         "max_redemption_percent = 50");
  }
  void add_customer(const std::string& id, int n) {
    exec("INSERT INTO customers (id, phone, name, credit_limit, credit_balance) VALUES ('" + id + "', '98" +
         std::to_string(10000000 + n) + "', 'Guest " + id + "', 100000, 0)");
  }

  // Whole paise of one figure the query reads for the order ?1.
  std::int64_t paise(const std::string& sql, const std::string& order) {
    auto c = db().lock();
    return (*c)->query_one<std::int64_t>("SELECT CAST(ROUND(COALESCE((" + sql + "), 0) * 100) AS INTEGER)", order)
        .value_or(-999999);
  }
  std::int64_t number(const std::string& sql, const std::string& order) {
    auto c = db().lock();
    return (*c)->query_one<std::int64_t>(sql, order).value_or(-1);
  }

  // A bill of 1-3 lines of 1-3 units (one in four with a discount of its
  // own), one in two with a bill discount or an offer and one in two paid
  // partly by points she was given for it, paid whole in 1-3 parts and
  // earning her points; the customer `customer` owes what went on her
  // account. The same `rng` state makes the same bill.
  std::string paid_bill(std::mt19937& rng, const std::string& tag, const std::string& customer) {
    const auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto order = create("takeaway");
    exec("UPDATE orders SET customer_id = '" + customer + "' WHERE id = '" + order.id + "'");
    const int lines = draw(1, 3);
    const double rates[] = {5, 12, 18};
    for (int l = 0; l < lines; ++l) {
      const std::string id = "l-" + tag + "-" + std::to_string(l);
      const double unit = draw(2000, 40000) / 100.0;
      const int quantity = draw(1, 3);
      const double rate = rates[draw(0, 2)];
      const double own_discount = draw(0, 3) == 0 ? draw(1, 2000) / 100.0 : 0;
      insert_line(order.id, id, unit, rate);
      exec("UPDATE order_items SET quantity = " + std::to_string(quantity) + ", discount_amount = " +
           std::to_string(own_discount) + ", total_price = unit_price * " + std::to_string(quantity) + " - " +
           std::to_string(own_discount) + " WHERE id = '" + id + "'");
    }
    recalculate(order.id);
    // One bill in three a service charge, one in three of those a packaging
    // charge too: read off the lines, so the draws stay those of the bill.
    if (const std::int64_t lines_paise = paise("SELECT subtotal FROM orders WHERE id = ?1", order.id);
        lines_paise % 3 == 0) {
      exec("UPDATE orders SET service_charge_override = " + std::to_string(lines_paise / 20 / 100.0) +
           (lines_paise % 9 == 0 ? ", packaging_charge_override = 20" : "") + " WHERE id = '" + order.id + "'");
      recalculate(order.id);
    }
    const int reduction = draw(0, 3);  // a bill discount, an offer (never both: the till refuses that), or none
    const double off = paise("SELECT subtotal FROM orders WHERE id = ?1", order.id) * draw(1, 30) / 10000.0;
    if (reduction == 1 || reduction == 2) {
      exec(std::string("UPDATE orders SET ") + (reduction == 1 ? "discount_amount" : "offer_discount_amount") + " = " +
           std::to_string(off) + " WHERE id = '" + order.id + "'");
    }
    if (const int points = draw(0, 1) * draw(10, 400); points > 0) {
      exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
           "('lt-" + tag + "', '" + customer + "', 'restore', " + std::to_string(points) + ", " +
           std::to_string(points) + ")");
      exec("UPDATE customers SET loyalty_points = " + std::to_string(points) + " WHERE id = '" + customer + "'");
      exec("UPDATE orders SET loyalty_points_redeemed = " + std::to_string(points) + " WHERE id = '" + order.id + "'");
      auto c = db().lock();
      auto redeemed = loyalty::redeem_loyalty_points(**c, customer, order.id, points, std::nullopt);
      EXPECT_TRUE(redeemed.ok()) << redeemed.error();
    }
    recalculate(order.id);
    std::int64_t left = paise("SELECT grand_total FROM orders WHERE id = ?1", order.id);
    const int parts = std::uniform_int_distribution<int>(1, 3)(rng);
    bool on_account = false;
    for (int k = 0; k < parts && left > 0; ++k) {
      std::int64_t part = k + 1 == parts ? left : std::uniform_int_distribution<std::int64_t>(1, left)(rng);
      std::string method = kMethods[std::uniform_int_distribution<int>(0, 3)(rng)];
      if (method == "credit" && on_account) method = "cash";
      const std::string pid = "p-" + tag + "-" + std::to_string(k);
      pay(order.id, pid, part / 100.0, method, "2025-03-14 09:0" + std::to_string(k) + ":00");
      if (method == "credit") {
        on_account = true;
        exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id) "
             "VALUES ('ct-" + tag + "', '" + customer + "', 'charge', " + std::to_string(part / 100.0) + ", " +
             std::to_string(part / 100.0) + ", '" + order.id + "')");
        exec("UPDATE customers SET credit_balance = " + std::to_string(part / 100.0) + " WHERE id = '" + customer +
             "'");
      }
      left -= part;
    }
    exec("UPDATE orders SET status = 'paid' WHERE id = '" + order.id + "'");
    const double bill = paise("SELECT grand_total FROM orders WHERE id = ?1", order.id) / 100.0;
    auto c = db().lock();
    auto earned = loyalty::earn_order_loyalty(**c, customer, order.id, bill, std::nullopt);
    EXPECT_TRUE(earned.ok()) << earned.error();
    return order.id;
  }

  // The bill's lines with units left to refund, and how many.
  std::vector<std::pair<std::string, int>> open_lines(const std::string& order) {
    const auto lines = text("SELECT group_concat(id || ':' || (quantity - COALESCE(refunded_qty, 0))) FROM "
                            "order_items WHERE order_id = '" + order + "' AND quantity > COALESCE(refunded_qty, 0)");
    std::vector<std::pair<std::string, int>> open;
    if (lines == "<null>") return open;
    for (std::size_t at = 0; at < lines.size();) {
      const auto comma = std::min(lines.find(',', at), lines.size());
      const auto item = lines.substr(at, comma - at);
      const auto colon = item.rfind(':');
      open.emplace_back(item.substr(0, colon), std::stoi(item.substr(colon + 1)));
      at = comma + 1;
    }
    return open;
  }

  // A refund of the charges the bill has left to refund and nothing else; none where it has none.
  std::optional<PartialRefundInput> charges_left(const std::string& order, const char* method) {
    PartialRefundInput in;
    in.reason = "Overcharged";
    in.manager_pin = "1234";
    if (method) in.refund_method = method;
    if (number("SELECT service_charge > 0 AND NOT COALESCE(sc_refunded, 0) FROM orders WHERE id = ?1", order) == 1) {
      in.refund_service_charge = true;
    }
    if (number("SELECT packaging_charge > 0 AND NOT COALESCE(pkg_refunded, 0) FROM orders WHERE id = ?1", order) ==
        1) {
      in.refund_packaging_charge = true;
    }
    if (!in.refund_service_charge && !in.refund_packaging_charge) return std::nullopt;
    return in;
  }

  // The bill's payments and refunds, for the message of a failure.
  std::string money_of(const std::string& order) {
    return text("SELECT (SELECT group_concat(payment_method || ' ' || printf('%.2f', amount), ', ') FROM payments "
                "WHERE order_id = '" + order + "') || ' | ' || COALESCE((SELECT group_concat(line, '; ') FROM "
                "(SELECT n.credit_note_number || ': ' || p.payment_method || '->' || r.refund_method || ' ' || "
                "printf('%.2f%+.2f', r.amount, r.round_off) AS line FROM payment_refunds r JOIN payments p ON p.id = "
                "r.original_payment_id JOIN credit_notes n ON n.id = r.credit_note_id WHERE r.order_id = '" + order +
                "' ORDER BY r.rowid)), 'no refunds')");
  }

  // Whether nothing of the bill is left to refund: refunded whole, or every
  // line of value and every charge given back.
  bool refunded_to_its_end(const std::string& order) {
    return number("SELECT status = 'cancelled' OR (NOT EXISTS (SELECT 1 FROM order_items WHERE order_id = ?1 AND "
                  "total_price > 0 AND COALESCE(refunded_qty, 0) < quantity) AND (service_charge <= 0 OR "
                  "COALESCE(sc_refunded, 0) = 1) AND (packaging_charge <= 0 OR COALESCE(pkg_refunded, 0) = 1)) "
                  "FROM orders WHERE id = ?1",
                  order) == 1;
  }

  void expect_within_what_was_paid(const std::string& order, const std::string& customer, const std::string& step) {
    SCOPED_TRACE(step + "; " + money_of(order));
    constexpr const char* kRefunds = "payment_refunds r JOIN payments p ON p.id = r.original_payment_id";
    // No payment gives back more than it took, in value or in money.
    EXPECT_EQ(number("SELECT COUNT(*) FROM payments p WHERE p.order_id = ?1 AND ("
                     "ROUND((SELECT COALESCE(SUM(r.amount), 0) FROM payment_refunds r WHERE r.original_payment_id = "
                     "p.id AND r.status = 'completed') * 100) > ROUND(p.amount * 100) OR "
                     "ROUND((SELECT COALESCE(SUM(r.amount + r.round_off), 0) FROM payment_refunds r WHERE "
                     "r.original_payment_id = p.id AND r.status = 'completed') * 100) > ROUND(p.amount * 100))",
                     order),
              0);
    // Nor what was paid by one method, whatever method it went back by.
    for (const char* method : kMethods) {
      const std::string m = std::string("'") + method + "'";
      EXPECT_LE(paise(std::string("SELECT SUM(r.amount + r.round_off) FROM ") + kRefunds +
                          " WHERE r.order_id = ?1 AND r.status = 'completed' AND p.payment_method = " + m,
                      order),
                paise("SELECT SUM(amount) FROM payments WHERE order_id = ?1 AND payment_method = " + m, order))
          << method;
    }
    // Her account gets back what the refunds naming it give, and only what was put on it.
    const std::int64_t to_account =
        paise("SELECT SUM(r.amount) FROM payment_refunds r WHERE r.order_id = ?1 AND r.status = 'completed' AND "
              "r.refund_method = 'credit'",
              order);
    const std::int64_t reversed = -paise(
        "SELECT SUM(amount) FROM credit_transactions WHERE order_id = ?1 AND transaction_type = 'reversal'", order);
    EXPECT_EQ(reversed, to_account);
    EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + kRefunds +
                         " WHERE r.order_id = ?1 AND (p.payment_method = 'credit') <> (r.refund_method = 'credit')",
                     order),
              0);
    // In sum: money by every method and her account together.
    const std::int64_t money_back = paise(
        "SELECT SUM(amount + round_off) FROM payment_refunds WHERE order_id = ?1 AND status = 'completed' AND "
        "refund_method <> 'credit'",
        order);
    EXPECT_LE(money_back + reversed, paise("SELECT SUM(amount) FROM payments WHERE order_id = ?1", order));
    // Each refund's cash is rounded once: never half a rupee off its value,
    // unless its value rounded is beyond the money its payments still held
    // (earlier refunds rounded up), and then the whole rupees within that money.
    EXPECT_EQ(number("SELECT COUNT(*) FROM (SELECT SUM(r.amount) AS value, SUM(r.amount + r.round_off) AS back, "
                     "SUM(p.amount - COALESCE((SELECT SUM(e.amount + e.round_off) FROM payment_refunds e WHERE "
                     "e.original_payment_id = p.id AND e.status = 'completed' AND e.rowid < r.rowid AND "
                     "e.credit_note_id IS NOT r.credit_note_id), 0)) AS held "
                     "FROM payment_refunds r JOIN payments p ON p.id = r.original_payment_id WHERE r.order_id = ?1 "
                     "AND r.refund_method = 'cash' GROUP BY r.credit_note_id HAVING back > held + 0.005 OR "
                     "(ROUND(value) <= held + 0.005 AND ABS(back - value) > 0.505) OR (ROUND(value) > held + 0.005 AND "
                     "back <= held - 1))",
                     order),
              0);
    // Every refund's cash is whole rupees, as the drawer pays it.
    EXPECT_EQ(number("SELECT COUNT(*) FROM (SELECT SUM(amount + round_off) AS paid FROM payment_refunds WHERE "
                     "order_id = ?1 AND refund_method = 'cash' GROUP BY credit_note_id) "
                     "WHERE ABS(paid - ROUND(paid)) > 0.001",
                     order),
              0);
    // Every figure of every note is to the paisa, and so is what went back.
    EXPECT_EQ(number("SELECT COUNT(*) FROM credit_notes WHERE original_order_id = ?1 AND (" +
                         std::string(beyond_the_paisa("subtotal")) + " OR " + beyond_the_paisa("tax_amount") + " OR " +
                         beyond_the_paisa("cgst_amount") + " OR " + beyond_the_paisa("sgst_amount") + " OR " +
                         beyond_the_paisa("total_amount") + ")",
                     order),
              0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM credit_note_items ci JOIN credit_notes n ON n.id = ci.credit_note_id "
                     "WHERE n.original_order_id = ?1 AND " + std::string(beyond_the_paisa("ci.total_price")),
                     order),
              0);
    // A bill refunded to its end: every payment got back what it paid, to the
    // paisa where its last refund was not in cash (whose cash is whole rupees
    // within what the payment still held), and its notes are the bill: its
    // taxable value after the discounts with its charges, its tax, what was paid.
    if (refunded_to_its_end(order)) {
      const std::string back =
          "SELECT p.amount AS paid, COALESCE((SELECT SUM(r.amount + r.round_off) FROM payment_refunds r WHERE "
          "r.original_payment_id = p.id AND r.status = 'completed'), 0) AS back, (SELECT l.refund_method FROM "
          "payment_refunds l WHERE l.original_payment_id = p.id AND l.status = 'completed' ORDER BY l.rowid DESC "
          "LIMIT 1) AS last, MAX(0, -COALESCE((SELECT SUM(e.round_off) FROM payment_refunds e WHERE "
          "e.original_payment_id = p.id AND e.status = 'completed' AND e.rowid < (SELECT MAX(l.rowid) FROM "
          "payment_refunds l WHERE l.original_payment_id = p.id AND l.status = 'completed')), 0) - 0.5) AS kept "
          "FROM payments p WHERE p.order_id = ?1";
      // (Earlier cash refunds that rounded down by more than half a rupee in
      // all leave what is beyond it: the last refund pays back at most half a
      // rupee more than its share.)
      EXPECT_EQ(number("SELECT COUNT(*) FROM (" + back + ") WHERE back > paid + 0.001 OR paid - back > kept + "
                       "CASE WHEN last = 'cash' THEN 0.999 ELSE 0.001 END",
                       order),
                0);
      const std::string notes = "FROM credit_notes WHERE original_order_id = ?1 AND status = 'issued'";
      EXPECT_EQ(paise("SELECT SUM(subtotal) " + notes, order),
                paise("SELECT subtotal - discount_amount - offer_discount_amount + service_charge + packaging_charge "
                      "FROM orders WHERE id = ?1",
                      order));
      EXPECT_EQ(paise("SELECT SUM(tax_amount) " + notes, order), paise("SELECT tax_amount FROM orders WHERE id = ?1", order));
      EXPECT_EQ(paise("SELECT SUM(total_amount) " + notes, order),
                paise("SELECT SUM(amount) FROM payments WHERE order_id = ?1", order));
    }
    // Her balance is her ledger's.
    EXPECT_EQ(paise("SELECT credit_balance FROM customers WHERE id = ?1", customer),
              paise("SELECT SUM(amount) FROM credit_transactions WHERE customer_id = ?1", customer));
    // Her points: the refunds take back no more than the bill earned and give
    // back no more than it redeemed, and her figure is her ledger's.
    const auto points = [&](const char* type) {
      return number(std::string("SELECT COALESCE(ABS(SUM(points)), 0) FROM loyalty_transactions WHERE order_id = ?1 "
                                "AND transaction_type = '") + type + "'",
                    order);
    };
    EXPECT_LE(points("reversal"), points("earn"));
    EXPECT_LE(points("restore"), points("redeem"));
    EXPECT_EQ(number("SELECT loyalty_points FROM customers WHERE id = ?1", customer),
              number("SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE customer_id = ?1", customer));
  }
};

TEST_F(RefundSequencesTest, NoRunOfRefundsGivesBackMoreThanWasPaidByAnyMethodOrToTheAccount) {
  constexpr int kBills = 60;
  for (int bill = 0; bill < kBills; ++bill) {
    std::mt19937 rng(7919u * static_cast<unsigned>(bill) + 17u);
    const std::string tag = std::to_string(bill);
    const std::string customer = "cu-" + tag;
    add_customer(customer, bill);
    SCOPED_TRACE("bill " + tag);
    const std::string order = paid_bill(rng, tag, customer);
    const int steps = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int step = 0; step < steps; ++step) {
      const char* method = kChosen[std::uniform_int_distribution<int>(0, 3)(rng)];
      const bool whole = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
      std::string done;
      if (whole) {
        RefundOrderInput in;
        in.reason = "Guest left";
        in.manager_pin = "1234";
        if (method) in.refund_method = method;
        auto r = refund(order, in);
        done = "whole by " + std::string(method ? method : "each payment's own") + (r.ok() ? "" : ": " + r.error());
        // Refused only where partial refunds already gave all of it back.
        EXPECT_TRUE(r.ok() || r.error().rfind("Nothing is left to refund", 0) == 0) << done;
      } else {
        // A line's units, or once none is left the charges alone.
        const auto open = open_lines(order);
        auto in = charges_left(order, method);
        if (open.empty() && !in) break;
        if (!open.empty()) {
          const auto& [line, available] = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng)];
          in = PartialRefundInput{};
          in->reason = "Cold";
          in->manager_pin = "1234";
          in->items = {{line, static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, available)(rng))}};
          if (method) in->refund_method = method;
        }
        const bool charges = in->items.empty();
        auto r = cancellations::partial_refund_order_command(ctx_, {owner_, order, std::move(*in)});
        done = std::string(charges ? "charges" : "part") + " by " + (method ? method : "each payment's own") +
               (r.ok() ? "" : ": " + r.error());
        EXPECT_TRUE(r.ok()) << done;
      }
      expect_within_what_was_paid(order, customer, "step " + std::to_string(step) + ", " + done);
      if (whole) break;
    }
    // Once the bill is refunded whole, all she put on her account is back on it.
    if (text("SELECT status FROM orders WHERE id = '" + order + "'") == "cancelled") {
      EXPECT_EQ(paise("SELECT SUM(amount) FROM credit_transactions WHERE order_id = ?1", order), 0);
    }
    if (HasFailure()) break;
  }
}

// Twins of each bill: one refunded line by line, a random part of a random
// line at a time, the other whole, both by the same method. The lines end
// where the whole does: each payment given back its amount, by the same
// method, the money by each method but cash the same to the paisa (cash is
// rounded once a refund), her account and her points as before the bill,
// and the notes filing what was paid and the tax that was charged (each
// note's own figures rounded to the paisa).
TEST_F(RefundSequencesTest, EveryLineRefundedOneByOneEndsExactlyAtTheWhole) {
  constexpr int kBills = 40;
  for (int bill = 0; bill < kBills; ++bill) {
    const unsigned seed = 104729u * static_cast<unsigned>(bill) + 3u;
    std::mt19937 steps(seed + 1);
    const char* method = kChosen[std::uniform_int_distribution<int>(0, 3)(steps)];
    const std::string tag = std::to_string(bill);
    const std::string by_lines = "cu-lines-" + tag, whole = "cu-whole-" + tag;
    add_customer(by_lines, 2 * bill);
    add_customer(whole, 2 * bill + 1);
    std::mt19937 first(seed), second(seed);
    const std::string lined = paid_bill(first, "lines" + tag, by_lines);
    const std::string twin = paid_bill(second, "whole" + tag, whole);
    SCOPED_TRACE("bill " + tag + " by " + (method ? method : "each payment's own") + "; " + money_of(lined));
    ASSERT_EQ(paise("SELECT grand_total FROM orders WHERE id = ?1", lined),
              paise("SELECT grand_total FROM orders WHERE id = ?1", twin));

    for (int step = 0;; ++step) {
      const auto lines = open_lines(lined);
      if (lines.empty()) break;
      const auto& [line, available] = lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(steps)];
      PartialRefundInput in;
      in.reason = "Cold";
      in.manager_pin = "1234";
      in.items = {{line, static_cast<std::uint16_t>(std::uniform_int_distribution<int>(1, available)(steps))}};
      if (method) in.refund_method = method;
      auto r = cancellations::partial_refund_order_command(ctx_, {owner_, lined, std::move(in)});
      ASSERT_TRUE(r.ok()) << "step " << step << ": " << r.error();
      expect_within_what_was_paid(lined, by_lines, "step " + std::to_string(step));
    }
    // Every line back, the charges go back alone: the refund that leaves nothing.
    if (auto charges = charges_left(lined, method)) {
      auto r = cancellations::partial_refund_order_command(ctx_, {owner_, lined, std::move(*charges)});
      ASSERT_TRUE(r.ok()) << "the charges: " << r.error();
      expect_within_what_was_paid(lined, by_lines, "the charges");
    }
    RefundOrderInput in;
    in.reason = "Guest left";
    in.manager_pin = "1234";
    if (method) in.refund_method = method;
    auto r = refund(twin, in);
    ASSERT_TRUE(r.ok()) << r.error();

    // Payment by payment, in the order they were taken, the share of the notes given back.
    const std::string given = "SELECT group_concat(back, ' ') FROM (SELECT p.payment_method || '->' || "
                              "COALESCE(group_concat(DISTINCT r.refund_method), '') || ' ' || printf('%.2f', "
                              "COALESCE(SUM(r.amount), 0)) AS back FROM payments p LEFT JOIN payment_refunds r ON "
                              "r.original_payment_id = p.id AND r.status = 'completed' WHERE p.order_id = '";
    const std::string by_payment = "' GROUP BY p.id ORDER BY p.created_at, p.id)";
    EXPECT_EQ(text(given + lined + by_payment), text(given + twin + by_payment));
    EXPECT_EQ(paise("SELECT SUM(amount) FROM payment_refunds WHERE order_id = ?1", lined),
              paise("SELECT SUM(amount) FROM payments WHERE order_id = ?1", lined));
    // The money by each method other than cash, to the paisa.
    const std::string money = "SELECT COALESCE(group_concat(m, ' '), '') FROM (SELECT refund_method || ' ' || "
                              "printf('%.2f', SUM(amount + round_off)) AS m FROM payment_refunds WHERE order_id = '";
    const std::string but_cash = "' AND refund_method <> 'cash' GROUP BY refund_method ORDER BY refund_method)";
    EXPECT_EQ(text(money + lined + but_cash), text(money + twin + but_cash));
    // Her account and her points are as the whole refund leaves them: as before the bill.
    for (const char* figure : {"credit_balance", "loyalty_points"}) {
      const std::string of = std::string("SELECT ") + figure + " FROM customers WHERE id = ?1";
      EXPECT_EQ(paise(of, by_lines), paise(of, whole)) << figure;
    }
    const std::string moved = "SELECT COALESCE(SUM(points), 0) FROM loyalty_transactions WHERE order_id = ?1 AND "
                              "transaction_type IN ";
    EXPECT_EQ(number(moved + "('earn', 'reversal')", lined), 0);
    EXPECT_EQ(number(moved + "('redeem', 'restore')", lined), 0);
    // The notes: what was paid, and the tax the bill charged.
    const std::int64_t notes = number("SELECT COUNT(*) FROM credit_notes WHERE original_order_id = ?1", lined);
    for (const char* figure : {"total_amount", "tax_amount + vat_amount"}) {
      const std::string filed =
          std::string("SELECT SUM(") + figure + ") FROM credit_notes WHERE original_order_id = ?1";
      EXPECT_LE(std::abs(paise(filed, lined) - paise(filed, twin)), notes) << figure;
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace tavolyn::testing
