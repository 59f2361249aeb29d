#include <gtest/gtest.h>

#include "commands/cancellations/cancellation_store.hpp"
#include "commands/cancellations/cancellations_args.hpp"
#include "json/json.hpp"
#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;
using namespace cancellations;

class OrderQueriesTest : public OrdersTest {
 protected:
  template <class F>
  auto ask(F&& f) {
    return with_conn([&](db::Connection& c) { return f(c); });
  }
};

TEST_F(OrderQueriesTest, OrderQuestions) {
  insert_order("o", "dine_in", "paid");
  exec("UPDATE orders SET business_date = NULL, created_at = '2024-05-01 23:10:00', table_number = '5', "
       "subtotal = 100, tax_amount = 5, cgst_amount = 2.5, sgst_amount = 2.5, vat_amount = NULL, "
       "grand_total = 105, customer_gstin = '22AAAAA0000A1Z5', service_charge = NULL, sc_refunded = 2 WHERE id = 'o'");

  auto status = ask([](auto& c) { return read_order_place(c, "o"); });
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->status + "/" + status->order_type + "/" + *status->table_number, "paid/dine_in/5");
  EXPECT_EQ(ask([](auto& c) { return read_order_status_and_source(c, "o"); })->source, "pos");
  EXPECT_EQ(ask([](auto& c) { return read_order_status_and_source(c, "o"); })->status, "paid");
  EXPECT_DOUBLE_EQ(*ask([](auto& c) { return read_order_grand_total(c, "o"); }), 105);
  // An order of no business date and no stored invoice: its number, dated by its creation.
  auto invoice = ask([](auto& c) { return read_order_invoice(c, "o"); });
  ASSERT_TRUE(invoice.ok()) << invoice.error().text();
  EXPECT_EQ(invoice->invoice_date, "2024-05-01");
  EXPECT_EQ(invoice->invoice_serial, "X-o");
  auto figures = ask([](auto& c) { return read_order_invoice_figures(c, "o"); });
  ASSERT_TRUE(figures.ok()) << figures.error().text();
  EXPECT_DOUBLE_EQ(figures->vat_amount, 0);
  EXPECT_EQ(figures->business_date, "2024-05-01");
  EXPECT_TRUE(ask([](auto& c) { return read_order_refund_figures(c, "o"); }).ok());
  EXPECT_TRUE(ask([](auto& c) { return read_order_refund_header(c, "o"); }).ok());
  auto refunds = ask([](auto& c) { return read_order_charge_refunds(c, "o"); });
  EXPECT_DOUBLE_EQ(refunds->service_charge, 0);
  EXPECT_TRUE(refunds->sc_refunded);  // flag (!=0)

  EXPECT_EQ(ask([](auto& c) { return read_order_status(c, "nobody"); }).error().text(),
            "Query returned no rows");
  exec("UPDATE orders SET created_at = NULL WHERE id = 'o'");
  EXPECT_FALSE(ask([](auto& c) { return read_order_invoice(c, "o"); }).ok());
}

TEST_F(OrderQueriesTest, SnapshotWithSettingsFallback) {
  exec("UPDATE settings SET tax_regime = 'simple_vat', tax_inclusive = 1, apply_service_charge_dine_in = 2, "
       "service_charge_percent = NULL, packaging_charge = 12, auto_deduction_enabled = 2");
  insert_order("o", "dine_in");
  EXPECT_EQ(*ask([](auto& c) { return read_order_tax_regime(c, "o"); }),
            "simple_vat");
  auto flags = ask([](auto& c) { return read_order_tax_flags(c, "o"); });
  ASSERT_TRUE(flags.ok());
  EXPECT_TRUE(flags->tax_inclusive);
  EXPECT_TRUE(flags->skip_tax_for_aggregators);
  // No percent on the order or in the settings: the question fails, it does not answer 0.
  EXPECT_FALSE(ask([](auto& c) { return read_order_charge_settings(c, "o"); }).ok());
  exec("UPDATE orders SET billing_service_charge_percent = 7.5, billing_tax_regime = 'us_sales_tax' WHERE id = 'o'");
  auto charges = ask([](auto& c) { return read_order_charge_settings(c, "o"); });
  ASSERT_TRUE(charges.ok()) << charges.error().text();
  EXPECT_DOUBLE_EQ(charges->service_charge_percent, 7.5);
  EXPECT_FALSE(charges->apply_sc_dine_in);  // flag (=1): 2 is off
  EXPECT_DOUBLE_EQ(charges->packaging_charge, 12);
  EXPECT_EQ(*ask([](auto& c) { return read_order_tax_regime(c, "o"); }),
            "us_sales_tax");
  EXPECT_FALSE(*ask([](auto& c) { return read_auto_deduction_enabled(c); }));
}

TEST_F(OrderQueriesTest, LineKotPaymentAndCreditQuestions) {
  insert_order("o", "dine_in");
  insert_order("other", "dine_in");
  insert_line("o", "l1", 100, 5, 2);
  insert_line("o", "l2", 50, 5);
  insert_line("other", "l3", 10, 5);
  insert_kot("o", "k-served", "served", {"l1"});
  insert_kot("o", "k-cancelled", "cancelled", {"l2"});

  EXPECT_EQ(ask([](auto& c) { return read_line_to_cancel(c, "l3", "o"); }).error().text(),
            "Query returned no rows");
  auto refund_line = ask([](auto& c) { return read_line_to_refund(c, "l3"); });
  EXPECT_EQ(refund_line->order_id, "other");
  EXPECT_TRUE(ask([](auto& c) { return read_line_to_refund(c, "l1"); })->is_liquor);
  EXPECT_EQ(*ask([](auto& c) { return count_order_lines(c, "o"); }), 2);
  EXPECT_EQ(*ask([](auto& c) { return count_order_lines(c, "nobody"); }), 0);

  // "served" counts for the cancel questions, "cancelled" for the refund ones.
  EXPECT_EQ(*ask([](auto& c) { return count_kitchen_started_kots(c, "o"); }), 1);
  EXPECT_EQ(*ask([](auto& c) { return count_line_kitchen_started_kots(c, "l1"); }), 1);
  EXPECT_EQ(*ask([](auto& c) { return read_kitchen_started_kot_of_line(c, "l1"); }), "k-served");
  EXPECT_FALSE(ask([](auto& c) { return read_kitchen_started_kot_of_line(c, "l2"); }).ok());
  EXPECT_FALSE(*ask([](auto& c) { return line_reached_kitchen(c, "l1"); }));
  EXPECT_TRUE(*ask([](auto& c) { return line_reached_kitchen(c, "l2"); }));
  EXPECT_EQ(*ask([](auto& c) { return read_kitchen_kot_of_refunded_line(c, "l2"); }),
            "k-cancelled");

  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p1', 'o', 500, 'cash', 'completed', '2025-03-14 09:01:00'), ('p0', 'o', 20.5, 'upi', 'completed', "
       "'2025-03-14 09:00:00'), ('p2', 'o', 30, 'card', 'cancelled', 't'), ('p3', 'o', 40, 'card', 'cancelled', 't');"
       "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
       "tax_amount, cgst_amount, sgst_amount, total_amount, status) VALUES "
       "('cn1', 'CN-1', 'o', 'X-o', 'r', 1, 0, 0, 0, 30, 'issued'), ('cn2', 'CN-2', 'o', 'X-o', 'r', 1, 0, 0, 0, 70, 'voided');"
       "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status) VALUES "
       "('r1', 'p2', 'o', 30, 'r', 'cash', 'completed')");
  EXPECT_EQ(*ask([](auto& c) { return count_completed_payments(c, "o"); }), 2);
  EXPECT_EQ(*ask([](auto& c) { return count_unrefunded_cancelled_payments(c, "o"); }), 1);
  EXPECT_DOUBLE_EQ(*ask([](auto& c) { return read_issued_credit_total(c, "o"); }), 30);
  EXPECT_DOUBLE_EQ(*ask([](auto& c) { return read_issued_credit_total(c, "other"); }), 0);
  EXPECT_EQ(*ask([](auto& c) { return read_credit_note_status(c, "cn2"); }), "voided");

  auto paid = ask([](auto& c) { return read_completed_payment_lines(c, "o"); });
  ASSERT_TRUE(paid.ok());
  ASSERT_EQ(paid->size(), 2u);
  EXPECT_EQ((*paid)[0].id, "p0");  // oldest first
  EXPECT_DOUBLE_EQ((*paid)[1].amount, 500.0);  // stored as an integer
  auto unrefunded = ask([](auto& c) { return read_unrefunded_cancelled_payment_lines(c, "o"); });
  ASSERT_EQ(unrefunded->size(), 1u);
  EXPECT_EQ((*unrefunded)[0].id, "p3");
}

TEST_F(OrderQueriesTest, CreditNoteLineAndFoodTaxReaders) {
  insert_order("o", "dine_in");
  insert_line("o", "l1", 100, 5, 2);
  insert_line("o", "l2", 50, 12);
  auto lines = ask([](auto& c) { return read_credit_note_lines(c, "o"); });
  ASSERT_TRUE(lines.ok()) << lines.error().text();
  ASSERT_EQ(lines->size(), 2u);
  for (const auto& line : *lines) EXPECT_EQ(line.hsn_code, "");
  EXPECT_TRUE((*lines)[0].is_liquor || (*lines)[1].is_liquor);

  auto food = ask([](auto& c) { return read_food_line_taxes(c, "o"); });
  ASSERT_EQ(food->size(), 1u);
  EXPECT_DOUBLE_EQ((*food)[0].second, 12);
  exec("UPDATE order_items SET is_liquor = 1");
  EXPECT_TRUE(ask([](auto& c) { return read_food_line_taxes(c, "o"); })->empty());
  EXPECT_TRUE(ask([](auto& c) { return read_credit_note_lines(c, "nobody"); })->empty());

  // One unreadable line spoils the whole list.
  exec("UPDATE order_items SET unit_price = 'n/a' WHERE id = 'l2'");
  EXPECT_FALSE(ask([](auto& c) { return read_credit_note_lines(c, "o"); }).ok());
}

TEST_F(OrderQueriesTest, ListReaders) {
  insert_order("o", "dine_in");
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
       "tax_amount, cgst_amount, sgst_amount, vat_amount, total_amount, status, business_date, created_at) VALUES "
       "('cn1', 'CN-1', 'o', 'X-o', 'r', 1, 0, 0, 0, NULL, 30, 'issued', '2025-03-14', '2025-03-14 10:00:00'),"
       "('cn2', 'CN-2', 'o', 'X-o', 'r', 1, 0, 0, 0, 2, 70, 'voided', '2025-03-20', '2025-03-20 10:00:00');"
       "INSERT INTO payments (id, order_id, amount, payment_method) VALUES ('p', 'o', 1, 'cash');"
       "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
       "refund_type) VALUES ('r1', 'p', 'o', 30, 'r', 'cash', 'completed', NULL)");
  auto note = ask([](auto& c) { return read_listed_credit_note(c, "cn1"); });
  ASSERT_TRUE(note.ok()) << note.error().text();
  EXPECT_DOUBLE_EQ(note->vat_amount, 0);
  EXPECT_FALSE(note->business_date.has_value());
  auto between = ask([](auto& c) {
    return read_credit_notes_between(c, std::string("2025-03-01"), std::string("2025-03-14"));
  });
  ASSERT_EQ(between->size(), 1u);
  EXPECT_EQ(ask([](auto& c) { return read_credit_notes_between(c, std::nullopt, std::nullopt); })->front().id, "cn2");

  auto refunds = ask([](auto& c) { return read_refunds_between(c, "2025-03-14", "2025-03-14"); });
  ASSERT_TRUE(refunds.ok()) << refunds.error().text();
  ASSERT_EQ(refunds->size(), 1u);
  EXPECT_EQ((*refunds)[0].refund_type, "refund");

  EXPECT_TRUE(ask([](auto& c) { return read_order_tax_rows(c, "o"); })->empty());
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('t2', 'o', 'SGST', 'SGST', 2.5, 100, 2.5, 2), "
       "('t1', 'o', 'CGST', 'CGST', 2.5, 100, 2.5, 1)");
  auto rows = ask([](auto& c) { return read_order_tax_rows(c, "o"); });
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(std::get<0>((*rows)[0]), "CGST");
  exec("UPDATE order_tax_breakdown SET display_order = 4294967296 WHERE id = 't2'");
  EXPECT_FALSE(ask([](auto& c) { return read_order_tax_rows(c, "o"); }).ok());

  exec("UPDATE credit_notes SET subtotal = 'n/a' WHERE id = 'cn1'");
  EXPECT_FALSE(ask([](auto& c) { return read_listed_credit_note(c, "cn1"); }).ok());
}

TEST(CancellationInputs, ReadAsTheCommandsReceiveThem) {
  using commands::CancelOrderItemInput;
  auto read = [](const char* text) {
    return json::from_value<CancelOrderItemInput>(*json::parse(text), json::TreePolicy::CommandArguments);
  };
  auto alone = read(R"({"reason":"cold"})");
  ASSERT_TRUE(alone.ok());
  EXPECT_FALSE(alone->manager_pin.has_value());
  EXPECT_FALSE(alone->cancel_qty.has_value());
  EXPECT_TRUE(read(R"(["cold", null, 2])").ok());
  for (const char* bad : {R"({"reason":"cold","cancelQty":1.5})", R"({"cancelQty":1})", R"({"reason":null})",
                          R"(["cold", null])"}) {
    EXPECT_FALSE(read(bad).ok()) << bad;
  }

  using commands::OverrideChargeInput;
  auto charge = json::from_value<OverrideChargeInput>(*json::parse(R"({"chargeType":"service","overrideAmount":50})"),
                                                      json::TreePolicy::CommandArguments);
  ASSERT_TRUE(charge.ok());
  EXPECT_DOUBLE_EQ(charge->override_amount, 50.0);
  EXPECT_FALSE(json::from_value<OverrideChargeInput>(*json::parse(R"({"chargeType":1,"overrideAmount":50})"),
                                                     json::TreePolicy::CommandArguments)
                   .ok());
}

}  // namespace
}  // namespace tavolyn::orders
