// One calendar date of a till with shifts, rung through the browser host and
// checked with a pen: two cash sales before the first shift (its opening
// count holds them), a first shift whose last sale is paid within the second
// of its close, and a second shift that refunds in cash, line by line, a
// bill the first sold (paid in whole rupees, the last line's note still
// taken). Every screen and slip that gives a drawer's expected cash gives
// the drawer by hand, and every shift's sales are on its own Z line.
//
// The menu: Meal 360 at 5 % (378.00), Juice 40 at 12 % (44.80, billed 45.00
// in cash) and Tea 45.50 untaxed; a Tea and a Juice make 90.30, billed 90.00.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "till_day_fixture.hpp"
#include "commands/day_end/shift_breakdown.hpp"
#include "models/money/day_end.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/adjustment_reports.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

class DrawerDayRoadTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    date_ = "2027-03-10";
    at(9, 0);
    exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
    open_till("primary",
              "('m-meal', 'c-food', 'Meal', 360, 5), ('m-juice', 'c-food', 'Juice', 40, 12), "
              "('m-tea', 'c-food', 'Tea', 45.5, 0)");
    ASSERT_EQ(today_, date_);
  }

  // The till's clock at a local time of the date, `ms` into its second.
  void at(int hour, int minute, int ms = 0) {
    move_clock_to(on(date_, hour, minute) + std::chrono::milliseconds(ms));
  }
  // An order of `lines` ({item, quantity}), paid whole in cash or by `method`.
  std::string sale(std::initializer_list<std::pair<std::string, int>> lines, const std::string& method = "cash") {
    const auto order = new_order();
    for (const auto& [item, quantity] : lines) add_line(order.id, item, quantity);
    pay(order.id, method);
    return order.id;
  }
  models::Shift shift_command(const std::string& command, const std::string& args) {
    return read<models::Shift>(command, args);
  }
  models::ShiftSummary summary(const std::string& id) {
    return read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + id + R"(")");
  }
  // What the shift's own screen shows as expected: its parts added up.
  static double screen_expected(const models::ShiftSummary& s) {
    return s.shift.opening_cash + s.cash_sales - s.cash_refund_total + s.cash_in_total - s.cash_out_total;
  }
  std::string slip(const std::string& command, const std::string& args) { return paper(invoke(command, args)); }
  std::string shift_slip(const std::string& id) {
    return slip("preview_shift_close_report", R"("shiftId":")" + id + R"(")");
  }

  // The clock held at a local time of the date, `ms` into its minute.
  void hold(int hour, int minute, int ms = 0) {
    move_clock_to(on(date_, hour, minute) + std::chrono::milliseconds(ms), true);
  }
  std::string menu_item(const std::string& id, const std::string& name, double price, double tax) {
    exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('" + id + "', 'c-food', '" + name +
         "', " + std::to_string(price) + ", " + std::to_string(tax) + ")");
    return id;
  }
  // `amount` of the order's bill by `method`.
  void pay_part(const std::string& order, double amount, const std::string& method) {
    auto paid = invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + std::to_string(amount) +
                                             R"(,"paymentMethod":")" + method + R"(","idempotencyKey":"part-)" + order +
                                             "-" + std::to_string(++parts_) + R"("})");
    ASSERT_EQ(paid.first, 200u) << paid.second;
  }
  std::string line_of_item(const std::string& order, const std::string& item) {
    return text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = '" + item + "'", order);
  }
  void cash_entry(const std::string& type, double amount) {
    auto entry = invoke("add_cash_entry", R"("input":{"entryType":")" + type + R"(","amount":)" + std::to_string(amount) +
                                              R"(,"reason":"Float"})");
    ASSERT_EQ(entry.first, 200u) << entry.second;
  }
  void close_day(const std::string& day) {
    const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + day + R"(")");
    auto closed = invoke("close_z_report", R"("date":")" + day + R"(","input":{"declaredCash":)" +
                                               std::to_string(z.expected_cash) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
  }
  // The Z's shift lines of a day: as its close kept them, or as they stand.
  std::vector<day_end::ShiftBreakdownEntry> z_lines(const std::string& day) {
    const std::string args = R"("date":")" + day + R"(")";
    auto stored = json::from_json<std::optional<models::ZReport>>(invoke("get_z_report", args).second);
    if (!stored.ok() || !*stored || (*stored)->status != "closed") read<models::ZReport>("generate_z_report", args);
    const auto kept = read<models::ZReport>("get_z_report", args);
    auto lines = day_end::read_shift_breakdown(kept.shift_breakdown.value_or("[]"));
    EXPECT_TRUE(lines.has_value()) << kept.shift_breakdown.value_or("");
    return lines.value_or(std::vector<day_end::ShiftBreakdownEntry>{});
  }

  // A shift as its close left it: the closed row and the slip printed then.
  struct Closed {
    models::Shift shift;
    std::string slip;
  };
  Closed close(const std::string& id, double counted) {
    Closed c{shift_command("close_shift", R"("shiftId":")" + id + R"(","input":{"closingCash":)" +
                                              std::to_string(counted) + "}"),
             ""};
    c.slip = shift_slip(id);
    return c;
  }
  // What a shift's drawer and orders came to by hand.
  struct ByHand {
    std::int32_t orders;
    double sales, cash_sales, card_sales, refunds, cash_refunds, cash_in, cash_out, expected;
  };
  // A shift's summary and its reprint say what its slip said at its close,
  // and what the hand says; its lines on the days' Zs (`days`) hold its
  // orders and sales. `c` of a shift still open: its slip of now.
  void expect_as_closed(const Closed& c, const ByHand& hand, const std::vector<std::string>& days) {
    SCOPED_TRACE(c.shift.start_at);
    const auto s = summary(c.shift.id);
    const std::string reprint = shift_slip(c.shift.id);
    EXPECT_EQ(without_print_time(reprint), without_print_time(c.slip));
    EXPECT_EQ(s.total_orders, hand.orders);
    EXPECT_NEAR(s.total_sales, hand.sales, kPaisa);
    EXPECT_NEAR(s.cash_sales, hand.cash_sales, kPaisa);
    EXPECT_NEAR(s.card_sales, hand.card_sales, kPaisa);
    EXPECT_NEAR(s.refund_total, hand.refunds, kPaisa);
    EXPECT_NEAR(s.cash_refund_total, hand.cash_refunds, kPaisa);
    EXPECT_NEAR(s.cash_in_total, hand.cash_in, kPaisa);
    EXPECT_NEAR(s.cash_out_total, hand.cash_out, kPaisa);
    EXPECT_NEAR(screen_expected(s), hand.expected, kPaisa);
    if (c.shift.status == "closed") {
      EXPECT_NEAR(c.shift.expected_cash.value_or(-1), hand.expected, kPaisa);
    }
    // The slip, figure by figure.
    const std::string& p = c.slip;
    EXPECT_EQ(slip_count(p, "Completed"), s.total_orders) << p;
    EXPECT_NEAR(slip_amount(p, "Gross Sales") + slip_amount(p, "Discounts"), s.total_sales, kPaisa) << p;
    EXPECT_NEAR(slip_amount(p, "Refund Amount"), s.refund_total, kPaisa) << p;
    EXPECT_NEAR(slip_amount(p, "Card"), s.card_sales, kPaisa) << p;
    EXPECT_NEAR(slip_amount(p, "Cash Sales"), s.cash_sales, kPaisa) << p;
    EXPECT_NEAR(-slip_amount(p, "Cash Refunds"), s.cash_refund_total, kPaisa) << p;
    EXPECT_NEAR(slip_amount(p, "Cash In"), s.cash_in_total, kPaisa) << p;
    EXPECT_NEAR(-slip_amount(p, "Cash Out"), s.cash_out_total, kPaisa) << p;
    EXPECT_NEAR(slip_amount(p, "Opening Cash") + slip_amount(p, "Cash Sales") + slip_amount(p, "Cash Refunds") +
                    slip_amount(p, "Cash In") + slip_amount(p, "Cash Out"),
                slip_amount(p, "Expected Cash"), kPaisa)
        << p;
    EXPECT_NEAR(slip_amount(p, "Expected Cash"), hand.expected, kPaisa) << p;
    // Its lines on the Zs of the days it ran in.
    std::int32_t orders = 0;
    double sales = 0;
    for (const std::string& day : days) {
      for (const auto& line : z_lines(day)) {
        if (line.start_time != c.shift.start_at.substr(11, 5) || line.staff_name == day_end::kUnattributed) continue;
        orders += line.total_orders;
        sales += line.total_sales;
      }
    }
    EXPECT_EQ(orders, s.total_orders);
    EXPECT_NEAR(sales, s.total_sales, kPaisa);
  }
  // A figure of a slip's line: its amount, signed as printed; 0 for a line it leaves out.
  static double slip_amount(const std::string& slip, const std::string& label) {
    const std::string line = line_of(slip, label + " ");
    if (line.rfind("<no ", 0) == 0) return 0;
    const auto rs = line.find("Rs.");
    if (rs == std::string::npos) return -1e9;
    const double value = std::stod(line.substr(rs + 3));
    return rs > 0 && line[rs - 1] == '-' ? -value : value;
  }
  static std::int32_t slip_count(const std::string& slip, const std::string& label) {
    const std::string line = line_of(slip, label + " ");
    return line.rfind("<no ", 0) == 0 ? -1 : std::stoi(line.substr(label.size() + 1));
  }
  void refund_line(const std::string& order, const std::string& line) {
    auto refunded = invoke("partial_refund_order",
                           R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234","items":[)"
                           R"({"orderItemId":")" + line + R"(","quantity":1}],"refundMethod":"cash"})");
    ASSERT_EQ(refunded.first, 200u) << refunded.second;
  }
  std::string date_;
  int parts_ = 0;
};

TEST_F(DrawerDayRoadTest, EveryScreenAndSlipExpectsTheDrawerByHand) {
  // 09:01, 09:02: two cash sales before any shift, 378 + 45 = 423 in the drawer.
  at(9, 1);
  sale({{"m-meal", 1}});
  at(9, 2);
  sale({{"m-juice", 1}});

  // 09:10: the first shift counts the drawer, the two sales in it: 1,000 + 423.
  at(9, 10);
  const auto first = shift_command("open_shift", R"("input":{"openingCash":1423})");
  at(9, 15);
  const std::string tea_and_juice = sale({{"m-tea", 1}, {"m-juice", 1}});
  EXPECT_EQ(text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = ?1", tea_and_juice), "90.00");
  sale({{"m-meal", 1}}, "card");
  // A sale paid 0.3 s into 10:00:00 and the shift closed 0.4 s later: the
  // payment carries its fraction, the close is kept to the second.
  at(10, 0, 300);
  const auto last_order = new_order();
  add_line(last_order.id, "m-meal", 1);
  at(10, 0, 300);
  pay(last_order.id, "cash");
  at(10, 0, 700);
  constexpr double kFirstExpected = 1423 + 90 + 378;  // 1,891
  const auto first_closed =
      shift_command("close_shift", R"("shiftId":")" + first.id + R"(","input":{"closingCash":1891})");
  EXPECT_NEAR(first_closed.expected_cash.value_or(-1), kFirstExpected, kPaisa);
  EXPECT_NEAR(first_closed.cash_variance.value_or(-1), 0, kPaisa);
  EXPECT_EQ(first_closed.end_at.value_or("").substr(11), "10:00:00");
  EXPECT_EQ(text("SELECT substr(created_at, 11, 10) FROM payments WHERE order_id = ?1", last_order.id), "T10:00:00.");

  // 10:05: the second shift takes the drawer on as counted. It refunds the
  // first shift's bill line by line in cash: the Tea's note 45.50 is paid
  // 46.00; the Juice's, the last, files what is left of the 90.00 billed
  // (44.50, where its line is worth 44.80 of the 90.30 rounded down) and
  // pays what is left of the drawer's 90.00, 44.00.
  at(10, 5);
  const auto second = shift_command("open_shift", R"("input":{"openingCash":1891})");
  at(10, 10);
  refund_line(tea_and_juice, text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = 'm-tea'", tea_and_juice));
  refund_line(tea_and_juice,
              text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = 'm-juice'", tea_and_juice));
  EXPECT_EQ(text("SELECT group_concat(printf('%.2f', total_amount), '|') FROM (SELECT total_amount FROM credit_notes "
                 "WHERE original_order_id = ?1 ORDER BY rowid)",
                 tea_and_juice),
            "45.50|44.50");
  EXPECT_EQ(text("SELECT group_concat(printf('%.2f', amount + round_off), '|') FROM (SELECT amount, round_off FROM "
                 "payment_refunds WHERE order_id = ?1 ORDER BY rowid)",
                 tea_and_juice),
            "46.00|44.00");
  // Each refund's part of the payment stays within it: 45.50 and the 44.50 left.
  EXPECT_EQ(text("SELECT printf('%.2f', SUM(amount)) FROM payment_refunds WHERE order_id = ?1", tea_and_juice),
            "90.00");
  at(10, 12);
  auto out = invoke("add_cash_entry", R"("input":{"entryType":"cash_out","amount":50,"reason":"Milk"})");
  ASSERT_EQ(out.first, 200u) << out.second;
  at(10, 20);
  sale({{"m-juice", 1}});
  at(10, 30);
  constexpr double kSecondExpected = 1891 - 46 - 44 - 50 + 45;  // 1,796
  const auto second_closed =
      shift_command("close_shift", R"("shiftId":")" + second.id + R"(","input":{"closingCash":1796})");
  EXPECT_NEAR(second_closed.expected_cash.value_or(-1), kSecondExpected, kPaisa);
  EXPECT_NEAR(second_closed.cash_variance.value_or(-1), 0, kPaisa);

  // Each shift's summary and printed report expect what its close did.
  const auto first_summary = summary(first.id);
  EXPECT_NEAR(first_summary.cash_sales, 468, kPaisa);
  EXPECT_NEAR(first_summary.card_sales, 378, kPaisa);
  EXPECT_NEAR(first_summary.cash_refund_total, 0, kPaisa);
  EXPECT_NEAR(screen_expected(first_summary), kFirstExpected, kPaisa);
  const auto second_summary = summary(second.id);
  EXPECT_NEAR(second_summary.cash_sales, 45, kPaisa);
  EXPECT_NEAR(second_summary.cash_refund_total, 90, kPaisa);
  EXPECT_NEAR(second_summary.cash_out_total, 50, kPaisa);
  EXPECT_NEAR(screen_expected(second_summary), kSecondExpected, kPaisa);
  for (const auto& [id, expected] : {std::pair{first.id, "Rs.1891.00"}, std::pair{second.id, "Rs.1796.00"}}) {
    const std::string shift_slip = slip("preview_shift_close_report", R"("shiftId":")" + id + R"(")");
    EXPECT_EQ(line_of(shift_slip, "Expected Cash"), std::string("Expected Cash ") + expected) << shift_slip;
  }

  // The day by hand: the first count 1,423, cash sales 378 + 45 + 90 + 378 +
  // 45 = 936, refunds 90, cash out 50, and the 423 taken before the first
  // count already in it: 1,423 + 936 - 90 - 50 - 423 = 1,796, the second
  // shift's close. Before the day is closed, the consolidated Z says the drawer.
  constexpr double kDay = 1796;
  const auto open_day =
      read<models::ConsolidatedZReport>("get_consolidated_z_report", R"("date":")" + date_ + R"(")");
  ASSERT_EQ(open_day.terminal_summaries.size(), 1u);
  EXPECT_NEAR(open_day.total_expected_cash, kDay, kPaisa);
  EXPECT_NEAR(open_day.terminal_summaries[0].opening_cash, 1423, kPaisa);
  EXPECT_NEAR(open_day.terminal_summaries[0].cash_sales_total, 936, kPaisa);
  EXPECT_NE(open_day.terminal_summaries[0].status, "closed");

  const auto cash = read<models::CashSummary>("get_cash_summary", R"("date":")" + date_ + R"(")");
  EXPECT_NEAR(cash.expected_cash, kDay, kPaisa);
  const auto drawer = read<models::CashDrawerReport>(
      "get_cash_drawer_report", R"("startDate":")" + date_ + R"(","endDate":")" + date_ + R"(")");
  EXPECT_NEAR(drawer.expected_cash, kDay, kPaisa);

  const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + date_ + R"(")");
  EXPECT_NEAR(z.opening_cash, 1423, kPaisa);
  EXPECT_NEAR(z.cash_sales_total, 936, kPaisa);
  EXPECT_NEAR(z.cash_refund_total, 90, kPaisa);
  EXPECT_NEAR(z.cash_before_first_shift, 423, kPaisa);
  EXPECT_NEAR(z.expected_cash, kDay, kPaisa);
  EXPECT_NEAR(z.opening_cash + z.cash_sales_total - z.cash_refund_total + z.cash_in_total - z.cash_out_total -
                  z.cash_before_first_shift,
              z.expected_cash, kPaisa);
  auto closed = invoke("close_z_report", R"("date":")" + date_ + R"(","input":{"declaredCash":1796})");
  ASSERT_EQ(closed.first, 200u) << closed.second;

  // The slip: the parts add up to the expected cash and say why; the first
  // shift's line holds its last-second sale, the second's its one sale, and
  // only the two sales before any shift are outside the shifts.
  const std::string z_slip = slip("preview_z_report", R"("date":")" + date_ + R"(")");
  EXPECT_EQ(line_of(z_slip, "Opening Cash"), "Opening Cash Rs.1423.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "Cash Sales"), "Cash Sales Rs.936.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "In 1st Shift's Count"), "In 1st Shift's Count -Rs.423.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "Expected Cash"), "Expected Cash Rs.1796.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "  3 orders"), "3 orders | Sales: Rs.846.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "  1 order"), "1 order | Sales: Rs.45.00") << z_slip;
  EXPECT_EQ(line_of(z_slip, "  2 orders"), "2 orders | Sales: Rs.423.00") << z_slip;
  const auto kept = read<models::ZReport>("get_z_report", R"("date":")" + date_ + R"(")");
  ASSERT_TRUE(kept.shift_breakdown.has_value());
  EXPECT_NE(kept.shift_breakdown->find(R"("paymentBreakdown":{"card":378.0,"cash":468.0})"), std::string::npos)
      << *kept.shift_breakdown;
  EXPECT_NE(kept.shift_breakdown->find(R"("staffName":"Unattributed","startTime":"--","totalOrders":2)"),
            std::string::npos)
      << *kept.shift_breakdown;
  EXPECT_EQ(kept.shift_breakdown->find(R"("cashVariance":-)"), std::string::npos) << *kept.shift_breakdown;
  EXPECT_NEAR(kept.cash_variance.value_or(-1), 0, kPaisa);

  const auto closed_day =
      read<models::ConsolidatedZReport>("get_consolidated_z_report", R"("date":")" + date_ + R"(")");
  EXPECT_NEAR(closed_day.total_expected_cash, kDay, kPaisa);
  EXPECT_NEAR(closed_day.total_cash_before_first_shift, 423, kPaisa);
  const std::string consolidated = slip("preview_consolidated_z_report", R"("date":")" + date_ + R"(")");
  EXPECT_EQ(line_of(consolidated, "Total Expected"), "Total Expected Rs.1796.00") << consolidated;
  EXPECT_EQ(line_of(consolidated, "In 1st Shift's Count"), "In 1st Shift's Count -Rs.423.00") << consolidated;

  // The refunds report: the notes file the 90.00 billed, as a whole refund's
  // would, and the drawer paid back 90.00.
  const auto notes = read<models::CreditNoteReport>(
      "get_credit_note_report", R"("startDate":")" + date_ + R"(","endDate":")" + date_ + R"(")");
  EXPECT_NEAR(notes.total_amount, 90.00, kPaisa);
  ASSERT_EQ(notes.by_method.size(), 1u);
  EXPECT_NEAR(notes.by_method[0].total_amount, 90, kPaisa);
}

// A bill opened in the first shift and paid in the second is the second's,
// on its summary, its printed close and its Z line, as its money is; and
// every shift's summary and Z line give it the same orders and sales.
TEST_F(DrawerDayRoadTest, AShiftsSummaryAndItsZLineCountTheSameOrders) {
  at(9, 0);
  const auto first = shift_command("open_shift", R"("input":{"openingCash":1000})");
  at(9, 10);
  const std::string carried = new_order().id;
  add_line(carried, "m-meal", 1);
  auto off = invoke("apply_bill_discount",
                    R"("orderId":")" + carried +
                        R"(","input":{"discountType":"fixed","discountValue":18,"reasonId":"dr_1"})");
  ASSERT_EQ(off.first, 200u) << off.second;
  at(9, 20);
  sale({{"m-meal", 1}});
  at(10, 0);
  shift_command("close_shift", R"("shiftId":")" + first.id + R"(","input":{"closingCash":1378})");

  at(10, 5);
  const auto second = shift_command("open_shift", R"("input":{"openingCash":1378})");
  at(10, 10);
  pay(carried, "cash");
  at(10, 20);
  const std::string tea = sale({{"m-tea", 1}}, "card");
  at(10, 30);
  const auto figure = [&](const std::string& column, const std::string& order) {
    return std::stod(text("SELECT printf('%.2f', " + column + ") FROM orders WHERE id = ?1", order));
  };
  const double carried_total = figure("grand_total", carried), tea_total = figure("grand_total", tea);
  const double carried_discount = figure("discount_amount", carried);
  ASSERT_GT(carried_discount, 0);
  // The bill was opened in the first shift.
  EXPECT_EQ(text("SELECT shift_id FROM orders WHERE id = ?1", carried), first.id);

  const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + date_ + R"(")");
  const auto kept = read<models::ZReport>("get_z_report", R"("date":")" + date_ + R"(")");
  ASSERT_TRUE(kept.shift_breakdown.has_value());
  const auto lines = day_end::read_shift_breakdown(*kept.shift_breakdown);
  ASSERT_TRUE(lines.has_value()) << *kept.shift_breakdown;
  ASSERT_EQ(lines->size(), 2u) << *kept.shift_breakdown;  // no line unattributed

  struct Case {
    std::string shift;
    std::string start;
    std::int32_t orders;
    double sales;
    double discounts;
  };
  const Case cases[] = {
      {first.id, "09:00", 1, 378, 0},
      {second.id, "10:05", 2, carried_total + tea_total, carried_discount},
  };
  std::int32_t orders = 0;
  double sales = 0, discounts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const auto s = summary(c.shift);
    const auto line = std::find_if(lines->begin(), lines->end(), [&](const auto& l) { return l.start_time == c.start; });
    ASSERT_NE(line, lines->end()) << *kept.shift_breakdown;
    EXPECT_EQ(s.total_orders, c.orders);
    EXPECT_EQ(line->total_orders, s.total_orders);
    EXPECT_NEAR(s.total_sales, c.sales, kPaisa);
    EXPECT_NEAR(line->total_sales, s.total_sales, kPaisa);
    EXPECT_NEAR(s.discount_total, c.discounts, kPaisa);
    // Its printed close counts the same orders.
    const std::string shift_slip = slip("preview_shift_close_report", R"("shiftId":")" + c.shift + R"(")");
    EXPECT_EQ(line_of(shift_slip, "Completed"), "Completed " + std::to_string(c.orders)) << shift_slip;
    orders += s.total_orders;
    sales += s.total_sales;
    discounts += s.discount_total;
  }
  // The shifts hold the whole day between them.
  EXPECT_EQ(orders, z.total_orders);
  EXPECT_NEAR(sales, carried_total + 378 + tea_total, kPaisa);
  EXPECT_NEAR(discounts, z.discount_total, kPaisa);
}

// The second a shift closed in: the next shift of the drawer opens in it
// and takes a payment, pays a refund in cash and puts cash in, all 0.47 s
// into it. Each is the next shift's, whose drawer holds it; the closed
// shift keeps what it closed with, on its summary, its reprint and its Z
// line.
TEST_F(DrawerDayRoadTest, TheHandoverSecondIsCountedOnceByTheShiftThatTookIt) {
  const std::string snack = menu_item("m-snack", "Snack", 60, 5);  // 63.00
  const std::string platter = menu_item("m-platter", "Platter", 218, 0);
  const std::string coffee = menu_item("m-coffee", "Coffee", 45, 0);
  hold(15, 0);
  const auto a = shift_command("open_shift", R"("input":{"openingCash":2000})");
  hold(15, 10);
  sale({{snack, 1}});
  hold(15, 59, 59'200);
  const Closed a_closed = close(a.id, 2063);
  EXPECT_EQ(a_closed.shift.end_at.value_or("").substr(11), "15:59:59");
  EXPECT_NEAR(a_closed.shift.cash_variance.value_or(-1), 0, kPaisa);

  hold(15, 59, 59'300);
  const auto b = shift_command("open_shift", R"("input":{"openingCash":2063})");
  EXPECT_EQ(b.start_at, a_closed.shift.end_at.value_or(""));
  hold(15, 59, 59'470);
  const auto order = new_order();
  add_line(order.id, platter, 1);
  add_line(order.id, coffee, 1);
  pay(order.id, "cash");
  refund_line(order.id, line_of_item(order.id, coffee));
  cash_entry("cash_in", 100);
  // Stamped in the second A closed in: only the rows say whose they are.
  for (const char* table : {"payment_refunds", "cash_entries"}) {
    EXPECT_EQ(text(std::string("SELECT substr(created_at, 12, 8) FROM ") + table + " WHERE drawer_shift_id = ?1", b.id),
              "15:59:59")
        << table;
  }
  EXPECT_EQ(text("SELECT drawer_shift_id FROM payments WHERE order_id = ?1", order.id), b.id);

  // 2,063 + 263 - 45 + 100: B's drawer, counted as it is.
  hold(16, 30);
  const Closed b_closed = close(b.id, 2381);
  EXPECT_NEAR(b_closed.shift.expected_cash.value_or(-1), 2381, kPaisa);
  EXPECT_NEAR(b_closed.shift.cash_variance.value_or(-1), 0, kPaisa);

  expect_as_closed(a_closed, {1, 63, 63, 0, 0, 0, 0, 0, 2063}, {date_});
  expect_as_closed(b_closed, {1, 263, 263, 0, 45, 45, 100, 0, 2381}, {date_});
  // Nothing of the day is outside its shifts, and the day's drawer is B's count.
  for (const auto& line : z_lines(date_)) EXPECT_NE(line.staff_name, day_end::kUnattributed);
  const auto cash = read<models::CashSummary>("get_cash_summary", R"("date":")" + date_ + R"(")");
  EXPECT_NEAR(cash.expected_cash, 2381, kPaisa);
}

// A bill part-paid in the first shift and settled in the second is the
// second's order; refunds of the first shift's bill are the shifts' that
// paid them out, the same day and after an early close. Every shift's slip
// reads afterwards as it was printed at its close.
TEST_F(DrawerDayRoadTest, ALaterActShowsOnTheShiftThatDidItAndAClosedShiftReprintsAsItClosed) {
  hold(9, 0);
  const auto first = shift_command("open_shift", R"("input":{"openingCash":1000})");
  hold(9, 10);
  const auto part_paid = new_order();
  add_line(part_paid.id, "m-meal", 1);  // 378.00
  pay_part(part_paid.id, 100, "cash");
  hold(9, 20);
  const std::string tea_and_juice = sale({{"m-tea", 1}, {"m-juice", 1}});  // 90.30, billed 90.00
  hold(9, 30);
  const Closed first_closed = close(first.id, 1190);
  // The bill still open is the first shift's while it is: among its orders, not among its settled ones.
  EXPECT_EQ(slip_count(first_closed.slip, "Total Orders"), 2) << first_closed.slip;

  hold(9, 35);
  const auto second = shift_command("open_shift", R"("input":{"openingCash":1190})");
  hold(9, 40);
  pay_part(part_paid.id, 278, "card");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = ?1", part_paid.id), "paid");
  hold(9, 45);
  // The Juice's note 44.80, paid back 45.00.
  refund_line(tea_and_juice, line_of_item(tea_and_juice, "m-juice"));
  hold(9, 50);
  cash_entry("cash_out", 20);
  hold(9, 55);
  const Closed second_closed = close(second.id, 1125);

  // The day closes early; the next business day's shift, on the same
  // calendar date, refunds the Tea: its note, the last, files what is left
  // of the 90.00 billed (45.20), and 45.00 of the payment is left to pay it
  // back with.
  hold(10, 0);
  close_day(date_);
  const std::string next_day = text("SELECT date(?1, '+1 day')", date_);
  hold(10, 5);
  const auto third = shift_command("open_shift", R"("input":{"openingCash":1125})");
  EXPECT_EQ(third.business_date, next_day);
  hold(10, 10);
  refund_line(tea_and_juice, line_of_item(tea_and_juice, "m-tea"));
  EXPECT_EQ(text("SELECT group_concat(printf('%.2f', amount + round_off), '|') FROM (SELECT amount, round_off FROM "
                 "payment_refunds WHERE order_id = ?1 ORDER BY rowid)",
                 tea_and_juice),
            "45.00|45.00");
  hold(10, 15);
  const Closed third_closed = close(third.id, 1080);

  expect_as_closed(first_closed, {1, 90, 190, 0, 0, 0, 0, 0, 1190}, {date_});
  expect_as_closed(second_closed, {1, 378, 0, 278, 45, 45, 0, 20, 1125}, {date_});
  expect_as_closed(third_closed, {0, 0, 0, 0, 45, 45, 0, 0, 1080}, {next_day});
  // The first shift's slip never names a refund it did not pay.
  EXPECT_EQ(line_of(first_closed.slip, "Refund Amount"), "<no Refund Amount>") << first_closed.slip;
  EXPECT_EQ(line_of(second_closed.slip, "Refund Amount"), "Refund Amount Rs.45.00") << second_closed.slip;
  // The first day's lines: the part payment on the first shift's, the bill's rest on the second's.
  const auto lines = z_lines(date_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].payment_breakdown, (std::vector<std::pair<std::string, double>>{{"cash", 190}}));
  EXPECT_EQ(lines[1].payment_breakdown, (std::vector<std::pair<std::string, double>>{{"card", 278}}));
}

// Four business days on one calendar date, as a new user closes them: a
// shift that runs across the first early close, and one shift each on the
// days after, the last day still open. Every shift's orders are its own
// whatever day they are of, and its summary, slip and Z lines agree.
TEST_F(DrawerDayRoadTest, EveryShiftHoldsItsOrdersOnWhicheverBusinessDayItRuns) {
  const std::string snack = menu_item("m-snack", "Snack", 60, 5);  // 63.00
  const std::string combo = menu_item("m-combo", "Combo", 118, 0);
  std::vector<std::string> days{date_};
  for (int i = 1; i < 4; ++i) days.push_back(text("SELECT date(?1, '+" + std::to_string(i) + " day')", date_));

  hold(9, 0);
  const auto first = shift_command("open_shift", R"("input":{"openingCash":500})");
  hold(9, 5);
  sale({{snack, 1}});
  hold(9, 10);
  close_day(days[0]);
  hold(9, 15);
  const std::string carried_over = sale({{combo, 1}});
  EXPECT_EQ(text("SELECT business_date FROM orders WHERE id = ?1", carried_over), days[1]);
  hold(9, 20);
  const Closed first_closed = close(first.id, 681);

  // A shift of one sale on the day `day`, from `minute` past nine, then the day closed.
  const auto day_of_one_shift = [&](std::size_t day, int minute, double opening, const std::string& item,
                                    double counted) {
    hold(9, minute);
    const auto shift = shift_command("open_shift", R"("input":{"openingCash":)" + std::to_string(opening) + "}");
    EXPECT_EQ(shift.business_date, days[day]);
    hold(9, minute + 5);
    sale({{item, 1}});
    hold(9, minute + 10);
    const Closed closed = close(shift.id, counted);
    EXPECT_EQ(line_of(closed.slip, "Total Orders"), "Total Orders 1") << closed.slip;
    hold(9, minute + 15);
    close_day(days[day]);
    return closed;
  };
  const Closed second_closed = day_of_one_shift(1, 25, 681, "m-tea", 727);  // 45.50, billed 46.00
  const Closed third_closed = day_of_one_shift(2, 45, 727, combo, 845);

  hold(10, 5);
  const auto fourth = shift_command("open_shift", R"("input":{"openingCash":845})");
  EXPECT_EQ(fourth.business_date, days[3]);
  hold(10, 10);
  sale({{snack, 1}});
  const Closed fourth_open{fourth, shift_slip(fourth.id)};

  expect_as_closed(first_closed, {2, 181, 181, 0, 0, 0, 0, 0, 681}, {days[0], days[1]});
  expect_as_closed(second_closed, {1, 46, 46, 0, 0, 0, 0, 0, 727}, {days[1]});
  expect_as_closed(third_closed, {1, 118, 118, 0, 0, 0, 0, 0, 845}, {days[2]});
  expect_as_closed(fourth_open, {1, 63, 63, 0, 0, 0, 0, 0, 908}, {days[3]});
}

// A Meal of 378.00, 5.00 of it paid with Asha's points: the shift's sales
// are 373.00, its gross 378.00 with no discount, and its slip names the
// 5.00 under the net, as the Z does, so that the gross less the discounts
// and the points is its sales.
TEST_F(DrawerDayRoadTest, TheShiftSlipNamesWhatPointsPaidSoItsGrossComesToItsSales) {
  exec("UPDATE settings SET loyalty_enabled = 1, redemption_rate = 1 WHERE id = 1");
  exec("INSERT INTO customers (id, phone, name, loyalty_points) VALUES ('cu-asha', '9812345678', 'Asha', 40)");
  const auto shift = shift_command("open_shift", R"("input":{"openingCash":500})");
  at(10, 0);
  auto made = invoke("create_order",
                     R"("input":{"orderType":"takeaway","customerId":"cu-asha","loyaltyPointsToRedeem":5})");
  ASSERT_EQ(made.first, 200u) << made.second;
  const auto order = json::from_json<models::Order>(made.second).value_or(models::Order{});
  add_line(order.id, "m-meal", 1);
  pay(order.id, "cash");
  ASSERT_EQ(text("SELECT printf('%.2f|%.2f', loyalty_redemption_amount, grand_total) FROM orders WHERE id = ?1",
                 order.id),
            "5.00|373.00");
  EXPECT_NEAR(summary(shift.id).total_sales, 373, kPaisa);
  const std::string printed = shift_slip(shift.id);
  EXPECT_EQ(line_of(printed, "Gross Sales"), "Gross Sales Rs.378.00") << printed;
  EXPECT_EQ(line_of(printed, "Discounts"), "Discounts Rs.0.00") << printed;
  EXPECT_EQ(line_of(printed, "  Paid with Points"), "Paid with Points Rs.5.00") << printed;
  const auto net = printed.find("*** NET SALES ***");
  EXPECT_LT(net, printed.find("Paid with Points")) << printed;
}

}  // namespace
}  // namespace tavolyn::testing
