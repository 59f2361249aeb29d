#pragma once
// This terminal's address on the local network, as sync::detect_local_ip
// finds it (the adapter of the route towards the LAN; nothing is sent).

#include <string>

#include "common/result.hpp"

namespace tavolyn::kds {

// Dotted IPv4 text, or "Failed to determine local IP: no route to the local
// network" (no route, or only a loopback or unspecified address).
// No lock, no shared state; returns at once.
Result<std::string> default_route_ipv4();

}  // namespace tavolyn::kds
