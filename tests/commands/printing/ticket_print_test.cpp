// Bills, token slips, counter copies and credit payment receipts through
// their commands on a real database, with the printer driver's twin.

#include <gtest/gtest.h>

#include "commands/printing/commands.hpp"
#include "commands/printing/ticket_print.hpp"
#include "commands/printing/ticket_store.hpp"
#include "json/json.hpp"
#include "print_fixture.hpp"
#include "printing/print_testing.hpp"

namespace tavolyn::print_commands {
namespace {

using printing::testing::LogCapture;
using printing::testing::ZoneFor;

// Runs the bill, token slip, counter copy and credit receipt commands against a seeded database
// and compares error texts, preview text and the bytes the fixture's printers record. SetUp stores
// one order, ord-1, whose three lines belong to different stations; a test then alters settings or
// rows with exec and runs a command again to see the effect. Print commands need a configured
// printer before they look at the order, while previews do without one. Recorded calls add up
// within a test, so later checks count from the earlier ones.
bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

class TicketPrintTest : public testing::PrintTest {
 protected:
  // The base SetUp goes first, because the session, the printers and the database used below
  // belong to the base fixture.
  void SetUp() override {
    testing::PrintTest::SetUp();
    token_ = session_for(testing::kWaiterId);
    printers_->answer_only = true;
    // With NULL printers a test that prints must first configure one, and with NULL widths the
    // output takes the 80 mm layout of 46 columns.
    exec("UPDATE settings SET restaurant_name = 'Cafe Ruby', printer_bill = NULL, printer_counter = NULL, "
         "bill_paper_width = NULL, counter_paper_width = NULL WHERE id = 1");
    // A dine-in order with token 7: Paneer Tikka from the tandoor, Lime Soda from the bar, Dal from the kitchen.
    exec("INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, tax_amount, cgst_amount, "
         "sgst_amount, service_charge, packaging_charge, round_off, grand_total, token_number, customer_name, "
         "customer_phone, business_date, created_at, updated_at) VALUES ('ord-1', 'B-7', 'dine_in', 'completed', 'T4', "
         "400, 20, 10, 10, 0, 0, 0, 420, 7, 'Ravi', '98450', '2025-03-04', '2025-03-05 08:37:00', "
         "'2025-03-05 08:37:00')");
    // The category is created along with the first menu item, and the direct insert of Dal further
    // down relies on it.
    add_menu_item("mi-tikka", "Paneer Tikka", "tandoor");
    add_menu_item("mi-soda", "Lime Soda", "bar");
    // The lines add up to the order's stored subtotal: 2 * 100 + 100 + 100 = 400, and 5% of that
    // is its tax of 20.
    add_line("oi-1", "mi-tikka", "Paneer Tikka", 2, 100);
    add_line("oi-2", "mi-soda", "Lime Soda", 1, 100);
    // Written out because add_menu_item puts the station in quotes and so cannot store NULL.
    exec("INSERT INTO menu_items (id, category_id, name, price, station) VALUES ('mi-dal', 'cat-1', 'Dal', 100, NULL)");
    add_line("oi-3", "mi-dal", "Dal", 1, 100);
  }

  // OR IGNORE lets the second call find cat-1 already there without failing.
  void add_menu_item(const std::string& id, const std::string& name, const std::string& station) {
    exec("INSERT OR IGNORE INTO categories (id, name) VALUES ('cat-1', 'Mains')");
    exec("INSERT INTO menu_items (id, category_id, name, price, station) VALUES ('" + id + "', 'cat-1', '" + name +
         "', 100, '" + station + "')");
  }
  // Adds to ord-1 without touching the order's stored totals. total_price is unit * qty, the tax
  // rate is 5, and hsn_code stays unset until a test fills it.
  void add_line(const std::string& id, const std::string& item_id, const std::string& name, int qty, double unit) {
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
         "status, created_at) VALUES ('" + id + "', 'ord-1', '" + item_id + "', '" + name + "', " +
         std::to_string(qty) + ", " + std::to_string(unit) + ", 5, " + std::to_string(unit * qty) +
         ", 'served', '2025-03-05 08:37:00')");
  }

  // A template because the commands differ in result type: print commands give a PrintResult,
  // previews a string. The order defaults to the seeded one.
  template <class Command>
  auto run(Command command, const std::string& order_id = "ord-1") {
    return command(ctx_, commands::OrderTicketArgs{token_, order_id});
  }
  // Returns a marker on success, so a comparison with an expected error fails readably instead of
  // asking a good result for its error.
  std::string error_of(const Result<printing::PrintResult>& r) { return r.ok() ? "<ok>" : r.error(); }
  std::string error_of(const Result<std::string>& r) { return r.ok() ? "<ok>" : r.error(); }

  // Stored times are UTC and this zone is 5:30 ahead, so 08:37 in the rows prints as 14:07. As a
  // member it holds for the whole test.
  ZoneFor zone_{"Asia/Kolkata"};
  std::string token_;
};

// ---- bills ----

TEST_F(TicketPrintTest, BillErrorsComeInTheirOrder) {
  // Printing checks the printer before the order, so an unknown order still reports the printer.
  // The preview has no printer to check and gets to the order.
  EXPECT_EQ(error_of(run(print_bill_command, "nope")), "Printer not configured: Bill printer not configured");
  EXPECT_EQ(error_of(run(preview_bill_command, "nope")), "Order not found: nope");
  exec("UPDATE settings SET printer_bill = '' WHERE id = 1");  // empty is configured
  EXPECT_EQ(error_of(run(print_bill_command, "nope")), "Order not found: nope");
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('t1', 'ord-1', 'vat', 'VAT', 5, 400, 20, 1)");
  // SQLite keeps text in an integer column when it cannot convert it, so the bad value is stored
  // and the failure comes on reading, at column index 7.
  exec("UPDATE order_tax_breakdown SET display_order = 'first'");
  const auto failed = run(preview_bill_command);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("Invalid column type Text at index: 7", 0), 0u) << failed.error();
  // The bad row is removed so that the next error can come from the settings alone.
  exec("DELETE FROM order_tax_breakdown");
  // Columns a bill does not print are still checked.
  exec("UPDATE settings SET kds_inactivity_timeout = 3000000000 WHERE id = 1");
  // 3000000000 is above 2147483647, the largest signed 32-bit value, and is reported instead of
  // being wrapped.
  EXPECT_EQ(error_of(run(preview_bill_command)), "Database error: Integer 3000000000 out of range at index 40");
  EXPECT_TRUE(printers_->calls().empty());
  // The empty printer setting already passes the printer check, so both commands go on to the same
  // settings error.
  EXPECT_EQ(error_of(run(preview_bill_command)), error_of(run(print_bill_command)));
}

TEST_F(TicketPrintTest, BillFollowsTheOrdersOwnRegimeAndIsDatedWhenIssued) {
  auto gst = run(preview_bill_command);
  ASSERT_TRUE(gst.ok()) << gst.error();
  EXPECT_TRUE(contains(*gst, "Tax Invoice"));
  // Issued at 14:07 on 5 March, local time, though its business day is the
  // 4th, which its serial carries: B-7 of that day.
  EXPECT_TRUE(contains(*gst, "Bill No: B-250304-007\n")) << *gst;
  // Label and value are checked apart, which leaves the padding between them open; the newline
  // after the value shows that it ends its line.
  EXPECT_TRUE(contains(*gst, "\nDate:")) << *gst;
  EXPECT_TRUE(contains(*gst, " 05-Mar-2025 14:07\n")) << *gst;

  // The regime is set on the order and not in the settings, and that alone turns the next bill
  // from GST to VAT.
  exec("UPDATE orders SET billing_tax_regime = 'simple_vat', cgst_amount = 0, sgst_amount = 0 WHERE id = 'ord-1'");
  exec("UPDATE settings SET tax_identification_number = 'TRN-1' WHERE id = 1");
  // The component with display_order 2 is inserted first, so that insertion order and display
  // order differ.
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('t2', 'ord-1', 'vat_r', 'VAT reduced', 0, 0, 1, 2), "
       "('t1', 'ord-1', 'vat', 'VAT', 5, 400, 20, 1)");
  auto vat = run(preview_bill_command);
  ASSERT_TRUE(vat.ok()) << vat.error();
  EXPECT_TRUE(contains(*vat, "Invoice\n"));
  // "Invoice" is also the end of "Tax Invoice", so this negative check is what tells the two
  // titles apart.
  EXPECT_FALSE(contains(*vat, "Tax Invoice"));
  EXPECT_TRUE(contains(*vat, "Tax ID: TRN-1"));
  // Compares positions in the text: the 5% line must come first although its row was inserted
  // second. If it were missing, find would give npos, the largest value, and the check would fail.
  EXPECT_LT(vat->find("VAT (5.0%)"), vat->find("VAT reduced"));
  EXPECT_FALSE(contains(*vat, "CGST"));
}

TEST_F(TicketPrintTest, HsnSummaryFollowsWhetherTheOrdersPricesIncludeTax) {
  // One code on every line gives one summary row: 400 taxable and 5% of it, 20.
  exec("UPDATE order_items SET hsn_code = '996331'");
  auto exclusive = run(preview_bill_command);
  ASSERT_TRUE(exclusive.ok()) << exclusive.error();
  EXPECT_TRUE(contains(*exclusive, "996331          Rs.400.00   Rs.20.00")) << *exclusive;
  // With tax included, the same 400 is split: 400 / 1.05 = 380.95 taxable, and the remaining 19.05
  // is tax.
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  EXPECT_TRUE(contains(*run(preview_bill_command), "996331          Rs.380.95   Rs.19.05"));
  // The order's own snapshot wins over the setting.
  exec("UPDATE orders SET billing_tax_inclusive = 0 WHERE id = 'ord-1'");
  EXPECT_TRUE(contains(*run(preview_bill_command), "996331          Rs.400.00   Rs.20.00"));
}

TEST_F(TicketPrintTest, BillCarriesLatestCreditNoteLoyaltyAndAccount) {
  // The NULL credit_balance shows up further down as an outstanding balance of Rs.0.00.
  exec("INSERT INTO customers (id, name, phone, loyalty_points, credit_balance) VALUES ('c1', 'Ravi', '98450', 120, "
       "NULL)");
  exec("UPDATE orders SET customer_id = 'c1' WHERE id = 'ord-1'");
  // The two payments add up to the total of 420, but the second one failed and must not appear on
  // the bill.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p1', 'ord-1', 300, 'Credit', 'completed', '2025-03-05 08:50:00'), "
       "('p2', 'ord-1', 120, 'upi', 'failed', '2025-03-05 08:50:00')");
  // Two notes for the same order, an hour apart, so that the choice of the later one can be seen.
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
       "tax_amount, cgst_amount, sgst_amount, total_amount, status, created_at) VALUES "
       "('cn-1', 'CN-1', 'ord-1', 'B-7', 'Old', 100, 5, 2.5, 2.5, 105, 'issued', '2025-03-05 09:00:00'), "
       "('cn-2', 'CN-2', 'ord-1', 'B-7', 'Cold', 100, 5, 2.5, 2.5, 105, 'issued', '2025-03-05 10:00:00')");
  auto bill = run(preview_bill_command);
  ASSERT_TRUE(bill.ok()) << bill.error();
  EXPECT_TRUE(contains(*bill, "Your balance: 120 pts"));
  EXPECT_FALSE(contains(*bill, "CHARGED TO ACCOUNT"));  // "Credit" is not a credit payment
  EXPECT_FALSE(contains(*bill, "PARTIAL REFUND"));  // nothing refunded, not cancelled
  EXPECT_TRUE(contains(*bill, "Credit: Rs.300.00"));
  EXPECT_FALSE(contains(*bill, "UPI"));

  exec("UPDATE payments SET payment_method = 'credit' WHERE id = 'p1'");
  // One refunded unit on one line is enough to bring in the credit note; the order itself stays
  // completed.
  exec("UPDATE order_items SET refunded_qty = 1 WHERE id = 'oi-2'");
  bill = run(preview_bill_command);
  EXPECT_TRUE(contains(*bill, "CHARGED TO ACCOUNT"));
  // Label and amount fill the 46 columns: 19 + 20 spaces + 7.
  EXPECT_TRUE(contains(*bill, "Outstanding Balance" + std::string(20, ' ') + "Rs.0.00"));
  EXPECT_TRUE(contains(*bill, "Credit Note: CN-2"));
  // The note of 10:00 replaces the one of 09:00; the bill does not list both.
  EXPECT_FALSE(contains(*bill, "CN-1"));
}

TEST_F(TicketPrintTest, BillSettingsDefaultsAndEmptyTexts) {
  // sql is the SET part of an UPDATE. check is a plain function pointer, which a lambda converts
  // to only when it captures nothing.
  struct Case {
    const char* sql;
    void (*check)(const printing::BillSettings&);
  };
  // The cases share one settings row and run in order, so columns set by one case keep their
  // values in the next.
  const Case cases[] = {
      {"state_code = NULL, sac_code = NULL, bill_footer_text = NULL, fssai_number = NULL",
       [](const printing::BillSettings& s) {
         // NULL means the default where there is one, as for the SAC code and the footer; the
         // state code and the FSSAI number have none and stay empty.
         EXPECT_FALSE(s.state_code);
         EXPECT_EQ(s.sac_code, "996331");
         EXPECT_EQ(s.bill_footer_text, "Authorized Signatory");
         EXPECT_FALSE(s.fssai_number);
       }},
      {"state_code = '', sac_code = '', bill_footer_text = '', fssai_number = ''",
       [](const printing::BillSettings& s) {
         EXPECT_FALSE(s.state_code);
         // An empty text is not NULL: it turns the default off, so the field is absent and
         // "996331" does not come back.
         EXPECT_FALSE(s.sac_code);
         EXPECT_FALSE(s.bill_footer_text);
         EXPECT_FALSE(s.fssai_number);
       }},
      {"upi_qr_on_bill = 2, tax_inclusive = 2, skip_tax_for_aggregators = 0",
       [](const printing::BillSettings& s) {
         EXPECT_FALSE(s.upi_qr_on_bill);  // flags are true only for 1
         EXPECT_TRUE(s.tax_inclusive);   // any non-zero value
         EXPECT_FALSE(s.skip_tax_for_aggregators);
       }},
  };
  for (const auto& c : cases) {
    // Adds the case's SQL to a failure message, since the checks in the lambdas do not say which
    // case is running.
    SCOPED_TRACE(c.sql);
    exec(std::string("UPDATE settings SET ") + c.sql + " WHERE id = 1");
    with_conn([&](db::Connection& conn) {
      auto s = query_bill_settings(conn);
      // This ASSERT leaves the lambda and not the test, so the loop still goes on to the next
      // case.
      ASSERT_TRUE(s.ok()) << s.error().message;
      c.check(*s);
    });
  }
}

TEST_F(TicketPrintTest, BillDataLeavesOutWhatDoesNotReadOrDoesNotApply) {
  // Reads the settings and the bill data anew on each call, so every load() sees the changes made
  // just before it.
  auto load = [&] {
    return with_conn([&](db::Connection& conn) {
      auto s = query_bill_settings(conn);
      EXPECT_TRUE(s.ok());
      return load_bill_data(conn, *s, "ord-1");
    });
  };
  // A line without a name is missing; the others stay.
  with_conn([&](db::Connection& c) {
    // NOT NULL in the schema: store a blob instead, which no text column reads.
    ASSERT_TRUE(c.execute("UPDATE order_items SET item_name = X'00' WHERE id = 'oi-3'").ok());
  });
  auto data = load();
  ASSERT_TRUE(data.ok()) << data.error();
  // One of the three lines has an unreadable name. It is dropped and the load still succeeds.
  EXPECT_EQ(data->items.size(), 2u);
  EXPECT_FALSE(data->order.aggregator_platform);  // a pos order never looks for a platform

  // A platform order with a row whose number is NULL.
  exec("UPDATE orders SET source = 'swiggy' WHERE id = 'ord-1'");
  // The insert names no order number, so that column is NULL. The platform must still be read from
  // the row.
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES "
       "('ag-1', 'ord-1', 'swiggy', 'SW-1', 'accepted')");
  data = load();
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->order.aggregator_platform, "swiggy");
  EXPECT_FALSE(data->order.aggregator_order_number);

  // A negative refunded quantity does not bring the credit note; a cancelled order does.
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, "
       "tax_amount, cgst_amount, sgst_amount, total_amount, status, created_at) VALUES "
       "('cn-1', 'CN-1', 'ord-1', 'B-7', 'Cold', 100, 5, 2.5, 2.5, 105, 'issued', '2025-03-05 09:00:00')");
  // The test for a refund is "greater than zero" and not "other than zero", so -1 counts as no
  // refund.
  exec("UPDATE order_items SET refunded_qty = -1 WHERE id = 'oi-1'");
  EXPECT_FALSE(load()->credit_note);
  // The refunded quantity is still -1 here, so the cancelled status alone brings the note.
  exec("UPDATE orders SET status = 'cancelled' WHERE id = 'ord-1'");
  EXPECT_EQ(load()->credit_note->credit_note_number, "CN-1");
}

TEST_F(TicketPrintTest, PrintsTheBillOnTheBillPrinterWithItsPaper) {
  exec("UPDATE settings SET printer_bill = '10.0.0.5:9100', bill_paper_width = 'width58mm' WHERE id = 1");
  auto printed = run(print_bill_command);
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_TRUE(printed->success);
  auto calls = printers_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target.name, "Bill Printer");
  EXPECT_EQ(calls[0].target.paper_width, printing::PaperWidth::width58mm);
  // The command asks the driver for up to three attempts, while the twin records a single call.
  EXPECT_EQ(calls[0].attempts, 3u);
  EXPECT_TRUE(calls[0].lock_was_free);
  // Both checks together fix the rule at exactly 30 columns for 58 mm paper; the first alone would
  // also match the 46 of the wide layout.
  EXPECT_TRUE(contains(calls[0].bytes, std::string(30, '=')));
  EXPECT_FALSE(contains(calls[0].bytes, std::string(31, '=')));
}

// ---- token slips ----

TEST_F(TicketPrintTest, TokenSlipErrorsAndPrinter) {
  // The checks run in the order printer, order, token number; preview starts at the second.
  EXPECT_EQ(error_of(run(print_token_slip_command, "nope")), "Printer not configured: Bill printer not configured");
  EXPECT_EQ(error_of(run(preview_token_slip_command, "nope")), "Order not found: nope");
  exec("UPDATE orders SET token_number = NULL WHERE id = 'ord-1'");
  EXPECT_EQ(error_of(run(preview_token_slip_command)), "Order does not have a token number assigned");
  // The token comes back because the prints below need it.
  exec("UPDATE orders SET token_number = 7 WHERE id = 'ord-1'");

  // Both printers are set to show that the slip goes to the bill printer even when a counter
  // printer exists.
  exec("UPDATE settings SET printer_bill = 'bill-queue', printer_counter = 'counter-queue' WHERE id = 1");
  auto printed = run(print_token_slip_command);
  ASSERT_TRUE(printed.ok()) << printed.error();
  auto calls = printers_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target.name, "Token Slip Printer");
  EXPECT_EQ(calls[0].target.address, "bill-queue");
  EXPECT_TRUE(contains(calls[0].bytes, "TOKEN #7"));

  // From here on the twin answers a send with this error.
  printers_->fail_with = AppError::of(AppError::Kind::PrinterConnection, "Failed to connect to x");
  // The capture has to exist before the command runs, or the logged line would be missed.
  LogCapture log("tavolyn_lib::commands::printing");
  auto failed = run(print_token_slip_command);
  // A printer that fails is not a command error: the result is ok and carries success false with
  // the text. A missing printer setting or order, by contrast, comes back as an error.
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(json::to_json(*failed),
            R"({"success":false,"error":"Printer connection failed: Failed to connect to x","queuedForRetry":false})");
  EXPECT_TRUE(log.contains("error Token slip print failed: Printer connection failed: Failed to connect to x"));
}

TEST_F(TicketPrintTest, TokenSlipPreviewHasThePapersColumns) {
  auto preview = run(preview_token_slip_command);
  ASSERT_TRUE(preview.ok()) << preview.error();
  // The date is the business day, 4 March, beside the local time of issue, 14:07, whereas the bill
  // prints 5 March. Centred lines round their left padding down: (46 - 9) / 2 gives 18 spaces
  // before the name. The last rule has no newline.
  EXPECT_EQ(*preview,
            "                  CAFE RUBY\n"
            "==============================================\n"
            "                   TOKEN #7\n"
            "==============================================\n"
            "Bill: B-7                    04-Mar-2025 14:07\n"
            "Dine-In\n"
            "Customer: Ravi\n"
            "----------------------------------------------\n"
            "Item                                       Qty\n"
            "----------------------------------------------\n"
            "Paneer Tikka                                x2\n"
            "Lime Soda                                   x1\n"
            "Dal                                         x1\n"
            "----------------------------------------------\n"
            "           Please present this slip\n"
            "            to collect your order\n"
            "==============================================");
  exec("UPDATE settings SET bill_paper_width = 'width58mm' WHERE id = 1");
  // The newlines on both sides make this a line of exactly 30 characters.
  EXPECT_TRUE(contains(*run(preview_token_slip_command), "\n" + std::string(30, '=') + "\n"));
  EXPECT_FALSE(contains(*run(preview_token_slip_command), std::string(31, '=')));
}

// ---- counter copies ----

TEST_F(TicketPrintTest, SingleCopyGoesToTheCounterElseTheBillPrinter) {
  // The message names both printers because either of them would do.
  EXPECT_EQ(error_of(run(print_counter_copy_command)),
            "Printer not configured: Counter/Bill printer not configured");
  // With no counter printer, the copy takes both the address and the paper width of the bill
  // printer.
  exec("UPDATE settings SET printer_bill = 'bill-queue', bill_paper_width = 'width58mm' WHERE id = 1");
  ASSERT_TRUE(run(print_counter_copy_command).ok());
  // The counter printer brings its own width: unset, it means 80 mm and does not inherit the bill
  // printer's 58 mm.
  exec("UPDATE settings SET printer_counter = 'counter-queue' WHERE id = 1");
  ASSERT_TRUE(run(print_counter_copy_command).ok());
  auto calls = printers_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].target.name, "Counter Copy Printer");
  EXPECT_EQ(calls[0].target.address, "bill-queue");
  EXPECT_EQ(calls[0].target.paper_width, printing::PaperWidth::width58mm);
  EXPECT_EQ(calls[1].target.address, "counter-queue");
  EXPECT_EQ(calls[1].target.paper_width, printing::PaperWidth::width80mm);
  for (const auto& call : calls) {
    // The literal is split before the E because a hex escape takes every hex digit that follows,
    // and E is one. ESC coming right after the heading also shows that no station name is printed
    // in between.
    EXPECT_TRUE(contains(call.bytes, "*** COUNTER COPY ***\n\x1B" "E"));
    EXPECT_TRUE(contains(call.bytes, "Paneer Tikka") && contains(call.bytes, "Dal"));
    EXPECT_TRUE(contains(call.bytes, "Phone: 98450"));
  }
}

TEST_F(TicketPrintTest, PerStationCopiesGoToEachStationsCounterPrinter) {
  exec("UPDATE settings SET printer_counter = 'counter-queue' WHERE id = 1");
  exec("INSERT INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks-bar', 'BAR', 'Bar', 5)");
  // The upper-case KITCHEN row still serves Dal, so station names match without regard to case.
  // Once a station has a counter address, the copies are split by station.
  exec("INSERT INTO station_printers (station, address, paper_width, is_active, counter_address, counter_paper_width) "
       "VALUES ('KITCHEN', 'k-queue', 'width80mm', 1, 'kitchen-counter', 'width58mm'), "
       "('tandoor', 't-queue', 'width80mm', 1, '   ', NULL)");
  auto printed = run(print_counter_copy_command);
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_TRUE(printed->success);
  auto calls = printers_->calls();
  // Three stations but two copies, because jobs are grouped by the printer they go to.
  ASSERT_EQ(calls.size(), 2u);
  // Dal's menu item has no station: the kitchen, "Main Kitchen" by the seeded stations.
  const auto& kitchen = calls[0].target.address == "kitchen-counter" ? calls[0] : calls[1];
  // Picked by address, so the test does not depend on the order in which the jobs are sent.
  const auto& counter = calls[0].target.address == "kitchen-counter" ? calls[1] : calls[0];
  EXPECT_EQ(kitchen.target.name, "Counter: Main Kitchen");
  EXPECT_EQ(kitchen.target.paper_width, printing::PaperWidth::width58mm);
  EXPECT_TRUE(contains(kitchen.bytes, "*** COUNTER COPY ***\n[MAIN KITCHEN]\n"));
  EXPECT_TRUE(contains(kitchen.bytes, "Dal"));
  EXPECT_FALSE(contains(kitchen.bytes, "Lime Soda"));
  // The tandoor's blank counter address falls back: tandoor and bar share the counter printer, one copy.
  EXPECT_EQ(counter.target.name, "Counter Copy Printer");
  EXPECT_EQ(counter.target.address, "counter-queue");
  // A copy shared by several stations has no bracketed heading, since no single name would fit it.
  EXPECT_FALSE(contains(counter.bytes, "["));
  EXPECT_TRUE(contains(counter.bytes, "Paneer Tikka") && contains(counter.bytes, "Lime Soda"));

  // With the tandoor's line gone, the bar is alone on the counter printer and gets its heading.
  exec("DELETE FROM order_items WHERE id = 'oi-1'");
  ASSERT_TRUE(run(print_counter_copy_command).ok());
  calls = printers_->calls();
  // The two calls of the first run are still counted, so the new ones are at index 2 and 3.
  ASSERT_EQ(calls.size(), 4u);
  // Without this flag the loop would pass even if neither new call went to the counter printer.
  bool bar_seen = false;
  for (std::size_t i = 2; i < 4; ++i) {
    if (calls[i].target.address != "counter-queue") continue;
    bar_seen = true;
    EXPECT_EQ(calls[i].target.name, "Counter: Bar");
    EXPECT_TRUE(contains(calls[i].bytes, "[BAR]\n"));
  }
  EXPECT_TRUE(bar_seen);
}

TEST_F(TicketPrintTest, PerStationRunsWithoutAFallbackOrWithoutLines) {
  exec("INSERT INTO station_printers (station, address, paper_width, is_active, counter_address) VALUES "
       "('kitchen', 'k-queue', 'width80mm', 1, 'kitchen-counter')");
  // The bar and the tandoor have no counter printer and there is no fallback: nothing is printed.
  EXPECT_EQ(error_of(run(print_counter_copy_command)),
            "Printer not configured: Counter/Bill printer not configured");
  // Not even the kitchen's copy went out, although it has a printer: the missing fallback is found
  // before anything is sent.
  EXPECT_TRUE(printers_->calls().empty());
  // Without lines no station needs the fallback, so the configuration error gives way to an ok
  // result that reports the lack of jobs.
  exec("DELETE FROM order_items");
  auto none = run(print_counter_copy_command);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(json::to_json(*none), R"({"success":false,"error":"No print jobs generated","queuedForRetry":false})");
}

TEST_F(TicketPrintTest, OneJobThatGoesOutIsASuccess) {
  // Built by hand, without the database, to test the sending step alone.
  TicketPrint print;
  print.kind = TicketPrint::Kind::counter_copy;
  for (const char* address : {"10.0.0.1:9100", "127.0.0.1:1", "10.0.0.3:9100"}) {
    print.jobs.push_back(PrintJob{printing::make_printer_target("Counter: X", address, true), {0x0A}});
  }
  // Fails the second job by its address, or every job once all is set. send is const, so the flag
  // is switched from outside, between the two runs. The other two overrides just complete the
  // interface.
  struct FailSecond final : printing::Printers {
    printing::PrintStatus send(const printing::PrinterConfig& t, std::span<const std::uint8_t>,
                               std::uint32_t) const override {
      if (t.address == "127.0.0.1:1" || all) return err(AppError::of(AppError::Kind::Printer, "down " + t.address));
      return printing::Sent{};
    }
    Result<bool, AppError> check_online(const printing::PrinterConfig&) const override { return true; }
    Result<std::vector<printing::PrinterInfo>, AppError> list() const override { return std::vector<printing::PrinterInfo>{}; }
    bool all = false;
  } twin;
  LogCapture log("tavolyn_lib::commands::printing");
  send_ticket_print(twin, print);
  // Two of three jobs went out, so the outcome is a success without an error text; the failed one
  // is found only in the log.
  EXPECT_TRUE(print.outcome.success);
  EXPECT_FALSE(print.outcome.error);
  EXPECT_TRUE(log.contains("error Counter copy print failed for Counter: X: Printer error: down 127.0.0.1:1"));
  twin.all = true;
  // The same print is sent again, and its outcome is overwritten, from success to failure.
  send_ticket_print(twin, print);
  // When every job fails, the error of the last one is kept.
  EXPECT_EQ(print.outcome.error, "Printer error: down 10.0.0.3:9100");
}

TEST_F(TicketPrintTest, CounterCopyPreviewWidth) {
  auto wide = run(preview_counter_copy_command);
  ASSERT_TRUE(wide.ok()) << wide.error();
  // The heading has 20 characters, so (46 - 20) / 2 = 13 spaces centre it.
  EXPECT_EQ(wide->substr(0, wide->find('\n')), std::string(13, ' ') + "*** COUNTER COPY ***");
  EXPECT_TRUE(contains(*wide, "\nPhone: 98450\n"));
  // No counter width is set, so the preview follows the bill width.
  exec("UPDATE settings SET bill_paper_width = 'width58mm' WHERE id = 1");
  EXPECT_TRUE(contains(*run(preview_counter_copy_command), "\n" + std::string(30, '=') + "\n"));
  // Once set, the counter width wins: the bill width is still 58 mm here, yet the rule grows to 46
  // columns.
  exec("UPDATE settings SET counter_paper_width = 'width80mm' WHERE id = 1");
  EXPECT_TRUE(contains(*run(preview_counter_copy_command), "\n" + std::string(46, '=') + "\n"));
}

// ---- credit payment receipts ----

TEST_F(TicketPrintTest, CreditPaymentReceipt) {
  // This command takes a transaction id in its own argument type, so run() does not fit it.
  auto receipt = [&](const std::string& id) {
    return print_credit_payment_receipt_command(ctx_, commands::CreditReceiptArgs{token_, id});
  };
  EXPECT_EQ(error_of(receipt("nope")), "Printer not configured: Bill printer not configured");
  // The currency decides the sign on the receipt: USD prints "$" instead of "Rs.".
  exec("UPDATE settings SET printer_bill = 'bill-queue', currency = 'USD' WHERE id = 1");
  exec("INSERT INTO customers (id, name, phone) VALUES ('c1', 'Ravi', '98450')");
  // A payment is stored as a negative amount with the balance after it. The receipt shows 500
  // without the sign and works the earlier balance back: 1500 - (-500) = 2000.
  exec("INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, payment_method, "
       "created_at) VALUES ('t-pay', 'c1', 'payment', -500, 1500, NULL, '2025-03-05 08:37:00'), "
       "('t-charge', 'c1', 'charge', 300, 2000, NULL, '2025-03-05 08:30:00')");
  // The row exists, but as a charge it is filtered out by type and gives the same error as an
  // unknown id would.
  EXPECT_EQ(error_of(receipt("t-charge")), "Payment transaction not found: Query returned no rows");
  auto printed = receipt("t-pay");
  ASSERT_TRUE(printed.ok()) << printed.error();
  auto calls = printers_->calls();
  ASSERT_EQ(calls.size(), 1u);
  // The receipt goes out under the report printer's name, although the address comes from the bill
  // printer setting.
  EXPECT_EQ(calls[0].target.name, "Report Printer");
  const std::string& t = calls[0].bytes;
  EXPECT_TRUE(contains(t, "Amount Paid" + std::string(28, ' ') + "$500.00\n")) << t;
  EXPECT_TRUE(contains(t, "Previous Balance" + std::string(22, ' ') + "$2000.00\n"));
  EXPECT_TRUE(contains(t, "New Balance" + std::string(27, ' ') + "$1500.00\n"));
  // A NULL payment method prints as Cash.
  EXPECT_TRUE(contains(t, "Method" + std::string(36, ' ') + "Cash\n"));
  EXPECT_TRUE(contains(t, "Date" + std::string(25, ' ') + "05-Mar-2025 14:07\n"));
  EXPECT_FALSE(contains(t, "Reference"));

  printers_->fail_with = AppError::of(AppError::Kind::PrinterConnection, "off");
  // The failure is again an ok result with an error text, here with "Print failed: " in front,
  // which the token slip does not add.
  EXPECT_EQ(receipt("t-pay")->error, "Print failed: Printer connection failed: off");
}

}  // namespace
}  // namespace tavolyn::print_commands
