// A till whose network comes back tries its primary at once, not at its next
// try, and one whose network is gone says so in a few lines: its link to the
// private network (tests/testing/in_network_namespace.sh) is taken down and
// brought back up, as a cable pulled and plugged in again.
// Started any other way, the test skips: it changes the network's links.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "sync/discovery_service.hpp"
#include "sync/sync_client.hpp"
#include "private_network.hpp"
#include "sync_testing.hpp"
#include "transport_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LogCapture;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The namespace's commands, whose failure fails the test.
void ip(const std::string& arguments) { ASSERT_EQ(std::system(("ip " + arguments).c_str()), 0) << arguments; }

class NetworkBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    address_ = testing::private_network_address(why);
    if (address_.empty()) GTEST_SKIP() << "takes links down only inside a private network namespace: " << why;
    ASSERT_EQ(testing::links_in_sight(), testing::kPrivateLinks) << "refusing to take down links of this network";
  }
  void TearDown() override {
    if (address_.empty()) return;
    (void)std::system("ip link set v0 up 2>/dev/null; ip route replace default dev v0 2>/dev/null");
  }

  std::string address_;
};

// The primary stands at an address of the private network that nothing
// answers: with the link down the till's try fails at once (no route); the
// link back up, the till tries again at once, where its back-off would wait
// some 22 s more.
TEST_F(NetworkBackTest, AClientTriesItsPrimaryAgainAsSoonAsItsLinkIsBack) {
  ip("link set v0 down");
  SyncClient::Options patient;
  patient.initial_backoff = 30s;
  patient.max_backoff = 30s;
  SyncClient client("T2", "Till 2", db::TerminalRole::Client, kToken, patient);
  client.set_sync_server_url("ws://10.77.0.9:8765");
  ASSERT_TRUE(client.start().ok());
  ASSERT_TRUE(eventually([&] { return client.state() == ClientConnectionState::Reconnecting; }, 5s));

  ip("link set v0 up");
  ip("route replace default dev v0");
  EXPECT_TRUE(eventually([&] { return client.state() == ClientConnectionState::Connecting; }, 3s));
}

// A till whose primary stopped answering, and whose network then drops: its
// link and its browse for a primary (each as a till runs them) fail at once
// at every try, and its log grows by a few lines a minute, not thousands a
// second. The browse says once that it fails, and once that it browses again
// when the network is back.
TEST_F(NetworkBackTest, AClientWithNoRouteWhileItsPrimaryIsGoneLogsAFewLinesAMinute) {
  LogCapture log({"tavolyn_lib::sync", "tavolyn_lib::sync::client", "tavolyn_lib::sync::discovery"},
                 spdlog::level::info);
  SyncClient client("T2", "Till 2", db::TerminalRole::Client, kToken);
  client.set_sync_server_url("ws://10.77.0.9:8765");
  ASSERT_TRUE(client.start().ok());
  ServiceDiscovery discovery;
  ASSERT_TRUE(discovery.start_service_browse().ok());

  ip("link set v0 down");
  const std::size_t before = log.lines().size();
  ASSERT_TRUE(eventually([&] { return log.has("mDNS: Failed to start browse: Network is unreachable"); }, 10s))
      << ::testing::PrintToString(log.lines());
  // 300 lines a minute would be 25 in these 5 s.
  EXPECT_FALSE(eventually([&] { return log.lines().size() - before > 25; }, 5s))
      << log.lines().size() - before << " lines in 5 s, ending " << log.lines().back();
  const auto said = [&](std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(said("mDNS: Failed to start browse"), 1u);

  ip("link set v0 up");
  ip("route replace default dev v0");
  EXPECT_TRUE(eventually([&] { return log.has("mDNS: browsing again"); }, 60s));
  EXPECT_EQ(said("mDNS: Failed to start browse"), 1u);
}

}  // namespace
}  // namespace tavolyn::sync
