// A day of mixed bills rung up at the till and refunded the next day, line
// by line by every method the dialog offers and then whole, as a cashier
// does, read back as an accountant does: what each payment got back, the
// drawer, each note's own figures, and each note's rows in the return.
//
// The menu (takeaway, GST half and half, bills rounded to the rupee):
// Paneer 237.50 at 5 %, Mocktail 148.75 at 12 %, Brownie 96.40 at 18 %,
// Naan 45.25 at 5 %. A point pays 0.50. Asha has a credit account and 500
// points.
//   A  two of each of Brownie, Mocktail and Paneer, less a 10 % offer, 60
//      points, a service charge of 60: 300.00 on her account, the rest by card.
//   B  Paneer, two Mocktails, three Naans, less 10 % off the bill, 40 points,
//      a service charge of 45.50: 250.00 on her account, the rest by UPI.
//   C  three Brownies and two Naans, less the offer: 200.00 in cash, the
//      rest by UPI.
//   D  two Paneers and a Brownie, less 7 % off the bill, 25 points, a
//      service charge of 35: all by card.
//   E  a Mocktail and a Naan, less 5 % off the bill, 20 points, a service
//      charge of 20.25: all by UPI.
// The next day one unit of each line of a bill goes back, each by the next
// of UPI, card, cash and as paid, and then the rest whole: A, B and D as
// paid, C in cash; E, its lines all back, gives back its service charge alone.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hand_day.hpp"
#include "models/money/z_report.hpp"
#include "models/offers/offer.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;
const char* const kLineMethods[] = {"upi", "card", "cash", ""};

bool whole_paise(double x) { return std::abs(x * 100 - std::round(x * 100)) < 1e-6; }
bool whole_rupees(double x) { return std::abs(x - std::round(x)) < 1e-6; }

class RefundsAsPaidTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(local_at(2027, 4, 6, 10, 0));
    exec("UPDATE settings SET gst_number = '27AAACT1234A1Z5', state_code = '27', credit_enabled = 1, "
         "default_credit_limit = 5000, loyalty_enabled = 1, points_per_rupee = 0.1, redemption_rate = 0.5, "
         "max_redemption_percent = 100 WHERE id = 1");
    exec("INSERT INTO customers (id, phone, name, credit_limit, credit_enabled, loyalty_points) VALUES "
         "('cu-asha', '9812345678', 'Asha', 5000, 1, 500)");
    exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES "
         "('lt-held', 'cu-asha', 'restore', 500, 500)");
    open_till("primary",
              "('m-paneer', 'c-food', 'Paneer', 237.50, 5), ('m-mocktail', 'c-food', 'Mocktail', 148.75, 12), "
              "('m-brownie', 'c-food', 'Brownie', 96.40, 18), ('m-naan', 'c-food', 'Naan', 45.25, 5)");
    auto offer = invoke("create_offer", R"("input":{"name":"Ten off","offerType":"category","validFrom":"2027-01-01",)"
                                        R"("rules":[{"ruleType":"buy_category","categoryId":"c-food","minQuantity":1}],)"
                                        R"("rewards":[{"rewardType":"discount_category","categoryId":"c-food",)"
                                        R"("discountType":"percent","discountValue":10}]})");
    ASSERT_EQ(offer.first, 200u) << offer.second;
    offer_ = json::from_json<models::OfferDetail>(offer.second).value_or(models::OfferDetail{}).id;
  }

  struct Bill {
    std::vector<std::pair<std::string, int>> lines;
    std::string reduction;  // "offer", or a bill discount's percent
    int points = 0;
    double service_charge = 0;
    std::vector<std::pair<std::string, double>> parts;  // the first parts; the last method takes the rest
    std::string last_method;
  };
  std::string ring_up(const Bill& b) {
    std::string input = R"("input":{"orderType":"takeaway","customerId":"cu-asha")";
    if (b.points > 0) input += R"(,"loyaltyPointsToRedeem":)" + std::to_string(b.points);
    if (b.service_charge > 0) input += R"(,"serviceChargeOverride":)" + std::to_string(b.service_charge);
    auto [status, body] = invoke("create_order", input + "}");
    EXPECT_EQ(status, 200u) << body;
    const std::string id = json::from_json<models::Order>(body).value_or(models::Order{}).id;
    for (const auto& [item, quantity] : b.lines) add_line(id, item, quantity);
    if (b.reduction == "offer") {
      auto applied = invoke("apply_offer", R"("orderId":")" + id + R"(","offerId":")" + offer_ + R"(")");
      EXPECT_EQ(applied.first, 200u) << applied.second;
    } else {
      auto applied = invoke("apply_bill_discount", R"("orderId":")" + id +
                                                      R"(","input":{"discountType":"percentage","discountValue":)" +
                                                      b.reduction + R"(,"reasonId":"dr_3"})");
      EXPECT_EQ(applied.first, 200u) << applied.second;
    }
    double left = real("SELECT grand_total FROM orders WHERE id = '" + id + "'");
    int n = 0;
    const auto take = [&](const std::string& method, double amount) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%.2f", amount);
      auto paid = invoke("create_payment", R"("input":{"orderId":")" + id + R"(","amount":)" + figure +
                                               R"(,"paymentMethod":")" + method + R"(","idempotencyKey":"pay-)" + id +
                                               "-" + std::to_string(++n) + R"("})");
      EXPECT_EQ(paid.first, 200u) << paid.second;
      left -= amount;
    };
    for (const auto& [method, amount] : b.parts) take(method, amount);
    take(b.last_method, std::round(left * 100) / 100);
    EXPECT_EQ(text("SELECT status FROM orders WHERE id = ?1", id), "paid") << id;
    return id;
  }

  std::pair<unsigned, std::string> refund_unit(const std::string& order, const std::string& line,
                                               const std::string& method) {
    return invoke("partial_refund_order", R"("id":")" + order +
                                              R"(","input":{"reason":"Returned","managerPin":"1234","items":[)"
                                              R"({"orderItemId":")" + line + R"(","quantity":1}])" +
                                              (method.empty() ? "" : R"(,"refundMethod":")" + method + "\"") + "}");
  }
  std::pair<unsigned, std::string> refund_rest(const std::string& order, const std::string& method) {
    return invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Complaint","managerPin":"1234")" +
                                      (method.empty() ? "" : R"(,"refundMethod":")" + method + "\"") + "}");
  }
  void close_day(const std::string& day) {
    const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + day + R"(")");
    auto closed = invoke("close_z_report", R"("date":")" + day + R"(","input":{"declaredCash":)" +
                                               std::to_string(std::max(0.0, z.expected_cash)) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
  }
  // What a query of no parameters gives, as text, or as a number.
  std::string show(const std::string& sql) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<std::string>("SELECT COALESCE((" + sql + "), '<none>')").value_or("<unreadable>");
  }
  double real(const std::string& sql) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<double>("SELECT COALESCE((" + sql + "), -999999)").value_or(-999999);
  }
  // The refund block of the bill's print: its lines, and whether they add up to its total.
  void expect_refund_block_adds_up(const std::string& order, const std::string& step) {
    const std::string bill = paper(invoke("preview_bill", R"("orderId":")" + order + R"(")"));
    const auto lines = printed_lines(bill, center_of(bill, "PARTIAL REFUND"), "REFUND TOTAL");
    double sum = 0;
    for (const auto& line : lines) {
      const auto bar = line.find('|');
      if (bar == std::string::npos || line.rfind("Credit Note", 0) == 0) continue;
      std::string value = line.substr(bar + 1);
      const bool minus = value.rfind("-", 0) == 0;
      const auto digits = value.find_first_of("0123456789");
      if (digits == std::string::npos) continue;
      const double amount = std::stod(value.substr(digits));
      sum += minus ? amount : -amount;
    }
    const std::string total = line_of(bill, "REFUND TOTAL");
    const double printed = std::stod(total.substr(total.find_first_of("0123456789")));
    EXPECT_NEAR(sum, printed, kPaisa) << step << "\n" << bill;
  }
  // The line of `paper` that `label` stands in, centred as it is printed.
  static std::string center_of(const std::string& paper, const std::string& label) {
    std::size_t at = paper.find(label);
    if (at == std::string::npos) return label;
    const std::size_t begin = paper.rfind('\n', at);
    const std::size_t end = paper.find('\n', at);
    return paper.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
  }

  std::string offer_;
};

TEST_F(RefundsAsPaidTest, MixedBillsRefundedLineByLineByEveryMethodThenWholeGiveEveryPaymentBackAndFileEachNote) {
  const Bill bills[] = {
      {{{"m-brownie", 2}, {"m-mocktail", 2}, {"m-paneer", 2}}, "offer", 60, 60, {{"credit", 300}}, "card"},
      {{{"m-paneer", 1}, {"m-mocktail", 2}, {"m-naan", 3}}, "10", 40, 45.50, {{"credit", 250}}, "upi"},
      {{{"m-naan", 2}, {"m-brownie", 3}}, "offer", 0, 0, {{"cash", 200}}, "upi"},
      {{{"m-paneer", 2}, {"m-brownie", 1}}, "7", 25, 35, {}, "card"},
      {{{"m-mocktail", 1}, {"m-naan", 1}}, "5", 20, 20.25, {}, "upi"},
  };
  // How the rest goes back: whole as paid, whole in cash, or (none) the service charge alone.
  const char* const whole_by[] = {"", "", "cash", "", nullptr};
  std::vector<std::string> orders;
  for (const auto& b : bills) orders.push_back(ring_up(b));
  ASSERT_FALSE(HasFailure());
  move_clock_to(local_at(2027, 4, 6, 22, 0));
  close_day("2027-04-06");

  move_clock_to(local_at(2027, 4, 7, 10, 0));
  const std::string next_day = "2027-04-07";
  int method = 0;
  for (std::size_t b = 0; b < orders.size(); ++b) {
    const std::string& order = orders[b];
    SCOPED_TRACE("bill " + std::string(1, static_cast<char>('A' + b)));
    for (const auto& [item, quantity] : bills[b].lines) {
      const std::string line = text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = '" + item + "'", order);
      const std::string by = kLineMethods[method++ % 4];
      auto r = refund_unit(order, line, by);
      ASSERT_EQ(r.first, 200u) << item << " by " << (by.empty() ? "as paid" : by) << ": " << r.second;
      expect_refund_block_adds_up(order, item + " by " + (by.empty() ? "as paid" : by));
    }
    if (!whole_by[b]) {
      auto charge = invoke("partial_refund_order", R"("id":")" + order +
                                                       R"(","input":{"reason":"Returned","managerPin":"1234","items":[],)"
                                                       R"("refundServiceCharge":true})");
      ASSERT_EQ(charge.first, 200u) << "the service charge: " << charge.second;
      expect_refund_block_adds_up(order, "the service charge");
      continue;
    }
    auto rest = refund_rest(order, whole_by[b]);
    ASSERT_EQ(rest.first, 200u) << "the rest by " << (*whole_by[b] ? whole_by[b] : "as paid") << ": " << rest.second;
  }

  for (std::size_t b = 0; b < orders.size(); ++b) {
    const std::string& order = orders[b];
    SCOPED_TRACE("bill " + std::string(1, static_cast<char>('A' + b)));
    // Each payment got back what it paid: to the paisa where its last refund
    // was not in cash, in whole rupees within it where it was.
    const std::string payments =
        "SELECT p.amount AS paid, COALESCE(SUM(r.amount + r.round_off), 0) AS back, (SELECT l.refund_method FROM "
        "payment_refunds l WHERE l.original_payment_id = p.id ORDER BY l.rowid DESC LIMIT 1) AS last FROM payments p "
        "LEFT JOIN payment_refunds r ON r.original_payment_id = p.id AND r.status = 'completed' WHERE p.order_id = '" +
        order + "' GROUP BY p.id";
    EXPECT_EQ(real("SELECT COUNT(*) FROM (" + payments + ") WHERE back > paid + 0.001"), 0);
    EXPECT_EQ(real("SELECT COUNT(*) FROM (" + payments + ") WHERE last <> 'cash' AND ABS(back - paid) > 0.001"), 0)
        << show("SELECT group_concat(printf('%.2f/%.2f/%s', paid, back, last), ' ') FROM (" + payments + ")");
    EXPECT_EQ(real("SELECT COUNT(*) FROM (" + payments + ") WHERE last = 'cash' AND back <= paid - 1"), 0);
    // Her account is as before the bill.
    EXPECT_NEAR(real("SELECT COALESCE(SUM(amount), 0) FROM credit_transactions WHERE order_id = '" + order + "'"), 0,
                kPaisa);

    // The notes: every figure to the paisa, and together the bill: its
    // taxable value after the discounts with its charges, its tax, and what
    // was paid.
    const std::string notes = "FROM credit_notes WHERE original_order_id = '" + order + "'";
    EXPECT_EQ(real("SELECT COUNT(*) " + notes +
                   " AND (ABS(subtotal * 100 - ROUND(subtotal * 100)) > 1e-6 OR ABS(tax_amount * 100 - "
                   "ROUND(tax_amount * 100)) > 1e-6 OR ABS(cgst_amount * 100 - ROUND(cgst_amount * 100)) > 1e-6 "
                   "OR ABS(total_amount * 100 - ROUND(total_amount * 100)) > 1e-6)"),
              0)
        << show("SELECT group_concat(subtotal || '/' || tax_amount || '/' || total_amount, ' ') " + notes);
    EXPECT_EQ(real("SELECT COUNT(*) FROM credit_note_items ci JOIN credit_notes n ON n.id = ci.credit_note_id WHERE "
                   "n.original_order_id = '" + order + "' AND ABS(ci.total_price * 100 - ROUND(ci.total_price * 100)) "
                   "> 1e-6"),
              0);
    EXPECT_NEAR(real("SELECT SUM(subtotal) " + notes),
                real("SELECT subtotal - discount_amount - offer_discount_amount + service_charge FROM orders WHERE id "
                     "= '" + order + "'"),
                kPaisa);
    EXPECT_NEAR(real("SELECT SUM(tax_amount) " + notes),
                real("SELECT tax_amount FROM orders WHERE id = '" + order + "'"), kPaisa);
    EXPECT_NEAR(real("SELECT SUM(total_amount) " + notes),
                real("SELECT SUM(amount) FROM payments WHERE order_id = '" + order + "'"), kPaisa);
    // The whole note, the last: its figures less the points that paid the
    // rest, with the bill's round-off, are what it gave back.
    const std::string last = notes + " ORDER BY created_at DESC, rowid DESC LIMIT 1";
    const double points_left =
        real("SELECT loyalty_redemption_amount FROM orders WHERE id = '" + order + "'") -
        real("SELECT COALESCE(SUM(subtotal + tax_amount - total_amount), 0) FROM (SELECT * " + notes +
             " ORDER BY created_at, rowid LIMIT (SELECT COUNT(*) - 1 " + notes + "))");
    EXPECT_NEAR(real("SELECT subtotal + tax_amount " + last) - points_left +
                    real("SELECT round_off FROM orders WHERE id = '" + order + "'"),
                real("SELECT total_amount " + last), kPaisa);
  }

  // Every cash refund was whole rupees, and so is what the day expects in the drawer.
  EXPECT_EQ(real("SELECT COUNT(*) FROM (SELECT SUM(amount + round_off) AS paid FROM payment_refunds WHERE "
                 "refund_method = 'cash' GROUP BY credit_note_id) WHERE ABS(paid - ROUND(paid)) > 0.001"),
            0)
      << show("SELECT group_concat(printf('%.2f%+.2f', amount, round_off), ' ') FROM payment_refunds WHERE "
              "refund_method = 'cash'");
  const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + next_day + R"(")");
  EXPECT_TRUE(whole_rupees(z.expected_cash)) << z.expected_cash;
  // The Z's refunds are the notes'.
  EXPECT_NEAR(z.refund_amount, real("SELECT SUM(total_amount) FROM credit_notes"), kPaisa);
  EXPECT_TRUE(whole_paise(z.refund_amount)) << z.refund_amount;

  // The return files each note as it stands: its own taxable value and tax,
  // rate by rate, each rate's tax its taxable value's at that rate.
  const auto april = read<models::Gstr1Report>("get_gstr1_data", R"("startDate":"2027-04-01","endDate":"2027-04-30")");
  ASSERT_EQ(april.credit_notes.size(),
            static_cast<std::size_t>(real("SELECT COUNT(*) FROM credit_notes WHERE status = 'issued'")));
  double filed = 0;
  for (const auto& n : april.credit_notes) {
    SCOPED_TRACE(n.credit_note_number);
    const std::string of = "FROM credit_notes WHERE credit_note_number = '" + n.credit_note_number + "'";
    EXPECT_NEAR(n.taxable_value, real("SELECT subtotal " + of), kPaisa);
    EXPECT_NEAR(n.cgst, real("SELECT cgst_amount " + of), kPaisa);
    EXPECT_NEAR(n.sgst, real("SELECT sgst_amount " + of), kPaisa);
    double taxable = 0, cgst = 0, sgst = 0;
    for (const auto& item : n.items) {
      EXPECT_NEAR(item.taxable_value * item.tax_rate / 100, item.cgst + item.sgst, 0.01 + kPaisa)
          << item.tax_rate << " % of " << item.taxable_value;
      taxable += item.taxable_value;
      cgst += item.cgst;
      sgst += item.sgst;
    }
    EXPECT_NEAR(taxable, n.taxable_value, kPaisa);
    EXPECT_NEAR(cgst, n.cgst, kPaisa);
    EXPECT_NEAR(sgst, n.sgst, kPaisa);
    filed += n.taxable_value;
  }
  const double notes_value = real("SELECT SUM(subtotal) FROM credit_notes");
  EXPECT_NEAR(filed, notes_value, kPaisa);
  // The HSN summary and the tax report take off what the notes credit.
  const auto hsn = read<models::HsnSummary>("get_hsn_summary", R"("startDate":"2027-04-01","endDate":"2027-04-30")");
  EXPECT_NEAR(hsn.total_taxable_value, 0, kPaisa);
  const auto taxes =
      read<models::TaxReportExtended>("get_tax_report_extended", R"("startDate":"2027-04-01","endDate":"2027-04-30")");
  EXPECT_NEAR(taxes.cn_taxable, notes_value, kPaisa);
  EXPECT_NEAR(taxes.cn_taxable, taxes.total_taxable_amount, kPaisa);
}

}  // namespace
}  // namespace tavolyn::testing
