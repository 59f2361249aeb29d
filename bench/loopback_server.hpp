#pragma once
// The primary's web server over `state` on a loopback port that the system
// picks (port() tells it), for the benchmarks that call its routes. A server
// that does not start ends the run: nothing could be timed.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "web_server/server.hpp"
#include "web_server/state.hpp"

namespace tavolyn::bench {

inline std::unique_ptr<web::WebServer> start_loopback_server(std::shared_ptr<web::WebServerState> state) {
  web::WebServerOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  auto started = web::WebServer::start(options, std::move(state));
  if (!started) {
    std::cerr << "start: " << started.error() << "\n";
    std::exit(1);
  }
  return std::move(started).value();
}

}  // namespace tavolyn::bench
