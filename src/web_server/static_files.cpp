/*
 * Answers a request target from the embedded asset table. The target's path, stripped of leading
 * slashes, becomes the lookup key, and the same path then decides the content type and the cache
 * policy of the file found. A path that is empty or not in the table falls through to the index
 * page, and a table without that page gives a 404. Nothing here keeps state between calls.
 */
#include "web_server/static_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tavolyn::web {

namespace {

// Must stay sorted by extension, in lower case: the lookup is a binary search over lowercased
// names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kMimeTypes{{
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"wav", "audio/wav"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

// The payload is prepared after the body is set, since the content length is taken from it.
Response file_reply(std::string content_type, std::string_view cache, std::string body) {
  Response res{http::status::ok, 11};
  res.set(http::field::content_type, content_type);
  res.set(http::field::cache_control, cache);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  // Only the last segment counts, so the dot in "v1.2/readme" gives no extension.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext;
  for (char c : name.substr(dot + 1)) ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  auto it = std::lower_bound(kMimeTypes.begin(), kMimeTypes.end(), ext,
                             [](const auto& entry, const std::string& e) { return entry.first < e; });
  // The search stops at the first entry not below the extension: "jpe" lands on "jpeg", so
  // equality is checked too.
  if (it == kMimeTypes.end() || it->first != ext) return "application/octet-stream";
  return it->second;
}

assets::Caching cache_control_for_path(std::string_view path) {
  if (path.empty() || path == "index.html") return assets::Caching::never;
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return assets::Caching::revalidate;
  auto dash = path.rfind('-', dot);
  if (dash == std::string_view::npos) return assets::Caching::revalidate;
  // For "assets/app-B4x9Zq.js" this is "B4x9Zq", six characters, kept for good; "logo-dark.png"
  // gives four and is not. With "my-dir/app.js" it is "dir/app", which the slash rules out.
  std::string_view hash = path.substr(dash + 1, dot - dash - 1);
  bool plain = std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  return plain && hash.size() >= 5 && hash.size() <= 12 ? assets::Caching::for_good : assets::Caching::revalidate;
}

std::string_view cache_control_text(assets::Caching caching) {
  switch (caching) {
    case assets::Caching::never: return "no-cache, must-revalidate";
    case assets::Caching::for_good: return "public, max-age=31536000, immutable";
    case assets::Caching::revalidate: break;
  }
  return "public, max-age=86400";
}

Response serve_static_file(const assets::AssetTable& assets, std::string_view target) {
  std::string_view path = target_path(target);
  while (path.starts_with('/')) path.remove_prefix(1);
  if (!path.empty()) {
    std::string key = "/" + std::string(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    if (auto body = assets.get_embedded_asset(key)) {
      return file_reply(std::string(mime_type_for(path)), cache_control_text(cache_control_for_path(path)),
                        std::move(*body));
    }
  }
  // Sent with status 200 and never the requested path's cache policy, so a missing hashed name
  // does not pin the page in a browser for a year.
  if (auto index = assets.get_embedded_asset("/index.html")) {
    return file_reply("text/html", cache_control_text(assets::Caching::never), std::move(*index));
  }
  return text_reply(404, "KDS frontend not found. Build the front end first (make frontend-build) so that its "
                         "assets are embedded in the program.");
}

}  // namespace tavolyn::web
