#pragma once
// A client of the browser host for road tests and benchmarks: one command
// posted over HTTP to 127.0.0.1 with the host key, on a connection of its
// own (invoke_host) or on one kept open between calls, as a page's browser
// keeps its connection to the host (HostConnection).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tavolyn::testing {

namespace host_client_detail {

namespace http = boost::beast::http;

inline http::request<http::string_body> request(std::uint16_t port, std::string_view key, const std::string& command,
                                                const std::string& body) {
  http::request<http::string_body> req{http::verb::post, "/__host/invoke/" + command, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(http::field::authorization, "Bearer " + std::string(key));
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  return req;
}

}  // namespace host_client_detail

// The reply's status and body.
inline std::pair<unsigned, std::string> invoke_host(std::uint16_t port, std::string_view key,
                                                    const std::string& command, const std::string& body) {
  namespace http = boost::beast::http;
  boost::asio::io_context client;
  boost::asio::ip::tcp::socket socket(client);
  socket.connect({boost::asio::ip::address_v4::loopback(), port});
  auto req = host_client_detail::request(port, key, command, body);
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return {res.result_int(), res.body()};
}

// A connection to the host kept open from call to call. A call made while
// another is under way on it (from another thread) takes a connection of
// its own, so callers never wait for each other here. A connection the host
// closed is opened again for the next call; a call is never sent twice.
class HostConnection {
 public:
  HostConnection(std::uint16_t port, std::string key) : port_(port), key_(std::move(key)) {}

  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& body) {
    namespace http = boost::beast::http;
    std::unique_lock<std::mutex> mine(busy_, std::try_to_lock);
    if (!mine) return invoke_host(port_, key_, command, body);
    if (socket_ && closed_by_host()) socket_.reset();
    if (!socket_) {
      socket_.emplace(io_);
      socket_->connect({boost::asio::ip::address_v4::loopback(), port_});
      buffer_.clear();
    }
    auto req = host_client_detail::request(port_, key_, command, body);
    http::response<http::string_body> res;
    try {
      http::write(*socket_, req);
      http::read(*socket_, buffer_, res);
    } catch (...) {
      socket_.reset();
      throw;
    }
    if (!res.keep_alive()) socket_.reset();
    return {res.result_int(), res.body()};
  }

 private:
  // Whether the host has closed the kept connection while it was idle (its
  // request timeout): a byte or the end waits to be read without a call.
  bool closed_by_host() {
    boost::system::error_code ec;
    socket_->non_blocking(true, ec);
    char byte = 0;
    socket_->receive(boost::asio::buffer(&byte, 1), boost::asio::socket_base::message_peek, ec);
    const bool idle = ec == boost::asio::error::would_block;
    socket_->non_blocking(false, ec);
    return !idle;
  }

  std::uint16_t port_;
  std::string key_;
  std::mutex busy_;
  boost::asio::io_context io_;
  std::optional<boost::asio::ip::tcp::socket> socket_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace tavolyn::testing
