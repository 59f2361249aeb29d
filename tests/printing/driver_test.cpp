// Printer targets, sending over TCP with retries, and the CUPS side with a
// queue that does not exist (no test needs a real printer or a running
// scheduler: both give the same "Cannot open printer" failure).

#include "printing/driver.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "print_testing.hpp"

namespace tavolyn::printing {
namespace {

using namespace std::chrono_literals;
using testing::closed_port;
using testing::LogCapture;
using testing::LoopbackPrinter;

// The name holds no colon, so a target built from it goes to the spooler and not to the network.
// The spooler, online and listing tests all rely on no queue being installed under it.
constexpr const char* kMissingQueue = "tavolyn-test-no-such-queue";

Document bytes(std::string_view s) { return Document(s.begin(), s.end()); }

// The kind follows from a colon anywhere in the address, not from whether the address is usable:
// "a:b" becomes a network printer here, and its syntax is judged later, on sending or on the
// online check. An empty address counts as a local queue.
TEST(PrinterTarget, AnAddressWithAColonIsANetworkPrinter) {
  struct Case {
    const char* address;
    bool is_80mm;
    ConnectionType type;
    PaperWidth width;
  };
  const Case cases[] = {
      {"POS-80", true, ConnectionType::usb, PaperWidth::width80mm},
      {"Kitchen Printer", false, ConnectionType::usb, PaperWidth::width58mm},
      {"192.168.1.50:9100", true, ConnectionType::network, PaperWidth::width80mm},
      {"a:b", false, ConnectionType::network, PaperWidth::width58mm},
      {"", true, ConnectionType::usb, PaperWidth::width80mm},
  };
  for (const auto& c : cases) {
    PrinterConfig t = make_printer_target("KOT Printer", c.address, c.is_80mm);
    EXPECT_EQ(t.name, "KOT Printer");
    EXPECT_EQ(t.address, c.address);
    EXPECT_EQ(t.connection_type, c.type) << c.address;
    EXPECT_EQ(t.paper_width, c.width) << c.address;
    EXPECT_FALSE(t.station.has_value());
    EXPECT_TRUE(t.is_active);
  }
}

// The match is case-sensitive, so "Width58mm" ends up at 80 mm just as an absent setting does.
TEST(PrinterTarget, StoredPaperWidthsMean80mmUnlessExactly58) {
  EXPECT_FALSE(is_80mm(std::string("width58mm")));
  EXPECT_TRUE(is_80mm(std::string("width80mm")));
  EXPECT_TRUE(is_80mm(std::string("Width58mm")));
  EXPECT_TRUE(is_80mm(std::nullopt));
}

TEST(SendToPrinter, WritesTheWholeDocumentToANetworkPrinter) {
  LoopbackPrinter printer;
  LogCapture log("tavolyn_lib::printing::driver");
  Document doc(100'000);
  // The product is cut to its low byte, and because 31 is odd the pattern runs through all 256
  // values, zero included, before it repeats. A send that stopped at a zero byte would show in the
  // comparison.
  for (std::size_t i = 0; i < doc.size(); ++i) doc[i] = static_cast<std::uint8_t>(i * 31);
  auto sent = send_to_printer(make_printer_target("Bill Printer", printer.address(), true), doc, 3);
  ASSERT_TRUE(sent.ok()) << sent.error().display();
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], std::string(doc.begin(), doc.end()));
  EXPECT_TRUE(log.lines().empty());
}

TEST(SendToPrinter, ARefusedConnectionCostsEveryAttemptAndItsBackOff) {
  LogCapture log("tavolyn_lib::printing::driver");
  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  auto started = std::chrono::steady_clock::now();
  auto sent = send_to_printer(make_printer_target("KOT Printer", address, true), bytes("x"), 3);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(sent.ok());
  const std::string text = "Printer connection failed: Failed to connect to " + address + ": Connection refused";
  EXPECT_EQ(sent.error().display(), text);
  // One warning per attempt, the third included, each carrying the same error text that the caller
  // gets at the end.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning Print attempt 1 failed: " + text + ". Retrying...",
                                                   "warning Print attempt 2 failed: " + text + ". Retrying...",
                                                   "warning Print attempt 3 failed: " + text + ". Retrying..."}));
  // Loopback refuses at once, so the time is spent in the pauses. Only a lower bound is checked,
  // because a busy machine may take longer.
  EXPECT_GE(took, 700ms);
}

TEST(SendToPrinter, SucceedsOnALaterAttempt) {
  LogCapture log("tavolyn_lib::printing::driver");
  const std::uint16_t port = closed_port();
  std::string received;
  std::thread listener([&] {
    boost::asio::io_context io;
    // The delay makes the first attempt meet a closed port. Since exactly one warning is expected,
    // the pause after that attempt has to outlast both this delay and the opening of the acceptor.
    std::this_thread::sleep_for(30ms);
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), port});
    boost::asio::ip::tcp::socket s(io);
    a.accept(s);
    boost::system::error_code ec;
    char buf[64];
    // At the end of the stream read_some returns 0 bytes and sets ec, so appending before the
    // check adds nothing wrong. The loop runs until the sender closes its socket.
    for (;;) {
      std::size_t n = s.read_some(boost::asio::buffer(buf), ec);
      received.append(buf, n);
      if (ec) break;
    }
  });
  auto sent = send_to_printer(make_printer_target("KOT Printer", "127.0.0.1:" + std::to_string(port), true),
                              bytes("second time"), 3);
  // The listener writes received, so it must be joined before the string is read. No ASSERT may
  // stand between the thread's start and this line: leaving the test with a joinable thread would
  // terminate the program.
  listener.join();
  EXPECT_TRUE(sent.ok());
  EXPECT_EQ(received, "second time");
  EXPECT_EQ(log.lines().size(), 1u);
}

// Each address holds a colon and so counts as a network printer, then fails to parse: a host name,
// an empty port, a port above 65535, an octet with a leading zero, IPv6 without a port or without
// brackets, and three octets. Host names are not looked up.
TEST(SendToPrinter, AddressesThatAreNotAnIpAndAPortFailEveryAttempt) {
  for (const char* address : {"printer.local:9100", "192.168.1.50:", "192.168.1.50:70000", "192.168.01.50:9100",
                              "[::1]", "::1:9100", "1.2.3:9100"}) {
    auto sent = send_to_printer(make_printer_target("KOT Printer", address, true), bytes("x"), 1);
    ASSERT_FALSE(sent.ok()) << address;
    EXPECT_EQ(sent.error().display(), std::string("Printer connection failed: Invalid printer address '") + address +
                                          "': invalid socket address syntax");
  }
}

// With zero attempts there is no connection error to pass on, so the caller gets a general message
// of its own instead.
TEST(SendToPrinter, NoAttemptsMeansNothingTried) {
  auto sent = send_to_printer(make_printer_target("KOT Printer", "127.0.0.1:1", true), bytes("x"), 0);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().display(), "Printer error: Print failed after retries");
}

TEST(Spooler, AQueueCupsDoesNotKnowCannotBeOpened) {
  for (std::string name : {std::string(kMissingQueue), std::string()}) {
    // The hex escape ends at "@", which is no hex digit, so the text starts with the two bytes 1B
    // 40. The empty name fails like the unknown one and does not fall back to a default printer.
    auto printed = print_raw_to_spooler(name, bytes("\x1B@ticket"));
    ASSERT_FALSE(printed.ok());
    EXPECT_EQ(printed.error().display(),
              "Printer error: Cannot open printer '" + name + "' — verify it is installed and online");
  }
  // Through the retrying send, as the print commands reach a local printer.
  LogCapture log("tavolyn_lib::printing::driver");
  auto sent = send_to_printer(make_printer_target("Bill Printer", kMissingQueue, true), bytes("x"), 2);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().display(), std::string("Printer error: Cannot open printer '") + kMissingQueue +
                                        "' — verify it is installed and online");
  EXPECT_EQ(log.lines().size(), 2u);
}

// A refused connection and an unknown queue are answers, ok with false. Only an address that
// cannot be parsed is an error, and its wording differs from the one send_to_printer gives.
TEST(OnlineTest, NetworkPrintersByConnectionQueuesByTheirState) {
  LoopbackPrinter printer;
  auto online = check_printer_online(make_printer_target("KOT Printer", printer.address(), true));
  ASSERT_TRUE(online.ok());
  EXPECT_TRUE(*online);

  auto closed = check_printer_online(
      make_printer_target("KOT Printer", "127.0.0.1:" + std::to_string(closed_port()), true));
  ASSERT_TRUE(closed.ok());
  EXPECT_FALSE(*closed);

  auto invalid = check_printer_online(make_printer_target("KOT Printer", "kitchen:9100", true));
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().display(), "Printer error: Invalid address: invalid socket address syntax");

  auto missing = check_printer_online(make_printer_target("KOT Printer", kMissingQueue, true));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
}

// Without CUPS the list may be empty, and then the loop checks nothing; the result still has to be
// ok.
TEST(PrinterListing, ListsOnlyLocalQueuesAndNeverFailsWithoutCups) {
  auto listed = list_printers();
  ASSERT_TRUE(listed.ok());
  for (const auto& p : *listed) {
    EXPECT_EQ(p.connection_type, ConnectionType::usb);
    EXPECT_NE(p.name, kMissingQueue);
  }
}

// The strings are compared whole, so key order counts as well, and absent values must be written
// as null rather than left out.
TEST(PrinterRecords, JsonForms) {
  EXPECT_EQ(json::to_json(print_succeeded()), R"({"success":true,"error":null,"queuedForRetry":false})");
  EXPECT_EQ(json::to_json(PrinterInfo{"Kitchen", ConnectionType::usb, true}),
            R"({"name":"Kitchen","connectionType":"usb","isOnline":true})");
  EXPECT_EQ(json::to_json(make_printer_target("KOT Printer", "10.0.0.9:9100", false)),
            R"({"name":"KOT Printer","connectionType":"network","address":"10.0.0.9:9100","paperWidth":"width58mm",)"
            R"("station":null,"isActive":true})");
}

}  // namespace
}  // namespace tavolyn::printing
