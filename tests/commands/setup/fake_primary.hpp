#pragma once
// A primary terminal's bootstrap route on a loopback port: a real HTTP
// server on its own thread that answers every request with the status and
// body the test sets, and keeps what it was asked.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testing/loopback_http_server.hpp"

namespace tavolyn::testing {

class FakePrimary {
 public:
  struct Request {
    std::string method, target, content_type, body;
  };

  std::uint16_t port() const { return server_.port(); }

  void answer(unsigned status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // Runs on the server's thread for each request, before it answers.
  void on_request(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  std::vector<Request> requests() const {
    namespace http = boost::beast::http;
    std::vector<Request> out;
    for (const auto& r : server_.requests()) {
      out.push_back({std::string(r.method_string()), std::string(r.target()),
                     std::string(r[http::field::content_type]), r.body()});
    }
    return out;
  }

 private:
  LoopbackHttpServer::Response respond() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    return LoopbackHttpServer::answer(status_, body_);
  }

  mutable std::mutex mutex_;
  unsigned status_ = 200;       // guarded by mutex_
  std::string body_ = "{}";     // guarded by mutex_
  std::function<void()> hook_;  // guarded by mutex_
  LoopbackHttpServer server_{[this](const auto&, const std::string&) { return respond(); }};
};

}  // namespace tavolyn::testing
