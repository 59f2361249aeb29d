#pragma once
// Answering a window's page requests from the embedded front end: the lookup
// with its fallbacks (so the front end's own routes such as "/kds" load the
// page), the content type, and for an HTML page its content security policy
// completed with the script hashes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"
#include "common/result.hpp"

namespace tavolyn::shell {

struct FrontEndAsset {
  std::string body;
  std::string path;          // the key finally used ("/index.html")
  std::string content_type;
  std::optional<std::string> policy;  // HTML pages only
};

// `request_path` is the path part of the address (no query or fragment).
// Fails with "asset not found: " + path.
Result<FrontEndAsset> find_front_end_asset(const assets::AssetTable& table, std::string_view policy,
                                           std::string_view request_path);

struct AssetResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// `url` is the whole address ("tavolyn://localhost/kds?mode=expo"); `origin`
// is the requesting window's own origin ("tavolyn://localhost").
AssetResponse serve_front_end_request(const assets::AssetTable& table, std::string_view policy, std::string_view url,
                                      std::string_view origin);

// The configured policy with `hashes` added to "script-src" ('self' first
// when missing). Unchanged when there are no hashes.
std::string complete_policy(std::string_view policy, const std::vector<std::string>& hashes);

// `policy` with the directive `name` holding `sources` ("'self' ws://h:1")
// instead of its own; added at the end when the policy has no such directive.
std::string replace_directive(std::string_view policy, std::string_view name, std::string_view sources);

// By signature first, then by extension (".svg" always "image/svg+xml").
std::string content_type_for(std::string_view path, std::string_view bytes);

}  // namespace tavolyn::shell
