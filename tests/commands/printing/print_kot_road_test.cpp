// print_kot on its whole road: HTTP request to the browser host, the
// dispatcher, the session check, the reads, the ticket over TCP to a
// loopback printer, the mark, and "kot:printed" on the event socket.

#include "print_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using printing::testing::closed_port;
using printing::testing::LoopbackPrinter;

std::string sp(std::size_t n) { return std::string(n, ' '); }

class PrintKotRoad : public road::PrintRoadTest {
 protected:
  void SetUp() override {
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
        "'2025-03-05 08:37:00'), ('ki-2', 'kot-1', 'oi-2', 'Naan', NULL, 1, NULL, '2025-03-05 08:37:00')");
  }
  std::pair<unsigned, std::string> print(const std::string& kot_id) {
    return invoke("print_kot", R"({"token":")" + token_ + R"(","kotId":")" + kot_id + R"("})");
  }
};

TEST_F(PrintKotRoad, PrintsMarksAndAnnouncesOnce) {
  EXPECT_EQ(print("kot-1"), std::make_pair(400u, std::string(R"("Printer not configured: KOT printer not configured")")));

  LoopbackPrinter printer;
  exec("UPDATE settings SET printer_kot = '" + printer.address() + "', kot_paper_width = 'width58mm'");
  EXPECT_EQ(print("kot-1"), std::make_pair(200u, std::string(R"({"success":true,"error":null,"queuedForRetry":false})")));
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& ticket = jobs[0];
  EXPECT_NE(ticket.find("Table: T1" + sp(10) + "Time: 14:07\n"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find(" 2" + sp(9) + "Paneer Tikka (Half)\n"), std::string::npos);
  EXPECT_NE(ticket.find("     >> less spicy\n"), std::string::npos);
  EXPECT_NE(ticket.find("Items: 3\n"), std::string::npos);

  const std::string printed_at = text("SELECT printed_at FROM kots WHERE id = 'kot-1'");
  EXPECT_EQ(number("SELECT printed FROM kots WHERE id = 'kot-1'"), 1);
  EXPECT_NE(printed_at.find("+05:30"), std::string::npos) << printed_at;
  const std::string announced = next_event();
  EXPECT_EQ(announced.substr(0, announced.find(R"("id":)")), R"({"event":"kot:printed",)");
  EXPECT_NE(announced.find(R"("payload":{"kotId":"kot-1","orderId":"ord-1","printedAt":")" + printed_at + "\"}}"),
            std::string::npos)
      << announced;

  // A reprint: printed again, announced not again.
  EXPECT_EQ(print("kot-1").first, 200u);
  EXPECT_EQ(printer.jobs(2).size(), 2u);
  EXPECT_EQ(text("SELECT printed_at FROM kots WHERE id = 'kot-1'"), printed_at);
  bus_.emit("test:marker", "null");
  EXPECT_NE(next_event().find(R"("event":"test:marker")"), std::string::npos);

  // Every send found the database lock free.
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

TEST_F(PrintKotRoad, TheStationPrinterWinsAndAnUnreachableOneIsAnAnswer) {
  LoopbackPrinter kot_printer;
  LoopbackPrinter station_printer;
  exec("UPDATE settings SET printer_kot = '" + kot_printer.address() + "', kot_paper_width = 'width58mm';"
       "INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('KITCHEN', '" +
       station_printer.address() + "', 'width80mm', 1)");
  EXPECT_EQ(print("kot-1").first, 200u);
  auto jobs = station_printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_NE(jobs[0].find("Table: T1" + sp(26) + "Time: 14:07\n"), std::string::npos) << jobs[0];
  EXPECT_TRUE(kot_printer.jobs(0).empty());

  const std::string gone = "127.0.0.1:" + std::to_string(closed_port());
  exec("UPDATE station_printers SET address = '" + gone + "'");
  EXPECT_EQ(print("kot-2"),
            std::make_pair(200u, R"({"success":false,"error":"Printer connection failed: Failed to connect to )" + gone +
                                     R"(: Connection refused","queuedForRetry":false})"));
  EXPECT_EQ(number("SELECT printed FROM kots WHERE id = 'kot-2'"), 0);
  EXPECT_EQ(text("SELECT printed_at FROM kots WHERE id = 'kot-2'"), "<null>");
  for (const auto& call : printers_->calls()) EXPECT_TRUE(call.lock_was_free);
}

}  // namespace
}  // namespace tavolyn::print_commands
