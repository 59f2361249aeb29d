#include "shell/context/frontend_assets.hpp"

#include <algorithm>
#include <array>

#include "common/log.hpp"
#include "common/utf8.hpp"

namespace tavolyn::shell {
namespace {

auto logger() { return log::get("tavolyn_lib::shell::assets"); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as they are written.
std::string percent_decode_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return utf8_lossy(out);
}

std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot);
}

bool has_prefix_at(std::string_view bytes, std::size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
}

std::optional<std::string> sniff(std::string_view b) {
  using namespace std::string_view_literals;
  if (has_prefix_at(b, 0, "RIFF") && has_prefix_at(b, 8, "WAVE")) return "audio/x-wav";
  if (has_prefix_at(b, 0, "RIFF") && has_prefix_at(b, 8, "WEBP")) return "image/webp";
  if (has_prefix_at(b, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (has_prefix_at(b, 0, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (has_prefix_at(b, 0, "GIF87a") || has_prefix_at(b, 0, "GIF89a")) return "image/gif";
  if (has_prefix_at(b, 0, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (has_prefix_at(b, 0, "OggS")) return "audio/ogg";
  if (has_prefix_at(b, 0, "ID3")) return "audio/mpeg";
  if (has_prefix_at(b, 0, "fLaC")) return "audio/x-flac";
  if (has_prefix_at(b, 0, "wOFF")) return "application/font-woff";
  if (has_prefix_at(b, 0, "wOF2")) return "application/font-woff";
  if (has_prefix_at(b, 0, "%PDF")) return "application/pdf";
  return std::nullopt;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t pos = 0;
  while (pos <= policy.size()) {
    std::size_t semi = policy.find(';', pos);
    std::string_view part = policy.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    Directive d;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
      std::size_t start = i;
      while (i < part.size() && part[i] != ' ' && part[i] != '\t') ++i;
      if (i > start) {
        if (d.name.empty()) d.name = std::string(part.substr(start, i - start));
        else d.sources.emplace_back(part.substr(start, i - start));
      }
    }
    if (!d.name.empty()) out.push_back(std::move(d));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

}  // namespace

std::string replace_directive(std::string_view policy, std::string_view name, std::string_view sources) {
  auto directives = parse_policy(policy);
  Directive replacement = parse_policy(std::string(name) + " " + std::string(sources)).front();
  auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) directives.push_back(std::move(replacement));
  else *it = std::move(replacement);
  return write_policy(directives);
}

std::string complete_policy(std::string_view policy, const std::vector<std::string>& hashes) {
  if (hashes.empty()) return std::string(policy);
  auto directives = parse_policy(policy);
  Directive* script = nullptr;
  for (auto& d : directives) {
    if (d.name == "script-src") script = &d;
  }
  if (script == nullptr) script = &directives.emplace_back(Directive{"script-src", {}});
  bool has_self = false;
  for (const auto& s : script->sources) has_self = has_self || s == "'self'";
  if (!has_self) script->sources.insert(script->sources.begin(), "'self'");
  script->sources.insert(script->sources.end(), hashes.begin(), hashes.end());
  return write_policy(directives);
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  auto ext = extension_of(path);
  if (ext == ".svg") return "image/svg+xml";
  if (auto sniffed = sniff(bytes)) return *sniffed;
  if (ext == ".html") return "text/html";
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return "application/json";
  if (ext.empty()) return "application/octet-stream";
  return "text/html";
}

Result<FrontEndAsset> find_front_end_asset(const assets::AssetTable& table, std::string_view policy,
                                           std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode_lossy(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  auto key_of = [](std::string_view p) { return "/" + std::string(p); };
  const std::array<std::string, 4> tries = {key_of(path), key_of(path + ".html"), key_of(path + "/index.html"),
                                            "/index.html"};
  std::optional<std::string> bytes;
  std::string used;
  for (std::size_t i = 0; i < tries.size(); ++i) {
    if (i > 0) logger()->debug("asset {} not found; trying {}", tries[i - 1], tries[i]);
    bytes = table.get_embedded_asset(tries[i]);
    if (bytes) {
      used = tries[i];
      break;
    }
  }
  if (!bytes) {
    logger()->error("asset not found: {}", path);
    return err("asset not found: " + path);
  }

  FrontEndAsset asset;
  asset.path = used;
  asset.content_type = content_type_for(used, *bytes);
  if (used.ends_with(".html")) {
    asset.body = utf8_lossy(*bytes);
    asset.policy = complete_policy(policy, table.page_script_hashes(used));
  } else {
    asset.body = std::move(*bytes);
  }
  return asset;
}

AssetResponse serve_front_end_request(const assets::AssetTable& table, std::string_view policy, std::string_view url,
                                      std::string_view origin) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  AssetResponse response;
  auto found = find_front_end_asset(table, policy, path);
  if (!found) {
    response.status = 404;
    response.body = found.error();
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}};
    return response;
  }
  response.body = std::move(found->body);
  response.headers = {{"Content-Type", found->content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
  if (found->policy) response.headers.emplace_back("Content-Security-Policy", *found->policy);
  return response;
}

}  // namespace tavolyn::shell
