#pragma once
// The front end for kitchen displays in a browser, served from the copy
// built into the program: the named file when the program holds it, the
// index page for every other path, so that the application's own routes
// ("/kds/grill") load it. Paths are looked up exactly as received (no
// percent-decoding, no "." or ".." resolving), after leading "/" are dropped.
// No answer carries a validator; every answer is the whole file.
//
// Thread safety: the table is read-only; call from any thread.

#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "assets/caching.hpp"
#include "web_server/http.hpp"

namespace tavolyn::web {

// The answer for the request target's path (the query plays no part).
Response serve_static_file(const assets::AssetTable& assets, std::string_view target);

// How long a browser may keep the file at a relative path ("assets/x.js"):
// the page never, a name with a hash ("-" then 5 to 12 letters and digits
// before the last ".") for good, anything else a day.
assets::Caching cache_control_for_path(std::string_view path);
std::string_view cache_control_text(assets::Caching caching);

// The registered type of the name's extension; "application/octet-stream"
// for any other.
std::string_view mime_type_for(std::string_view path);

}  // namespace tavolyn::web
