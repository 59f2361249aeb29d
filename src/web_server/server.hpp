#pragma once
// The primary terminal's local web server: kitchen displays in a browser,
// the waiters' handhelds, joining terminals and the delivery platforms'
// webhooks reach the primary through it.
//
// One request passes, in this order: the Host check (421 for a name that is
// not this machine, so a page that rebinds its own domain to our address
// cannot reach the routes that need no sign-in), the cross-origin layer (which answers
// every OPTIONS request itself, and adds the allow-origin header to every
// other answer when the Origin is this machine or the private network), the
// path allow-list (403 for anything that is not the kitchen display's front
// end or an API prefix), the route table, then the built-in front end for a
// path without a route. Bodies above the route's limit are refused with 413
// before the handler runs (2 MiB; 500 MiB below "/api/sync").
//
// Answers to browsers and handhelds (all but the terminals' own transfers
// under "/api/sync" and "/api/terminal") go compressed where the request
// accepts it (http.hpp's compress_for).
//
// A route may look at the header before the body is read (the push checks
// its token so): its refusal goes out at once and the body is never read.
// The request time-out (30 s) bounds the wait for a request's header, also
// on an idle kept-alive connection, which it then closes; a body or an
// answer in transit gets the time-out afresh for every MiB that moves, so a
// large transfer lasts as long as it keeps moving.
//
// Descriptors: the server keeps at most max_connections HTTP connections
// open, per_address of them from one address, and closes any beyond them
// (or any whose descriptor number reaches the ceiling) as soon as they are
// accepted, so the database and the browser host always find descriptors
// free. An accept that fails (the process is out of descriptors) is tried
// again after 100 ms, never at once. Upgraded connections (the sockets, the
// streamed transfers) leave the count: their routes checked a token first.
//
// Threads: the server runs its own event loop on `threads` threads; each
// connection keeps to its own strand and reads its next request only after
// answering this one. Handlers run on those threads and may wait for the
// server's database lock; a Deferred route's work runs elsewhere (the
// joining terminals' PIN checks on a worker of their own). Going away, the
// server stops accepting, closes its connections, joins its threads and
// then stops that worker.

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/web_port.hpp"
#include "web_server/router.hpp"
#include "web_server/state.hpp"

namespace tavolyn::web {

// The largest body of the terminals' full sync (its push): a terminal's
// bundle of what changed since its last catch-up. An order with its lines,
// ticket, payment and tax rows comes to some 4 KB, so the busiest day of a
// year (about 1,000 orders) to some 4-12 MB with its logs and ledgers; 64 MiB
// leaves five times that and more, and refuses a field of hundreds of
// megabytes before any of it is read.
inline constexpr std::size_t kSyncBodyLimit = 64 * 1024 * 1024;
inline constexpr int kCorsMaxAgeSeconds = 3600;
inline constexpr const char* kAccessDeniedText =
    "Access denied. This server only serves the KDS and Captain App interfaces.";
inline constexpr const char* kMisdirectedText = "Misdirected request: this server answers only for its own host names";

struct WebServerOptions {
  std::string address = "0.0.0.0";
  std::uint16_t port = kDefaultWebPort;  // 0: a free port chosen by the system
  int threads = 4;
  std::chrono::milliseconds request_timeout{30'000};
};

// What the server keeps open under a soft open-file limit of `open_files`:
// at most `max_connections` connections, none whose descriptor number is
// `descriptor_ceiling` or more, and at most `per_address` from one address
// (a quarter of the connections, at most 64), so that one device that holds
// connections open leaves room for the kitchen screens and the handhelds. A
// quarter of the limit (at least 64, at most 1,024 descriptors) stays for
// the database's files and the browser host.
struct ConnectionLimits {
  std::size_t max_connections = 0;
  std::uint64_t descriptor_ceiling = 0;
  std::size_t per_address = 0;
};
ConnectionLimits connection_limits(std::uint64_t open_files);

// True for the paths the server answers at all (see the header comment).
bool path_allowed(std::string_view path);

// True when a Host header names this machine: an IPv4 or bracketed IPv6
// literal, "localhost", or one of `own_names` (compared without regard to
// case), each optionally followed by ":" and a port.
bool host_allowed(std::string_view host, const std::vector<std::string>& own_names);

// This machine's host name and that name with ".local", lower case.
std::vector<std::string> own_host_names();

// The whole pipeline for one request, without the sockets.
class WebApp {
 public:
  WebApp(std::shared_ptr<WebServerState> state, Router router);
  Reply handle(const Request& req) const;
  std::size_t body_limit(std::string_view path) const { return router_.body_limit(path); }
  // The route's refusal of `header` before its body is read, or nothing.
  std::optional<Response> refuse_before_body(const Request& header) const;
  const WebServerState& state() const { return *state_; }
  // A request without a Host header (HTTP/1.0) passes: a browser always sends one.
  bool host_allowed(const Request& req) const;

 private:
  std::shared_ptr<WebServerState> state_;
  Router router_;
  std::vector<std::string> own_names_ = own_host_names();
};

// The route table of every router this build carries, over `state`.
Router build_router(const std::shared_ptr<WebServerState>& state);

class WebServer {
 public:
  // Builds the routes, binds, and serves until destroyed. Logs "Starting
  // KDS web server on http://<address>:<port>" before it binds. Fails
  // when the address cannot be bound (the port is taken, say).
  static Result<std::unique_ptr<WebServer>> start(WebServerOptions options, std::shared_ptr<WebServerState> state);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  std::uint16_t port() const;

  struct Impl;

 private:
  explicit WebServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavolyn::web
