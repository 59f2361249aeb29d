// print_kot on its whole road: HTTP request to the browser host, the
// dispatcher, the session check, the reads, the ticket over TCP to a
// loopback printer, the mark, and "kot:printed" on the event socket.

#include "print_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using printing::testing::closed_port;
using printing::testing::LoopbackPrinter;

std::string sp(std::size_t n) { return std::string(n, ' '); }

// Fixture with one active order and two pending kitchen KOTs, and no printer configured. K-1
// carries two lines; K-2 has none until a test adds them. Tests choose the printers with exec(),
// then print or cancel over HTTP.
class PrintKotRoad : public road::PrintRoadTest {
 protected:
  void SetUp() override {
    // Quantities 2 and 1 make K-1 count three items. The add-on hangs on the order line oi-2, not
    // on the KOT line, so a ticket showing it must have followed the KOT line back to its order
    // line.
    start(
        "INSERT INTO orders (id, order_number, order_type, status, table_number, created_at, updated_at) "
        "VALUES ('ord-1', 'ORD-001', 'dine_in', 'active', 'T1', '2025-03-05 08:30:00', "
        "'2025-03-05 08:30:00');"
        "INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES "
        "('kot-1', 'ord-1', 'K-1', 'kitchen', 'pending', '2025-03-05 08:37:00'),"
        "('kot-2', 'ord-1', 'K-2', 'kitchen', 'pending', '2025-03-05 08:37:00');"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
        "total_price) VALUES ('oi-1', 'ord-1', 'item-1', 'Paneer Tikka', 2, 280, 5, 560),"
        "('oi-2', 'ord-1', 'item-1', 'Naan', 1, 40, 5, 40);"
        "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, variant_name, quantity, notes, "
        "created_at) VALUES ('ki-1', 'kot-1', 'oi-1', 'Paneer Tikka', 'Half', 2, 'less spicy', "
        "'2025-03-05 08:37:00'), ('ki-2', 'kot-1', 'oi-2', 'Naan', NULL, 1, NULL, '2025-03-05 08:37:00');"
        "INSERT INTO item_addons (id, item_id, name, price) VALUES ('addon-road', 'item-1', 'Extra Butter', 20);"
        "INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) VALUES "
        "('oia-1', 'oi-2', 'addon-road', 'Extra Butter', 20)");
  }
  // A manager's session: cancellations need "order:cancel" and "kot:cancel".
  std::string manager_token() {
    // The lock is held just for this function. It is released on return, before the caller sends
    // the request that needs the same database.
    auto c = test_db_->db->lock();
    auto session = auth::create_session(**c, commands::Services{}, tavolyn::testing::kManagerId, "manager",
                                        std::nullopt);
    // A failed session gives an empty token instead of stopping here, so the trouble shows at the
    // status check of the request that uses it.
    return session.ok() ? session->token : "";
  }
  // Uses the fixture's ordinary session, and the id goes into the JSON unescaped.
  std::pair<unsigned, std::string> print(const std::string& kot_id) {
    return invoke("print_kot", R"({"token":")" + token_ + R"(","kotId":")" + kot_id + R"("})");
  }
};

TEST_F(PrintKotRoad, PrintsMarksAndAnnouncesOnce) {
  // Asked before any printer is set: a missing configuration is an error with status 400, and it
  // leaves kot-1 unmarked for the print that follows.
  EXPECT_EQ(print("kot-1"), std::make_pair(400u, std::string(R"("Printer not configured: KOT printer not configured")")));

  LoopbackPrinter printer;
  exec("UPDATE settings SET printer_kot = '" + printer.address() + "', kot_paper_width = 'width58mm'");
  EXPECT_EQ(print("kot-1"), std::make_pair(200u, std::string(R"({"success":true,"error":null,"queuedForRetry":false})")));
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& ticket = jobs[0];
  // The 58 mm ticket is 30 columns wide: 9 for the table, 10 spaces, 11 for the time. The stored
  // 08:37 appears as 14:07 in Indian time.
  EXPECT_NE(ticket.find("Table: T1" + sp(10) + "Time: 14:07\n"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find(" 2   Paneer Tikka (Half)\n"), std::string::npos);
  EXPECT_NE(ticket.find("     >> less spicy\n"), std::string::npos);
  // Counts quantities, not lines: 2 + 1 = 3.
  EXPECT_NE(ticket.find("Items: 3\n"), std::string::npos);

  // Kept for the rest of the test: the event must carry this same moment, and a reprint must not
  // change it.
  const std::string printed_at = text("SELECT printed_at FROM kots WHERE id = 'kot-1'");
  EXPECT_EQ(number("SELECT printed FROM kots WHERE id = 'kot-1'"), 1);
  EXPECT_NE(printed_at.find("+05:30"), std::string::npos) << printed_at;
  const std::string announced = next_event();
  // Compares just the part before the event's id, whose value the test does not fix. If there were
  // no id, substr would return the whole message and the comparison would fail.
  EXPECT_EQ(announced.substr(0, announced.find(R"("id":)")), R"({"event":"kot:printed",)");
  EXPECT_NE(announced.find(R"("payload":{"kotId":"kot-1","orderId":"ord-1","printedAt":")" + printed_at + "\"}}"),
            std::string::npos)
      << announced;

  // A reprint: printed again, announced not again.
  EXPECT_EQ(print("kot-1").first, 200u);
  EXPECT_EQ(printer.jobs(2).size(), 2u);
  // The mark keeps the time of the first print.
  EXPECT_EQ(text("SELECT printed_at FROM kots WHERE id = 'kot-1'"), printed_at);
  // Proves that the reprint was silent without waiting for a timeout: an announcement from it
  // would have been queued ahead of this marker, and next_event would have returned that instead.
  bus_.emit("test:marker", "null");
  EXPECT_NE(next_event().find(R"("event":"test:marker")"), std::string::npos);

  // Every send found the database lock free.
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

TEST_F(PrintKotRoad, TheStationPrinterWinsAndAnUnreachableOneIsAnAnswer) {
  LoopbackPrinter kot_printer;
  LoopbackPrinter station_printer;
  // The station is written in capitals here and in small letters on the KOT, so the match has to
  // ignore case. The two printers differ in paper width as well, which shows whose settings were
  // used.
  exec("UPDATE settings SET printer_kot = '" + kot_printer.address() + "', kot_paper_width = 'width58mm';"
       "INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('KITCHEN', '" +
       station_printer.address() + "', 'width80mm', 1)");
  EXPECT_EQ(print("kot-1").first, 200u);
  auto jobs = station_printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  // 26 spaces instead of 10 make 46 columns, the width of 80 mm paper, so the paper width came
  // from the station's row too.
  EXPECT_NE(jobs[0].find("Table: T1" + sp(26) + "Time: 14:07\n"), std::string::npos) << jobs[0];
  EXPECT_TRUE(kot_printer.jobs(0).empty());

  const std::string gone = "127.0.0.1:" + std::to_string(closed_port());
  // The general KOT printer is still reachable at this point. The print fails all the same, so an
  // unreachable station printer does not fall back to it.
  exec("UPDATE station_printers SET address = '" + gone + "'");
  EXPECT_EQ(print("kot-2"),
            std::make_pair(200u, R"({"success":false,"error":"Printer connection failed: Failed to connect to )" + gone +
                                     R"(: Connection refused","queuedForRetry":false})"));
  // A failed print leaves no mark, neither the flag nor the time, so the KOT still counts as not
  // printed.
  EXPECT_EQ(number("SELECT printed FROM kots WHERE id = 'kot-2'"), 0);
  EXPECT_EQ(text("SELECT printed_at FROM kots WHERE id = 'kot-2'"), "<null>");
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

using printing::testing::paper_lines;
using printing::testing::reading_of;
using printing::testing::split_lines;

// A job arrives as a string of raw printer bytes, while paper_lines wants a Document, so the bytes
// are copied over.
std::vector<std::string> paper_of(const std::string& bytes) {
  return paper_lines(printing::Document(bytes.begin(), bytes.end()));
}

TEST_F(PrintKotRoad, ThePrintedKotReadsAsItsPreviewAddOnsIncluded) {
  LoopbackPrinter printer;
  for (const char* width : {"width58mm", "width80mm"}) {
    SCOPED_TRACE(width);
    exec("UPDATE settings SET printer_kot = '" + printer.address() + "', kot_paper_width = '" + width + "'");
    // The printer keeps the jobs of the earlier width, so the new job is recognised by the count
    // having grown by one.
    const auto before = printer.jobs(0).size();
    ASSERT_EQ(print("kot-1").first, 200u);
    auto jobs = printer.jobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    auto [status, preview] = invoke("preview_kot", R"({"token":")" + token_ + R"(","kotId":"kot-1"})");
    ASSERT_EQ(status, 200u) << preview;
    const auto paper = paper_of(jobs.back());
    // Compares the words alone, since paper and screen may space them differently. The exact
    // columns are checked on the paper lines below.
    EXPECT_EQ(reading_of(paper), reading_of(split_lines(road::json_text(preview))));
    // The quantity and the name stand together at the left, the add-on under its line.
    const std::vector<std::string> items(std::find(paper.begin(), paper.end(), "Qty  Item"), paper.end());
    // If the heading were missing, items would be empty; this stops the test before the indexing
    // below. Entry 0 is the heading and the two dishes with their note and add-on take entries 2
    // to 5.
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[2], " 2   Paneer Tikka (Half)");
    EXPECT_EQ(items[3], "     >> less spicy");
    EXPECT_EQ(items[4], " 1   Naan");
    EXPECT_EQ(items[5], "     + Extra Butter");
  }
}

// A line or a KOT cancelled after the kitchen has it prints the slip on the
// station's printer once the cancellation is done; a printer that cannot be
// reached changes nothing but a log line.
TEST_F(PrintKotRoad, CancellingALineOrAKotPrintsTheSlipOnTheStationPrinter) {
  LoopbackPrinter kot_printer;
  LoopbackPrinter station_printer;
  // The general KOT printer is configured and reachable on purpose, so that a slip sent to the
  // wrong place would be seen there at the end.
  exec("UPDATE settings SET printer_kot = '" + kot_printer.address() + "', kot_paper_width = 'width58mm';"
       "INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('kitchen', '" +
       station_printer.address() + "', 'width80mm', 1)");
  const std::string manager = manager_token();
  // extra is spliced into the input object right after the reason, so it is either empty or starts
  // with a comma, as in ,"cancelQty":1.
  auto cancel_line = [&](const std::string& line, const std::string& extra) {
    return invoke("cancel_order_item", R"({"token":")" + manager + R"(","orderId":"ord-1","orderItemId":")" + line +
                                           R"(","input":{"reason":"Customer changed mind")" + extra + "}}");
  };

  // One of the two Paneer Tikka: the slip names one, as the KOT now holds one.
  auto [status, body] = cancel_line("oi-1", R"(,"cancelQty":1)");
  ASSERT_EQ(status, 200u) << body;
  auto slips = station_printer.jobs(1);
  ASSERT_EQ(slips.size(), 1u);
  auto slip = paper_of(slips[0]);
  // The first five lines are compared as a block, so their order counts: rule, title, KOT number,
  // station, rule. The rules are 46 wide, as on 80 mm paper.
  const std::vector<std::string> heading(slip.begin(), slip.begin() + 5);
  EXPECT_EQ(heading, (std::vector<std::string>{std::string(46, '='), "** KOT CANCELLED **", "KOT #K-1",
                                                "** MAIN KITCHEN **", std::string(46, '=')}));
  // Here the 1 is the quantity cancelled, not what remains; with two ordered and one cancelled
  // both happen to be 1, and the database check below covers the remainder.
  for (const char* line : {"Order: ORD-001", "Reason: Customer changed mind", "Cancelled by: manager", " 1   Paneer Tikka (Half)",
                           "Items: 1"}) {
    EXPECT_NE(std::find(slip.begin(), slip.end(), line), slip.end()) << line;
  }
  EXPECT_EQ(number("SELECT quantity FROM kot_items WHERE id = 'ki-1'"), 1);

  // The whole Naan line, its add-on with it.
  ASSERT_EQ(cancel_line("oi-2", "").first, 200u);
  // Without cancelQty the whole line goes. The printer's jobs add up through the test, so the
  // newest slip is the last of two here and of three further down.
  slips = station_printer.jobs(2);
  ASSERT_EQ(slips.size(), 2u);
  slip = paper_of(slips[1]);
  auto naan = std::find(slip.begin(), slip.end(), " 1   Naan");
  // The iterator is used on the next line, so the test has to stop here when the line is missing.
  ASSERT_NE(naan, slip.end());
  EXPECT_EQ(*(naan + 1), "     + Extra Butter");

  // The KOT itself, now with its last line.
  ASSERT_EQ(invoke("cancel_kot", R"({"token":")" + manager + R"(","id":"kot-1","input":{"reason":"Kitchen closed"}})")
                .first,
            200u);
  slips = station_printer.jobs(3);
  ASSERT_EQ(slips.size(), 3u);
  slip = paper_of(slips[2]);
  EXPECT_NE(std::find(slip.begin(), slip.end(), "Reason: Kitchen closed"), slip.end());
  // One of the two was cancelled at the start and the Naan is gone, so the slip for the KOT lists
  // the single portion that was left.
  EXPECT_NE(std::find(slip.begin(), slip.end(), " 1   Paneer Tikka (Half)"), slip.end());
  EXPECT_TRUE(kot_printer.jobs(0).empty());
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

TEST_F(PrintKotRoad, ASlipThatCannotBePrintedLeavesTheCancellationStanding) {
  // Has to exist before the request, or the log line could be written before anyone listens.
  printing::testing::LogCapture log("tavolyn_lib::commands::printing");
  const std::string gone = "127.0.0.1:" + std::to_string(closed_port());
  // No station printer is set in this test, so the slip goes to the general KOT printer, and that
  // one refuses the connection.
  exec("UPDATE settings SET printer_kot = '" + gone + "'");
  const std::string manager = manager_token();
  auto [status, body] = invoke("cancel_order_item", R"({"token":")" + manager +
                                                        R"(","orderId":"ord-1","orderItemId":"oi-2","input":{"reason":"Wrong item"}})");
  ASSERT_EQ(status, 200u) << body;
  // Cancelling a line removes its row, and the failed slip does not bring it back.
  EXPECT_EQ(number("SELECT COUNT(*) FROM order_items WHERE id = 'oi-2'"), 0);
  EXPECT_TRUE(log.wait_for("Failed to print cancellation slip for KOT #K-1: Printer connection failed"));
  EXPECT_TRUE(log.contains("— cancellation not affected"));

  // A line the kitchen never had prints nothing.
  exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
       "VALUES ('oi-3', 'ord-1', 'item-1', 'Lassi', 1, 60, 5, 60)");
  LoopbackPrinter printer;
  exec("UPDATE settings SET printer_kot = '" + printer.address() + "'");
  // Counted with a working printer configured, so an unchanged number afterwards means no send was
  // tried, not that one failed.
  const auto calls = printers_->calls().size();
  ASSERT_EQ(invoke("cancel_order_item", R"({"token":")" + manager +
                                            R"(","orderId":"ord-1","orderItemId":"oi-3","input":{"reason":"Wrong item"}})")
                .first,
            200u);
  EXPECT_EQ(printers_->calls().size(), calls);
}

// Cancelling the whole order tells each station still working on it once: one slip
// naming its tickets, after the commit; a ticket that is done or gone gets none.
TEST_F(PrintKotRoad, CancellingAnOrderPrintsOneSlipPerStationStillWorkingOnIt) {
  LoopbackPrinter kitchen;
  LoopbackPrinter bar;
  // The general KOT printer points at a closed port: a slip that strayed there would not be
  // delivered, yet would still be counted as a call at the end. K-2 gets its first line here, and
  // the bar has one live ticket and one already cancelled.
  exec("UPDATE settings SET printer_kot = '127.0.0.1:" + std::to_string(closed_port()) + "';"
       "INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('kitchen', '" +
       kitchen.address() + "', 'width80mm', 1), ('bar', '" + bar.address() + "', 'width80mm', 1);"
       "INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES "
       "('kot-3', 'ord-1', 'K-3', 'bar', 'acknowledged', '2025-03-05 08:38:00'),"
       "('kot-4', 'ord-1', 'K-4', 'bar', 'cancelled', '2025-03-05 08:39:00');"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
       "VALUES ('oi-3', 'ord-1', 'item-1', 'Naan', 1, 40, 5, 40), ('oi-4', 'ord-1', 'item-1', 'Lassi', 2, 60, 5, 120),"
       "('oi-5', 'ord-1', 'item-1', 'Old Fashioned', 1, 300, 5, 300);"
       "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, created_at) VALUES "
       "('ki-3', 'kot-2', 'oi-3', 'Naan', 1, '2025-03-05 08:37:00'),"
       "('ki-4', 'kot-3', 'oi-4', 'Lassi', 2, '2025-03-05 08:38:00'),"
       "('ki-5', 'kot-4', 'oi-5', 'Old Fashioned', 1, '2025-03-05 08:39:00')");
  const std::string manager = manager_token();
  auto [status, body] =
      invoke("cancel_order", R"({"token":")" + manager + R"(","id":"ord-1","input":{"reason":"Guests left"}})");
  ASSERT_EQ(status, 200u) << body;
  // Three tickets are cancelled by this request; the fourth, K-4, was so before.
  EXPECT_EQ(number("SELECT COUNT(*) FROM kots WHERE status = 'cancelled'"), 4);

  auto kitchen_slips = kitchen.jobs(1);
  ASSERT_EQ(kitchen_slips.size(), 1u);
  auto slip = paper_of(kitchen_slips[0]);
  // Holds slip by reference, so after slip is reassigned below the same helper searches the bar's
  // slip.
  auto has = [&](const std::string& line) { return std::find(slip.begin(), slip.end(), line) != slip.end(); };
  EXPECT_TRUE(has("** KOT CANCELLED **"));
  EXPECT_TRUE(has("KOT #K-1, K-2"));
  EXPECT_TRUE(has("Reason: Guests left"));
  EXPECT_TRUE(has(" 2   Paneer Tikka (Half)"));
  // Lines of different tickets are not merged: K-1 and K-2 each bring their own Naan, where
  // merging would have printed one line of 2.
  EXPECT_EQ(std::count(slip.begin(), slip.end(), " 1   Naan"), 2);
  // Both tickets together: 2 Paneer Tikka and 1 Naan from K-1, 1 Naan from K-2.
  EXPECT_TRUE(has("Items: 4"));

  auto bar_slips = bar.jobs(1);
  ASSERT_EQ(bar_slips.size(), 1u);
  slip = paper_of(bar_slips[0]);
  EXPECT_TRUE(has("KOT #K-3"));
  EXPECT_TRUE(has(" 2   Lassi"));
  // This drink stands on K-4, which was cancelled earlier, so the bar must not be told of it
  // again.
  EXPECT_FALSE(has(" 1   Old Fashioned"));
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
  // One send for each station and no third one to the general printer.
  EXPECT_EQ(printers_->calls().size(), 2u);
}

TEST_F(PrintKotRoad, AnOrderCancellationStandsWhenItsSlipCannotBePrinted) {
  printing::testing::LogCapture log("tavolyn_lib::commands::printing");
  exec("UPDATE settings SET printer_kot = '127.0.0.1:" + std::to_string(closed_port()) + "'");
  // The token is made before the request goes out, so the lock taken in manager_token() is free
  // again by then.
  auto [status, body] = invoke("cancel_order", R"({"token":")" + manager_token() +
                                                   R"(","id":"ord-1","input":{"reason":"Guests left"}})");
  ASSERT_EQ(status, 200u) << body;
  EXPECT_EQ(number("SELECT COUNT(*) FROM orders WHERE id = 'ord-1' AND status = 'cancelled'"), 1);
  // Both kitchen tickets share one slip and so one log line. K-2 is named although it has no lines
  // in this test.
  EXPECT_TRUE(log.wait_for("Failed to print cancellation slip for KOT #K-1, K-2: Printer connection failed"));
  EXPECT_TRUE(log.contains("— cancellation not affected"));
}

}  // namespace
}  // namespace tavolyn::print_commands
