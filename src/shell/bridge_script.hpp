#pragma once
// The script that defines window.__TAVOLYN_BRIDGE__ in a page served by the
// browser host, and its injection into the front end's index.html.

#include <string>
#include <string_view>

namespace tavolyn::shell {

inline constexpr std::string_view kBridgeScriptPath = "/__host/bridge.js";

// The browser host's bridge: invoke over POST /__host/invoke/<name>, events
// over the WebSocket /__host/events, window label "main".
std::string_view browser_bridge_script();

// Puts <script src="/__host/bridge.js"></script> before every other script
// of the page: right after the opening <head> tag, else at the very start.
std::string inject_bridge_tag(std::string_view html);

}  // namespace tavolyn::shell
