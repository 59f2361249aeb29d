#include "sync/discovery_service.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include "common/log.hpp"
#include "json/json.hpp"

namespace tavolyn::sync {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;

auto logger() { return log::get("tavolyn_lib::sync::discovery"); }

constexpr std::chrono::milliseconds kPoll{200};

bool is_ipv4(const std::string& text) {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(text, ec);
  return !ec && a.is_v4();
}

std::string host_name() {
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return "pos-terminal";
  return buffer.data();
}

// Receives one datagram into `buffer` within kPoll; its size, or nothing.
std::optional<std::size_t> receive_some(asio::io_context& io, udp::socket& socket, asio::mutable_buffer buffer,
                                        udp::endpoint& sender, boost::system::error_code& ec) {
  std::optional<std::size_t> got;
  socket.async_receive_from(buffer, sender, [&](boost::system::error_code e, std::size_t n) {
    ec = e;
    got = n;
  });
  io.restart();
  io.run_for(kPoll);
  if (!got) {
    socket.cancel();
    io.restart();
    io.run();
    return std::nullopt;
  }
  return got;
}

struct UdpReply {
  std::string type = "pos_discovery_response";
  std::string terminal_id;
  std::string terminal_name;
  std::string role = "primary";
  std::uint16_t ws_port = 0;
  std::uint32_t version = 1;
  std::vector<std::string> addresses;
};
constexpr auto json_record(std::type_identity<UdpReply>) {
  using namespace tavolyn::json;
  using R = UdpReply;
  return record<R>("UdpDiscoveryResponse", field("type", &R::type), field("terminal_id", &R::terminal_id),
                   field("terminal_name", &R::terminal_name), field("role", &R::role), field("ws_port", &R::ws_port),
                   field("version", &R::version), field("addresses", &R::addresses));
}

}  // namespace

bool discovery_enabled() {
  const char* v = std::getenv("TAVOLYN_DISCOVERY");
  return v == nullptr || std::string_view(v) != "off";
}

std::optional<std::string> preferred_address(const DiscoveredTerminal& service) {
  if (service.addresses.empty()) return std::nullopt;
  auto v4 = std::find_if(service.addresses.begin(), service.addresses.end(), is_ipv4);
  return v4 != service.addresses.end() ? *v4 : service.addresses.front();
}

ServiceDiscovery::ServiceDiscovery(DiscoveryOptions options) : options_(std::move(options)) {}

ServiceDiscovery::~ServiceDiscovery() { shutdown_service_discovery(); }

void ServiceDiscovery::shutdown_service_discovery() {
  {
    std::lock_guard wake(stop_mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

Status ServiceDiscovery::start_service_browse() {
  std::lock_guard lock(threads_mutex_);
  threads_.emplace_back([this] {
    // A round fails at once while the network is gone: without a wait the
    // loop would spin and write each failure, thousands a second.
    std::optional<std::string> failing;  // the error of the rounds failing since the last that browsed
    auto wait = options_.browse_retry;
    while (!stopping_) {
      MdnsBrowse round = options_.browse;
      round.duration = std::min(round.duration, std::chrono::milliseconds(3000));
      auto found = browse_services(round);
      if (!found) {
        if (found.error() != failing) {
          logger()->warn("mDNS: {} (trying again, at most every {} s)", found.error(),
                         std::chrono::duration_cast<std::chrono::seconds>(options_.browse_retry_most).count());
          failing = found.error();
        }
        std::unique_lock asleep(stop_mutex_);
        stop_cv_.wait_for(asleep, wait, [this] { return stopping_.load(); });
        wait = std::min(wait * 2, options_.browse_retry_most);
      } else {
        if (failing) logger()->info("mDNS: browsing again after: {}", *failing);
        failing.reset();
        wait = options_.browse_retry;
        for (const auto& d : *found) {
          std::string list;
          for (const auto& a : d.addresses) list += (list.empty() ? "\"" : ", \"") + a + "\"";
          logger()->debug("mDNS: Discovered sync service {} at [{}]:{}", d.terminal_id, list, d.port);
        }
        replace_discovered(std::move(*found));
      }
    }
  });
  return {};
}

void ServiceDiscovery::replace_discovered(std::vector<DiscoveredTerminal> found) {
  std::unique_lock lock(map_mutex_);
  services_ = std::move(found);
}

std::optional<std::string> find_primary_in(const std::vector<DiscoveredTerminal>& services) {
  for (const auto& s : services) {
    const std::string* role = s.property("role");
    if (role == nullptr || *role != "primary") continue;
    if (auto address = preferred_address(s)) return *address + ":" + std::to_string(s.port);
  }
  return std::nullopt;
}

std::optional<std::string> ServiceDiscovery::find_discovered_primary() const {
  std::shared_lock lock(map_mutex_);
  return find_primary_in(services_);
}

std::vector<DiscoveredTerminal> ServiceDiscovery::list_discovered_services() const {
  std::shared_lock lock(map_mutex_);
  return services_;
}

Status ServiceDiscovery::advertise_sync_service(const std::string& terminal_id, const std::string& terminal_name,
                                                std::uint16_t port) {
  auto io = std::make_shared<asio::io_context>();
  auto socket = std::make_shared<udp::socket>(*io);
  boost::system::error_code ec;
  auto listen = asio::ip::make_address(options_.mdns_listen, ec);
  if (!ec) socket->open(udp::v4(), ec);
  if (!ec) socket->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) socket->bind(udp::endpoint(listen, options_.mdns_port), ec);
  if (!ec && options_.join_group) {
    socket->set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(options_.browse.group)), ec);
  }
  if (ec) return err("Failed to register service: " + ec.message());

  const std::string instance = "POS-Sync-" + terminal_id;
  const std::string fullname = instance + "." + kSyncServiceType;
  const std::string host = host_name() + ".local.";
  std::vector<DnsRecord> records{
      {kSyncServiceType, kDnsPtr, 120, encode_dns_name(fullname)},
      {fullname, kDnsSrv, 120, srv_rdata(port, host)},
      {fullname, kDnsTxt, 120,
       txt_rdata({"terminal_id=" + terminal_id, "terminal_name=" + terminal_name, "role=primary", "web_port=3001"})}};
  if (auto ip = detect_local_ip(); ip && is_ipv4(*ip)) {
    auto bytes = asio::ip::make_address_v4(*ip).to_bytes();
    records.push_back({host, kDnsA, 120, std::string(bytes.begin(), bytes.end())});
  }
  const std::string answer = encode_dns_response(records);
  // A query names the service type, the instance or the host somewhere.
  const std::string wanted = encode_dns_name(kSyncServiceType).substr(0, 10);
  logger()->info("mDNS: Advertising sync service {} on port {}", instance, port);

  std::lock_guard lock(threads_mutex_);
  threads_.emplace_back([this, io, socket, answer, wanted] {
    std::array<char, 9000> buffer{};
    while (!stopping_) {
      udp::endpoint sender;
      boost::system::error_code rec;
      auto n = receive_some(*io, *socket, asio::buffer(buffer), sender, rec);
      if (!n || rec || *n < 12) continue;
      std::string_view datagram(buffer.data(), *n);
      bool query = (static_cast<unsigned char>(datagram[2]) & 0x80) == 0;
      if (!query || datagram.find(wanted) == std::string_view::npos) continue;
      boost::system::error_code sec;
      socket->send_to(asio::buffer(answer), sender, 0, sec);
    }
  });
  return {};
}

UdpDiscoveryListener::UdpDiscoveryListener(std::string terminal_id, std::string terminal_name, std::uint16_t ws_port,
                                           DiscoveryOptions options)
    : options_(std::move(options)) {
  UdpReply reply{"pos_discovery_response", std::move(terminal_id), std::move(terminal_name), "primary", ws_port, 1, {}};
  if (auto ip = detect_local_ip()) {
    reply.addresses.push_back(*ip);
    logger()->info("UDP discovery: local LAN addresses: [\"{}\"]", *ip);
  } else {
    logger()->warn("UDP discovery: could not determine local LAN IP, response will rely on UDP source address");
  }
  reply_ = json::to_json(reply);
  thread_ = std::thread([this] { run(); });
}

UdpDiscoveryListener::~UdpDiscoveryListener() {
  stopping_ = true;
  thread_.join();
}

void UdpDiscoveryListener::run() {
  asio::io_context io;
  while (!stopping_) {
    udp::socket socket(io);
    boost::system::error_code ec;
    auto listen = asio::ip::make_address(options_.udp_listen, ec);
    if (!ec) socket.open(udp::v4(), ec);
    if (!ec) socket.bind(udp::endpoint(listen, options_.udp_port), ec);
    if (ec) {
      logger()->error("UDP discovery: failed to bind port {}: {} (retrying in 5s)", options_.udp_port, ec.message());
      for (int i = 0; i < 25 && !stopping_; ++i) std::this_thread::sleep_for(kPoll);
      continue;
    }
    socket.set_option(asio::socket_base::broadcast(true), ec);
    if (ec) logger()->warn("UDP discovery: failed to set SO_BROADCAST: {}", ec.message());
    logger()->info("UDP broadcast discovery listener started on port {}", options_.udp_port);
    while (!stopping_) {
      std::array<char, 64> buffer{};
      udp::endpoint sender;
      boost::system::error_code rec;
      auto n = receive_some(io, socket, asio::buffer(buffer), sender, rec);
      if (!n) continue;
      if (rec) {
        logger()->warn("UDP discovery: recv error: {} (rebinding in 1s)", rec.message());
        for (int i = 0; i < 5 && !stopping_; ++i) std::this_thread::sleep_for(kPoll);
        break;
      }
      std::string_view datagram(buffer.data(), *n);
      if (!datagram.starts_with("POS_DISCOVER")) continue;
      std::string from = sender.address().to_string() + ":" + std::to_string(sender.port());
      logger()->info("UDP discovery: request from {}", from);
      boost::system::error_code sec;
      socket.send_to(asio::buffer(reply_), sender, 0, sec);
      if (sec) logger()->warn("UDP discovery: failed to send response to {}: {}", from, sec.message());
    }
  }
}

}  // namespace tavolyn::sync
