#include "web_server/router.hpp"

#include <algorithm>

namespace tavolyn::web {

const std::string& RouteParams::get(std::string_view name) const {
  static const std::string kNone;
  for (const auto& [key, value] : values_) {
    if (key == name) return value;
  }
  return kNone;
}

std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

void Router::add(http::verb method, std::string pattern, Handler handler, HeaderCheck before_body) {
  Route route{method, pattern, {}, std::move(handler), std::move(before_body), kDefaultBodyLimit};
  for (auto part : path_segments(pattern)) route.segments.emplace_back(part);
  routes_.push_back(std::move(route));
}

void Router::mount(std::string_view prefix, const Router& sub, std::optional<std::size_t> body_limit) {
  for (const auto& route : sub.routes_) {
    std::string pattern = std::string(prefix) + route.pattern;
    add(route.method, pattern, route.handler, route.before_body);
    routes_.back().body_limit = body_limit.value_or(route.body_limit);
  }
}

bool Router::matches(const Route& route, const std::vector<std::string_view>& parts) {
  if (route.segments.size() != parts.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& want = route.segments[i];
    if (want.starts_with(':')) {
      if (parts[i].empty()) return false;
    } else if (want != parts[i]) {
      return false;
    }
  }
  return true;
}

Router::Match Router::match(http::verb method, std::string_view path) const {
  Match out;
  auto parts = path_segments(path);
  for (const auto& route : routes_) {
    if (!matches(route, parts)) continue;
    if (route.method != method) {
      if (std::find(out.allowed.begin(), out.allowed.end(), route.method) == out.allowed.end()) {
        out.allowed.push_back(route.method);
      }
      continue;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (!route.segments[i].starts_with(':')) continue;
      auto decoded = percent_decode(parts[i]);
      if (!decoded) {
        out.bad_parameter = true;
        return out;
      }
      out.params.add(route.segments[i].substr(1), std::move(*decoded));
    }
    out.handler = &route.handler;
    if (route.before_body) out.before_body = &route.before_body;
    out.allowed.clear();
    return out;
  }
  return out;
}

std::size_t Router::body_limit(std::string_view path) const {
  auto parts = path_segments(path);
  for (const auto& route : routes_) {
    if (matches(route, parts)) return route.body_limit;
  }
  return kDefaultBodyLimit;
}

}  // namespace tavolyn::web
