#pragma once
// The route table of the local web server: one method on one path pattern
// per route, patterns written with ":name" segments, routers of later
// families mounted below a prefix with their own request-body limit.
//
// Matching is by whole segments of the path as received; a parameter is
// percent-decoded once matched. A path that matches a route with another
// method is a 405 with the route's methods; a path that matches none goes to
// the server's fallback. Built once before the server starts and read-only
// afterwards, so any thread may match against it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "web_server/http.hpp"

namespace tavolyn::web {

// The HTTP server's own body limit, which most routes keep.
inline constexpr std::size_t kDefaultBodyLimit = 2 * 1024 * 1024;

class RouteParams {
 public:
  void add(std::string name, std::string value) { values_.emplace_back(std::move(name), std::move(value)); }
  // The decoded value; empty when the pattern has no such parameter.
  const std::string& get(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// A route that takes the connection over once its checks have passed: a
// WebSocket (it answers the handshake) or a reply too large to hold in
// memory (it streams the reply and closes). It gets the socket and the request.
using Upgrade = std::function<void(boost::asio::ip::tcp::socket, Request)>;
// A route whose answer is made away from the server's I/O threads: it is
// handed `answer`, which it calls once, from any thread, with the response;
// the connection then sends it as it sends any other.
using Answer = std::function<void(Response)>;
using Deferred = std::function<void(Answer)>;
using Reply = std::variant<Response, Upgrade, Deferred>;
using Handler = std::function<Reply(const Request&, const RouteParams&)>;
// A look at a request's header before its body is read: a refusal is sent
// at once and the body is never read (a push without its token).
using HeaderCheck = std::function<std::optional<Response>(const Request& header)>;

class Router {
 public:
  void add(http::verb method, std::string pattern, Handler handler, HeaderCheck before_body = {});
  // Every route of `sub` below `prefix` ("/api/sync"), with `body_limit`
  // when given, else the limit each was added with.
  void mount(std::string_view prefix, const Router& sub, std::optional<std::size_t> body_limit = std::nullopt);

  struct Match {
    const Handler* handler = nullptr;  // the route for the method, when one matched
    RouteParams params;
    const HeaderCheck* before_body = nullptr;  // the route's, when it has one
    std::vector<http::verb> allowed;   // methods of the path when only the method differs
    bool bad_parameter = false;        // the path matched but a parameter did not decode
  };
  Match match(http::verb method, std::string_view path) const;
  // The body limit of the first route whose pattern matches `path`.
  std::size_t body_limit(std::string_view path) const;

 private:
  struct Route {
    http::verb method;
    std::string pattern;
    std::vector<std::string> segments;
    Handler handler;
    HeaderCheck before_body;
    std::size_t body_limit = kDefaultBodyLimit;
  };
  static bool matches(const Route& route, const std::vector<std::string_view>& parts);
  std::vector<Route> routes_;
};

std::vector<std::string_view> path_segments(std::string_view path);

}  // namespace tavolyn::web
