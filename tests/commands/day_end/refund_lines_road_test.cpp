// What a refund pays back, and where the day's figures count it, through the
// browser host: a bill of Asha's paid partly on her account, refunded whole
// or in part by each method the dialog offers; a bill paid by card and in
// cash refunded in cash; and two shifts of one day, the second refunding
// in cash a bill the first sold.
//
// The menu: Platter 307.20 untaxed and Juice 40 at 12 % (44.80): the two make
// a bill of 352.00; Chai 74 untaxed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "till_day_fixture.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

// Amounts by method, in whole paise as text ("cash=152.00 credit=200.00").
std::string methods_of(const std::map<std::string, double>& by_method) {
  std::string out;
  for (const auto& [method, amount] : by_method) {
    if (amount == 0) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s=%.2f", out.empty() ? "" : " ", method.c_str(), amount);
    out += buf;
  }
  return out;
}
// A breakdown the Z keeps as JSON, as above.
std::string methods_of(const json::Value& object) {
  std::map<std::string, double> by_method;
  for (const auto& m : object.as_object()) by_method[m.key] += m.value.to_double();
  return methods_of(by_method);
}
std::string methods_of(const std::optional<std::string>& text) {
  auto parsed = json::parse(text.value_or("{}"));
  return parsed && parsed->is_object() ? methods_of(*parsed) : "<" + text.value_or("none") + ">";
}

class RefundLinesRoadTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(on("2027-05-10", 10, 0));
    exec("UPDATE settings SET shifts_enabled = 1, credit_enabled = 1, default_credit_limit = 5000 WHERE id = 1");
    exec("INSERT INTO customers (id, phone, name, credit_limit, credit_enabled) VALUES "
         "('cu-asha', '9812345678', 'Asha', 5000, 1)");
    open_till("primary",
              "('m-platter', 'c-food', 'Platter', 307.20, 0), ('m-juice', 'c-food', 'Juice', 40, 12), "
              "('m-chai', 'c-food', 'Chai', 74, 0)");
    ASSERT_EQ(today_, "2027-05-10");
  }

  // A bill of Platter and Juice, 352.00, paid by `payments` in turn.
  std::string bill_352(const std::vector<std::pair<std::string, double>>& payments, bool hers) {
    auto [status, body] = invoke("create_order", std::string(R"("input":{"orderType":"takeaway")") +
                                                     (hers ? R"(,"customerId":"cu-asha")" : "") + "}");
    EXPECT_EQ(status, 200u) << body;
    const std::string id = json::from_json<models::Order>(body).value_or(models::Order{}).id;
    add_line(id, "m-platter", 1);
    add_line(id, "m-juice", 1);
    EXPECT_EQ(text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = ?1", id), "352.00");
    int n = 0;
    for (const auto& [method, amount] : payments) {
      auto paid = invoke("create_payment", R"("input":{"orderId":")" + id + R"(","amount":)" + std::to_string(amount) +
                                               R"(,"paymentMethod":")" + method + R"(","idempotencyKey":"pay-)" + id +
                                               "-" + std::to_string(++n) + R"("})");
      EXPECT_EQ(paid.first, 200u) << paid.second;
    }
    return id;
  }
  std::pair<unsigned, std::string> refund_whole(const std::string& order, const std::string& method) {
    return invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234")" +
                                      (method.empty() ? "" : R"(,"refundMethod":")" + method + "\"") + "}");
  }
  std::pair<unsigned, std::string> refund_juice(const std::string& order, const std::string& method) {
    const std::string juice = text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = 'm-juice'", order);
    return invoke("partial_refund_order", R"("id":")" + order +
                                              R"(","input":{"reason":"Spilt","managerPin":"1234","items":[)"
                                              R"({"orderItemId":")" + juice + R"(","quantity":1}])" +
                                              (method.empty() ? "" : R"(,"refundMethod":")" + method + "\"") + "}");
  }
  // The order's refund lines in the order written: the method each payment
  // was paid by, the one it went back by, and the money.
  std::string refund_lines(const std::string& order) {
    return text("SELECT group_concat(line, ', ') FROM (SELECT p.payment_method || '->' || r.refund_method || ' ' || "
                "printf('%.2f', r.amount) || CASE WHEN r.round_off <> 0 THEN printf('%+.2f', r.round_off) ELSE '' END "
                "AS line FROM payment_refunds r JOIN payments p ON p.id = r.original_payment_id WHERE r.order_id = ?1 "
                "ORDER BY r.rowid)",
                order);
  }
  models::ZReport z_of(const std::string& date) {
    return read<models::ZReport>("generate_z_report", R"("date":")" + date + R"(")");
  }

  // A Z's line for a shift, by hand: its orders and sales, and what it took
  // and paid back by each method.
  struct ShiftLine {
    std::int64_t orders;
    double sales;
    const char* taken;
    const char* refunded;
  };
  // The Z's shift lines are `by_hand`, in turn, and add up, method by
  // method, to its payment and refund lines.
  void expect_shift_lines(const models::ZReport& z, const std::vector<ShiftLine>& by_hand) {
    ASSERT_TRUE(z.shift_breakdown.has_value());
    auto lines = json::parse(*z.shift_breakdown);
    ASSERT_TRUE(lines && lines->is_array()) << *z.shift_breakdown;
    ASSERT_EQ(lines->as_array().size(), by_hand.size()) << *z.shift_breakdown;
    std::map<std::string, double> taken, refunds;
    for (std::size_t i = 0; i < by_hand.size(); ++i) {
      const json::Value& line = lines->as_array()[i];
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(static_cast<std::int64_t>(line.find("totalOrders")->to_double()), by_hand[i].orders);
      EXPECT_NEAR(line.find("totalSales")->to_double(), by_hand[i].sales, kPaisa);
      EXPECT_EQ(methods_of(*line.find("paymentBreakdown")), by_hand[i].taken);
      const json::Value* refund = line.find("refundBreakdown");
      EXPECT_EQ(refund ? methods_of(*refund) : "", by_hand[i].refunded);
      for (const auto& m : line.find("paymentBreakdown")->as_object()) taken[m.key] += m.value.to_double();
      if (refund) {
        for (const auto& m : refund->as_object()) refunds[m.key] += m.value.to_double();
      }
    }
    EXPECT_EQ(methods_of(taken), methods_of(z.payment_breakdown));
    EXPECT_EQ(methods_of(refunds), methods_of(z.payment_refund_breakdown));
  }
  // A Chai, 74.00, sold and paid in cash.
  void sell_chai() {
    const auto chai = new_order();
    add_line(chai.id, "m-chai", 1);
    pay(chai.id, "cash");
  }
  // Closes the shift counting `counted`, with no variance; its summary at the close.
  models::ShiftSummary close(const models::Shift& shift, double counted) {
    auto closed = invoke("close_shift", R"("shiftId":")" + shift.id + R"(","input":{"closingCash":)" +
                                            std::to_string(counted) + "}");
    EXPECT_EQ(closed.first, 200u) << closed.second;
    EXPECT_NEAR(json::from_json<models::Shift>(closed.second).value_or(models::Shift{}).cash_variance.value_or(-1), 0,
                kPaisa)
        << closed.second;
    return read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + shift.id + R"(")");
  }
};

// Asha's bill of 352.00, 200.00 on her account and 152.00 in cash. Whatever
// method the refund is made by, what was on her account goes back to it and
// only the rest by that method: by hand, a whole refund gives 200.00 back to
// her account and 152.00 by the method; the Juice alone (44.80) 25.45 and
// 19.35, paid in cash as 19.00. Her balance, her ledger, the shift's
// refunds and the Z's refund lines say the same.
TEST_F(RefundLinesRoadTest, APartCreditBillGoesBackOnceWhateverTheMethod) {
  struct Case {
    const char* method;  // "" for each payment's own
    bool whole;
    const char* lines;
    double owed_after, cash_back;
    const char* z_refunds;
  };
  const Case cases[] = {
      {"cash", true, "credit->credit 200.00, cash->cash 152.00", 0, 152, "cash=152.00 credit=200.00"},
      {"card", true, "credit->credit 200.00, cash->card 152.00", 0, 0, "card=152.00 credit=200.00"},
      {"upi", true, "credit->credit 200.00, cash->upi 152.00", 0, 0, "credit=200.00 upi=152.00"},
      {"", true, "credit->credit 200.00, cash->cash 152.00", 0, 152, "cash=152.00 credit=200.00"},
      {"cash", false, "credit->credit 25.45, cash->cash 19.35-0.35", 174.55, 19, "cash=19.00 credit=25.45"},
      {"card", false, "credit->credit 25.45, cash->card 19.35", 174.55, 0, "card=19.35 credit=25.45"},
      {"upi", false, "credit->credit 25.45, cash->upi 19.35", 174.55, 0, "credit=25.45 upi=19.35"},
  };
  int day = 10;
  for (const Case& c : cases) {
    const std::string date = "2027-05-" + std::to_string(day++);
    SCOPED_TRACE(std::string(c.whole ? "whole" : "part") + " by " + (*c.method ? c.method : "each payment's own"));
    move_clock_to(on(date, 10, 0));
    ASSERT_EQ(read<std::string>("get_current_business_date", ""), date);
    exec("UPDATE customers SET credit_balance = 0 WHERE id = 'cu-asha'");
    exec("DELETE FROM credit_transactions");
    const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":1000})");
    const std::string order = bill_352({{"credit", 200}, {"cash", 152}}, true);
    ASSERT_NEAR(std::stod(text("SELECT printf('%.2f', credit_balance) FROM customers WHERE id = ?1", "cu-asha")), 200, kPaisa);

    move_clock_to(on(date, 10, 5));
    const auto done = c.whole ? refund_whole(order, c.method) : refund_juice(order, c.method);
    ASSERT_EQ(done.first, 200u) << done.second;
    EXPECT_EQ(refund_lines(order), c.lines);

    // Her account: back what the lines name, once, in her balance and her ledger alike.
    const double owed = std::stod(text("SELECT printf('%.2f', credit_balance) FROM customers WHERE id = ?1", "cu-asha"));
    EXPECT_NEAR(owed, c.owed_after, kPaisa);
    EXPECT_NEAR(std::stod(text("SELECT printf('%.2f', SUM(amount)) FROM credit_transactions WHERE customer_id = ?1", "cu-asha")),
                owed, kPaisa);
    // What goes back by every method and to her account together is the refund's value, once.
    const double value = c.whole ? 352 : 44.80;
    EXPECT_NEAR(std::stod(text("SELECT printf('%.2f', SUM(amount)) FROM payment_refunds WHERE order_id = ?1", order)), value, kPaisa);

    // The shift paid back the cash alone; the Z's refund lines are the lines'.
    const auto summary = read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + shift.id + R"(")");
    EXPECT_NEAR(summary.cash_refund_total, c.cash_back, kPaisa);
    const auto z = z_of(date);
    EXPECT_EQ(methods_of(z.payment_refund_breakdown), c.z_refunds);
    EXPECT_NEAR(z.cash_refund_total, c.cash_back, kPaisa);
    EXPECT_NEAR(z.expected_cash, 1000 + 152 - c.cash_back, kPaisa);

    move_clock_to(on(date, 22, 0));
    const double counted = 1000 + 152 - c.cash_back;
    auto closed = invoke("close_shift", R"("shiftId":")" + shift.id + R"(","input":{"closingCash":)" +
                                            std::to_string(counted) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
    auto day_closed = invoke("close_z_report", R"("date":")" + date + R"(","input":{"declaredCash":)" +
                                                   std::to_string(counted) + "}");
    ASSERT_EQ(day_closed.first, 200u) << day_closed.second;
  }
}

// A bill of 352.00 paid 200.00 by card and 152.00 in cash. The Juice (44.80)
// refunded in cash comes back from both payments, 25.45 and 19.35 of value:
// the drawer pays back 45.00, the refund's cash rounded once (+0.20), not
// 25.00 and 19.00. The rest, 307.20, refunded in cash, pays back 307.00: the
// bill's 352.00 went back whole, and the drawer lost only the cash it took
// and the card's share it paid out.
TEST_F(RefundLinesRoadTest, ACashRefundFromTwoPaymentsIsRoundedOnce) {
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":1000})");
  const std::string order = bill_352({{"card", 200}, {"cash", 152}}, false);
  move_clock_to(on(today_, 10, 5));
  const auto part = refund_juice(order, "cash");
  ASSERT_EQ(part.first, 200u) << part.second;
  EXPECT_EQ(refund_lines(order), "card->cash 25.00, cash->cash 19.80+0.20");
  EXPECT_NEAR(z_of(today_).cash_refund_total, 45, kPaisa);
  EXPECT_EQ(text("SELECT printf('%.2f', total_amount) FROM credit_notes WHERE original_order_id = ?1", order),
            "44.80");

  move_clock_to(on(today_, 10, 10));
  const auto rest = refund_whole(order, "cash");
  ASSERT_EQ(rest.first, 200u) << rest.second;
  EXPECT_EQ(refund_lines(order),
            "card->cash 25.00, cash->cash 19.80+0.20, card->cash 175.00, cash->cash 132.20-0.20");
  const auto z = z_of(today_);
  EXPECT_NEAR(z.cash_refund_total, 352, kPaisa);
  EXPECT_NEAR(z.expected_cash, 800, kPaisa);
  const auto summary = read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + shift.id + R"(")");
  EXPECT_NEAR(summary.cash_refund_total, 352, kPaisa);
  EXPECT_NEAR(summary.refund_total, 352, kPaisa);
}

// Two shifts of one day. The first sells three bills (Chai 74 and a bill of
// 352 in cash, one of 352 by card: 778.00, 426.00 of it cash) and closes on
// its count; the second refunds whole, in cash, the first's cash bill of
// 352.00 and sells a Chai. By hand the Z's line for the first shift is its
// close: 3 orders, 778.00, cash 426.00 and card 352.00; the second's line:
// 1 order, 74.00, cash 74.00, and the refund, 352.00 in cash, which it paid
// out. The lines add up to the Z's payment lines: cash 500.00, card 352.00,
// refunded in cash 352.00.
TEST_F(RefundLinesRoadTest, AZsShiftLineIsItsShiftsCloseWhateverALaterShiftRefunds) {
  const auto first = read<models::Shift>("open_shift", R"("input":{"openingCash":500})");
  move_clock_to(on(today_, 10, 1));
  sell_chai();
  const std::string cash_bill = bill_352({{"cash", 352}}, false);
  bill_352({{"card", 352}}, false);
  move_clock_to(on(today_, 14, 0));
  const auto first_closed = close(first, 926);
  EXPECT_EQ(first_closed.total_orders, 3);
  EXPECT_NEAR(first_closed.total_sales, 778, kPaisa);
  EXPECT_NEAR(first_closed.cash_sales, 426, kPaisa);

  move_clock_to(on(today_, 14, 5));
  const auto second = read<models::Shift>("open_shift", R"("input":{"openingCash":926})");
  move_clock_to(on(today_, 15, 0));
  const auto refunded = refund_whole(cash_bill, "cash");
  ASSERT_EQ(refunded.first, 200u) << refunded.second;
  sell_chai();

  // The first shift's close stands as it was, on its summary and on the Z.
  const auto first_now = read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + first.id + R"(")");
  EXPECT_EQ(first_now.total_orders, 3);
  EXPECT_NEAR(first_now.total_sales, 778, kPaisa);
  z_of(today_);
  const auto z = read<models::ZReport>("get_z_report", R"("date":")" + today_ + R"(")");
  expect_shift_lines(z, {{3, 778, "card=352.00 cash=426.00", ""}, {1, 74, "cash=74.00", "cash=352.00"}});
  EXPECT_EQ(methods_of(z.payment_breakdown), "card=352.00 cash=500.00");
  EXPECT_EQ(methods_of(z.payment_refund_breakdown), "cash=352.00");

  // The printed Z says the same, line by line.
  const std::string slip = paper(invoke("preview_z_report", R"("date":")" + today_ + R"(")"));
  EXPECT_NE(slip.find("  3 orders | Sales: Rs.778.00\n  Variance: Rs.0.00\n  Card: Rs.352.00\n  Cash: Rs.426.00\n"),
            std::string::npos)
      << slip;
  EXPECT_NE(slip.find("  Cash: Rs.74.00\n  Refunded Cash: -Rs.352.00\n"), std::string::npos) << slip;
  // The second shift's own close pays the refund out of its drawer: 926 + 74 - 352.
  move_clock_to(on(today_, 22, 0));
  close(second, 648);
}

// Two bills opened in the first shift and paid in the second, one in cash
// and one by card; the second shift refunds the card bill whole, the third
// the cash bill. A whole refund cancels a bill's payments, yet each bill is
// still the second's, whose close counted the cash one and neither
// counted the card one. By hand: the first shift 1 order (a Chai), 74.00 in
// cash; the second 1 order, 352.00, cash and card 352.00 taken and 352.00
// back on the card; the third 1 order (a Chai), 74.00, and 352.00 back in
// cash. Each line is that shift's close, and the lines add up to the Z.
TEST_F(RefundLinesRoadTest, ABillSettledInTheNextShiftStaysItsWhicheverShiftRefundsIt) {
  const auto first = read<models::Shift>("open_shift", R"("input":{"openingCash":500})");
  move_clock_to(on(today_, 10, 1));
  sell_chai();
  const std::string cash_bill = bill_352({}, false);
  const std::string card_bill = bill_352({}, false);
  move_clock_to(on(today_, 12, 0));
  const auto first_closed = close(first, 574);

  move_clock_to(on(today_, 12, 5));
  const auto second = read<models::Shift>("open_shift", R"("input":{"openingCash":574})");
  move_clock_to(on(today_, 12, 10));
  pay(cash_bill, "cash");
  pay(card_bill, "card");
  move_clock_to(on(today_, 13, 0));
  const auto card_back = refund_whole(card_bill, "");
  ASSERT_EQ(card_back.first, 200u) << card_back.second;
  move_clock_to(on(today_, 14, 0));
  const auto second_closed = close(second, 926);

  move_clock_to(on(today_, 14, 5));
  const auto third = read<models::Shift>("open_shift", R"("input":{"openingCash":926})");
  move_clock_to(on(today_, 15, 0));
  const auto cash_back = refund_whole(cash_bill, "cash");
  ASSERT_EQ(cash_back.first, 200u) << cash_back.second;
  sell_chai();
  move_clock_to(on(today_, 22, 0));
  const auto third_closed = close(third, 648);

  const models::ShiftSummary* closes[] = {&first_closed, &second_closed, &third_closed};
  const ShiftLine by_hand[] = {{1, 74, "cash=74.00", ""},
                               {1, 352, "card=352.00 cash=352.00", "card=352.00"},
                               {1, 74, "cash=74.00", "cash=352.00"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("close " + std::to_string(i));
    EXPECT_EQ(closes[i]->total_orders, by_hand[i].orders);
    EXPECT_NEAR(closes[i]->total_sales, by_hand[i].sales, kPaisa);
  }
  EXPECT_NEAR(second_closed.cash_sales, 352, kPaisa);
  z_of(today_);
  const auto z = read<models::ZReport>("get_z_report", R"("date":")" + today_ + R"(")");
  expect_shift_lines(z, {std::begin(by_hand), std::end(by_hand)});
  EXPECT_EQ(methods_of(z.payment_breakdown), "card=352.00 cash=500.00");
  EXPECT_EQ(methods_of(z.payment_refund_breakdown), "card=352.00 cash=352.00");
}

}  // namespace
}  // namespace tavolyn::testing
