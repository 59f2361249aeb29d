/*
 * Picks the web port from the environment or a default, and reduces a stored address to its host.
 */
#include "common/web_port.hpp"

#include <cstdlib>

namespace tavolyn {

std::uint16_t primary_web_port() {
  if (const char* env = std::getenv("TAVOLYN_WEB_PORT"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    long port = std::strtol(env, &end, 10);
    // Trailing text leaves end short of the terminator, so "8080x" gives the default port.
    if (*end == '\0' && port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
  }
  return kDefaultWebPort;
}

std::string address_host(std::string_view address) {
  if (address.starts_with("[")) {
    auto close = address.find(']');
    // An unclosed bracket names no host.
    return close == std::string_view::npos ? std::string() : std::string(address.substr(0, close + 1));
  }
  auto colon = address.find(':');
  // A second colon means a bare IPv6 address; a single one starts a port.
  if (colon != std::string_view::npos && address.find(':', colon + 1) != std::string_view::npos) {
    return "[" + std::string(address) + "]";
  }
  return std::string(address.substr(0, colon));
}

}  // namespace tavolyn
