// What the slips of a day count, each as it says: an order merged into
// another is neither one of the day's orders nor a cancellation on any of
// them (the Z, the day end, the dashboard, the shift's close, the sales and
// cancellation reports), where a void still is one. And every line of a
// slip is of one moment: a method's refunds stand beside what it took, on
// the Z and on the shift's close alike, a count of refunds says that it
// counts notes, and what a refund is said to pay back before the PIN is
// what it then pays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hand_day.hpp"
#include "json/record.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/day_end.hpp"
#include "models/money/payment.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/orders/results.hpp"
#include "models/reports/adjustment_reports.hpp"
#include "models/reports/sales_report.hpp"

namespace tavolyn::testing {
namespace {

class DayCountsTest : public HandDayTest {
 protected:
  // A dine-in order at `table` with one line on its ticket.
  std::string seat(const std::string& table, const std::string& item) {
    auto [status, body] = invoke("create_order", R"("input":{"orderType":"dine_in","tableNumber":")" + table + R"("})");
    EXPECT_EQ(status, 200u) << body;
    const auto order = json::from_json<models::Order>(body).value_or(models::Order{});
    add_line(order.id, item, 1);
    ok(invoke("create_kot", R"("input":{"orderId":")" + order.id + R"("})"));
    return order.id;
  }
};

TEST_F(DayCountsTest, AMergedTableIsNoOrderAndNoCancellationOnAnySlip) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1;"
       "INSERT INTO tables (id, table_number, capacity, status) VALUES ('tbl-9', 'T9', 4, 'available'), "
       "('tbl-10', 'T10', 4, 'available')");
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":0})");
  // T9's guests join T10: one bill, one ticket each moved onto it.
  seat("T9", "m-dosa");
  const std::string t10 = seat("T10", "m-thali");
  ok(invoke("merge_tables", R"("input":{"sourceTableIds":["tbl-9"],"targetTableId":"tbl-10"})"));
  pay(t10, "cash");
  // A takeaway voided before anything was paid: that one is a cancellation.
  const std::string voided = new_order().id;
  add_line(voided, "m-roti", 1);
  ok(invoke("cancel_order", R"("id":")" + voided + R"(","input":{"reason":"Customer left"})"));
  ASSERT_FALSE(HasFatalFailure());

  const auto z = read<models::ZReport>("generate_z_report", on_day());
  EXPECT_EQ(z.total_orders, 2);
  EXPECT_EQ(z.completed_orders, 1);
  EXPECT_EQ(z.cancelled_orders, 1);
  const std::string z_paper = paper(invoke("preview_z_report", on_day()));
  EXPECT_EQ(printed_lines(z_paper, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1"}))
      << z_paper;

  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on_day());
  EXPECT_EQ(summary.total_orders, 2);
  EXPECT_EQ(summary.cancelled_orders, 1);
  const std::string day_paper = paper(invoke("preview_day_end_report", on_day()));
  EXPECT_EQ(printed_lines(day_paper, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1",
                                      "Held|0"}))
      << day_paper;
  const auto consolidated = read<models::ConsolidatedZReport>("get_consolidated_z_report", on_day());
  EXPECT_EQ(consolidated.total_orders, 2);
  EXPECT_EQ(consolidated.cancelled_orders, 1);

  const auto dashboard = read<models::DashboardSummary>("get_dashboard_summary", "");
  EXPECT_EQ(dashboard.today.total_orders, 2);
  EXPECT_EQ(dashboard.today.cancelled_orders, 1);

  const std::string close_slip = paper(invoke("preview_shift_close_report", R"("shiftId":")" + shift.id + R"(")"));
  EXPECT_EQ(printed_lines(close_slip, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1"}))
      << close_slip;
  const std::string staff_slip = paper(invoke("preview_shift_report", over_day()));
  EXPECT_EQ(line_of(staff_slip, "Total Orders"), "Total Orders 2") << staff_slip;
  EXPECT_EQ(line_of(staff_slip, "Cancelled/Full Refunds"), "Cancelled/Full Refunds 1") << staff_slip;
  // The shift's line on the Z: the one bill it settled.
  EXPECT_NE(z_paper.find("  1 order | Sales: "), std::string::npos) << z_paper;

  const auto sales = read<models::SalesReport>("get_sales_report", over_day());
  EXPECT_EQ(sales.total_orders, 2);
  EXPECT_EQ(sales.cancelled_orders, 1);
  const std::string sales_paper = paper(invoke("preview_sales_report", over_day()));
  EXPECT_EQ(line_of(sales_paper, "Total Orders"), "Total Orders 2") << sales_paper;

  // Nobody cancelled T9's order: the cancellation report lists the void alone.
  const auto cancellations = read<models::CancellationReport>("get_cancellation_report", over_day());
  EXPECT_EQ(cancellations.total_cancellations, 1);
  for (const auto& reason : cancellations.by_reason) EXPECT_EQ(reason.label.find("Merged"), std::string::npos);
}

// What the refund dialog reads of a preview before the PIN, and the close
// of a shift of its summary: the figures as they cross the wire.
struct Promise {
  double refund_amount = 0;
  std::vector<models::PaymentRefund> payment_refunds;
};
constexpr auto json_record(std::type_identity<Promise>) {
  return json::record<Promise>("Promise", json::field("refundAmount", &Promise::refund_amount),
                               json::field("paymentRefunds", &Promise::payment_refunds));
}
struct ShiftMethods {
  double refund_total = 0;
  std::map<std::string, double> taken_by_method, refunded_by_method;
};
constexpr auto json_record(std::type_identity<ShiftMethods>) {
  return json::record<ShiftMethods>("ShiftMethods", json::field("refundTotal", &ShiftMethods::refund_total),
                                    json::field("takenByMethod", &ShiftMethods::taken_by_method),
                                    json::field("refundedByMethod", &ShiftMethods::refunded_by_method));
}

// The refunds a preview promised and those the refund then wrote, as
// "method amount round-off" each, in the order written.
std::vector<std::string> paid_back(const std::vector<models::PaymentRefund>& refunds) {
  std::vector<std::string> out;
  for (const auto& r : refunds) {
    out.push_back(r.refund_method + " " + json::to_json(r.amount) + " " + json::to_json(r.round_off));
  }
  return out;
}

TEST_F(DayCountsTest, EveryLineOfTheSlipsIsOfOneMoment) {
  exec("UPDATE settings SET credit_enabled = 1 WHERE id = 1;"
       "INSERT INTO customers (id, phone, name, credit_limit) VALUES ('cust_asha', '9876543210', 'Asha', 2000)");
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":0})");
  const auto hers = [&] {
    return read<models::Order>("create_order", R"("input":{"orderType":"takeaway","customerId":"cust_asha",)"
                                               R"("customerName":"Asha","customerPhone":"9876543210"})");
  };
  const auto bill = [&](const std::string& order) {
    return text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = ?1", order);
  };
  const auto rest = [&](const std::string& order, double paid) {
    return text("SELECT printf('%.2f', grand_total - " + std::to_string(paid) + ") FROM orders WHERE id = ?1", order);
  };
  const std::string pin = R"("reason":"Cold","managerPin":"1234")";
  // P1, a Thali, 210.00: 100 on her account, 110 by card; refunded whole, each
  // payment as it was paid.
  const std::string p1 = hers().id;
  add_line(p1, "m-thali", 1);
  pay_part(p1, "100", "credit");
  pay_part(p1, rest(p1, 100), "card");
  // What the whole refund is said to pay back before the PIN is what it pays.
  const auto promised_p1 = read<Promise>("preview_refund", R"("id":")" + p1 + R"(","input":{})");
  const auto refunded_p1 = read<models::RefundOrderResult>("refund_order", R"("id":")" + p1 + R"(","input":{)" + pin + "}");
  EXPECT_EQ(paid_back(promised_p1.payment_refunds), paid_back(refunded_p1.payment_refunds));
  EXPECT_EQ(promised_p1.refund_amount, refunded_p1.refund_amount);
  // P2, Paneer Tikka and Naan: 200 on her account, the rest by UPI; the Naan
  // refunded first, as paid, then the rest whole: one full refund, two notes.
  const std::string p2 = hers().id;
  add_line(p2, "m-paneer", 1);
  const std::string naan = add_line(p2, "m-naan", 1);
  pay_part(p2, "200", "credit");
  pay_part(p2, rest(p2, 200), "upi");
  ok(invoke("partial_refund_order", R"("id":")" + p2 + R"(","input":{)" + pin + R"(,"items":[{"orderItemId":")" +
                                        naan + R"(","quantity":1}]})"));
  ok(invoke("refund_order", R"("id":")" + p2 + R"(","input":{)" + pin + "}"));
  // C, a Cooler and a Roti, 254.80 rounded to 255 in cash; the Cooler paid back in cash.
  const std::string c = new_order().id;
  const std::string cooler = add_line(c, "m-cooler", 1);
  add_line(c, "m-roti", 1);
  pay(c, "cash");
  const std::string cooler_back = R"("items":[{"orderItemId":")" + cooler + R"(","quantity":1}],"refundMethod":"cash")";
  const std::string before = text("SELECT updated_at || (SELECT COUNT(*) FROM credit_notes) || "
                                  "(SELECT COUNT(*) FROM payment_refunds) FROM orders WHERE id = ?1", c);
  const auto promised = read<Promise>("preview_refund", R"("id":")" + c + R"(","input":{)" + cooler_back + "}");
  // The preview keeps nothing: no note, no refund, the order as it was.
  EXPECT_EQ(text("SELECT updated_at || (SELECT COUNT(*) FROM credit_notes) || "
                 "(SELECT COUNT(*) FROM payment_refunds) FROM orders WHERE id = ?1", c), before);
  const auto refunded = read<models::PartialRefundResult>(
      "partial_refund_order", R"("id":")" + c + R"(","input":{)" + pin + "," + cooler_back + "}");
  ASSERT_EQ(promised.payment_refunds.size(), 1u);
  EXPECT_EQ(paid_back(promised.payment_refunds), paid_back(refunded.payment_refunds));
  EXPECT_EQ(promised.refund_amount, refunded.refund_amount);
  // The drawer pays whole rupees, and the promise said so.
  const double cash_back = promised.payment_refunds[0].amount + promised.payment_refunds[0].round_off;
  EXPECT_DOUBLE_EQ(cash_back, std::round(cash_back));
  ASSERT_FALSE(HasFatalFailure());

  // The Z: four notes, three of them of the two bills refunded whole, and
  // the Cooler's off the sales; each method beside its own refunds.
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  EXPECT_EQ(z.refund_count, 4);
  EXPECT_EQ(z.refunds_off_sales_count, 1);
  const std::string z_paper = paper(invoke("preview_z_report", on_day()));
  const double whole_bills = std::stod(bill(p1)) + std::stod(bill(p2));
  EXPECT_EQ(line_of(z_paper, "  In Full Refunds"),
            "In Full Refunds (3) Rs." + text("SELECT printf('%.2f', ?1)", std::to_string(whole_bills)))
      << z_paper;
  // What stayed on her account is a part of the net received: nothing.
  const auto z_methods = printed_lines(z_paper, "PAYMENT BREAKDOWN", "Total Taken");
  const auto credit = std::find_if(z_methods.begin(), z_methods.end(), [](const auto& l) { return l.rfind("Credit", 0) == 0; });
  ASSERT_TRUE(credit != z_methods.end() && z_methods.end() - credit >= 3) << z_paper;
  EXPECT_EQ(*credit, credit->substr(0, credit->find('|')) + "|Rs.300.00");
  EXPECT_EQ(credit[1], "  Refunded|-Rs.300.00");
  EXPECT_EQ(credit[2], "  Net|Rs.0.00");

  // The shift's close: what each method took beside what it paid back,
  // every refund once, the card's and the UPI's among them.
  const auto summary = read<ShiftMethods>("get_shift_summary", R"("shiftId":")" + shift.id + R"(")");
  double refunded_all = 0;
  for (const auto& [method, amount] : summary.refunded_by_method) {
    refunded_all += amount;
    EXPECT_LE(amount, summary.taken_by_method.contains(method) ? summary.taken_by_method.at(method) : 0) << method;
  }
  EXPECT_NEAR(refunded_all, summary.refund_total, 0.005);
  const auto refunded_by = [&](const std::string& method) {
    return summary.refunded_by_method.contains(method) ? summary.refunded_by_method.at(method) : 0;
  };
  EXPECT_NEAR(refunded_by("card"), std::stod(bill(p1)) - 100, 0.005);
  EXPECT_NEAR(refunded_by("upi"), std::stod(bill(p2)) - 200, 0.005);
  EXPECT_NEAR(refunded_by("credit"), 300, 0.005);
  EXPECT_NEAR(refunded_by("cash"), cash_back, 0.005);
  const std::string close_slip = paper(invoke("preview_shift_close_report", R"("shiftId":")" + shift.id + R"(")"));
  const auto payments = printed_lines(close_slip, "PAYMENT BREAKDOWN", "CASH RECONCILIATION");
  const auto has = [&](const std::string& line) { return std::find(payments.begin(), payments.end(), line) != payments.end(); };
  EXPECT_TRUE(has("Card|Rs." + rest(p1, 100))) << close_slip;
  EXPECT_TRUE(has("  Refunded|-Rs." + rest(p1, 100))) << close_slip;
  EXPECT_TRUE(has("UPI|Rs." + rest(p2, 200))) << close_slip;
  EXPECT_TRUE(has("  Refunded|-Rs." + rest(p2, 200))) << close_slip;
  EXPECT_TRUE(has("Net Received|Rs." + text("SELECT printf('%.2f', ?1)", std::to_string(std::stod(bill(c)) - cash_back))))
      << close_slip;
}

}  // namespace
}  // namespace tavolyn::testing
