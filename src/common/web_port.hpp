#pragma once
// The port of the primary terminal's local web server, which kitchen
// displays, handhelds and joining terminals reach. It is a constant of the
// product; TAVOLYN_WEB_PORT moves it so that tests can run side by side.
// Every reader of the port asks here, so the server and its callers agree.

#include <cstdint>

namespace tavolyn {

inline constexpr std::uint16_t kDefaultWebPort = 3001;

// TAVOLYN_WEB_PORT when it holds a whole number from 1 to 65535, else 3001.
// Read at each call; thread safe while nobody changes the environment.
std::uint16_t primary_web_port();

}  // namespace tavolyn
