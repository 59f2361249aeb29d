// The print relay: jobs in, one raw print each, statistics, limits, peers,
// and starts and stops that never leave a listener behind.

#include "printing/relay.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "print_testing.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::printing {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using testing::closed_port;
using testing::LogCapture;

// Stands in for the spooler: keeps each job and notes whether two ever ran
// at once. A job may be held until released.
class RecordingPrinter {
 public:
  RelayOptions options(std::chrono::milliseconds read_timeout = 30s) {
    RelayOptions o;
    o.read_timeout = read_timeout;
    o.print = [this](std::string_view printer, std::span<const std::uint8_t> job) -> PrintStatus {
      if (in_flight_.fetch_add(1) > 0) overlapped_ = true;
      if (hold_) hold_released_.wait();
      std::this_thread::sleep_for(pause_);
      {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(job.begin(), job.end());
        printers_.emplace_back(printer);
      }
      in_flight_.fetch_sub(1);
      return Sent{};
    };
    return o;
  }
  std::vector<std::string> jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }
  std::vector<std::string> printers() {
    std::lock_guard lock(mutex_);
    return printers_;
  }
  bool overlapped() const { return overlapped_; }
  void slow_down(std::chrono::milliseconds pause) { pause_ = pause; }
  void hold() {
    hold_ = true;
    hold_released_ = release_.get_future().share();
  }
  void release() { release_.set_value(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> jobs_;
  std::vector<std::string> printers_;
  std::atomic<int> in_flight_{0};
  std::atomic<bool> overlapped_{false};
  std::chrono::milliseconds pause_{0};
  bool hold_ = false;
  std::promise<void> release_;
  std::shared_future<void> hold_released_;
};

// A client terminal: connects, writes `parts` with `gap` between them, closes
// its side (unless told to keep it open) and waits for the relay to close.
void send_job(std::uint16_t port, const std::vector<std::string>& parts, std::chrono::milliseconds gap = 0ms,
              bool close_side = true) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), port});
  boost::system::error_code ec;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(gap);
    asio::write(s, asio::buffer(parts[i]), ec);
    if (ec) break;  // the relay may close early (an oversized job)
  }
  if (close_side) s.shutdown(tcp::socket::shutdown_send, ec);
  char buf[16];
  while (!ec) s.read_some(asio::buffer(buf), ec);
}

bool can_connect(std::uint16_t port) {
  asio::io_context io;
  tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::address_v4::loopback(), port}, ec);
  return !ec;
}

using tavolyn::testing::eventually;

TEST(RelayPeers, LoopbackAndPrivateNetworksOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},     {"127.8.9.10", true},    {"10.0.0.7", true},     {"172.16.0.1", true},
      {"172.31.255.1", true},  {"192.168.1.20", true},  {"::1", true},          {"::ffff:192.168.1.20", true},
      {"172.32.0.1", false},   {"172.15.255.255", false}, {"192.169.0.1", false}, {"8.8.8.8", false},
      {"169.254.1.1", false},  {"0.0.0.0", false},      {"fe80::1", false},     {"2001:db8::1", false},
      {"::ffff:8.8.8.8", false},
  };
  for (auto [text, allowed] : cases) EXPECT_EQ(is_relay_peer_allowed(asio::ip::make_address(text)), allowed) << text;
}

TEST(RelaySlot, AnEmptySlotReportsTheFixedStatus) {
  RelaySlot slot;
  EXPECT_EQ(json::to_json(slot.status()),
            R"({"running":false,"port":9100,"activeConnections":0,"totalJobs":0,"lastError":null})");
  slot.stop();  // nothing to stop
  EXPECT_FALSE(slot.status().running);
}

TEST(RelaySlot, PrintsEachJobOnceAndCountsIt) {
  RecordingPrinter printer;
  LogCapture log("tavolyn_lib::printing::relay");
  RelaySlot slot(printer.options());
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());
  EXPECT_EQ(json::to_json(slot.status()), R"({"running":true,"port":)" + std::to_string(port) +
                                              R"(,"activeConnections":0,"totalJobs":0,"lastError":null})");

  send_job(port, {"\x1B@", "KOT #7\n", "\x1DVB\x03"});
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 1; }));
  EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"\x1B@KOT #7\n\x1DVB\x03"}));
  EXPECT_EQ(printer.printers(), (std::vector<std::string>{"POS-80"}));
  ASSERT_TRUE(eventually([&] { return slot.status().active_connections == 0; }));
  EXPECT_FALSE(slot.status().last_error.has_value());

  EXPECT_TRUE(log.contains("info Print relay server listening on 0.0.0.0:" + std::to_string(port)));
  EXPECT_TRUE(log.contains("info Print relay: connection from 127.0.0.1:"));
  EXPECT_TRUE(log.wait_for(" completed (13 bytes)"));
  EXPECT_TRUE(log.contains("info Print relay: job from 127.0.0.1:"));
}

TEST(RelaySlot, JobsThatEndBadlyAreKeptAsTheLastError) {
  RecordingPrinter printer;
  LogCapture log("tavolyn_lib::printing::relay");
  RelaySlot slot(printer.options(200ms));
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());

  send_job(port, {});  // connects and closes at once
  ASSERT_TRUE(eventually([&] { return slot.status().last_error.has_value(); }));
  EXPECT_EQ(slot.status().last_error, "Empty print job received");
  EXPECT_TRUE(log.wait_for("error Print relay: job from 127.0.0.1:"));
  EXPECT_TRUE(log.contains(" failed: Empty print job received"));

  send_job(port, {}, 0ms, false);  // connects and stays silent
  ASSERT_TRUE(eventually([&] { return slot.status().last_error == "Read timeout with no data received"; }));

  // A job whose client keeps the connection open prints once reading times out.
  send_job(port, {"late ticket"}, 0ms, false);
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 1; }));
  EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"late ticket"}));
  // A later success does not clear the last error.
  EXPECT_EQ(slot.status().last_error, "Read timeout with no data received");
  EXPECT_EQ(slot.status().active_connections, 0u);
}

TEST(RelaySlot, AJobOfExactlyTwoMebibytesPrintsOneByteMoreDoesNot) {
  RecordingPrinter printer;
  RelaySlot slot(printer.options());
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());

  send_job(port, {std::string(kRelayMaxJobBytes, 'a')});
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 1; }));
  EXPECT_EQ(printer.jobs().at(0).size(), kRelayMaxJobBytes);

  send_job(port, {std::string(kRelayMaxJobBytes, 'b'), "c"});
  ASSERT_TRUE(eventually([&] { return slot.status().last_error.has_value(); }));
  EXPECT_EQ(slot.status().last_error, "Print job exceeds maximum size (2097152 bytes)");
  EXPECT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(slot.status().total_jobs, 1u);
}

TEST(RelaySlot, TwoClientsAtOnceNeverInterleave) {
  RecordingPrinter printer;
  printer.slow_down(100ms);
  RelaySlot slot(printer.options());
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());

  std::thread a([&] { send_job(port, {"AAAA-first-half/", "AAAA-second-half"}, 50ms); });
  std::thread b([&] { send_job(port, {"BBBB-first-half/", "BBBB-second-half"}, 50ms); });
  a.join();
  b.join();
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 2; }));
  auto jobs = printer.jobs();
  std::sort(jobs.begin(), jobs.end());
  EXPECT_EQ(jobs, (std::vector<std::string>{"AAAA-first-half/AAAA-second-half", "BBBB-first-half/BBBB-second-half"}));
  EXPECT_FALSE(printer.overlapped());
}

TEST(RelaySlot, AJobForAQueueCupsDoesNotKnowFailsWithTheSpoolerText) {
  RelaySlot slot;  // the real spooler
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "tavolyn-test-missing-queue").ok());
  send_job(port, {"ticket"});
  ASSERT_TRUE(eventually([&] { return slot.status().last_error.has_value(); }));
  EXPECT_EQ(slot.status().last_error, "USB print error: Printer error: Cannot open printer 'tavolyn-test-missing-queue' "
                                      "— verify it is installed and online");
  EXPECT_EQ(slot.status().total_jobs, 0u);
}

TEST(RelaySlot, PeersOutsideTheLocalNetworkAreClosedUnread) {
  RecordingPrinter printer;
  LogCapture log("tavolyn_lib::printing::relay");
  RelayOptions options = printer.options();
  options.peer_allowed = [](const asio::ip::address&) { return false; };
  RelaySlot slot(options);
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());
  send_job(port, {"not for you"});
  EXPECT_TRUE(log.wait_for("warning Print relay: refused connection from 127.0.0.1:"));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(printer.jobs().empty());
  EXPECT_EQ(json::to_json(slot.status()), R"({"running":true,"port":)" + std::to_string(port) +
                                              R"(,"activeConnections":0,"totalJobs":0,"lastError":null})");
}

TEST(RelaySlot, StartingOverARunningRelayReusesItsPort) {
  RecordingPrinter printer;
  RelaySlot slot(printer.options());
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());
  send_job(port, {"one"});
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 1; }));

  auto again = slot.start(port, "POS-58");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(slot.status().running);
  EXPECT_EQ(slot.status().total_jobs, 0u);  // a new relay counts afresh
  send_job(port, {"two"});
  ASSERT_TRUE(eventually([&] { return slot.status().total_jobs == 1; }));
  EXPECT_EQ(printer.printers(), (std::vector<std::string>{"POS-80", "POS-58"}));
}

TEST(RelaySlot, OverlappingStartsLeaveOneRelayWhichStopStops) {
  RecordingPrinter printer;
  RelaySlot slot(printer.options());
  std::uint16_t first = closed_port();
  std::uint16_t second = closed_port();
  // A chosen port is free only until something else binds it: a test beside
  // this one may take it first. Such a round is drawn again on fresh ports;
  // any other failure fails the test.
  const auto taken = [](const Status& s) { return !s.ok() && s.error().ends_with("Address already in use"); };
  for (int round = 0; round < 5; ++round) {
    Status a, b;
    for (int draw = 0; draw < 5; ++draw) {
      ASSERT_NE(first, second);
      std::promise<void> go;
      auto gate = go.get_future().share();
      std::thread ta([&] { gate.wait(); a = slot.start(first, "POS-80"); });
      std::thread tb([&] { gate.wait(); b = slot.start(second, "POS-80"); });
      go.set_value();
      ta.join();
      tb.join();
      if (a.ok() && b.ok()) break;
      ASSERT_TRUE(a.ok() || taken(a)) << a.error();
      ASSERT_TRUE(b.ok() || taken(b)) << b.error();
      first = closed_port();
      second = closed_port();
    }
    ASSERT_TRUE(a.ok() && b.ok()) << (a.ok() ? b.error() : a.error());
    // Only the start that ran last still listens.
    EXPECT_NE(can_connect(first), can_connect(second)) << round;
    EXPECT_TRUE(slot.status().running);
  }
  slot.stop();
  EXPECT_FALSE(can_connect(first));
  EXPECT_FALSE(can_connect(second));
  EXPECT_FALSE(slot.status().running);
}

TEST(RelaySlot, APortHeldByAnotherProgramLeavesTheSlotEmpty) {
  RecordingPrinter printer;
  RelaySlot slot(printer.options());
  const std::uint16_t port = closed_port();
  ASSERT_TRUE(slot.start(port, "POS-80").ok());

  asio::io_context io;
  tcp::acceptor holder(io);
  const std::uint16_t held = closed_port();
  holder.open(tcp::v4());
  holder.bind({asio::ip::address_v4::any(), held});
  holder.listen();
  auto started = slot.start(held, "POS-80");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Failed to bind to 0.0.0.0:" + std::to_string(held) + ": Address already in use");
  EXPECT_FALSE(slot.status().running);
  EXPECT_FALSE(can_connect(port));  // the previous relay was stopped first
}

TEST(PrintRelayServer, RefusesASecondStartAndKeepsItsStatisticsAcrossARestart) {
  RecordingPrinter printer;
  RelayRuntime runtime(printer.options());
  const std::uint16_t port = closed_port();
  PrintRelayServer server(runtime, port, "POS-80");
  EXPECT_FALSE(server.running());
  ASSERT_TRUE(server.start().ok());
  auto second = server.start();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Print relay server is already running");
  EXPECT_TRUE(can_connect(port));  // the first listener is untouched

  send_job(port, {});
  send_job(port, {"kept"});
  ASSERT_TRUE(eventually([&] { return server.stats().total_jobs == 1; }));
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(can_connect(port));

  ASSERT_TRUE(server.start().ok());
  EXPECT_TRUE(can_connect(port));
  EXPECT_EQ(server.stats().total_jobs, 1u);
  EXPECT_EQ(server.stats().last_error, "Empty print job received");
}

TEST(PrintRelayServer, AJobAlreadyPrintingFinishesAfterAStop) {
  RecordingPrinter printer;
  printer.hold();
  LogCapture log("tavolyn_lib::printing::relay");
  RelayRuntime runtime(printer.options());
  const std::uint16_t port = closed_port();
  PrintRelayServer server(runtime, port, "POS-80");
  ASSERT_TRUE(server.start().ok());
  std::thread client([&] { send_job(port, {"in the printer"}); });
  ASSERT_TRUE(eventually([&] { return log.contains("Print relay: connection from"); }));
  std::this_thread::sleep_for(50ms);  // the job has reached the printer, which holds it
  server.stop();
  EXPECT_FALSE(can_connect(port));
  EXPECT_TRUE(log.contains("info Print relay server stop requested"));
  EXPECT_TRUE(log.contains("info Print relay server shutting down"));
  printer.release();
  client.join();
  ASSERT_TRUE(eventually([&] { return server.stats().total_jobs == 1; }));
  EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"in the printer"}));
}

}  // namespace
}  // namespace tavolyn::printing
