#pragma once
// Looking for the restaurant's primary terminal before this terminal is set
// up, so that the set-up wizard can offer to join it. Each scan browses mDNS
// for 3 s with its own sockets, keeps the services that announce role
// "primary" (exactly), leaves this terminal out, and only when that gives
// nothing sends one UDP probe (3 s). Nothing is stored; no database, session
// or sync manager is used. Log target "tavolyn_lib::commands::settings".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "sync/discovery.hpp"

namespace tavolyn::setup {

struct PrimaryCandidate {
  std::string terminal_id;
  std::string terminal_name;
  std::string address;  // without a port
  std::uint16_t port = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrimaryCandidate>) {
  using namespace json;
  return record<PrimaryCandidate>("PrimaryCandidate", field("terminalId", &PrimaryCandidate::terminal_id),
                                  field("terminalName", &PrimaryCandidate::terminal_name),
                                  field("address", &PrimaryCandidate::address),
                                  field("port", &PrimaryCandidate::port));
}

// The network as the scan sees it; tests put their own answers here.
struct ScanNetwork {
  std::function<std::optional<std::string>()> own_address;
  std::function<Result<std::vector<sync::DiscoveredTerminal>>()> browse;  // the mDNS browse, 3 s
  std::function<std::optional<sync::UdpDiscoveredPrimary>()> udp_probe;   // one probe, 3 s
};

// The real network, or, with TAVOLYN_DISCOVERY=off, one that answers
// nothing at once and sends nothing.
ScanNetwork live_scan_network();

// The primaries among `services`, in their order. A service's address is
// its first IPv4 address (the join needs a host without colons), else its
// first address.
std::vector<PrimaryCandidate> primary_candidates(const std::vector<sync::DiscoveredTerminal>& services,
                                                 const std::optional<std::string>& own_address);

// Errors: the browse's ("Failed to create mDNS daemon: ...", "Failed to start browse: ...").
Result<std::vector<PrimaryCandidate>> scan_for_primary(const ScanNetwork& network);

Result<std::vector<PrimaryCandidate>> scan_for_primary_command(commands::CommandContext& ctx, commands::NoArgs);

}  // namespace tavolyn::setup
