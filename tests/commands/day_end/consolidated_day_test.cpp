// A restaurant's day on two tills, summed by the primary's consolidated Z and
// read as an owner checks it with a pen: a partial refund in cash, a whole
// refund and a partial one by UPI (two methods refunded), a cash-out, a
// second till's cash sale, and a sale rung up on 31 March after that day's
// close, which 1 April counts and March's return files.
//
// The menu (takeaway, GST half and half): Thali 200 and Lassi 100 at 5 %.
// 31 March: W a Thali in cash, the day closed at 21:00; at 21:30 E a Thali in
//   cash, 1 April's first sale, invoiced on 31 March.
// 1 April on T1: A a Thali and a Lassi in cash (315), its Lassi refunded in
//   cash (105); B a Thali by UPI (210), refunded whole; C two Lassis by UPI
//   (210), one refunded (105); 50 taken out of the drawer.
// 1 April on T2: D a Thali in cash (210).

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "till_day_fixture.hpp"
#include "models/money/z_report.hpp"
#include "printing/print_testing.hpp"

namespace tavolyn::testing {
namespace {

using printing::testing::amount_at_end;
using printing::testing::line_starting;
using printing::testing::section;

constexpr double kPaisa = 0.005;

class ConsolidatedDayTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(local_at(2027, 3, 31, 20, 0));
    open_till("primary", "('m-thali', 'c-food', 'Thali', 200, 5), ('m-lassi', 'c-food', 'Lassi', 100, 5)");
  }

  std::string sale(const std::vector<std::pair<std::string, int>>& lines, const std::string& method) {
    const std::string id = new_order().id;
    for (const auto& [item, quantity] : lines) add_line(id, item, quantity);
    pay(id, method);
    return id;
  }
  void refund_one(const std::string& order, const std::string& item) {
    const std::string line = text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = '" + item + "'", order);
    auto r = invoke("partial_refund_order", R"("id":")" + order + R"(","input":{"reason":"Returned","managerPin":"1234",)"
                                                R"("items":[{"orderItemId":")" + line + R"(","quantity":1}]})");
    ASSERT_EQ(r.first, 200u) << r.second;
  }
  void as_terminal(const std::string& id) { exec("UPDATE terminal_config SET terminal_id = '" + id + "'"); }
  void generate_z(const std::string& terminal, const std::string& day) {
    as_terminal(terminal);
    auto z = invoke("generate_z_report", R"("date":")" + day + R"(")");
    ASSERT_EQ(z.first, 200u) << z.second;
    as_terminal("T1");
  }
  std::string preview(const std::string& command, const std::string& day) {
    auto [status, body] = invoke(command, R"("date":")" + day + R"(")");
    EXPECT_EQ(status, 200u) << body;
    return json::from_json<std::string>(body).value_or(body);
  }

  void ring_up_the_days() {
    sale({{"m-thali", 1}}, "cash");
    move_clock_to(local_at(2027, 3, 31, 21, 0));
    const auto z = read<models::ZReport>("generate_z_report", R"("date":"2027-03-31")");
    auto closed = invoke("close_z_report", R"("date":"2027-03-31","input":{"declaredCash":)" +
                                               std::to_string(z.expected_cash) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
    move_clock_to(local_at(2027, 3, 31, 21, 30));
    e_ = sale({{"m-thali", 1}}, "cash");

    move_clock_to(local_at(2027, 4, 1, 10, 0));
    const std::string a = sale({{"m-thali", 1}, {"m-lassi", 1}}, "cash");
    refund_one(a, "m-lassi");
    const std::string b = sale({{"m-thali", 1}}, "upi");
    auto whole = invoke("refund_order", R"("id":")" + b + R"(","input":{"reason":"Complaint","managerPin":"1234"})");
    ASSERT_EQ(whole.first, 200u) << whole.second;
    const std::string c = sale({{"m-lassi", 2}}, "upi");
    refund_one(c, "m-lassi");
    auto out = invoke("add_cash_entry", R"("input":{"entryType":"cash_out","amount":50,"reason":"Milk"})");
    ASSERT_EQ(out.first, 200u) << out.second;
    as_terminal("T2");
    sale({{"m-thali", 1}}, "cash");
    as_terminal("T1");
    move_clock_to(local_at(2027, 4, 1, 22, 0));
    generate_z("T1", "2027-04-01");
    generate_z("T2", "2027-04-01");
  }

  std::string e_;
};

// A payment section as a reader checks it: each method's amount, less what
// it refunded, is its net; the methods' amounts are the total taken; the
// total taken less the total refunded is what the methods kept.
struct PaymentSection {
  std::map<std::string, double> taken, refunded, net;
  double total_taken = std::nan(""), total_refunded = 0, net_received = std::nan("");
};
PaymentSection payments_of(const std::string& preview) {
  PaymentSection out;
  std::string method;
  for (const auto& line : section(preview, "PAYMENT BREAKDOWN")) {
    const double amount = amount_at_end(line).value_or(std::nan(""));
    if (line.rfind("  Refunded", 0) == 0) {
      out.refunded[method] = amount;
    } else if (line.rfind("  Net", 0) == 0) {
      out.net[method] = amount;
    } else if (line.rfind("Total Taken", 0) == 0) {
      out.total_taken = amount;
    } else if (line.rfind("Total Refunded", 0) == 0) {
      out.total_refunded = amount;
    } else if (line.rfind("Net Received", 0) == 0) {
      out.net_received = amount;
    } else {
      method = line.substr(0, line.find(' '));
      out.taken[method] = amount;
    }
  }
  return out;
}

TEST_F(ConsolidatedDayTest, EverySectionOfTheConsolidatedZAddsUpByItsSignsAsEachTerminalsZ) {
  ring_up_the_days();
  ASSERT_FALSE(HasFatalFailure());
  const std::string paper = preview("preview_consolidated_z_report", "2027-04-01");
  const auto report = read<models::ConsolidatedZReport>("get_consolidated_z_report", R"("date":"2027-04-01")");

  // Each method as its tills took it, less its refunds, to its net: cash 210
  // (E) + 315 (A) + 210 (D), less A's Lassi; UPI 210 (B) + 210 (C), less B
  // whole and C's Lassi. The UPI taken counts B, refunded since.
  const PaymentSection pay = payments_of(paper);
  ASSERT_EQ(pay.taken.size(), 2u) << paper;
  EXPECT_NEAR(pay.taken.at("Cash"), 735, kPaisa) << paper;
  EXPECT_NEAR(pay.refunded.at("Cash"), -105, kPaisa) << paper;
  EXPECT_NEAR(pay.taken.at("UPI"), 420, kPaisa) << paper;
  EXPECT_NEAR(pay.refunded.at("UPI"), -315, kPaisa) << paper;
  double taken = 0;
  for (const auto& [method, amount] : pay.taken) {
    EXPECT_NEAR(amount + pay.refunded.at(method), pay.net.at(method), kPaisa) << method << "\n" << paper;
    taken += amount;
  }
  EXPECT_NEAR(pay.total_taken, taken, kPaisa) << paper;
  EXPECT_NEAR(pay.total_taken + pay.total_refunded, pay.net_received, kPaisa) << paper;
  // What the methods kept is what the day's sales charged, less the notes
  // that came off them: a whole refund's sale is out of the sales already.
  EXPECT_NEAR(pay.net_received, report.gross_sales - report.discount_total - report.refunds_off_sales_amount, kPaisa);

  // The terminals' own Zs add up to it, method by method.
  std::map<std::string, double> by_terminals;
  for (const char* terminal : {"T1", "T2"}) {
    as_terminal(terminal);
    const auto z = read<models::ZReport>("get_z_report", R"("date":"2027-04-01")");
    for (const auto* breakdown : {&z.payment_breakdown, &z.payment_refund_breakdown}) {
      auto methods = json::parse(breakdown->value_or("{}"));
      ASSERT_TRUE(methods && methods->is_object());
      for (const auto& m : methods->as_object()) {
        by_terminals[m.key] += (breakdown == &z.payment_breakdown ? 1 : -1) * m.value.to_double();
      }
    }
  }
  as_terminal("T1");
  EXPECT_NEAR(by_terminals["cash"], pay.net.at("Cash"), kPaisa);
  EXPECT_NEAR(by_terminals["upi"], pay.net.at("UPI"), kPaisa);

  // The notes that came off the sales (A's and C's Lassis; B's whole refund
  // is among the cancelled): the net loses them before their tax, the tax
  // their tax.
  const auto notes = printing::testing::adds_up(paper, "CREDIT NOTES", "Net After Refunds");
  EXPECT_NEAR(notes.lines, notes.closing, kPaisa) << paper;
  EXPECT_NEAR(notes.closing, report.net_sales - 200, kPaisa) << paper;
  const auto at = [&](const std::string& start) {
    return amount_at_end(line_starting(paper, start)).value_or(std::nan(""));
  };
  EXPECT_NEAR(at("Notes Before Tax (2)"), -200, kPaisa) << paper;
  EXPECT_NEAR(at("Tax ") + at("Tax Reversed"), at("Tax After Refunds"), kPaisa) << paper;
  EXPECT_NEAR(at("Tax Reversed"), -10, kPaisa) << paper;

  // The sales reach the net, and the drawers their expected cash, cash-out
  // and refunds taken off: T1 210 + 315 - 105 - 50, T2 210.
  const auto sales = printing::testing::adds_up(paper, "SALES SUMMARY", "*** NET SALES ***");
  EXPECT_NEAR(sales.lines, sales.closing, kPaisa) << paper;
  const auto drawer = printing::testing::adds_up(paper, "CASH DRAWER SUMMARY", "Total Expected");
  EXPECT_NEAR(drawer.lines, drawer.closing, kPaisa) << paper;
  EXPECT_NEAR(drawer.closing, 210 + 315 - 105 - 50 + 210, kPaisa) << paper;

  // E, invoiced on 31 March, is in these sales and in March's return, in the
  // year before: on a line of its own with its date, and said so.
  ASSERT_EQ(report.invoices_dated_apart.size(), 1u);
  const auto& apart = report.invoices_dated_apart[0];
  EXPECT_EQ(apart.invoice_date, "2027-03-31");
  EXPECT_EQ(apart.bills, 1);
  EXPECT_NEAR(apart.value, 210, kPaisa);
  EXPECT_EQ(apart.first_serial, text("SELECT invoice_serial FROM orders WHERE id = ?1", e_));
  EXPECT_TRUE(apart.other_month && apart.other_financial_year);
  const auto listed = section(paper, "INVOICED ON ANOTHER DATE");
  const std::vector<std::string> expected = {"31-03-2027 (1 bill)", "  Tax", "  " + apart.first_serial,
                                             "  Another financial year:", "  return 03-2027, FY 2026-27"};
  ASSERT_EQ(listed.size(), expected.size() + 1) << paper;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(listed[i + 1].rfind(expected[i], 0), 0u) << listed[i + 1];
  EXPECT_NEAR(amount_at_end(listed[1]).value_or(0), 210, kPaisa);
  EXPECT_NE(paper.find("Business Day: 01-04-2027"), std::string::npos) << paper;

  // T1's own Z lists it too; T2's holds no such bill, and 31 March's none.
  const std::string t1 = preview("preview_z_report", "2027-04-01");
  EXPECT_NE(t1.find("INVOICED ON ANOTHER DATE\nIn the sales above; GST by date:\n31-03-2027 (1 bill)"), std::string::npos)
      << t1;
  as_terminal("T2");
  EXPECT_EQ(preview("preview_z_report", "2027-04-01").find("INVOICED ON ANOTHER DATE"), std::string::npos);
  as_terminal("T1");
  EXPECT_EQ(preview("preview_z_report", "2027-03-31").find("INVOICED ON ANOTHER DATE"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::testing
