// A month of a GST restaurant rung up at the till under a moved clock, and
// its return read against its tax report, its bills and its Z reports, as an
// accountant checks them before filing.
//
// The menu (takeaway, GST half and half): Dosa 180 and Thali 200 at 5 %,
// Cooler 190 at 12 %, Platter 100,000 at 5 %.
// 1 March, closed at 22:00 (D paid by card, the others in cash):
//   A  a walk-in's Dosa: 180 + 9.
//   B  a registered buyer's Thali and Cooler: 200 at 5 % and 190 at 12 %.
//   C  a walk-in's Dosa and Cooler with a service charge of 39, shared
//      by value: 198.97 at 5 % and 210.03 at 12 %.
//   D  a walk-in's three Platters: 300,000 + 15,000.
//   E  a walk-in's two Thalis and a Cooler: 400 at 5 % and 190 at 12 %.
// 2 March, closed: B's Cooler refunded (a registered buyer's note), C's
//   Dosa refunded (a small unregistered one), D and E refunded whole (a
//   large unregistered one and one of two rates); F a walk-in's Thali.
// 31 March: G a Dosa, the day closed at 21:00, then at 21:30 H a Thali, the
//   next business day's first sale, issued on 31 March.
// 1 April: I a Dosa.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "till_day_fixture.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/tax_report.hpp"
#include "testing/hsn_by_supply.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;
constexpr double kScheduleRates[] = {0, 0.1, 0.25, 1.5, 3, 5, 6, 7.5, 12, 18, 28};
constexpr const char* kBuyer = "29AAACA1234A1Z5";

std::string paper(const std::pair<unsigned, std::string>& answer) {
  EXPECT_EQ(answer.first, 200u) << answer.second;
  return json::from_json<std::string>(answer.second).value_or(answer.second);
}

class GstMonthTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(local_at(2027, 3, 1, 10, 0));
    exec("UPDATE settings SET gst_number = '27AAACT1234A1Z5', state_code = '27' WHERE id = 1");
    open_till("primary",
              "('m-dosa', 'c-food', 'Dosa', 180, 5), ('m-thali', 'c-food', 'Thali', 200, 5), "
              "('m-cooler', 'c-food', 'Cooler', 190, 12), ('m-platter', 'c-food', 'Platter', 100000, 5)");
  }

  // A takeaway order; `extra` adds members to its input.
  std::string open_order(const std::string& extra = "") {
    auto [status, body] = invoke("create_order", R"("input":{"orderType":"takeaway")" + extra + "}");
    EXPECT_EQ(status, 200u) << body;
    auto order = json::from_json<models::Order>(body);
    return order.ok() ? order->id : std::string();
  }
  std::string sale(const std::vector<std::pair<std::string, int>>& lines, const std::string& extra = "",
                   const std::string& method = "cash") {
    const std::string id = open_order(extra);
    for (const auto& [item, quantity] : lines) add_line(id, item, quantity);
    pay(id, method);
    return id;
  }
  void close_day(const std::string& day) {
    const auto z = read<models::ZReport>("generate_z_report", R"("date":")" + day + R"(")");
    auto closed = invoke("close_z_report", R"("date":")" + day + R"(","input":{"declaredCash":)" +
                                               std::to_string(std::max(0.0, z.expected_cash)) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
  }
  // `charges` adds members to the refund's input.
  void refund_line(const std::string& order, const std::string& item, const std::string& charges = "") {
    const std::string line = text("SELECT id FROM order_items WHERE order_id = ?1 AND item_id = '" + item + "'", order);
    auto r = invoke("partial_refund_order", R"("id":")" + order + R"(","input":{"reason":"Returned","managerPin":"1234",)"
                                                R"("items":[{"orderItemId":")" + line +
                                                R"(","quantity":1}],"refundMethod":"cash")" + charges + "}");
    ASSERT_EQ(r.first, 200u) << r.second;
  }
  void refund_whole(const std::string& order) {
    auto r = invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Complaint","managerPin":"1234"})");
    ASSERT_EQ(r.first, 200u) << r.second;
  }
  std::string range(const std::string& from, const std::string& to) const {
    return R"("startDate":")" + from + R"(","endDate":")" + to + R"(")";
  }
  std::string serial_of(const std::string& order) { return text("SELECT invoice_serial FROM orders WHERE id = ?1", order); }

  struct Month {
    std::string a, b, c, d, e, f, g, h, i;
  };
  Month ring_up_the_month() {
    Month m;
    m.a = sale({{"m-dosa", 1}});
    move_clock_to(local_at(2027, 3, 1, 11, 0));
    m.b = sale({{"m-thali", 1}, {"m-cooler", 1}}, std::string(R"(,"customerGstin":")") + kBuyer + R"(")");
    m.c = sale({{"m-dosa", 1}, {"m-cooler", 1}}, R"(,"serviceChargeOverride":39)");
    m.d = sale({{"m-platter", 3}}, "", "card");
    m.e = sale({{"m-thali", 2}, {"m-cooler", 1}});
    move_clock_to(local_at(2027, 3, 1, 22, 0));
    close_day("2027-03-01");

    move_clock_to(local_at(2027, 3, 2, 10, 0));
    refund_line(m.b, "m-cooler");
    refund_line(m.c, "m-dosa");
    refund_whole(m.d);
    refund_whole(m.e);
    m.f = sale({{"m-thali", 1}});
    move_clock_to(local_at(2027, 3, 2, 22, 0));
    close_day("2027-03-02");

    move_clock_to(local_at(2027, 3, 31, 20, 0));
    m.g = sale({{"m-dosa", 1}});
    move_clock_to(local_at(2027, 3, 31, 21, 0));
    close_day("2027-03-31");
    move_clock_to(local_at(2027, 3, 31, 21, 30));
    m.h = sale({{"m-thali", 1}});

    move_clock_to(local_at(2027, 4, 1, 10, 0));
    m.i = sale({{"m-dosa", 1}});
    return m;
  }
};

// What the file's tables file of tax, net: the invoices', the walk-ins' net
// of their notes, less the registered buyers' notes.
struct FiledTax {
  double cgst = 0, sgst = 0;
};
FiledTax filed_tax(const models::Gstr1Report& r) {
  FiledTax t;
  for (const auto& b : r.b2b) t.cgst += b.cgst, t.sgst += b.sgst;
  for (const auto& b : r.b2cs) t.cgst += b.cgst, t.sgst += b.sgst;
  for (const auto& n : r.credit_notes) {
    if (n.note_type != "B2B") continue;
    for (const auto& item : n.items) t.cgst -= item.cgst, t.sgst -= item.sgst;
  }
  return t;
}

TEST_F(GstMonthTest, TheReturnFilesWhatTheTaxReportNetsAndEveryNoteRateByRateAgainstItsInvoice) {
  const Month m = ring_up_the_month();
  ASSERT_FALSE(HasFatalFailure());
  const auto march = read<models::Gstr1Report>("get_gstr1_data", range("2027-03-01", "2027-03-31"));
  const auto tax = read<models::TaxReportExtended>("get_tax_report_extended", range("2027-03-01", "2027-03-31"));

  // The file's tax is the tax report's net tax, to the paisa, half by half.
  const FiledTax filed = filed_tax(march);
  EXPECT_NEAR(filed.cgst, tax.total_cgst - tax.cn_cgst, kPaisa);
  EXPECT_NEAR(filed.sgst, tax.total_sgst - tax.cn_sgst, kPaisa);
  EXPECT_NEAR(filed.cgst + filed.sgst, tax.total_tax - tax.cn_tax, kPaisa);
  // The HSN table summarises the same: every sale less every note.
  double hsn_tax = 0;
  for (const auto& h : march.hsn) hsn_tax += h.cgst + h.sgst;
  EXPECT_NEAR(hsn_tax, filed.cgst + filed.sgst, kPaisa);

  // The walk-ins' supplies net of their notes, rate by rate: at 5 %, A 180,
  // C's Dosa 198.97 less its note of 180, F 200, G 180 and H 200 (D and E net
  // to nothing); at 12 %, C's Cooler 210.03 (E's nets to nothing).
  ASSERT_EQ(march.b2cs.size(), 2u);
  EXPECT_DOUBLE_EQ(march.b2cs[0].tax_rate, 5);
  EXPECT_NEAR(march.b2cs[0].taxable_value, 180 + 198.97 - 180 + 200 + 180 + 200, kPaisa);
  EXPECT_DOUBLE_EQ(march.b2cs[1].tax_rate, 12);
  EXPECT_NEAR(march.b2cs[1].taxable_value, 210.03, kPaisa);
  // B's two rates, each with its own taxes.
  ASSERT_EQ(march.b2b.size(), 2u);
  EXPECT_EQ(march.b2b[0].invoice_number, serial_of(m.b));
  EXPECT_NEAR(march.b2b[0].cgst, 5, kPaisa);
  EXPECT_NEAR(march.b2b[1].cgst, 11.4, kPaisa);

  // Every note is filed rate by rate at rates of the schedule, its items'
  // taxes adding up to its own, and cites a serial that an invoice of the
  // period holds (a B2B row, or a range of the documents issued).
  std::set<std::string> b2b_serials;
  for (const auto& b : march.b2b) b2b_serials.insert(b.invoice_number);
  const auto issued = [&](const std::string& serial) {
    if (b2b_serials.contains(serial)) return true;
    for (const auto& d : march.doc_summary) {
      if (d.doc_type == "Invoices" && serial.rfind("T1-", 0) == 0 && d.from_number <= serial && serial <= d.to_number) {
        return true;
      }
    }
    return false;
  };
  ASSERT_EQ(march.credit_notes.size(), 4u);
  for (const auto& n : march.credit_notes) {
    SCOPED_TRACE(n.credit_note_number);
    double cgst = 0, sgst = 0;
    for (const auto& item : n.items) {
      EXPECT_NE(std::find(std::begin(kScheduleRates), std::end(kScheduleRates), item.tax_rate),
                std::end(kScheduleRates))
          << item.tax_rate;
      cgst += item.cgst, sgst += item.sgst;
    }
    EXPECT_NEAR(cgst, n.cgst, kPaisa);
    EXPECT_NEAR(sgst, n.sgst, kPaisa);
    EXPECT_TRUE(issued(n.original_invoice_serial)) << n.original_invoice_serial;
    EXPECT_EQ(n.original_invoice_date, "2027-03-01");
  }
  // The notes by their orders: the registered buyer's (B's Cooler), the
  // walk-ins' Dosa of C and D whole at one rate, and E whole at two.
  const auto note_of = [&](const std::string& order) {
    const std::string serial = serial_of(order);
    for (const auto& n : march.credit_notes) {
      if (n.original_invoice_serial == serial) return n;
    }
    ADD_FAILURE() << "no note of " << serial;
    return models::Gstr1CreditNote{};
  };
  struct Item {
    double rate, taxable, cgst;
  };
  const auto items_of = [](const models::Gstr1CreditNote& n) {
    std::vector<Item> out;
    for (const auto& i : n.items) out.push_back({i.tax_rate, i.taxable_value, i.cgst});
    return out;
  };
  const auto expect_items = [](const std::vector<Item>& got, const std::vector<Item>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_DOUBLE_EQ(got[k].rate, want[k].rate);
      EXPECT_NEAR(got[k].taxable, want[k].taxable, kPaisa);
      EXPECT_NEAR(got[k].cgst, want[k].cgst, kPaisa);
    }
  };
  EXPECT_EQ(note_of(m.b).note_type, "B2B");
  expect_items(items_of(note_of(m.b)), {{12, 190, 11.4}});
  expect_items(items_of(note_of(m.c)), {{5, 180, 4.5}});
  expect_items(items_of(note_of(m.d)), {{5, 300000, 7500}});
  expect_items(items_of(note_of(m.e)), {{5, 400, 10}, {12, 190, 11.4}});
}

// March 2027 is a period after May 2025: its HSN table is filed by supply.
// The Cooler is goods (HSN 220210), the dishes a service under the
// restaurant's SAC. B's part summarises B and its registered note, the
// walk-ins' part their supplies net of their notes, each to the paisa.
TEST_F(GstMonthTest, TheHsnTableBySupplyIsEachPartsTablesToThePaisa) {
  exec("UPDATE menu_items SET hsn_code = '220210' WHERE id = 'm-cooler'");
  ring_up_the_month();
  ASSERT_FALSE(HasFatalFailure());
  const auto march = read<models::Gstr1Report>("get_gstr1_data", range("2027-03-01", "2027-03-31"));
  const auto parts = hsn_against_tables(march);
  EXPECT_EQ(parts.registered_hsn, parts.registered_tables);
  EXPECT_EQ(parts.other_hsn, parts.other_tables);
  ASSERT_FALSE(march.b2b.empty());
  ASSERT_FALSE(march.hsn_b2b.empty());
  const auto row = [](const std::vector<models::Gstr1HsnRow>& rows, const std::string& code, double rate) {
    for (const auto& r : rows) {
      if (r.hsn_code == code && r.tax_rate == rate) return r;
    }
    ADD_FAILURE() << "no row " << code << " at " << rate;
    return models::Gstr1HsnRow{};
  };
  // B's Thali, a service: no quantity, under "NA". B's Cooler was given
  // back on its registered note: none of it is left in B's part.
  const auto thali = row(march.hsn_b2b, "996331", 5);
  EXPECT_EQ(thali.uqc, "NA");
  EXPECT_EQ(thali.quantity, 0);
  EXPECT_NEAR(thali.taxable_value, 200, kPaisa);
  const auto b_cooler = row(march.hsn_b2b, "220210", 12);
  EXPECT_EQ(b_cooler.uqc, "NOS");
  EXPECT_EQ(b_cooler.quantity, 0);
  EXPECT_NEAR(b_cooler.taxable_value, 0, kPaisa);
  // The walk-ins' Coolers: C's and E's, E's given back whole.
  const auto coolers = row(march.hsn_b2c, "220210", 12);
  EXPECT_EQ(coolers.uqc, "NOS");
  EXPECT_EQ(coolers.quantity, 1);
  EXPECT_NEAR(coolers.taxable_value, 210.03, kPaisa);
}

// The Z of the notes' day lists them as the return files them: their value,
// then the round-off of the bills they gave back whole, on a line of its own.
TEST_F(GstMonthTest, TheZListsTheNotesValueAsTheReturnDoesAndTheRoundOffApart) {
  const Month m = ring_up_the_month();
  ASSERT_FALSE(HasFatalFailure());
  const auto z = read<models::ZReport>("get_z_report", R"("date":"2027-03-02")");
  ASSERT_EQ(z.refunds_off_sales_count, 4);
  const auto march = read<models::Gstr1Report>("get_gstr1_data", range("2027-03-01", "2027-03-31"));
  double value = 0;
  for (const auto& n : march.credit_notes) value += n.taxable_value;
  EXPECT_NEAR(value, 190 + 180 + 300000 + 590, kPaisa);
  // D's and E's bills were rounded to the rupee; their notes gave that back.
  const double rounded = std::stod(
      text("SELECT printf('%.2f', SUM(round_off)) FROM orders WHERE id IN (?1, '" + m.e + "')", m.d));
  EXPECT_NEAR(z.refunds_off_sales_round_off, rounded, kPaisa);
  EXPECT_NEAR(z.refunds_off_sales_amount - z.refund_tax_total - z.refunds_off_sales_round_off, value, kPaisa);
  const std::string paper_z = paper(invoke("preview_z_report", R"("date":"2027-03-02")"));
  EXPECT_NE(paper_z.find("-Rs.300960.00"), std::string::npos) << paper_z;
  if (std::abs(rounded) > kPaisa) {
    EXPECT_NE(paper_z.find("Notes' Round Off"), std::string::npos) << paper_z;
  }
}

TEST_F(GstMonthTest, ABillHasOneDateOnPaperInItsSerialAndInTheReturnWhicheverZCountsIt) {
  const Month m = ring_up_the_month();
  ASSERT_FALSE(HasFatalFailure());
  // H was rung up after 31 March's close: the next business day's sale,
  // issued on 31 March, numbered in that date's series after G.
  EXPECT_EQ(text("SELECT business_date FROM orders WHERE id = ?1", m.h), "2027-04-01");
  EXPECT_EQ(text("SELECT invoice_date FROM orders WHERE id = ?1", m.h), "2027-03-31");
  const std::string g = serial_of(m.g), h = serial_of(m.h);
  EXPECT_EQ(g.substr(0, 10), "T1-270331-");
  EXPECT_EQ(h.substr(0, 10), "T1-270331-");
  EXPECT_LT(g, h);
  const std::string bill = paper(invoke("preview_bill", R"("orderId":")" + m.h + R"(")"));
  EXPECT_NE(bill.find("Bill No: " + h), std::string::npos) << bill;
  EXPECT_NE(bill.find("31-Mar-2027 21:30"), std::string::npos) << bill;

  // March's return files it, April's does not; 1 April's Z counts it.
  const auto march = read<models::Gstr1Report>("get_gstr1_data", range("2027-03-01", "2027-03-31"));
  const auto april = read<models::Gstr1Report>("get_gstr1_data", range("2027-04-01", "2027-04-30"));
  ASSERT_FALSE(march.doc_summary.empty());
  EXPECT_EQ(march.doc_summary[0].to_number, h);
  ASSERT_FALSE(april.doc_summary.empty());
  EXPECT_EQ(april.doc_summary[0].from_number, serial_of(m.i));
  EXPECT_EQ(april.doc_summary[0].to_number, serial_of(m.i));
  ASSERT_EQ(april.b2cs.size(), 1u);
  EXPECT_NEAR(april.b2cs[0].taxable_value, 180, kPaisa);  // I's Dosa alone
  const auto april_tax = read<models::TaxReportExtended>("get_tax_report_extended", range("2027-04-01", "2027-04-30"));
  EXPECT_NEAR(april_tax.total_tax, 9, kPaisa);
  const auto z = read<models::ZReport>("generate_z_report", R"("date":"2027-04-01")");
  EXPECT_EQ(z.completed_orders, 2);  // H and I

  // Every invoice of the year has a serial of its own.
  EXPECT_EQ(text("SELECT printf('%d of %d', COUNT(DISTINCT invoice_serial), COUNT(*)) FROM orders WHERE terminal_id = ?1", "T1"), "9 of 9");
}

// A dish given back with the bill's service charge: the charge comes off
// each rate as the bill's rates took it, by value.
TEST_F(GstMonthTest, ANoteGivingBackTheServiceChargeFilesItOverTheBillsRates) {
  const std::string c = sale({{"m-dosa", 1}, {"m-cooler", 1}}, R"(,"serviceChargeOverride":39)");
  refund_line(c, "m-dosa", R"(,"refundServiceCharge":true)");
  ASSERT_FALSE(HasFatalFailure());
  const auto day = read<models::Gstr1Report>("get_gstr1_data", range("2027-03-01", "2027-03-01"));
  ASSERT_EQ(day.credit_notes.size(), 1u);
  const auto& note = day.credit_notes[0];
  // 180 of Dosa and 39 of charge, of which 180 and 190 took 18.97 and 20.03.
  ASSERT_EQ(note.items.size(), 2u);
  EXPECT_DOUBLE_EQ(note.items[0].tax_rate, 5);
  EXPECT_NEAR(note.items[0].taxable_value, 198.97, kPaisa);
  EXPECT_DOUBLE_EQ(note.items[1].tax_rate, 12);
  EXPECT_NEAR(note.items[1].taxable_value, 20.03, kPaisa);
  EXPECT_NEAR(note.items[0].cgst + note.items[1].cgst, note.cgst, kPaisa);
  EXPECT_NEAR(note.items[0].sgst + note.items[1].sgst, note.sgst, kPaisa);
  // What the walk-ins' supplies keep: the Cooler alone, without the charge.
  const auto b2cs_at = [&](double rate) {
    double taxable = 0;
    for (const auto& row : day.b2cs) taxable += row.tax_rate == rate ? row.taxable_value : 0;
    return taxable;
  };
  EXPECT_NEAR(b2cs_at(5), 0, kPaisa);
  EXPECT_NEAR(b2cs_at(12), 190, kPaisa);
  const auto tax = read<models::TaxReportExtended>("get_tax_report_extended", range("2027-03-01", "2027-03-01"));
  const FiledTax filed = filed_tax(day);
  EXPECT_NEAR(filed.cgst + filed.sgst, tax.total_tax - tax.cn_tax, kPaisa);
}

TEST_F(GstMonthTest, ABillOfTwoRatesPrintsEachRateWithItsTaxableValueAndItsHalves) {
  const std::string c = sale({{"m-dosa", 1}, {"m-cooler", 1}}, R"(,"serviceChargeOverride":39)");
  const std::string bill = paper(invoke("preview_bill", R"("orderId":")" + c + R"(")"));
  // The amount a printed line labelled `label` shows, or -1.
  const auto amount = [&](const std::string& label) {
    std::istringstream in(bill);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(label + "  ", 0) != 0) continue;
      return std::stod(line.substr(line.rfind("Rs.") + 3));
    }
    ADD_FAILURE() << "no line " << label << " in\n" << bill;
    return -1.0;
  };
  // 39 of service charge over 180 and 190: the rates' values 198.97 and
  // 210.03, their taxes 9.95 and 25.20, which make the bill's 35.15.
  EXPECT_NEAR(amount("Taxable (5.0%)"), 198.97, kPaisa);
  EXPECT_NEAR(amount("Taxable (12.0%)"), 210.03, kPaisa);
  EXPECT_NEAR(amount("CGST (2.5%)") + amount("SGST (2.5%)"), 9.95, kPaisa);
  EXPECT_NEAR(amount("CGST (6.0%)") + amount("SGST (6.0%)"), 25.20, kPaisa);
  // The rates' halves make the bill's own CGST and SGST.
  const double cgst = std::stod(text("SELECT printf('%.2f', cgst_amount) FROM orders WHERE id = ?1", c));
  const double sgst = std::stod(text("SELECT printf('%.2f', sgst_amount) FROM orders WHERE id = ?1", c));
  EXPECT_NEAR(amount("CGST (2.5%)") + amount("CGST (6.0%)"), cgst, kPaisa);
  EXPECT_NEAR(amount("SGST (2.5%)") + amount("SGST (6.0%)"), sgst, kPaisa);
  EXPECT_NEAR(cgst + sgst, 35.15, kPaisa);
}

}  // namespace
}  // namespace tavolyn::testing
