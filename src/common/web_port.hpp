#pragma once
// The port of the primary terminal's local web server, which kitchen
// displays, handhelds and joining terminals reach. It is a constant of the
// product; TAVOLYN_WEB_PORT moves it so that tests can run side by side.
// Every reader of the port asks here, so the server and its callers agree.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavolyn {

inline constexpr std::uint16_t kDefaultWebPort = 3001;

// TAVOLYN_WEB_PORT when it holds a whole number from 1 to 65535, else 3001.
// Read at each call; thread safe while nobody changes the environment.
std::uint16_t primary_web_port();

// The host of a stored primary address, ready to put before ":" and a port
// in a URL. A port after the host is dropped (the caller knows which of the
// primary's ports it wants); an IPv6 address, bracketed or bare, stays whole
// and comes back in brackets: "192.168.1.20:8765" -> "192.168.1.20",
// "[fe80::1]:8765" and "fe80::1" -> "[fe80::1]".
std::string address_host(std::string_view address);

}  // namespace tavolyn
