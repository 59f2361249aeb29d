// Token slips and counter copies, printed and previewed.

#include "printing/token.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing {
namespace {

using testing::render;
using testing::ZoneFor;

// Only the four fields that the tests print are set. A missing variant or note stays nullopt,
// which is not the same as an empty text: a nullopt variant adds nothing to the name, while ""
// prints as "Naan ()".
models::OrderItem line(std::string name, int qty, std::optional<std::string> variant = std::nullopt,
                       std::optional<std::string> notes = std::nullopt) {
  models::OrderItem i;
  i.item_name = std::move(name);
  i.quantity = qty;
  i.variant_name = std::move(variant);
  i.notes = std::move(notes);
  return i;
}

// The order that the tests start from and then change. Its second item has an empty note, and the
// expected preview shows no ">>" line for it, so an empty note counts as none.
TokenSlipData slip() {
  TokenSlipData d;
  d.restaurant_name = "Café Ruby";
  d.order.order_number = "B-7";
  d.order.order_type = "dine_in";
  d.order.token_number = 7;
  d.order.created_at = "2025-03-05 08:37:00";
  d.order.customer_name = "Ravi";
  d.order.customer_phone = "98450";
  d.items = {line("Paneer Tikka", 2, "Half", "less spicy"), line("Naan", 1, std::nullopt, "")};
  return d;
}

class TokenLayoutTest : public ::testing::Test {
 protected:
  // The expected times rest on this zone: created_at is taken as UTC, so 08:37 plus 5:30 prints as
  // 14:07.
  ZoneFor zone_{"Asia/Kolkata"};
};

TEST_F(TokenLayoutTest, TokenSlipPreviewAtThePapersColumns) {
  // Paper size 1 gives 46 columns. "Bill: B-7" takes 9 and the date 17, which leaves 20 spaces
  // between them. The preview puts the restaurant name in capitals, É included, while the ticket
  // below keeps it as written.
  EXPECT_EQ(build_token_slip_preview(slip(), paper_line_width(1)),
            "                   CAFÉ RUBY\n"
            "==============================================\n"
            "                   TOKEN #7\n"
            "==============================================\n"
            "Bill: B-7                    05-Mar-2025 14:07\n"
            "Dine-In\n"
            "Customer: Ravi\n"
            "----------------------------------------------\n"
            "Item                                       Qty\n"
            "----------------------------------------------\n"
            "Paneer Tikka (Half)                         x2\n"
            "  >> less spicy\n"
            "Naan                                        x1\n"
            "----------------------------------------------\n"
            "           Please present this slip\n"
            "            to collect your order\n"
            "==============================================");
}

TEST_F(TokenLayoutTest, TokenSlipTicket) {
  auto d = slip();
  d.items = {line("Naan", 1)};
  // Paper size 0 gives 30 columns. The control codes show up as tags in braces, so their order is
  // part of the expected text: {M30} is taken back by {M00} before the rule, and each {B1} by a
  // {B0}.
  EXPECT_EQ(render(build_token_slip(d, 0)),
            "{INIT}{A1}{B1}Café Ruby\n{B0}"
            "{B1}==============================\n{B0}"
            "{A1}{B1}{M30}TOKEN #7\n{M00}{B0}"
            "{B1}==============================\n{B0}"
            "{A0}Bill: B-7    05-Mar-2025 14:07\n"
            "Dine-In\nCustomer: Ravi\n"
            "{B1}------------------------------\n{B0}"
            "{B1}Item                       Qty\n{B0}"
            "{B1}------------------------------\n{B0}"
            "Naan                        x1\n"
            "{B1}------------------------------\n{B0}"
            "{A1}{B1}Please present this slip\nto collect your order\n{B0}\n"
            "{B1}==============================\n{B0}\n\n\n{CUT}");
}

TEST_F(TokenLayoutTest, CounterCopiesCarryThePhoneAndTheStationHeading) {
  auto d = slip();
  const std::string whole = render(build_order_counter_copy(d, 1));
  // rfind with position 0 can match only at the very start, so this asks whether the ticket begins
  // with the heading and goes straight on to the rule.
  EXPECT_EQ(whole.rfind("{INIT}{A1}{B1}*** COUNTER COPY ***\n{B0}{B1}====", 0), 0u) << whole;
  EXPECT_NE(whole.find("Customer: Ravi\nPhone: 98450\n"), std::string::npos);
  EXPECT_EQ(whole.find("Café Ruby"), std::string::npos);
  EXPECT_EQ(whole.find("Please present"), std::string::npos);
  const std::string station = render(build_counter_copy(d, 1, "grill"));
  EXPECT_EQ(station.rfind("{INIT}{A1}{B1}*** COUNTER COPY ***\n[GRILL]\n{B0}", 0), 0u) << station;
  // From the first rule onwards the station's copy must hold the same text as the copy of the
  // whole order; the bracketed station name in capitals is the one addition.
  EXPECT_NE(station.find(whole.substr(whole.find("{B0}{B1}===="))), std::string::npos);

  const std::string preview = build_counter_copy_preview(d, 32);
  // The heading has 20 characters, so on 32 columns it is centred behind (32 - 20) / 2 = 6 spaces.
  EXPECT_EQ(preview.substr(0, preview.find('\n')), "      *** COUNTER COPY ***");
  EXPECT_NE(preview.find("\nPhone: 98450\n"), std::string::npos);
  EXPECT_EQ(preview.find("Please present"), std::string::npos);
  // The same order has a phone number, yet the customer's slip leaves it out.
  EXPECT_EQ(build_token_slip_preview(d, 32).find("Phone"), std::string::npos);
}

TEST_F(TokenLayoutTest, FieldsThatAreAbsentOrEmpty) {
  // A nullptr in present or absent skips that check. The lambdas capture nothing, which is what
  // lets them turn into plain function pointers.
  struct Case {
    const char* name;
    void (*change)(TokenSlipData&);
    const char* present;
    const char* absent;
  };
  // Absent and empty differ for the customer: an empty name keeps its line, a missing one drops
  // it. The order type is matched by exact case, and an unknown one is printed as it stands. A
  // business date replaces the day but keeps the time of created_at.
  const Case cases[] = {
      {"no token", [](TokenSlipData& d) { d.order.token_number.reset(); }, "TOKEN #0", nullptr},
      {"empty customer", [](TokenSlipData& d) { d.order.customer_name = ""; }, "\nCustomer: \n", nullptr},
      {"no customer", [](TokenSlipData& d) { d.order.customer_name.reset(); }, nullptr, "Customer"},
      {"empty variant", [](TokenSlipData& d) { d.items = {line("Naan", 1, "")}; }, "Naan ()", nullptr},
      {"other order type", [](TokenSlipData& d) { d.order.order_type = "Dine_In"; }, "\nDine_In\n", "Dine-In"},
      {"business date", [](TokenSlipData& d) { d.order.business_date = "2025-03-04"; }, "04-Mar-2025 14:07",
       nullptr},
      {"no items",
       [](TokenSlipData& d) { d.items.clear(); },
       "Qty\n--------------------------------\n--------------------------------\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh slip for each case, since the changes would otherwise add up.
    auto d = slip();
    c.change(d);
    const std::string p = build_token_slip_preview(d, 32);
    if (c.present) {
      EXPECT_NE(p.find(c.present), std::string::npos) << p;
    }
    if (c.absent) {
      EXPECT_EQ(p.find(c.absent), std::string::npos) << p;
    }
  }
}

TEST_F(TokenLayoutTest, LongItemNamesWrapInThePreviewAsOnPaper) {
  auto d = slip();
  d.items = {line(std::string(30, 'a'), 2)};
  const std::string p = build_token_slip_preview(d, paper_line_width(0));
  // Of the 30 columns " x2" takes 3, so 27 letters fit beside it. The other 3 go to the next line
  // behind two spaces.
  const std::string first = std::string(27, 'a') + " x2";
  EXPECT_NE(p.find("\n" + first + "\n  aaa\n"), std::string::npos) << p;
  const auto paper = testing::paper_lines(build_token_slip(d, 0));
  // The ticket is compared line by line with the same two texts, so preview and paper must break
  // the name at the same letter.
  EXPECT_NE(std::find(paper.begin(), paper.end(), first), paper.end());
  EXPECT_NE(std::find(paper.begin(), paper.end(), "  aaa"), paper.end());
}

}  // namespace
}  // namespace tavolyn::printing
