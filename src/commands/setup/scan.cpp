#include "commands/setup/scan.hpp"

#include <cstdlib>
#include <algorithm>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "common/log.hpp"
#include "sync/discovery_service.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";

}  // namespace

ScanNetwork live_scan_network() {
  if (!sync::discovery_enabled()) {
    return ScanNetwork{
        [] { return sync::detect_local_ip(); },
        []() -> Result<std::vector<sync::DiscoveredTerminal>> { return std::vector<sync::DiscoveredTerminal>{}; },
        []() -> std::optional<sync::UdpDiscoveredPrimary> { return std::nullopt; }};
  }
  return ScanNetwork{[] { return sync::detect_local_ip(); },
                     [] { return sync::browse_services(sync::MdnsBrowse{}); },
                     [] { return sync::udp_discover_primary(sync::UdpProbe{}); }};
}

std::vector<PrimaryCandidate> primary_candidates(const std::vector<sync::DiscoveredTerminal>& services,
                                                 const std::optional<std::string>& own_address) {
  std::vector<PrimaryCandidate> out;
  for (const auto& service : services) {
    const std::string* role = service.property("role");
    if (role == nullptr || *role != "primary") continue;
    auto preferred = sync::preferred_address(service);
    if (!preferred) continue;
    const std::string& address = *preferred;
    if (own_address && *own_address == address) {
      log::get(kLogTarget)->debug("scan_for_primary: skipping self-discovered mDNS service at {}", address);
      continue;
    }
    const std::string* name = service.property("terminal_name");
    out.push_back(PrimaryCandidate{service.terminal_id,
                                   name != nullptr && !name->empty() ? *name : service.terminal_id, address,
                                   service.port});
  }
  return out;
}

Result<std::vector<PrimaryCandidate>> scan_for_primary(const ScanNetwork& network) {
  auto own = network.own_address();
  auto services = TRY(network.browse());
  auto candidates = primary_candidates(services, own);
  if (!candidates.empty()) return candidates;

  log::get(kLogTarget)->info("scan_for_primary: mDNS found nothing, trying UDP broadcast...");
  auto reply = network.udp_probe();
  if (!reply) return candidates;
  if (own && *own == reply->address) {
    log::get(kLogTarget)->info("scan_for_primary: skipping self-discovered UDP result at {}", reply->address);
    return candidates;
  }
  candidates.push_back(PrimaryCandidate{reply->terminal_id, reply->terminal_name, reply->address, reply->ws_port});
  return candidates;
}

Result<std::vector<PrimaryCandidate>> scan_for_primary_command(commands::CommandContext&, commands::NoArgs) {
  return scan_for_primary(live_scan_network());
}

}  // namespace tavolyn::setup
