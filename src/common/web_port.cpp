#include "common/web_port.hpp"

#include <cstdlib>

namespace tavolyn {

std::uint16_t primary_web_port() {
  if (const char* env = std::getenv("TAVOLYN_WEB_PORT"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    long port = std::strtol(env, &end, 10);
    if (*end == '\0' && port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
  }
  return kDefaultWebPort;
}

}  // namespace tavolyn
