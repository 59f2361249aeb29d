// The sync port under the usual limit of 1,024 open files: a flood of plain
// connections from one address, and a process out of descriptors, leave the
// server's thread idle, its log short and the terminals able to join. Its
// own test program, since it lowers the process's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/sqlite.hpp"
#include "sync/sync_server.hpp"
#include "sync_testing.hpp"
#include "testing/connection_flood.hpp"
#include "testing/temp_dir.hpp"
#include "transport_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using tavolyn::testing::ConnectionFlood;
using tavolyn::testing::idle_cpu_seconds;
using tavolyn::testing::open_descriptors;
using tavolyn::testing::TakeEveryDescriptor;
using testing::eventually;
using testing::hello;
using testing::LogCapture;
using testing::RawTerminal;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::size_t lines_with(LogCapture& log, std::string_view piece) {
  auto lines = log.lines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(piece) != l.npos; }));
}

class SyncOpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(limit_.lowered());
    SyncServer::Options options;
    options.bind_address = "127.0.0.1";
    server_ = std::make_unique<SyncServer>(0, kToken, "T1", options);
    ASSERT_TRUE(server_->start().ok());
  }

  bool registered(const std::string& id) {
    for (const auto& c : server_->clients())
      if (c.terminal_id == id) return true;
    return false;
  }

  tavolyn::testing::LowerOpenFileLimit limit_;
  std::unique_ptr<SyncServer> server_;  // after the limit: it goes first
};

TEST_F(SyncOpenFilesTest, AFloodOfPlainConnectionsFromOneAddressLeavesThePortToTheTerminals) {
  LogCapture log("tavolyn_lib::sync::server", spdlog::level::info);
  const std::size_t before = open_descriptors();
  ConnectionFlood flood(server_->port(), 1100);
  ASSERT_EQ(flood.opened(), 1100);

  // What the port holds of the flood stays within its caps, and nothing spins.
  EXPECT_TRUE(eventually([&] { return log.has("Refused connection from 127.0.0.1"); }));
  EXPECT_LT(idle_cpu_seconds(), 0.25);
  EXPECT_LE(open_descriptors(), before + 16 + 8);
  EXPECT_LE(lines_with(log, "Refused connection"), 2u) << log.text().substr(0, 2000);
  EXPECT_EQ(lines_with(log, "Accept error"), 0u);
  {
    // The till's own database still finds descriptors.
    tavolyn::testing::TempDir dir;
    auto till = db::Connection::open(dir.path() / "till.db");
    EXPECT_TRUE(till.ok()) << till.error().text();
  }

  // A till from another address joins as ever.
  RawTerminal till(server_->port(), "127.0.0.2");
  till.send(hello("T2", kToken));
  EXPECT_TRUE(eventually([&] { return registered("T2"); }));

  flood.end();
  // The flood gone, its address is admitted again.
  EXPECT_TRUE(eventually([&] { return lines_with(log, "Connection error from 127.0.0.1:") >= 16; }));
  RawTerminal again(server_->port());
  again.send(hello("T3", kToken));
  EXPECT_TRUE(eventually([&] { return registered("T3"); }));
}

TEST_F(SyncOpenFilesTest, AnAcceptWithoutDescriptorsBacksOffAndSaysSoOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checker opens a pipe to test that an object's
  // memory can be read; with every descriptor taken it cannot. The normal
  // build runs this test.
  GTEST_SKIP() << "the sanitizers need descriptors that this test takes away";
#endif
  LogCapture log("tavolyn_lib::sync::server", spdlog::level::info);
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  TakeEveryDescriptor filler;
  ASSERT_TRUE(filler.exhausted());
  // The handshake completes in the kernel; the server's accept finds no descriptor.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server_->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const double spent = idle_cpu_seconds();
  filler.give_back();
  EXPECT_LT(spent, 0.25) << "the accept loop spun while the process was out of descriptors";
  EXPECT_EQ(lines_with(log, "Accept error"), 1u) << log.text().substr(0, 2000);

  // With descriptors back, the waiting connection is taken.
  EXPECT_TRUE(log.wait_for("New connection from 127.0.0.1"));
  ::close(client);
}

}  // namespace
}  // namespace tavolyn::sync
