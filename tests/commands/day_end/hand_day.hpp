#pragma once
// A day of four sales rung up at the till, whose every figure an owner can
// work out with a pen. The reports' tests compare what they give with the
// sums written beside this day.
//
// The menu (takeaway, GST split half and half, bills rounded to the rupee):
//   Dosa 180, Thali 200, Roti 40, Paneer Tikka 300, Naan 70 at 5 %;
//   Cooler 190 at 12 %.
// The day:
//   A  Dosa: 180 + 9 tax = 189 by card, then refunded whole (a note of 189,
//      tax 9): the order is cancelled and its card payment given back.
//   B  Thali and Roti: 240 + 12 = 252 in cash; the Roti refunded in cash
//      (a note of 42: 40 + 2 tax).
//   C  Paneer Tikka less 30 off the line (270) and Naan: 340, less 20 off
//      the bill: 320 + 16 tax = 336 in cash.
//   D  two Coolers: 380 + 45.60 tax = 425.60, rounded up 0.40 to 426, paid
//      200 in cash and 226 by UPI.
// The longer day (ring_up_longer_day) goes on with:
//   E  Paneer Tikka and Thali: 500, less 10 % off the bill (50): 450 + 22.50
//      tax = 472.50, rounded up 0.50 to 473 by UPI.
//   F  two Naans: 140 + 7 tax = 147 in cash; one refunded in cash (a note of
//      73.50: 70 + 3.50 tax), and that note then voided, as if never issued.

#include <sstream>
#include <string>
#include <vector>

#include "till_day_fixture.hpp"

namespace tavolyn::testing {

// A printed line as "label|value" (the value is its last word, the label
// what stands before the spaces that pad it), a line without one as it is.
inline std::vector<std::string> printed_lines(const std::string& paper, const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  std::istringstream in(paper);
  bool on = false;
  for (std::string line; std::getline(in, line);) {
    if (line == from) on = true;
    if (!on) continue;
    if (line.rfind(to, 0) == 0) break;
    if (line.find_first_not_of('-') == std::string::npos) continue;
    const std::size_t gap = line.find("  ", line.find_first_not_of(' '));
    if (gap == std::string::npos) {
      out.push_back(line);
      continue;
    }
    const std::size_t value = line.find_first_not_of(' ', gap);
    out.push_back(line.substr(0, gap) + "|" + line.substr(value));
  }
  return out;
}

class HandDayTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    open_till("primary",
              "('m-dosa', 'c-food', 'Dosa', 180, 5), ('m-thali', 'c-food', 'Thali', 200, 5), "
              "('m-roti', 'c-food', 'Roti', 40, 5), ('m-paneer', 'c-food', 'Paneer Tikka', 300, 5), "
              "('m-naan', 'c-food', 'Naan', 70, 5), ('m-cooler', 'c-food', 'Cooler', 190, 12)");
  }

  struct HandDay {
    std::string a, b, c, d;
  };
  HandDay ring_up_hand_day() {
    HandDay day;
    day.a = new_order().id;
    add_line(day.a, "m-dosa", 1);
    pay(day.a, "card");
    ok(invoke("refund_order", R"("id":")" + day.a + R"(","input":{"reason":"Cold","managerPin":"1234"})"));

    day.b = new_order().id;
    add_line(day.b, "m-thali", 1);
    const std::string roti = add_line(day.b, "m-roti", 1);
    pay(day.b, "cash");
    ok(invoke("partial_refund_order", R"("id":")" + day.b +
                                          R"(","input":{"reason":"Burnt","managerPin":"1234","items":[)"
                                          R"({"orderItemId":")" + roti + R"(","quantity":1}],"refundMethod":"cash"})"));

    day.c = new_order().id;
    const std::string paneer = add_line(day.c, "m-paneer", 1);
    add_line(day.c, "m-naan", 1);
    ok(invoke("apply_item_discount", R"("orderItemId":")" + paneer +
                                         R"(","input":{"discountType":"fixed","discountValue":30,"reasonId":"dr_1"})"));
    ok(invoke("apply_bill_discount", R"("orderId":")" + day.c +
                                         R"(","input":{"discountType":"fixed","discountValue":20,"reasonId":"dr_3"})"));
    pay(day.c, "cash");

    day.d = new_order().id;
    add_line(day.d, "m-cooler", 2);
    pay_part(day.d, "200", "cash");
    pay_part(day.d, "226", "upi");
    return day;
  }

  struct LongerDay : HandDay {
    std::string e, f;
    std::string f_naan;    // F's line
    std::string f_note;    // the id of F's voided note
  };
  LongerDay ring_up_longer_day() {
    LongerDay day;
    static_cast<HandDay&>(day) = ring_up_hand_day();
    day.e = new_order().id;
    add_line(day.e, "m-paneer", 1);
    add_line(day.e, "m-thali", 1);
    ok(invoke("apply_bill_discount", R"("orderId":")" + day.e +
                                         R"(","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_3"})"));
    pay(day.e, "upi");

    day.f = new_order().id;
    day.f_naan = add_line(day.f, "m-naan", 2);
    pay(day.f, "cash");
    ok(invoke("partial_refund_order", R"("id":")" + day.f +
                                          R"(","input":{"reason":"Burnt","managerPin":"1234","items":[)"
                                          R"({"orderItemId":")" + day.f_naan + R"(","quantity":1}],"refundMethod":"cash"})"));
    day.f_note = text("SELECT id FROM credit_notes WHERE original_order_id = ?1", day.f);
    ok(invoke("void_credit_note", R"("id":")" + day.f_note + R"(","reason":"Rung up on the wrong order","managerPin":"1234")"));
    return day;
  }

  void pay_part(const std::string& order, const std::string& amount, const std::string& method) {
    ok(invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + amount +
                                    R"(,"paymentMethod":")" + method + R"(","idempotencyKey":"part-)" + order +
                                    method + R"("})"));
  }
  void ok(const std::pair<unsigned, std::string>& answer) { EXPECT_EQ(answer.first, 200u) << answer.second; }

  std::string on_day() const { return R"("date":")" + today_ + R"(")"; }
  std::string over_day() const { return R"("startDate":")" + today_ + R"(","endDate":")" + today_ + R"(")"; }
};

}  // namespace tavolyn::testing
