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

#include <string>

#include "till_day_fixture.hpp"

namespace tavolyn::testing {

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
