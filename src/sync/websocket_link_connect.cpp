// The client's side of the sync link: its connection and handshake (see
// websocket_stream.hpp).
#include "sync/websocket_stream.hpp"

namespace tavolyn::sync::link {

asio::awaitable<error_code> WebSocket::connect(const tcp::resolver::results_type& endpoints) {
  auto [ec, endpoint] = co_await beast::get_lowest_layer(stream_->ws).async_connect(endpoints, nothrow);
  co_return ec;
}

asio::awaitable<error_code> WebSocket::handshake(std::string host, std::string target) {
  auto [ec] = co_await stream_->ws.async_handshake(host, target, nothrow);
  co_return ec;
}

}  // namespace tavolyn::sync::link
