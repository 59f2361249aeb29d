// Discovery over a real network: the UDP probe to the limited broadcast
// address and the mDNS browse through the group 224.0.0.251:5353, on their
// real ports. Each test runs in a private network namespace that ctest
// starts it in (tests/testing/in_network_namespace.sh), so nothing of it
// reaches the LAN; started any other way, the tests skip.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "sync/discovery.hpp"
#include "sync/discovery_service.hpp"
#include "private_network.hpp"
#include "sync_testing.hpp"
#include "transport_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::eventually;
using testing::LogCapture;

// A plain UDP socket on 0.0.0.0 with broadcast allowed and a receive time-out.
class Datagrams {
 public:
  explicit Datagrams(std::uint16_t port = 0, std::chrono::milliseconds receive_timeout = 300ms)
      : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    timeval tv{0, static_cast<suseconds_t>(std::chrono::microseconds(receive_timeout).count())};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in any = to(INADDR_ANY, port);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  }
  ~Datagrams() { ::close(fd_); }
  Datagrams(const Datagrams&) = delete;
  Datagrams& operator=(const Datagrams&) = delete;

  bool bound() const { return bound_; }
  void send_to(const sockaddr_in& target, std::string_view bytes) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
  void broadcast(std::uint16_t port, std::string_view bytes) { send_to(to(INADDR_BROADCAST, port), bytes); }
  // The next datagram and its sender, or nothing within the time-out.
  std::optional<std::pair<std::string, sockaddr_in>> receive() {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    auto n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return std::nullopt;
    return std::pair{std::string(buffer, static_cast<std::size_t>(n)), from};
  }

 private:
  static sockaddr_in to(in_addr_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
  }
  int fd_;
  bool bound_ = false;
};

class PrivateNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVOLYN_DISCOVERY");
    std::string why;
    const std::string address = testing::private_network_address(why);
    if (address.empty()) {
      GTEST_SKIP() << "broadcasts and multicasts only inside a private network namespace, never on the LAN: " << why;
    }
    // The namespace's own links and nothing else, or this is not the private network.
    ASSERT_EQ(testing::links_in_sight(), testing::kPrivateLinks) << "refusing to broadcast on this network";
    address_ = address;
  }

  std::string address_;
};

// A resolved service in one line: id, instance, port, addresses, TXT in order.
std::string printed(const DiscoveredTerminal& t) {
  std::string out = t.terminal_id + " " + t.fullname + " port " + std::to_string(t.port) + " at";
  for (const auto& a : t.addresses) out += " " + a;
  for (const auto& [key, value] : t.properties) out += " " + key + "=" + value;
  return out;
}

std::string compact_reply(const std::string& address) {
  return R"({"type":"pos_discovery_response","terminal_id":"T1","terminal_name":"Main Till",)"
         R"("role":"primary","ws_port":8765,"version":1,"addresses":[")" + address + R"("]})";
}

TEST_F(PrivateNetworkTest, TheResponderAnswersABroadcastProbeWithItsCompactReply) {
  UdpDiscoveryListener listener("T1", "Main Till", 8765);
  const std::string expected = compact_reply(address_);
  EXPECT_EQ(listener.reply(), expected);

  // On the wire: the exact bytes, from the responder's port, once it is bound.
  Datagrams prober;
  std::optional<std::pair<std::string, sockaddr_in>> answer;
  ASSERT_TRUE(eventually([&] {
    prober.broadcast(kUdpDiscoveryPort, "POS_DISCOVER");
    return (answer = prober.receive()).has_value();
  }));
  EXPECT_EQ(answer->first, expected);
  EXPECT_EQ(ntohs(answer->second.sin_port), kUdpDiscoveryPort);

  struct Probe {
    const char* bytes;
    bool answered;
  };
  for (const Probe& p : {Probe{"pos_discover", false}, Probe{"POS_DISCOVE", false},
                         Probe{"POS_DISCOVER please", true}}) {
    prober.broadcast(kUdpDiscoveryPort, p.bytes);
    auto got = prober.receive();
    EXPECT_EQ(got.has_value(), p.answered) << p.bytes;
    if (got) {
      EXPECT_EQ(got->first, expected) << p.bytes;
    }
  }

  // The client's own probe, with its defaults: 255.255.255.255, port 8764.
  LogCapture log({"tavolyn_lib::sync::discovery"});
  auto found = udp_discover_primary(UdpProbe{});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->terminal_id, "T1");
  EXPECT_EQ(found->terminal_name, "Main Till");
  EXPECT_EQ(found->ws_port, 8765);
  EXPECT_EQ(found->address, address_);
  EXPECT_THAT(log.lines(), Contains(HasSubstr("UDP discovery: request from " + address_ + ":")));
  EXPECT_THAT(log.lines(), Contains("info UDP discover: found primary 'T1' at " + address_ + ":8765"));
}

TEST_F(PrivateNetworkTest, AJunkFirstReplyEndsTheProbeThoughAValidOneFollows) {
  // Another program on the discovery port: junk first, then a valid reply.
  Datagrams impostor(kUdpDiscoveryPort);
  ASSERT_TRUE(impostor.bound());
  std::atomic<bool> stopping{false};
  std::thread answering([&] {
    while (!stopping) {
      auto request = impostor.receive();
      if (!request || request->first != "POS_DISCOVER") continue;
      impostor.send_to(request->second, "not a reply");
      impostor.send_to(request->second, compact_reply(address_));
    }
  });

  LogCapture log({"tavolyn_lib::sync::discovery"});
  UdpProbe probe;
  probe.timeout = 3000ms;
  auto found = udp_discover_primary(probe);
  stopping = true;
  answering.join();

  EXPECT_FALSE(found.has_value());
  EXPECT_THAT(log.lines(), Contains(HasSubstr("warning UDP discover: invalid JSON from " + address_ + ":8764: ")));
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("timed out"))));
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("found primary"))));
}

TEST_F(PrivateNetworkTest, TheAdvertisementIsFoundByABrowseThroughTheMdnsGroup) {
  ServiceDiscovery advertiser;  // 0.0.0.0:5353, joined to 224.0.0.251
  ASSERT_TRUE(advertiser.advertise_sync_service("T1", "Main Till", 8765).ok());

  MdnsBrowse browse;  // queries to 224.0.0.251:5353
  browse.duration = 1500ms;
  auto found = browse_services(browse);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(printed((*found)[0]), "T1 POS-Sync-T1._pos-sync._tcp.local. port 8765 at " + address_ +
                                      " terminal_id=T1 terminal_name=Main Till role=primary web_port=3001");

  // A terminal's long-lived browse finds the primary at its LAN address.
  DiscoveryOptions options;
  options.browse.duration = 1000ms;
  ServiceDiscovery browser(options);
  ASSERT_TRUE(browser.start_service_browse().ok());
  EXPECT_TRUE(eventually([&] { return browser.find_discovered_primary().has_value(); }, 5000ms));
  EXPECT_EQ(browser.find_discovered_primary(), address_ + ":8765");
}

}  // namespace
}  // namespace tavolyn::sync
