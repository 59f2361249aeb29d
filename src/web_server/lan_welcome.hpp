#pragma once
// What a person who opens the web port's own address in a browser is shown
// ("/", and "/captain" or "/handheld", where one who looks for the waiters'
// app ends up): a page that says what this address serves and how each
// device is set up there. The till itself is not served here (it runs in the
// terminal's window, not in a plain browser), so no till screen is offered
// that could only fail.
//
// The page is built for the request's own Host (the address the device
// reached us by; Host was checked before), escaped for HTML, and carries no
// script: a policy that allows none, never cached.

#include <optional>
#include <string_view>

#include "web_server/http.hpp"

namespace tavolyn::web {

// True for the paths the page answers.
bool is_lan_welcome_path(std::string_view path);

// The page for a device that reached the server as `host` (nothing: links
// relative to the page).
Response lan_welcome_page(const Request& req, std::optional<std::string_view> host);

}  // namespace tavolyn::web
