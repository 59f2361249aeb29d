#include "commands/setup/scan.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <functional>
#include <thread>

#include "json/json.hpp"

namespace tavolyn::setup {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using sync::DiscoveredTerminal;

DiscoveredTerminal service(std::string id, std::vector<std::string> addresses,
                           std::vector<std::pair<std::string, std::string>> txt, std::uint16_t port = 8765) {
  return DiscoveredTerminal{std::move(id), "POS-Sync-x._pos-sync._tcp.local.", std::move(addresses), port,
                            std::move(txt)};
}

std::string listed(const std::vector<PrimaryCandidate>& c) { return json::to_json(c); }

TEST(PrimaryCandidates, OnlyPrimariesOtherThanThisTerminalWithAnAddress) {
  using P = std::vector<std::pair<std::string, std::string>>;
  std::vector<DiscoveredTerminal> services = {
      service("T2", {"10.0.0.2"}, P{{"role", "client"}}),
      service("T3", {"10.0.0.3"}, P{{"role", "backup"}}),
      service("T4", {"10.0.0.4"}, P{{"role", "Primary"}}),
      service("T5", {"10.0.0.5"}, P{{"terminal_name", "No role"}}),
      service("T6", {}, P{{"role", "primary"}}),
      service("T1", {"10.0.0.9"}, P{{"role", "primary"}, {"terminal_name", "Me"}}),
      service("T7", {"fe80::1", "10.0.0.7", "10.0.0.70"}, P{{"role", "primary"}, {"terminal_name", "Front"}}, 9000),
      service("T8", {"fd00::8"}, P{{"role", "primary"}}),
  };
  EXPECT_EQ(listed(primary_candidates(services, std::string("10.0.0.9"))),
            R"([{"terminalId":"T7","terminalName":"Front","address":"10.0.0.7","port":9000},)"
            R"({"terminalId":"T8","terminalName":"T8","address":"fd00::8","port":8765}])");
  // Without its own address nothing is taken for this terminal.
  EXPECT_EQ(primary_candidates(services, std::nullopt).size(), 3u);
}

struct FakeNetwork {
  std::vector<DiscoveredTerminal> services;
  std::optional<sync::UdpDiscoveredPrimary> reply;
  std::optional<std::string> own = std::string("192.168.1.9");
  int probes = 0;
  ScanNetwork network() {
    return ScanNetwork{[this] { return own; },
                       [this]() -> Result<std::vector<DiscoveredTerminal>> { return services; },
                       [this] {
                         ++probes;
                         return reply;
                       }};
  }
};

TEST(ScanForPrimary, UdpOnlyWhenMdnsGaveNoPrimaryAndNeverItself) {
  using P = std::vector<std::pair<std::string, std::string>>;
  sync::UdpDiscoveredPrimary far{"T1", "Front", "192.168.1.2", 8765};
  sync::UdpDiscoveredPrimary self{"T9", "Me", "192.168.1.9", 8765};
  struct Case {
    const char* name;
    std::vector<DiscoveredTerminal> services;
    std::optional<sync::UdpDiscoveredPrimary> reply;
    int probes;
    const char* result;
  } cases[] = {
      {"mdns primary", {service("T1", {"192.168.1.2"}, P{{"role", "primary"}})}, far, 0,
       R"([{"terminalId":"T1","terminalName":"T1","address":"192.168.1.2","port":8765}])"},
      {"only itself on mdns, udp finds another",
       {service("T9", {"192.168.1.9"}, P{{"role", "primary"}})}, far, 1,
       R"([{"terminalId":"T1","terminalName":"Front","address":"192.168.1.2","port":8765}])"},
      {"only itself anywhere", {service("T9", {"192.168.1.9"}, P{{"role", "primary"}})}, self, 1, "[]"},
      {"nothing at all", {}, std::nullopt, 1, "[]"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNetwork net{c.services, c.reply};
    auto r = scan_for_primary(net.network());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(listed(*r), c.result);
    EXPECT_EQ(net.probes, c.probes);
  }
  FakeNetwork broken;
  auto net = broken.network();
  net.browse = []() -> Result<std::vector<DiscoveredTerminal>> { return err("Failed to start browse: no route"); };
  auto r = scan_for_primary(net);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to start browse: no route");
  EXPECT_EQ(broken.probes, 0);
}

// A UDP peer on a loopback port that answers each datagram through `reply`
// (no answer when it gives an empty text) and keeps what it was sent.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<std::vector<std::string>(const std::string&)> reply)
      : socket_(io_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), reply_(std::move(reply)) {
    thread_ = std::thread([this] {
      std::array<char, 9000> buf{};
      while (!stop_) {
        udp::endpoint from;
        boost::system::error_code ec;
        std::size_t n = socket_.receive_from(asio::buffer(buf), from, 0, ec);
        if (ec || stop_) continue;
        std::string got(buf.data(), n);
        ++received_;
        for (const auto& answer : reply_(got)) socket_.send_to(asio::buffer(answer), from, 0, ec);
      }
    });
  }
  ~LoopbackPeer() {
    stop_ = true;
    udp::socket poke(io_, udp::v4());
    poke.send_to(asio::buffer(std::string("x")), socket_.local_endpoint());
    thread_.join();
  }
  std::uint16_t port() const { return socket_.local_endpoint().port(); }
  int received() const { return received_; }

 private:
  asio::io_context io_;
  udp::socket socket_;
  std::function<std::vector<std::string>(const std::string&)> reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
};

std::string a_rdata(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

TEST(BrowseServices, ResolvesAnnouncedServicesOverARealSocket) {
  using sync::DnsRecord;
  const std::string type = sync::kSyncServiceType;
  // T1 answers the browse whole; T2 only names its instance and leaves SRV,
  // TXT and its address to the follow-up questions; T3 has no terminal id;
  // T4 is announced and then withdrawn.
  LoopbackPeer responder([&](const std::string& query) -> std::vector<std::string> {
    std::vector<std::string> out;
    auto asks = [&](std::string_view name) { return query.find(sync::encode_dns_name(name)) != std::string::npos; };
    if (asks(type)) {
      out.push_back(sync::encode_dns_response({
          {type, sync::kDnsPtr, 120, sync::encode_dns_name("POS-Sync-T1." + type)},
          {"POS-Sync-T1." + type, sync::kDnsSrv, 120, sync::srv_rdata(8765, "front.local.")},
          {"POS-Sync-T1." + type, sync::kDnsTxt, 120,
           sync::txt_rdata({"terminal_id=T1", "terminal_name=Front Desk", "role=primary", "web_port=3001"})},
          {"front.local.", sync::kDnsA, 120, a_rdata(192, 168, 1, 2)},
          {type, sync::kDnsPtr, 120, sync::encode_dns_name("POS-Sync-T2." + type)},
          {type, sync::kDnsPtr, 120, sync::encode_dns_name("POS-Sync-T3." + type)},
          {"POS-Sync-T3." + type, sync::kDnsSrv, 120, sync::srv_rdata(8765, "front.local.")},
          {"POS-Sync-T3." + type, sync::kDnsTxt, 120, sync::txt_rdata({"role=primary"})},
          {type, sync::kDnsPtr, 120, sync::encode_dns_name("POS-Sync-T4." + type)},
          {"POS-Sync-T4." + type, sync::kDnsSrv, 120, sync::srv_rdata(8765, "front.local.")},
          {"POS-Sync-T4." + type, sync::kDnsTxt, 120, sync::txt_rdata({"TERMINAL_ID=T4", "role=primary"})},
      }));
      out.push_back(sync::encode_dns_response({{type, sync::kDnsPtr, 0, sync::encode_dns_name("POS-Sync-T4." + type)}}));
    }
    if (asks("POS-Sync-T2." + type)) {
      out.push_back(sync::encode_dns_response({
          {"POS-Sync-T2." + type, sync::kDnsSrv, 120, sync::srv_rdata(9001, "bar.local.")},
          {"POS-Sync-T2." + type, sync::kDnsTxt, 120, sync::txt_rdata({"terminal_id=T2", "role=primary", "flag"})},
      }));
    }
    if (asks("bar.local.")) {
      std::string v6(16, '\0');
      v6[0] = static_cast<char>(0xfd);
      v6[15] = 2;
      out.push_back(sync::encode_dns_response({{"bar.local.", sync::kDnsAaaa, 120, v6},
                                               {"bar.local.", sync::kDnsA, 120, a_rdata(10, 0, 0, 2)}}));
    }
    return out;
  });
  sync::MdnsBrowse browse;
  browse.group = "127.0.0.1";
  browse.port = responder.port();
  browse.duration = std::chrono::milliseconds(2500);
  auto found = sync::browse_services(browse);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].terminal_id, "T1");
  EXPECT_EQ((*found)[0].addresses, std::vector<std::string>{"192.168.1.2"});
  EXPECT_EQ((*found)[0].port, 8765);
  EXPECT_EQ(*(*found)[0].property("terminal_name"), "Front Desk");
  EXPECT_EQ((*found)[1].terminal_id, "T2");
  EXPECT_EQ((*found)[1].addresses, (std::vector<std::string>{"fd00::2", "10.0.0.2"}));
  EXPECT_EQ((*found)[1].port, 9001);
  EXPECT_EQ(*(*found)[1].property("flag"), "");
  // What the scan makes of them: the IPv4 address of T2, which the join can use.
  EXPECT_EQ(listed(primary_candidates(*found, std::nullopt)),
            R"([{"terminalId":"T1","terminalName":"Front Desk","address":"192.168.1.2","port":8765},)"
            R"({"terminalId":"T2","terminalName":"T2","address":"10.0.0.2","port":9001}])");
}

TEST(UdpDiscoverPrimary, ReadsOneReplyOverARealSocket) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<std::string> expected;  // terminal|name|address|port
  } cases[] = {
      {"listed address",
       R"({"type":"pos_discovery_response","terminal_id":"T1","terminal_name":"Front","role":"primary",)"
       R"("ws_port":8765,"version":1,"addresses":["192.168.1.2"]})",
       "T1|Front|192.168.1.2|8765"},
      {"no addresses: the sender",
       R"({"type":"pos_discovery_response","terminal_id":"T1","terminal_name":"Front","role":"primary",)"
       R"("ws_port":9000,"version":1,"addresses":[]})",
       "T1|Front|127.0.0.1|9000"},
      {"another type",
       R"({"type":"pong","terminal_id":"T1","terminal_name":"F","role":"primary","ws_port":1,"version":1})",
       std::nullopt},
      {"port out of range",
       R"({"type":"pos_discovery_response","terminal_id":"T1","terminal_name":"F","role":"primary","ws_port":70000,"version":1})",
       std::nullopt},
      {"not json", "hello", std::nullopt},
      {"no reply", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string request;
    LoopbackPeer listener([&](const std::string& got) {
      request = got;
      return c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reply};
    });
    sync::UdpProbe probe{"127.0.0.1", listener.port(), std::chrono::milliseconds(700)};
    auto found = sync::udp_discover_primary(probe);
    EXPECT_EQ(request, "POS_DISCOVER");
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->terminal_id + "|" + found->terminal_name + "|" + found->address + "|" +
                    std::to_string(found->ws_port),
                *c.expected);
    }
  }
}

TEST(ScanForPrimary, AnEmptyNetworkAnswersNothingAfterBothWaits) {
  // Nobody answers on these loopback ports: the browse waits its 3 s, then the probe its 3 s.
  LoopbackPeer silent_mdns([](const std::string&) { return std::vector<std::string>{}; });
  LoopbackPeer silent_udp([](const std::string&) { return std::vector<std::string>{}; });
  ScanNetwork net{[] { return sync::detect_local_ip(); },
                  [&] {
                    sync::MdnsBrowse b;
                    b.group = "127.0.0.1";
                    b.port = silent_mdns.port();
                    return sync::browse_services(b);
                  },
                  [&] { return sync::udp_discover_primary(sync::UdpProbe{"127.0.0.1", silent_udp.port()}); }};
  auto started = std::chrono::steady_clock::now();
  auto r = scan_for_primary(net);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(listed(*r), "[]");
  EXPECT_GE(took, std::chrono::milliseconds(5900));
  EXPECT_LT(took, std::chrono::milliseconds(8000));
  EXPECT_GE(silent_mdns.received(), 3);  // asked again each second
  EXPECT_EQ(silent_udp.received(), 1);   // one probe only
}

}  // namespace
}  // namespace tavolyn::setup
