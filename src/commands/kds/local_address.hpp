#pragma once
// This terminal's IPv4 address on the local network: the address of the
// adapter that holds the default route. A UDP socket connected to a public
// address makes the system pick that adapter; connecting a UDP socket sends
// nothing, so the probe stays on this machine.

#include <string>

#include "common/result.hpp"

namespace tavolyn::kds {

// Dotted IPv4 text. Refusals, each followed by the system's text:
// "Failed to create socket: ", "Failed to determine local IP: " (no route,
// such as a terminal without a default gateway), "Failed to get local address: ".
// No lock, no shared state; returns at once.
Result<std::string> default_route_ipv4();

}  // namespace tavolyn::kds
