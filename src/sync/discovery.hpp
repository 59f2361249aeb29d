#pragma once
// Finding terminals on the local network: a one-shot mDNS/DNS-SD browse for
// the sync service, the UDP "POS_DISCOVER" probe, and this terminal's own
// LAN address. Each call owns its sockets and closes them before it returns;
// nothing is kept between calls, so calls may run side by side from any
// thread (each blocks its caller for at most its duration). Log target
// "tavolyn_lib::sync::discovery".
//
// Wire formats (RFC 1035 messages over UDP, RFC 6762/6763 names):
//   query    = header(id 0, flags 0, qdcount n) question*n
//   question = name qtype(PTR 12 | SRV 33 | TXT 16 | A 1 | AAAA 28) qclass(IN 1)
//   answer   = PTR <type> -> <instance>; SRV <instance> -> port, <host>;
//              TXT <instance> -> "key=value"*; A/AAAA <host> -> address
//   A PTR with TTL 0 withdraws its instance.
// The UDP probe sends the 12 bytes "POS_DISCOVER" and reads one JSON reply
// {"type":"pos_discovery_response","terminal_id","terminal_name","role",
//  "ws_port","version","addresses"?} of at most 1024 bytes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::sync {

inline constexpr const char* kSyncServiceType = "_pos-sync._tcp.local.";
inline constexpr std::uint16_t kUdpDiscoveryPort = 8764;

// One resolved service that names a terminal (TXT "terminal_id", any letter
// case, not empty).
struct DiscoveredTerminal {
  std::string terminal_id;
  std::string fullname;                 // the service instance's name
  std::vector<std::string> addresses;   // as the answers listed them
  std::uint16_t port = 0;               // the service's (sync) port
  std::vector<std::pair<std::string, std::string>> properties;  // TXT, as received
  // The value of the TXT key `key` (exact match), or null.
  const std::string* property(std::string_view key) const;
};

struct MdnsBrowse {
  std::string service_type = kSyncServiceType;
  std::string group = "224.0.0.251";  // where the queries go (tests: a loopback responder)
  std::uint16_t port = 5353;
  std::chrono::milliseconds duration{3000};
};

// Asks for the service type once a second for `duration`, follows up on
// instances and hosts that the answers leave unresolved, and lists the
// services resolved by then in the order they were first announced.
// Errors: "Failed to create mDNS daemon: " + cause (no socket),
// "Failed to start browse: " + cause (the first query cannot be sent).
Result<std::vector<DiscoveredTerminal>> browse_services(const MdnsBrowse& browse);

struct UdpProbe {
  std::string target = "255.255.255.255";
  std::uint16_t port = kUdpDiscoveryPort;
  std::chrono::milliseconds timeout{3000};
};

struct UdpDiscoveredPrimary {
  std::string terminal_id;
  std::string terminal_name;
  std::string address;  // the reply's first address, else the reply's sender
  std::uint16_t ws_port = 0;
};

// One probe, one reply looked at; nothing on any failure (logged).
std::optional<UdpDiscoveredPrimary> udp_discover_primary(const UdpProbe& probe);
// Reads one reply from `sender`; nothing when it is not a valid reply.
std::optional<UdpDiscoveredPrimary> read_udp_discovery_reply(std::string_view datagram, const std::string& sender);

// The address of the default route's interface; nothing when it cannot be
// found or is a loopback or unspecified address.
std::optional<std::string> detect_local_ip();

// Building blocks of the wire format, shared with responders and tests.
struct DnsRecord {
  std::string name;
  std::uint16_t type = 0;
  std::uint32_t ttl = 120;
  std::string rdata;  // already encoded
};
std::string encode_dns_name(std::string_view name);
std::string encode_dns_query(const std::vector<std::pair<std::string, std::uint16_t>>& questions);
std::string encode_dns_response(const std::vector<DnsRecord>& answers);
std::string srv_rdata(std::uint16_t port, std::string_view target);
std::string txt_rdata(const std::vector<std::string>& entries);
inline constexpr std::uint16_t kDnsA = 1, kDnsPtr = 12, kDnsTxt = 16, kDnsAaaa = 28, kDnsSrv = 33;

}  // namespace tavolyn::sync
