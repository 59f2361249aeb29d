#include "shell/browser_host/static_files.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/bridge_script.hpp"

namespace tavolyn::shell {
namespace {

constexpr std::string_view kPlaceholderPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavolyn</title></head>"
    "<body><p>Tavolyn's browser host is running. The front end has not been built yet.</p></body></html>";

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// True when `path` is `root` or lies below it, after resolving links.
bool lies_within(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto [r, p] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
  return r == root.end();
}

}  // namespace

std::string_view content_type_for(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff") return "font/woff";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

StaticFiles::StaticFiles(std::filesystem::path root) {
  std::error_code ec;
  root_ = std::filesystem::weakly_canonical(root, ec);
  has_index_ = !ec && std::filesystem::is_regular_file(root_ / "index.html", ec);
}

std::optional<StaticFile> StaticFiles::lookup(std::string_view path) const {
  auto index = [&]() -> std::optional<StaticFile> {
    if (!has_index_) return StaticFile{"text/html; charset=utf-8", inject_bridge_tag(kPlaceholderPage)};
    auto html = read_file(root_ / "index.html");
    if (!html) return std::nullopt;
    return StaticFile{"text/html; charset=utf-8", inject_bridge_tag(*html)};
  };
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos ||
      path.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path relative(path.substr(1));
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  if (relative.empty() || relative == "index.html") return index();
  if (has_index_) {
    auto file = root_ / relative;
    std::error_code ec;
    if (lies_within(root_, file) && std::filesystem::is_regular_file(file, ec)) {
      auto body = read_file(file);
      if (!body) return std::nullopt;
      return StaticFile{std::string(content_type_for(file)), std::move(*body)};
    }
  }
  // A route of the application ("/orders/12") gets the page; a missing asset does not.
  if (relative.has_extension()) return std::nullopt;
  return index();
}

}  // namespace tavolyn::shell
