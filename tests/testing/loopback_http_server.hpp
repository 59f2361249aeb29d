#pragma once
// A real HTTP/1.1 server on a loopback address, on a thread of its own, for
// tests of what speaks HTTP: each request goes to the test's handler, which
// builds the answer (and may take its time). One connection at a time.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavolyn::testing {

class LoopbackHttpServer {
 public:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Response = boost::beast::http::response<boost::beast::http::string_body>;
  // The answer to one request; the requester's address comes with it.
  using Handler = std::function<Response(const Request&, const std::string& peer)>;

  // On `port` when given (a platform coming back where it was), else on a free one.
  explicit LoopbackHttpServer(Handler handler, const std::string& address = "127.0.0.1", std::uint16_t port = 0)
      : handler_(std::move(handler)), acceptor_(io_, {boost::asio::ip::make_address(address), port}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    stopping_ = true;
    boost::system::error_code ignored;
    // Wake the blocking accept with one last connection.
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string origin() const {
    return "http://" + acceptor_.local_endpoint().address().to_string() + ":" + std::to_string(port());
  }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static Response answer(unsigned status, std::string body, std::string content_type = "application/json") {
    Response res;
    res.result(status);
    res.version(11);
    res.set(boost::beast::http::field::content_type, content_type);
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
  }

 private:
  void serve() {
    namespace http = boost::beast::http;
    while (!stopping_) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) continue;
      boost::beast::flat_buffer buffer;
      http::request_parser<http::string_body> parser;
      parser.body_limit(64 << 20);
      http::read(socket, buffer, parser, ec);
      if (ec) continue;
      Request req = parser.release();
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
      }
      auto peer = socket.remote_endpoint(ec);
      Response res = handler_(req, ec ? std::string() : peer.address().to_string());
      res.keep_alive(false);
      http::write(socket, res, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;  // guarded by mutex_
};

}  // namespace tavolyn::testing
