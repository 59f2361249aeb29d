// Bills on their whole road: HTTP request to the browser host, the
// dispatcher, the session check, the reads, and the preview text or the
// ticket over TCP to a loopback printer, its UPI code read back by a
// barcode reader.

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "print_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using printing::testing::closed_port;
using printing::testing::LoopbackPrinter;
using road::json_text;

// Fixture with one completed order, ord-7, and no bill printer configured. A test that needs a
// printer, a paper width or a buyer writes it with exec() before calling bill(), because the bill
// is built from what the database holds at that moment.
class BillRoad : public road::PrintRoadTest {
 protected:
  void SetUp() override {
    // The amounts agree with each other: two lines of 280 make the subtotal 560, 5% tax is 28,
    // split 14 and 14, and the total is 588. The same item stands on two rows so that merging
    // shows. Of the two payments the card one is cancelled, and the cash one took 600 and gave
    // back 12.
    start(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby', bill_paper_width = 'width58mm', "
        "gst_number = '27ABCDE1234F1Z5', state_code = '27' WHERE id = 1;"
        "INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, "
        "tax_amount, cgst_amount, sgst_amount, service_charge, packaging_charge, round_off, "
        "grand_total, food_subtotal, billing_tax_regime, business_date, created_at, updated_at) "
        "VALUES ('ord-7', 'B-7', 'dine_in', 'completed', 'T4', 560, 28, 14, 14, 0, 0, 0, 588, 560, "
        "'india_gst', '2025-03-05', '2025-03-05 08:37:00', '2025-03-05 08:37:00');"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
        "total_price, status, created_at) VALUES "
        "('oi-1', 'ord-7', 'item-1', 'Paneer Tikka', 1, 280, 5, 280, 'served', '2025-03-05 08:37:00'),"
        "('oi-2', 'ord-7', 'item-1', 'Paneer Tikka', 1, 280, 5, 280, 'served', '2025-03-05 08:38:00');"
        "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, "
        "change_amount, created_at) VALUES "
        "('pay-1', 'ord-7', 588, 'card', 'cancelled', NULL, NULL, '2025-03-05 08:50:00'),"
        "('pay-2', 'ord-7', 588, 'cash', 'completed', 600, 12, '2025-03-05 08:51:00')");
  }
  // Returns the HTTP status and the raw JSON body. The id is pasted into the request without
  // escaping, so it must not hold quotes or backslashes.
  std::pair<unsigned, std::string> bill(const std::string& command, const std::string& order_id) {
    return invoke(command, R"({"token":")" + token_ + R"(","orderId":")" + order_id + R"("})");
  }
};


// Splits at each newline and keeps empty lines. The result has at least one element: empty text
// gives one empty line, and text ending in a newline gives an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    // On the last line nl is npos, so the count is far larger than what is left, and substr cuts
    // it at the end of the text.
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// Matches the whole line exactly, so indentation and the padding between columns are part of what
// is checked.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a barcode reader makes of a GS v 0 raster image (1 bits are black,
// as in a binary PBM).
std::string decode_raster(const std::string& ticket, std::size_t at) {
  // The cast matters where char is signed: 0x87 would otherwise read as a negative number instead
  // of 135.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ticket[at + i]); };
  // Width in bytes and height in rows are stored low byte first: 11 00 gives 17 bytes a row, and
  // 87 00 gives 135 rows.
  const std::size_t x_bytes = byte(4) + 256 * byte(5);
  const std::size_t rows = byte(6) + 256 * byte(7);
  tavolyn::testing::TempDir dir;
  const std::string path = (dir.path() / "qr.pbm").string();
  {
    // The inner scope closes the stream, so the image is fully written before the reader opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    // PBM wants the width in pixels, eight to a byte: 17 bytes become 136.
    out << "P4\n" << x_bytes * 8 << " " << rows << "\n";
    // Pixel data starts after the 8 header bytes. The caller must have checked that the ticket
    // reaches at + 8 + x_bytes * rows, since nothing here does.
    out.write(ticket.data() + at + 8, static_cast<std::streamsize>(x_bytes * rows));
  }
  std::string result;
  FILE* pipe = popen(("zbarimg --raw -q " + path + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "<no zbarimg>";
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) result += buf;
  pclose(pipe);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  // The line ending that the reader prints after the decoded text is gone by now, so the result
  // compares directly with the link. An image in which no code is found comes back as an empty
  // string.
  return result;
}

TEST_F(BillRoad, PreviewOfASeededGstDineInOrder) {
  auto [status, body] = bill("preview_bill", "ord-7");
  ASSERT_EQ(status, 200u) << body;
  const auto lines = lines_of(json_text(body));
  // Titles are centred on the 30 columns of 58 mm paper: "Cafe Ruby" has 9 characters, (30 - 9) /
  // 2 = 10 spaces; "Tax Invoice" has 11 and gets 9.
  EXPECT_TRUE(has_line(lines, std::string(10, ' ') + "Cafe Ruby")) << json_text(body);
  EXPECT_TRUE(has_line(lines, std::string(9, ' ') + "Tax Invoice"));
  // B-7 of business day 5 March: its serial, and the moment of issue beneath it.
  EXPECT_TRUE(has_line(lines, "Bill No: B-250305-007"));
  // The order is stored at 08:37 and printed in Indian time, five and a half hours later: 14:07.
  EXPECT_TRUE(has_line(lines, "Date:        05-Mar-2025 14:07"));
  // The two rows of the same item at the same price become one line, 2 x 280 = 560. Name, padding
  // and amount fill the 30 columns: 12 + 9 + 9.
  EXPECT_TRUE(has_line(lines, "Paneer Tikka         Rs.560.00"));
  EXPECT_TRUE(has_line(lines, "  2 x Rs.280.00"));
  // Central tax is half of the 5% rate: 2.5% of 560 is 14.
  EXPECT_TRUE(has_line(lines, "CGST (2.5%)           Rs.14.00"));
  EXPECT_TRUE(has_line(lines, "*** TOTAL ***        Rs.588.00"));
  EXPECT_TRUE(has_line(lines, "  Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)"));
  // The cancelled card payment must not show up anywhere in the text.
  EXPECT_EQ(json_text(body).find("Card"), std::string::npos);
  EXPECT_EQ(lines.front(), std::string(30, '='));

  // An unknown order is refused with status 400, and the body is a bare JSON string rather than an
  // object.
  EXPECT_EQ(bill("preview_bill", "ord-404"), std::make_pair(400u, std::string(R"("Order not found: ord-404")")));
}

// The order of a registered buyer, as the bill reads it from the database:
// its name, its GSTIN and the GSTIN's state, under the restaurant's own.
TEST_F(BillRoad, ABillToARegisteredBuyerPrintsItsGstin) {
  // The state comes from the first two digits of the buyer's number: 29 prints as Karnataka, while
  // the restaurant's own code stays 27.
  exec("UPDATE orders SET customer_name = 'Acme Traders', customer_gstin = '29AAACA1234A1Z5' WHERE id = 'ord-7'");
  auto [status, body] = bill("preview_bill", "ord-7");
  ASSERT_EQ(status, 200u) << body;
  const auto lines = lines_of(json_text(body));
  EXPECT_TRUE(has_line(lines, "Customer: Acme Traders")) << json_text(body);
  EXPECT_TRUE(has_line(lines, "Customer GSTIN: 29AAACA1234A1Z5")) << json_text(body);
  EXPECT_TRUE(has_line(lines, "Customer State: Karnataka (29)")) << json_text(body);
}

TEST_F(BillRoad, PrintSendsTheTicketWithAUpiCodeThatScans) {
  // Without a configured printer the command itself fails with 400. A configured printer that
  // cannot be reached is answered with 200 and success false instead.
  EXPECT_EQ(bill("print_bill", "ord-7"),
            std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")));
  LoopbackPrinter printer;
  const std::string payee = "rubycafe@okbank";
  exec("UPDATE settings SET printer_bill = '" + printer.address() + "', upi_qr_on_bill = 1, upi_id = '" + payee +
       "'");
  EXPECT_EQ(bill("print_bill", "ord-7"),
            std::make_pair(200u, std::string(R"({"success":true,"error":null,"queuedForRetry":false})")));
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& ticket = jobs[0];
  EXPECT_NE(ticket.find("Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)\n"), std::string::npos) << ticket;
  EXPECT_EQ(ticket.find("Card"), std::string::npos);
  // The @ of the payee and the space in the name are percent-encoded, while the space in the note
  // "Bill B-7" stays as it is. The scanned text has to match this byte for byte.
  const std::string link = "upi://pay?pa=rubycafe%40okbank&pn=Cafe%20Ruby&am=588.00&cu=INR&tn=Bill B-7";
  // A QR code grows with its text, so this length belongs with the image size in the header below;
  // a longer name or payee can change both.
  ASSERT_EQ(link.size(), 74u);
  // The length 8 is given because the header holds zero bytes; without it the string would end
  // after the third byte. The last four bytes say 17 bytes a row and 135 rows, as 135 dots round
  // up to 136.
  const std::string header("\x1D\x76\x30\x00\x11\x00\x87\x00", 8);
  const auto at = ticket.find(header);
  ASSERT_NE(at, std::string::npos);
  // Makes sure the whole image, 8 + 2295 bytes, is there before decode_raster reads it without
  // bounds checks.
  ASSERT_GE(ticket.size(), at + 8 + 17 * 135);
  EXPECT_EQ(decode_raster(ticket, at), link);
  // A send can take as long as the network does, so the command has to let go of the database lock
  // before it.
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

TEST_F(BillRoad, AnUnreachablePrinterIsAnAnswer) {
  const std::string gone = "127.0.0.1:" + std::to_string(closed_port());
  exec("UPDATE settings SET printer_bill = '" + gone + "'");
  // The request succeeds and the failure is carried in the body, with the address that was tried.
  // Nothing is queued for a later try.
  EXPECT_EQ(bill("print_bill", "ord-7"),
            std::make_pair(200u, R"({"success":false,"error":"Printer connection failed: Failed to connect to )" + gone +
                                     R"(: Connection refused","queuedForRetry":false})"));
  // An address that is not host and port is opened as a printer name, which fails with a different
  // message.
  exec("UPDATE settings SET printer_bill = 'no-such-queue'");
  auto [status, body] = bill("print_bill", "ord-7");
  EXPECT_EQ(status, 200u);
  EXPECT_NE(body.find(R"("success":false,"error":"Printer error: Cannot open printer 'no-such-queue')"),
            std::string::npos)
      << body;
}

// The bill on paper and on the screen read alike, line for line, add-ons and
// their prices included; where the paper uses print styles the screen says so
// in text.
TEST_F(BillRoad, PrintAndPreviewReadAlike) {
  // The third line raises the subtotal from 560 to 640 by its own price of 80; the add-on's 20 is
  // not in it. The payment is left alone, so the cash line still says 588.
  exec("INSERT INTO item_addons (id, item_id, name, price) VALUES ('addon-road', 'item-1', 'Extra Butter', 20);"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
       "status, created_at) VALUES ('oi-3', 'ord-7', 'item-1', 'Butter Naan', 1, 80, 5, 80, 'served', "
       "'2025-03-05 08:39:00');"
       "INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) VALUES "
       "('oia-1', 'oi-3', 'addon-road', 'Extra Butter', 20);"
       "UPDATE orders SET subtotal = 640, grand_total = 672, food_subtotal = 640 WHERE id = 'ord-7'");
  LoopbackPrinter printer;
  for (const char* width : {"width58mm", "width80mm"}) {
    SCOPED_TRACE(width);
    exec("UPDATE settings SET printer_bill = '" + printer.address() + "', bill_paper_width = '" + width + "'");
    // One printer serves both rounds and keeps its earlier jobs, so the new one is found by
    // counting from here: 0 before the first width, 1 before the second.
    const auto before = printer.jobs(0).size();
    ASSERT_EQ(bill("print_bill", "ord-7").first, 200u);
    auto jobs = printer.jobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    auto paper = printing::testing::reading_of(
        printing::testing::paper_lines(printing::Document(jobs.back().begin(), jobs.back().end())));
    for (auto& line : paper) {
      // The paper's styled "TOTAL" is rewritten to the screen's form. substr(5) keeps the space
      // after the word, so "TOTAL Rs.672.00" becomes "*** TOTAL *** Rs.672.00".
      if (line.rfind("TOTAL ", 0) == 0) line = "*** TOTAL ***" + line.substr(5);
    }
    auto [status, body] = bill("preview_bill", "ord-7");
    ASSERT_EQ(status, 200u);
    const auto screen = printing::testing::reading_of(lines_of(json_text(body)));
    EXPECT_EQ(paper, screen);
    // Two texts that both lack a line would still be equal, so these lines are looked for by
    // themselves. They are written with single spaces and no indentation, as reading_of gives
    // them.
    for (const char* line : {"Item Qty Amount", "Butter Naan Rs.80.00", "+ Extra Butter Rs.20.00", "1 x Rs.80.00",
                             "Cash: Rs.588.00 (Received: Rs.600.00, Change: Rs.12.00)",
                             "* GST calculated as per government rules"}) {
      EXPECT_TRUE(has_line(screen, line)) << line;
    }
  }
}

}  // namespace
}  // namespace tavolyn::print_commands
