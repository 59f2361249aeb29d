// The server's side of the sync link's handshake (see websocket_stream.hpp).
#include "sync/websocket_stream.hpp"

namespace tavolyn::sync::link {

asio::awaitable<error_code> WebSocket::accept() {
  auto [ec] = co_await stream_->ws.async_accept(nothrow);
  co_return ec;
}

}  // namespace tavolyn::sync::link
