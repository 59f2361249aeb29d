#pragma once
// The Beast stream beneath link::WebSocket, for the three units that compile
// its operations, one side of the link each: websocket_link.cpp (what both
// sides do: settings, messages, the close), websocket_link_accept.cpp (the
// server's handshake) and websocket_link_connect.cpp (the client's
// connection and handshake). In one unit they took close to a minute under
// the sanitizers.

#include <utility>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "sync/websocket_link.hpp"

namespace tavolyn::sync::link {

struct WebSocket::Stream {
  template <class Arg>
  explicit Stream(Arg&& arg) : ws(std::forward<Arg>(arg)) {}
  websocket::stream<beast::tcp_stream> ws;
};

}  // namespace tavolyn::sync::link
