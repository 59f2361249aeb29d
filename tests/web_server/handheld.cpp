#include "handheld.hpp"

#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace tavolyn::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct Handheld::Socket {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
};

Handheld::Handheld(std::uint16_t port, const std::string& target, const std::string& protocol)
    : socket_(std::make_unique<Socket>()) {
  auto& ws = socket_->ws;
  beast::get_lowest_layer(ws).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.set_option(websocket::stream_base::decorator(
      [protocol](websocket::request_type& req) { req.set(beast::http::field::sec_websocket_protocol, protocol); }));
  websocket::response_type res;
  ws.handshake(res, "127.0.0.1", target, ec_);
  echoed_ = std::string(res[beast::http::field::sec_websocket_protocol]);
}

Handheld::~Handheld() = default;

std::string Handheld::next(std::chrono::seconds timeout) {
  auto& ws = socket_->ws;
  beast::flat_buffer buffer;
  std::optional<beast::error_code> done;
  beast::get_lowest_layer(ws).expires_after(timeout);
  ws.async_read(buffer, [&](beast::error_code ec, std::size_t) { done = ec; });
  socket_->io.restart();
  socket_->io.run();
  if (*done == websocket::error::closed) {
    return "closed:" + std::to_string(ws.reason().code) + ":" +
           std::string(ws.reason().reason.data(), ws.reason().reason.size());
  }
  if (*done == beast::error::timeout) return "timeout";
  if (*done) return "dropped";
  return beast::buffers_to_string(buffer.data());
}

void Handheld::ping() { socket_->ws.ping({}); }

}  // namespace tavolyn::testing
