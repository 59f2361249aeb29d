#include "commands/kds/local_address.hpp"

#include "sync/discovery.hpp"

namespace tavolyn::kds {

// One LAN address for the whole program: the kitchen display's address is
// the one the sync discovery announces.
Result<std::string> default_route_ipv4() {
  auto ip = sync::detect_local_ip();
  if (!ip) return err("Failed to determine local IP: no route to the local network");
  return *ip;
}

}  // namespace tavolyn::kds
