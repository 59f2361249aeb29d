// print_kot on its whole road: HTTP request to the browser host, the
// dispatcher, the session check, the reads, the ticket over TCP to a
// loopback printer, the mark, and "kot:printed" on the event socket.

#include <chrono>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "commands/auth/session.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "host_client.hpp"
#include "print_fixture.hpp"
#include "printing/print_testing.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::print_commands {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using printing::testing::closed_port;
using printing::testing::LoopbackPrinter;
using printing::testing::ZoneFor;

constexpr const char* kHostKey = "print-road-test-host-key";

std::string sp(std::size_t n) { return std::string(n, ' '); }

class PrintKotRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    test_db_ = tavolyn::testing::open_fresh_database();
    printers_ = std::make_unique<tavolyn::testing::TwinPrinters>(test_db_->db);
    {
      auto c = test_db_->db->lock();
      ASSERT_TRUE(c.ok());
      tavolyn::testing::ensure_auth_schema(**c);
      auto session = auth::create_session(**c, commands::Services{}, tavolyn::testing::kWaiterId, "waiter", std::nullopt);
      ASSERT_TRUE(session.ok());
      token_ = session->token;
      ASSERT_TRUE((*c)->execute_batch(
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
                          "'2025-03-05 08:37:00'), ('ki-2', 'kot-1', 'oi-2', 'Naan', NULL, 1, NULL, '2025-03-05 08:37:00')")
                      .ok());
    }
    runtime_ = std::make_unique<commands::CommandRuntime>(
        io_, commands::CommandContext{test_db_->db, commands::Services{.outbox = &outbox_, .printers = printers_.get()},
                                      {}});
    calls_ = std::make_unique<shell::FrontendCalls>(*runtime_, bus_, dir_.path());
    shell::BrowserHostOptions options;
    options.port = 0;
    options.frontend_dir = "/nonexistent";
    auto host = shell::BrowserHost::start(io_, options, *shell::HostSecrets::with_key(kHostKey), calls_->target(), bus_);
    ASSERT_TRUE(host.ok()) << host.error();
    host_ = std::move(*host);
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    open_events();
  }
  void TearDown() override {
    events_.reset();
    host_.reset();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body) {
    return testing::invoke_host(host_->port(), kHostKey, command, body);
  }
  std::pair<unsigned, std::string> print(const std::string& kot_id) {
    return invoke("print_kot", R"({"token":")" + token_ + R"(","kotId":")" + kot_id + R"("})");
  }

  void open_events() {
    events_ = std::make_unique<websocket::stream<tcp::socket>>(events_io_);
    events_->next_layer().connect({asio::ip::address_v4::loopback(), host_->port()});
    events_->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(http::field::authorization, std::string("Bearer ") + kHostKey); }));
    events_->handshake("127.0.0.1:" + std::to_string(host_->port()), "/__host/events");
    for (int i = 0; i < 200 && bus_.subscriber_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(bus_.subscriber_count(), 1u);
  }
  // The next event message, or "<none>" after 5 s.
  std::string next_event() {
    beast::flat_buffer buffer;
    bool done = false;
    events_->async_read(buffer, [&](beast::error_code ec, std::size_t) { done = !ec; });
    events_io_.restart();
    events_io_.run_for(std::chrono::seconds(5));
    if (!done) return "<none>";
    return beast::buffers_to_string(buffer.data());
  }
  std::int64_t number(const std::string& sql) {
    auto c = test_db_->db->lock();
    auto n = (*c)->query_one<std::int64_t>(sql);
    return n.ok() ? *n : -1;
  }
  std::string text(const std::string& sql) {
    auto c = test_db_->db->lock();
    auto v = (*c)->query_one<std::optional<std::string>>(sql);
    return v.ok() && *v ? **v : "<null>";
  }
  void exec(const std::string& sql) {
    auto c = test_db_->db->lock();
    ASSERT_TRUE((*c)->execute_batch(sql).ok()) << sql;
  }

  ZoneFor zone_{"Asia/Kolkata"};
  tavolyn::testing::TempDir dir_;
  std::unique_ptr<tavolyn::testing::TestDatabase> test_db_;
  std::unique_ptr<tavolyn::testing::TwinPrinters> printers_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  commands::EventBus bus_;
  commands::LiveOutbox outbox_{&bus_};
  std::unique_ptr<commands::CommandRuntime> runtime_;
  std::unique_ptr<shell::FrontendCalls> calls_;
  std::unique_ptr<shell::BrowserHost> host_;
  asio::io_context events_io_;
  std::unique_ptr<websocket::stream<tcp::socket>> events_;
  std::string token_;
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
