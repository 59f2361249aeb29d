#pragma once
// The cross-origin rule of a local HTTP server: a browser page may call the
// API only when its origin is this machine or the private local network.

#include <string_view>

namespace tavolyn {

// True when the raw value of an `Origin` header names a host on this machine
// ("localhost", "127.0.0.1", "::1", 127.0.0.0/8) or a private IPv4 network
// (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16). Only "http://" and "https://"
// (lower case) are recognised as schemes; the port is ignored; no name is
// ever looked up. Unreadable values (bytes outside visible ASCII and tab)
// are refused. Pure and thread safe.
bool is_local_origin(std::string_view origin);

}  // namespace tavolyn
